/*
 * Shows the tray's selected layout: a centred hint when nothing is selected, or its icons, name,
 * summary, optional shortcut badge and a Restore button. setState applies each PanelState,
 * rebuilding the icons only when the entries change and creating the badge once and then updating
 * it. placeRestore runs after every setState and resize and picks one of three arrangements for
 * Restore and its shortcut note, based on whether the name or summary would be cut. A click on
 * Restore asks the restore coordinator, when there is one, to restore the selected layout.
 */
#include "ui/panel/SelectedLayoutSection.h"

#include "app/RestoreCoordinator.h"
#include "model/ShortcutFormatter.h"
#include "platform/KeyboardLayoutObserver.h"
#include "ui/panel/KeptFocus.h"
#include "ui/panel/LineLimitedLabel.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PanelState.h"
#include "ui/panel/PanelTexts.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/PlainText.h"
#include "ui/panel/RestoreSpinner.h"
#include "ui/panel/SectionLabel.h"
#include "ui/panel/ShortcutBadge.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/TrayContentPadding.h"
#include "ui/panel/TrayLayoutIcons.h"
#include "ui/panel/UiFont.h"
#include "ui/panel/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace ostrel {

SelectedLayoutSection::SelectedLayoutSection(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , restores_(environment.restores)
    , keyboardLayout_(environment.keyboardLayout)
    , appIcons_(environment.appIcons)
    , noSelection_(new QWidget)
    , layoutRow_(new QWidget)
    , rowLayout_(new QHBoxLayout)
    , buttonLine_(new QHBoxLayout)
    // Two lines before it is cut: the Restore button beside it leaves less room than a row has.
    , name_(limitedLabel({}, 2, 13, QFont::DemiBold))
    , summary_(limitedLabel({}, 1, 12, QFont::Normal, ThemeColor::secondary()))
    , badgeRow_(new QWidget)
    , restore_(new PanelButton(QStringLiteral("Restore"), PanelButton::Look::prominent,
                               PanelButton::ControlSize::small))
    // The button is disabled while the spinner turns, and a white spinner would vanish on its
    // greyed face in the light appearance: it takes the face's secondary tone instead.
    , spinner_(new RestoreSpinner(ThemeColor::secondary(), 11, environment))
{
    setObjectName(QStringLiteral("selected-layout"));
    layoutRow_->setObjectName(QStringLiteral("selected-layout-row"));
    name_->setObjectName(QStringLiteral("selected-layout-name"));
    summary_->setObjectName(QStringLiteral("selected-layout-summary"));
    spinner_->setObjectName(QStringLiteral("restore-spinner"));
    auto *layout = new QVBoxLayout(this);
    trayContentPadding(layout, 9);
    layout->setSpacing(0);

    // Nothing selected.
    auto *hint = new QVBoxLayout(noSelection_);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(6);
    hint->addWidget(
        new SymbolView(QStringLiteral("macwindow"), 22, QFont::Normal, ThemeColor::secondary()), 0,
        Qt::AlignHCenter);
    PlainLabel *title = sectionLabel(QStringLiteral("No layout selected"), 12.5, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    hint->addWidget(title);
    PlainLabel *detail =
        sectionLabel(QStringLiteral("Choose one below, or save this arrangement."), 11.5,
                     QFont::Normal, ThemeColor::secondary(), Wrapping::wraps);
    detail->setAlignment(Qt::AlignHCenter);
    hint->addWidget(detail);
    layout->addWidget(noSelection_);

    // The selected layout: its icons, texts and Restore on one line, or Restore on a line of
    // its own below where beside them it would cut their texts (placeRestore).
    auto *rowColumn = new QVBoxLayout(layoutRow_);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(6);
    rowColumn->addLayout(rowLayout_);
    rowColumn->addLayout(buttonLine_);
    buttonLine_->setContentsMargins(0, 0, 0, 0);
    buttonLine_->addStretch(1);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(6);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addWidget(summary_);
    auto *badgeLayout = new QHBoxLayout(badgeRow_);
    badgeLayout->setContentsMargins(0, 1, 0, 0);
    badgeLayout->setSpacing(0);
    badgeLayout->addStretch(1);
    texts->addWidget(badgeRow_);
    rowLayout_->addLayout(texts, 1);
    rowLayout_->addSpacing(4);
    restore_->setObjectName(QStringLiteral("restore-button"));
    restore_->setSpacing(5);
    restore_->setMinimumContentWidth(54);
    restore_->setLeadingWidget(spinner_);
    spinner_->hide();
    rowLayout_->addWidget(restore_);
    layout->addWidget(layoutRow_);

    // With no restore coordinator the click does nothing.
    connect(restore_, &QAbstractButton::clicked, this, [this] {
        if (restores_) {
            restores_->restoreSelectedLayout();
        }
    });
}

void SelectedLayoutSection::setState(const PanelState &state)
{
    const std::optional<Layout> &layout = state.selectedLayout;
    noSelection_->setVisible(!layout);
    layoutRow_->setVisible(layout.has_value());

    if (layout) {
        // Rebuilt only when the entries differ, so a state change that keeps the same windows
        // reuses the icons.
        if (iconEntries_ != layout->entries) {
            iconEntries_ = layout->entries;
            auto *icons = new TrayLayoutIcons(layout->entries, appIcons_);
            icons->setObjectName(QStringLiteral("selected-layout-icons"));
            if (icons_) {
                // replaceWidget hands back the old layout item, which is deleted along with the
                // old icons widget.
                delete rowLayout_->replaceWidget(icons_, icons);
                delete icons_;
            } else {
                // On first use the icons go in at index 0, ahead of the texts.
                rowLayout_->insertWidget(0, icons);
            }
            icons_ = icons;
        }
        name_->setText(layout->name);
        PlainText::setToolTip(name_, layout->name);
        summary_->setText(PanelTexts::layoutSummary(*layout));
        if (layout->shortcut) {
            // The badge is made once and then updated in place; when there is no shortcut it is
            // hidden through badgeRow_ rather than deleted.
            if (!badge_) {
                badge_ = new ShortcutBadge(*layout->shortcut, keyboardLayout_);
                badge_->setObjectName(QStringLiteral("selected-layout-badge"));
                // Inserted ahead of the row's stretch, so the badge sits at the left.
                static_cast<QHBoxLayout *>(badgeRow_->layout())->insertWidget(0, badge_);
            } else {
                badge_->setShortcut(*layout->shortcut);
            }
        }
        badgeRow_->setVisible(layout->shortcut.has_value());
    }

    spinner_->setVisible(state.isBusyWith(OperationKind::restoring));
    std::optional<QString> shortcutNote;
    if (state.shortcuts.activeGlobalShortcut) {
        shortcutNote = ShortcutFormatter::text(*state.shortcuts.activeGlobalShortcut,
                                               labelsOf(keyboardLayout_));
    }
    // The note is the active global shortcut's text, or nothing, in which case placeRestore keeps
    // the default arrangement.
    restore_->setTrailingNote(shortcutNote, UiFont::system(10.5, QFont::Medium), 0.68);
    // Placed after the note is set, because the button's width and the cut test both depend on it.
    placeRestore();
    KeptFocus::setEnabled(restore_, state.canRestore);
    restore_->setToolTip(PanelTexts::restoreHelp(state, labelsOf(keyboardLayout_)));
    restore_->setAccessibleName(
        PanelTexts::restoreAccessibleName(state, labelsOf(keyboardLayout_)));
}

void SelectedLayoutSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRestore();
}

// Example: rowWidth 300, icons 40 wide, spacing 6 and a button hint of 120 leave 300 − 46 − 12 − 4
// − 120 = 118. If the name or summary is cut at 118, the note moves below and the space is
// measured again; if the text is still cut, the button takes its own line.
void SelectedLayoutSection::placeRestore()
{
    // Measured each time from the Part's own arrangement: beside the texts, the shortcut beside
    // "Restore".
    if (buttonLine_->indexOf(restore_) >= 0) {
        // Starting from the default arrangement each time lets a button on its own line come back
        // beside the texts once the row grows wide enough.
        buttonLine_->removeWidget(restore_);
        rowLayout_->addWidget(restore_);
    }
    restore_->setNoteBelow(false);
    const QMargins padding = layout()->contentsMargins();
    const int rowWidth = width() - padding.left() - padding.right();
    // Without a note, or with the row hidden or having no width yet, the button stays beside the
    // texts with no measurement.
    if (!restore_->trailingNote() || layoutRow_->isHidden() || rowWidth <= 0) {
        return;
    }
    const int spacing = rowLayout_->spacing();
    const int icons = icons_ ? icons_->sizeHint().width() + spacing : 0;
    const auto cut = [&](int room) {
        return summary_->isTruncatedAt(room) || name_->isTruncatedAt(room);
    };
    // Beside the texts: the row's spacing on either side of a 4-point gap.
    const auto roomBeside = [&] {
        return rowWidth - icons - 2 * spacing - 4 - restore_->sizeHint().width();
    };
    if (!cut(roomBeside())) {
        return;
    }
    // With the note below, the button's size hint changes, so the room beside it is measured
    // again.
    restore_->setNoteBelow(true);
    if (!cut(roomBeside())) {
        return;
    }
    // Too wide either way (a long shortcut): the button goes below, and the texts have the line.
    restore_->setNoteBelow(false);
    rowLayout_->removeWidget(restore_);
    buttonLine_->addWidget(restore_);
}

} // namespace ostrel
