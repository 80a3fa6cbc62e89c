/*
 * Builds one row of the saved-layouts list: a select button with no chrome whose face holds a
 * glyph, the name and summary, an optional shortcut badge and a checkmark, plus an ellipsis button
 * that opens an actions menu. The badge's line is chosen once, in the constructor, by badgePlace,
 * which measures against textWidth with the bold name font so that selecting a row never moves it.
 * Pointer state lives in the shared LayoutHover: enter and leave events from the row and, through
 * an event filter, from both buttons report to it, and its changed signal repaints the background
 * and the ellipsis. Each menu action checks its collaborator for null before using it.
 */
#include "ui/panel/LayoutRow.h"

#include "app/AppModel.h"
#include "app/RestoreCoordinator.h"
#include "app/WindowPresenter.h"
#include "ui/panel/FocusRing.h"
#include "ui/panel/LayoutHover.h"
#include "ui/panel/LineLimitedLabel.h"
#include "ui/panel/PanelActions.h"
#include "ui/panel/PanelTexts.h"
#include "ui/panel/PlainText.h"
#include "ui/panel/ScreenReader.h"
#include "ui/panel/SectionLabel.h"
#include "ui/panel/ShortcutBadge.h"
#include "ui/panel/Symbols.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/Theme.h"
#include "ui/panel/UiFont.h"
#include "ui/panel/ViewEnvironment.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel {

namespace {

// Side of the square ellipsis button; textWidth subtracts it too, so both must stay in step.
constexpr int actionsSide = 28;
// Ellipsis opacity while its menu is not hovered; actionsOpacity returns 1.0 otherwise.
constexpr qreal dimmedActions = 0.55;
// The row's measures, which also work out where its badge goes.
constexpr int rowPadding = 12;
// Also the row layout's spacing between the select button and the ellipsis button, which textWidth
// subtracts once.
constexpr int rowSpacing = 8;
// The glyph frame's fixed width, so the text column starts at the same x in every row.
constexpr int glyphWidth = 24;
constexpr int faceSpacing = 8;
// Between a text and the badge beside it on one line.
constexpr int badgeGap = 6;
// Used both for the checkmark view and for the width textWidth reserves, so the reserve matches
// what is drawn.
constexpr double checkmarkSize = 12;

// badgePlace always asks for the selected (demi-bold) font, the wider case, so a fit holds in both
// states.
QFont nameFont(bool selected)
{
    return UiFont::system(13, selected ? QFont::DemiBold : QFont::Normal);
}

QFont summaryFont()
{
    return UiFont::system(11.5);
}

// Rounds the fractional advance up, e.g. 100.2 becomes 101, so a text is never judged to fit by a
// fraction of a pixel.
int advance(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// A button without chrome whose face is the row's content; the row draws the highlight, and the
// focus ring goes round the whole face, outside its texts and the checkmark.
class RowSelectButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

    // Sizes come from the face layout that buildSelectButton installs; without one, an empty size
    // is reported.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // Draws nothing itself; LayoutRow::paintEvent draws the highlight behind the whole row.
    void paintEvent(QPaintEvent *) override {}
};

// The "ellipsis" that opens the row's menu, dimmed unless the pointer is on it.
class RowActionsButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

    // Read at paint time; set by the hover handler in connectControls.
    qreal opacity = dimmedActions;

    QSize sizeHint() const override { return {actionsSide, actionsSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Centres the ellipsis symbol in the button and scales the theme colour's alpha by opacity,
    // e.g. alpha 1.0 drawn at 0.55 while dimmed.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = Theme::primary(palette());
        colour.setAlphaF(colour.alphaF() * opacity);
        const int side = Symbols::side(13);
        Symbols::paint(painter, QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                       QStringLiteral("ellipsis"), colour);
    }
};

} // namespace

// Subtracts the row's padding, spacing and actions button, then the glyph, the two face gaps
// around the texts and the checkmark. For rowWidth 310: 310 − 24 − 8 − 28 = 250 for the select
// button, then 250 − 24 − 8 − 8 − Symbols::side(12).
int LayoutRow::textWidth(int rowWidth)
{
    const int select = rowWidth - 2 * rowPadding - rowSpacing - actionsSide;
    return select - glyphWidth - faceSpacing - faceSpacing - Symbols::side(checkmarkSize);
}

// Without a shortcut there is no badge. Otherwise the badge plus its gap is added to the bold
// name's width, then to the summary's. For example, with room 180 and a badge of 40 + 6: a name of
// 120 gives 166 ≤ 180, so nameLine. With a name of 150 and a summary of 100 it is summaryLine, and
// ownLine when neither fits.
LayoutRow::BadgePlace LayoutRow::badgePlace(const Layout &layout,
                                            KeyboardLayoutObserver *keyboardLayout, int rowWidth)
{
    if (!layout.shortcut) {
        return BadgePlace::none;
    }
    const int room = textWidth(rowWidth);
    const int badge = ShortcutBadge::widthFor(*layout.shortcut, keyboardLayout) + badgeGap;
    if (advance(nameFont(true), layout.name) + badge <= room) {
        return BadgePlace::nameLine;
    }
    if (advance(summaryFont(), PanelTexts::layoutSummary(layout)) + badge <= room) {
        return BadgePlace::summaryLine;
    }
    return BadgePlace::ownLine;
}

// badgePlace_ is set in the initialiser list, so buildTexts, called from the body, can already
// read it. The label sizes 13 and 11.5 match nameFont and summaryFont, which the badge measurement
// uses.
LayoutRow::LayoutRow(const Layout &layout, LayoutHover &hover, PanelActions &actions,
                     const ViewEnvironment &environment, int rowWidth, QWidget *parent)
    : QWidget(parent)
    , layout_(layout)
    , hover_(&hover)
    , actions_(&actions)
    , model_(environment.model)
    , restores_(environment.restores)
    , presenter_(environment.presenter)
    , select_(new RowSelectButton)
    , name_(limitedLabel(layout.name, 1, 13))
    , summary_(limitedLabel(PanelTexts::layoutSummary(layout), 1, 11.5, QFont::Normal,
                            ThemeColor::secondary()))
    , badgePlace_(badgePlace(layout, environment.keyboardLayout, rowWidth))
    , checkmark_(new SymbolView(QStringLiteral("checkmark"), checkmarkSize, QFont::Bold,
                                ThemeColor::accent()))
    , actionsButton_(new RowActionsButton)
{
    setObjectName(QStringLiteral("layout-row"));
    // The tooltip carries the whole name, which the one-line label may cut.
    PlainText::setToolTip(this, layout.name);
    auto *row = new QHBoxLayout(this);
    // No vertical margin: the row's height is the select face's. The horizontal padding is the one
    // textWidth subtracts.
    row->setContentsMargins(rowPadding, 0, rowPadding, 0);
    row->setSpacing(rowSpacing);

    buildSelectButton(environment.keyboardLayout);
    // Stretch 1: the select button takes all width left beside the fixed-size actions button.
    row->addWidget(select_, 1);
    buildActionsButton();
    row->addWidget(actionsButton_);
    connectControls();
    // Sets the accessible name and selected state for the initial unselected row.
    updateAccessibility();
}

void LayoutRow::buildSelectButton(KeyboardLayoutObserver *keyboardLayout)
{
    // Each row's selecting part gets a distinct name built from the layout's identifier in upper
    // case without braces.
    select_->setObjectName(QStringLiteral("layout-row-")
                           + layout_.id.toString(QUuid::WithoutBraces).toUpper());
    // Tab focus only, so a mouse click selects without taking keyboard focus.
    select_->setFocusPolicy(Qt::TabFocus);
    FocusRing::follow(select_, 8);
    // Fixed vertically: the height is the face layout's size hint, which depends on where the
    // badge sits.
    select_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *face = new QHBoxLayout(select_);
    // No horizontal margins, which textWidth assumes when it subtracts only the glyph, the two
    // gaps and the checkmark.
    face->setContentsMargins(0, 6, 0, 6);
    face->setSpacing(faceSpacing);
    auto *glyph =
        new SymbolView(QStringLiteral("macwindow"), 18, QFont::Normal, ThemeColor::secondary());
    auto *glyphFrame = new QWidget;
    glyphFrame->setFixedWidth(glyphWidth);
    // Transparent for the mouse so clicks on the glyph reach the select button.
    glyphFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *glyphLayout = new QHBoxLayout(glyphFrame);
    glyphLayout->setContentsMargins(0, 0, 0, 0);
    glyphLayout->addWidget(glyph, 0, Qt::AlignLeft | Qt::AlignVCenter);
    face->addWidget(glyphFrame);
    face->addLayout(buildTexts(keyboardLayout), 1);
    checkmark_->setObjectName(QStringLiteral("layout-row-checkmark"));
    face->addWidget(checkmark_);
    // Hidden until setSelected(true). While hidden it takes no room, so an unselected row's texts
    // have more width than textWidth reserves.
    checkmark_->hide();
}

// The name and the summary each on a line of the row's whole width; the badge beside the one
// that leaves it room, or below both (badgePlace).
QLayout *LayoutRow::buildTexts(KeyboardLayoutObserver *keyboardLayout)
{
    name_->setObjectName(QStringLiteral("layout-row-name"));
    summary_->setObjectName(QStringLiteral("layout-row-summary"));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(badgeGap);
    nameLine->addWidget(name_, 1);
    texts->addLayout(nameLine);
    auto *summaryLine = new QHBoxLayout;
    summaryLine->setSpacing(badgeGap);
    summaryLine->addWidget(summary_, 1);
    texts->addLayout(summaryLine);
    // Texts and badge let clicks pass through to the select button beneath.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    summary_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!layout_.shortcut) {
        return texts;
    }
    badge_ = new ShortcutBadge(*layout_.shortcut, keyboardLayout);
    badge_->setObjectName(QStringLiteral("layout-row-badge"));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // nameLine and summaryLine put the badge at the end of that line. Every other place puts it
    // under both texts, 1 px further down and left-aligned.
    switch (badgePlace_) {
    case BadgePlace::nameLine:
        nameLine->addWidget(badge_, 0, Qt::AlignVCenter);
        break;
    case BadgePlace::summaryLine:
        summaryLine->addWidget(badge_, 0, Qt::AlignVCenter);
        break;
    case BadgePlace::ownLine:
    case BadgePlace::none:
        texts->addSpacing(1);
        texts->addWidget(badge_, 0, Qt::AlignLeft);
        break;
    }
    return texts;
}

void LayoutRow::buildActionsButton()
{
    actionsButton_->setObjectName(QStringLiteral("layout-row-actions"));
    actionsButton_->setFocusPolicy(Qt::TabFocus);
    FocusRing::follow(actionsButton_, 6);
    actionsButton_->setAccessibleName(PanelTexts::rowActionsAccessibleName(layout_));
}

void LayoutRow::connectControls()
{
    // Both filters feed the hover model; see eventFilter.
    select_->installEventFilter(this);
    actionsButton_->installEventFilter(this);
    // An absent model makes the click do nothing.
    connect(select_, &QAbstractButton::clicked, this, [this] {
        // Selecting only: a restore is always asked for by name, from the menu or the button.
        if (model_) {
            model_->selectLayout(layout_.id);
        }
    });
    connect(actionsButton_, &QAbstractButton::clicked, this, &LayoutRow::openMenu);
    // changed does not say which row it concerns, so every row recomputes its own opacity and
    // repaints both itself and its ellipsis.
    connect(hover_, &LayoutHover::changed, this, [this] {
        static_cast<RowActionsButton *>(actionsButton_)->opacity = actionsOpacity();
        actionsButton_->update();
        update();
    });
}

LayoutRow::~LayoutRow()
{
    if (hover_) {
        // The menu is left before the row.
        hover_->menuLeft(layout_.id);
        hover_->rowLeft(layout_.id);
    }
}

void LayoutRow::setSelected(bool selected)
{
    // Skipping an unchanged value avoids resetting the font and repainting every row on each state
    // update.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    // The name switches between demi-bold and normal. The badge line was measured bold, so it
    // still fits.
    name_->setFont(nameFont(selected));
    checkmark_->setVisible(selected);
    updateAccessibility();
    update();
}

void LayoutRow::setDeleting(bool deleting)
{
    // Only stored. openMenu reads it when it builds a menu, so an already open menu keeps its
    // earlier enabled state.
    deleting_ = deleting;
}

void LayoutRow::updateAccessibility()
{
    select_->setAccessibleName(PanelTexts::rowAccessibleName(layout_, selected_));
    ScreenReader::setSelected(select_, selected_);
}

LayoutRow::Background LayoutRow::background() const
{
    if (selected_) {
        return Background::selected;
    }
    // Only the row whose identifier LayoutHover reports as hovered shows the hovered fill.
    if (hover_ && hover_->hoveredLayoutID() == layout_.id) {
        return Background::hovered;
    }
    return Background::none;
}

qreal LayoutRow::actionsOpacity() const
{
    return hover_ && hover_->hoveredActionsLayoutID() == layout_.id ? 1.0 : dimmedActions;
}

void LayoutRow::paintEvent(QPaintEvent *)
{
    // Unselected and unhovered rows paint nothing, leaving the parent's background.
    const Background shown = background();
    if (shown == Background::none) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The faint neutral fill stands for the platform's quaternary label colour.
    painter.setBrush(shown == Background::selected ? Theme::selectedBackground(palette())
                                                   : Theme::primary(palette(), 0.10));
    // Inset 4 px at the sides and 1 px at top and bottom, with corners of radius 12, so
    // neighbouring highlights do not touch.
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 12, 12);
}

void LayoutRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (hover_) {
        hover_->rowEntered(layout_.id);
    }
}

void LayoutRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (hover_) {
        hover_->rowLeft(layout_.id);
    }
}

// Enter and Leave on the ellipsis update the menu hover, and on the select button the row hover.
bool LayoutRow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (hover_ && (type == QEvent::Enter || type == QEvent::Leave)) {
        const bool entered = type == QEvent::Enter;
        if (watched == actionsButton_) {
            entered ? hover_->menuEntered(layout_.id) : hover_->menuLeft(layout_.id);
        } else if (watched == select_) {
            entered ? hover_->rowEntered(layout_.id) : hover_->rowLeft(layout_.id);
        }
    }
    // Never consumes the event; the buttons still receive their own enter and leave.
    return QWidget::eventFilter(watched, event);
}

void LayoutRow::openMenu()
{
    // Closes an earlier menu first. WA_DeleteOnClose then deletes it, and the QPointer menu_
    // becomes null.
    if (menu_) {
        menu_->close();
    }
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("layout-row-menu"));
    menu->setAccessibleName(PanelTexts::rowActionsAccessibleName(layout_));
    // The identifier is copied into the Restore handler.
    const QUuid id = layout_.id;
    menu->addAction(QStringLiteral("Restore"), this, [this, id] {
        // Whether a restore may start is the model's decision; it reports refusals itself.
        if (restores_) {
            restores_->restoreLayout(id);
        }
    });
    menu->addAction(QStringLiteral("Manage Layout…"), this, &LayoutRow::manage);
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("Delete Layout…"), this, [this] {
        if (actions_) {
            actions_->confirmDelete(layout_);
        }
    });
    // Disabled while a deletion of this layout is pending, as setDeleting last reported.
    remove->setEnabled(!deleting_);
    menu_ = menu;
    // popup does not block; it opens at the button's bottom-left corner in screen coordinates.
    menu->popup(actionsButton_->mapToGlobal(QPoint(0, actionsButton_->height())));
}

void LayoutRow::manage()
{
    // Needs both the model and the presenter, or nothing happens.
    if (!model_ || !presenter_) {
        return;
    }
    // The identifier is stored on the model before the details window is shown and focused.
    model_->setManageLayoutID(layout_.id);
    presenter_->showLayoutDetails();
    presenter_->focus(QString(WindowID::layoutDetails));
}

} // namespace ostrel
