/*
 * Builds and updates the section for the last restore's outcome: a clickable row, a strip with
 * "Choose windows…" and Undo, and a collapsible list of per-entry outcomes. setResult refreshes
 * the row and strip on every call but rebuilds the list only when the result's id or entries
 * differ from the last ones shown. setExpanded drives the clip's fixed height with a
 * QVariantAnimation between zero and detailsHeight, or jumps straight there when motion is reduced
 * or the section is hidden. Button presses reach the restore coordinator only while its handle is
 * set.
 */
#include "ui/panel/ResultSection.h"

#include "app/RestoreCoordinator.h"
#include "platform/AppIconView.h"
#include "system/ReduceMotion.h"
#include "ui/panel/HoverRowButton.h"
#include "ui/panel/LineLimitedLabel.h"
#include "ui/panel/OverlayScrolling.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PanelTexts.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/ResultPresentation.h"
#include "ui/panel/SectionLabel.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/TrayContentPadding.h"
#include "ui/panel/UiFont.h"
#include "ui/panel/ViewEnvironment.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Every tone has a colour; the return after the switch covers a value outside the three named
// cases.
ThemeColor toneColour(ResultPresentation::Tone tone)
{
    switch (tone) {
    case ResultPresentation::Tone::attention:
        return ThemeColor::warning();
    case ResultPresentation::Tone::success:
        return ThemeColor::success();
    case ResultPresentation::Tone::neutral:
        return ThemeColor::secondary();
    }
    return ThemeColor::secondary();
}

// A fixed square that holds a symbol or an icon at its leading edge.
QWidget *leadingFrame(QWidget *content, int side)
{
    auto *frame = new QWidget;
    frame->setFixedSize(side, side);
    // The frame and its children take no mouse events, so a click on the symbol or icon reaches
    // the row button beneath.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // Content smaller than the square sits at its left edge, centred vertically.
    layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return frame;
}

} // namespace

// Widgets made here have no parent until the build methods put them in layouts; entries_ stays
// null until the first rebuildEntries.
ResultSection::ResultSection(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , restores_(environment.restores)
    , reduceMotion_(environment.reduceMotion)
    , icons_(environment.appIcons)
    , row_(new HoverRowButton(HoverRowButtonStyle{12, 4, 1}))
    , symbol_(new SymbolView(QStringLiteral("info.circle"), 22))
    , summary_(limitedLabel({}, 2, 13, QFont::Medium))
    , kindLine_(limitedLabel({}, 1, 11, QFont::Normal, ThemeColor::secondary()))
    , deferredReason_(limitedLabel({}, 2, 11, QFont::Normal, ThemeColor::secondary()))
    , chevron_(new SymbolView(QStringLiteral("chevron.down"), 12, QFont::DemiBold,
                              ThemeColor::secondary()))
    , actions_(new QWidget)
    , choose_(new PanelButton(QStringLiteral("Choose windows…"), PanelButton::Look::link,
                              PanelButton::ControlSize::small))
    , undo_(new PanelButton(QStringLiteral("Undo"), PanelButton::Look::link,
                            PanelButton::ControlSize::small))
    // Held to its line: beside "Choose windows…" and Undo it may have to give way.
    , undoText_(limitedLabel({}, 1, 11, QFont::Normal, ThemeColor::secondary()))
    , detailsClip_(new QWidget)
    , details_(new QScrollArea)
    , entries_(nullptr)
{
    setObjectName(QStringLiteral("result-section"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // The order of these calls is the section's top-to-bottom order: row, actions, list.
    layout->addWidget(buildRow());
    layout->addWidget(buildActions());
    layout->addWidget(buildDetails());
    // Gives the row its "Collapsed" description from the start; its accessible name stays empty
    // until setResult.
    updateRowAccessibility();
}

// The row: symbol, texts, chevron; the whole row opens and closes the list.
QWidget *ResultSection::buildRow()
{
    row_->setObjectName(QStringLiteral("result-row"));
    symbol_->setObjectName(QStringLiteral("result-symbol"));
    deferredReason_->setObjectName(QStringLiteral("deferred-reason"));
    chevron_->setObjectName(QStringLiteral("result-chevron"));
    // The summary may take two lines: the row's height follows its width.
    QSizePolicy rowPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rowPolicy.setHeightForWidth(true);
    row_->setSizePolicy(rowPolicy);
    auto *rowLayout = new QHBoxLayout(row_);
    trayContentPadding(rowLayout, 6);
    rowLayout->setSpacing(8);
    rowLayout->addWidget(leadingFrame(symbol_, 24));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The casts give the initializer list one element type so the three labels can share a loop.
    for (QWidget *text : {static_cast<QWidget *>(summary_), static_cast<QWidget *>(kindLine_),
                          static_cast<QWidget *>(deferredReason_)}) {
        // Clicks on the texts pass through, so anywhere on the row toggles the list.
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(text);
    }
    rowLayout->addLayout(texts, 1);
    rowLayout->addSpacing(3);
    rowLayout->addWidget(chevron_);
    connect(row_, &QAbstractButton::clicked, this, &ResultSection::toggleExpanded);
    return row_;
}

QWidget *ResultSection::buildActions()
{
    actions_->setObjectName(QStringLiteral("result-actions"));
    auto *actionLayout = new QHBoxLayout(actions_);
    trayContentPadding(actionLayout, 2);
    actionLayout->setSpacing(10);
    choose_->setObjectName(QStringLiteral("choose-windows-button"));
    choose_->setTitleFont(UiFont::system(11.5));
    undo_->setObjectName(QStringLiteral("undo-button"));
    undo_->setTitleFont(UiFont::system(12));
    undo_->setSymbol(QStringLiteral("arrow.uturn.backward"), 12);
    undo_->setToolTip(QStringLiteral("Undo the last restore"));
    actionLayout->addWidget(choose_);
    actionLayout->addWidget(undo_);
    // The stretch pushes the undo summary to the trailing edge, away from the two link buttons.
    actionLayout->addStretch(1);
    actionLayout->addSpacing(4);
    undoText_->setObjectName(QStringLiteral("undo-summary"));
    actionLayout->addWidget(undoText_);
    connect(choose_, &QAbstractButton::clicked, this, [this] {
        // With no coordinator the press does nothing.
        if (restores_) {
            restores_->presentResolution();
        }
    });
    connect(undo_, &QAbstractButton::clicked, this, [this] {
        if (restores_) {
            restores_->undoLastRestore();
        }
    });
    return actions_;
}

// The list, inside a clip that opens and closes over it.
QWidget *ResultSection::buildDetails()
{
    detailsClip_->setObjectName(QStringLiteral("result-details-clip"));
    details_->setObjectName(QStringLiteral("result-details"));
    // The content follows the viewport's width and never scrolls sideways, so long entries are
    // fitted to the panel's width.
    details_->setWidgetResizable(true);
    details_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    details_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    overlayScrolling(details_);
    auto *clipLayout = new QVBoxLayout(detailsClip_);
    clipLayout->setContentsMargins(0, 0, 0, 0);
    // Top alignment keeps the list's first rows in view while the clip is shorter than the list.
    clipLayout->addWidget(details_, 0, Qt::AlignTop);
    // Starts closed, zero high and hidden, matching expanded_ being false.
    detailsClip_->setFixedHeight(0);
    detailsClip_->hide();

    disclosure_.setDuration(disclosureMilliseconds);
    disclosure_.setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step sets the clip's fixed height, so the layout around the section moves
    // along with it.
    connect(&disclosure_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { detailsClip_->setFixedHeight(value.toInt()); });
    connect(&disclosure_, &QVariantAnimation::finished, this,
            [this] { detailsClip_->setVisible(expanded_); });
    return detailsClip_;
}

void ResultSection::setResult(const RestoreResult &result, const std::optional<UndoInfo> &undo,
                              bool canUndo)
{
    symbol_->setName(ResultPresentation::icon(result));
    symbol_->setColour(toneColour(ResultPresentation::tone(result)));
    summary_->setText(result.summary);
    rowName_ = PanelTexts::resultAccessibleName(result);
    kindLine_->setText(PanelTexts::resultKindLine(result));
    // The reason line needs both a deferred entry and a reason: deferredCount 2 with no reason
    // hides it, as does a reason with deferredCount 0.
    const bool showsReason = result.deferredCount > 0 && result.deferredReason.has_value();
    deferredReason_->setVisible(showsReason);
    deferredReason_->setText(showsReason ? *result.deferredReason : QString());

    choose_->setVisible(result.needsSelectionCount > 0);
    undo_->setVisible(undo.has_value());
    // Undo shows whenever undo info exists, but canUndo alone decides whether it can be pressed.
    undo_->setEnabled(canUndo);
    undoText_->setVisible(undo.has_value());
    undoText_->setText(undo ? PanelTexts::undoText(*undo) : QString());
    // The whole strip hides when neither button shows, so its padding takes no room.
    actions_->setVisible(result.needsSelectionCount > 0 || undo.has_value());

    // Unchanged results keep the existing rows and the list's scroll position; only a new id or
    // different entries rebuild them.
    if (shownResult_ != result.id || shownEntries_ != result.entries) {
        shownResult_ = result.id;
        shownEntries_ = result.entries;
        rebuildEntries(result.entries);
    }
    updateRowAccessibility();
}

int ResultSection::detailsHeight() const
{
    // Computed from the entries last rebuilt, not from the clip's current height.
    return ResultPresentation::detailsHeight(shownEntries_);
}

int ResultSection::shownDetailsHeight() const
{
    // During motion this is the clip's passing height; a hidden clip counts as zero.
    return detailsClip_->isVisible() ? detailsClip_->height() : 0;
}

void ResultSection::setExpanded(bool expanded)
{
    // Repeating the current state returns here, so it never restarts a running animation.
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    chevron_->setName(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    updateRowAccessibility();
    // Stopping first lets a reversal start from where the motion stands: a list opening to 200 and
    // closed at 120 animates from 120 down to 0.
    disclosure_.stop();
    const int open = detailsHeight();
    // A hidden section, or a desktop asking for reduced motion, jumps straight to the end state;
    // with no ReduceMotion object the list animates.
    const bool still = (reduceMotion_ && reduceMotion_->reduceMotion()) || !isVisible();
    if (still) {
        detailsClip_->setFixedHeight(expanded ? open : 0);
        detailsClip_->setVisible(expanded);
        return;
    }
    // Shown before the animation starts so the opening is visible from its first step.
    detailsClip_->show();
    disclosure_.setStartValue(detailsClip_->height());
    disclosure_.setEndValue(expanded ? open : 0);
    disclosure_.start();
}

void ResultSection::updateRowAccessibility()
{
    row_->setAccessibleName(rowName_);
    row_->setAccessibleDescription(expanded_ ? QStringLiteral("Expanded")
                                             : QStringLiteral("Collapsed"));
}

void ResultSection::rebuildEntries(const QList<EntryResult> &entries)
{
    // Each rebuild makes a fresh content widget; QScrollArea destroys the previous one when a new
    // widget is set, taking the old rows with it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("result-entries"));
    entries_ = new QVBoxLayout(content);
    entries_->setContentsMargins(0, 0, 0, 0);
    entries_->setSpacing(0);
    for (const EntryResult &entry : entries) {
        entries_->addWidget(entryRow(entry));
    }
    // The stretch keeps rows at the top when they are shorter than the area.
    entries_->addStretch(1);
    details_->setWidget(content);
    const int open = detailsHeight();
    // The scroll area is fixed at its full open height; during motion the clip in front of it cuts
    // it.
    details_->setFixedHeight(open);
    // While the list is open and at rest, the clip jumps to the new height; during an animation
    // its height is left to the animation, and a closed clip stays at zero.
    if (expanded_ && disclosure_.state() != QAbstractAnimation::Running) {
        detailsClip_->setFixedHeight(open);
    }
}

QWidget *ResultSection::entryRow(const EntryResult &entry)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("result-entry"));
    // Each entry row carries its own accessible name so assistive technology reads entries one by
    // one.
    line->setAccessibleName(PanelTexts::entryAccessibleName(entry));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    layout->addWidget(
        leadingFrame(new AppIconView(entry.bundleID, 22, icons_, nullptr, entry.appName), 24));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(limitedLabel(entry.label, 1, 12.5));
    // entry.detail is dereferenced below, so this branch needs showsDetail to be true only when
    // detail holds a value.
    if (ResultPresentation::showsDetail(entry)) {
        texts->addWidget(
            limitedLabel(*entry.detail, 2, 11.5, QFont::Normal, ThemeColor::secondary()));
    }
    layout->addLayout(texts, 1);
    layout->addSpacing(4);
    return line;
}

} // namespace ostrel
