/*
 * Shows the saved layouts under a header with their count and a Save button with a capture spinner
 * beside it. setState refreshes the header from PanelState and works out each layout's badge
 * place. It rebuilds the rows only when the list or those places change, then pushes the selection
 * and deleting state to the rows that exist. LazyRows makes rows on demand through makeRow, which
 * reads the selection and pending mutations setState stored, so a row made later as it scrolls in
 * shows the current state. From scrollThreshold layouts on, the rows sit inside a scroll area of
 * fixed height.
 */
#include "ui/panel/LayoutsListSection.h"

#include "ui/panel/ActivityIndicator.h"
#include "ui/panel/KeptFocus.h"
#include "ui/panel/LayoutHover.h"
#include "ui/panel/LayoutRow.h"
#include "ui/panel/LazyRows.h"
#include "ui/panel/OverlayScrolling.h"
#include "ui/panel/PanelActions.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PanelState.h"
#include "ui/panel/PanelTexts.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/SectionLabel.h"
#include "ui/panel/TrayContentPadding.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

// The LayoutHover is created here and shared by every row this section makes.
LayoutsListSection::LayoutsListSection(const ViewEnvironment &environment, PanelActions &actions,
                                       QWidget *parent)
    : QWidget(parent)
    , environment_(environment)
    , actions_(&actions)
    , hover_(new LayoutHover(this))
    , layout_(new QVBoxLayout(this))
    , count_(sectionLabel({}, 11.5, QFont::Normal, ThemeColor::secondary()))
    , save_(new PanelButton(QStringLiteral("Save"), PanelButton::Look::borderless,
                            PanelButton::ControlSize::small))
    , capturing_(
          new ActivityIndicator(ActivityIndicator::miniSize, ThemeColor::secondary(), environment))
{
    setObjectName(QStringLiteral("layouts-section"));
    hover_->setObjectName(QStringLiteral("layout-hover"));
    count_->setObjectName(QStringLiteral("layout-count"));
    layout_->setContentsMargins(0, 0, 0, 0);
    // Matches the 5 px gap between rows while the list does not scroll.
    layout_->setSpacing(5);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(trayContentPadding(2));
    header->setSpacing(6);
    header->addWidget(
        sectionLabel(QStringLiteral("Layouts"), 11, QFont::Medium, ThemeColor::secondary()));
    header->addWidget(count_);
    header->addStretch(1);
    save_->setObjectName(QStringLiteral("save-layout-button"));
    save_->setSymbol(QStringLiteral("plus"), 11, QFont::DemiBold);
    save_->setSpacing(4);
    save_->setLeadingWidget(capturing_);
    // Hidden until setState reports a capture in progress.
    capturing_->hide();
    header->addWidget(save_);
    layout_->addLayout(header);

    connect(save_, &QAbstractButton::clicked, this, [this] {
        // Save does nothing once the PanelActions object is gone.
        if (actions_) {
            actions_->saveCurrentLayout();
        }
    });
}

void LayoutsListSection::setState(const PanelState &state)
{
    count_->setText(QString::number(state.saved.layouts.size()));
    capturing_->setVisible(state.isBusyWith(OperationKind::capturing));
    KeptFocus::setEnabled(save_, state.canCapture);
    save_->setToolTip(PanelTexts::captureHelp(state));

    // Stored before any rebuild, because rebuildRows fills rows through makeRow, which reads them.
    selectedLayoutID_ = state.settings.selectedLayoutID;
    pendingMutations_ = state.saved.pendingMutations;
    QList<int> places;
    places.reserve(state.saved.layouts.size());
    for (const Layout &layout : state.saved.layouts) {
        // Computed for every layout on every call, including those without a row, so that a badge
        // moving under a new keyboard layout shows up as a changed list.
        places.append(int(LayoutRow::badgePlace(layout, environment_.keyboardLayout, rowWidth)));
    }
    // shownLayouts_ starts as nullopt, which differs even from an empty list, so the first call
    // always builds the rows.
    if (shownLayouts_ != state.saved.layouts || places != badgePlaces_) {
        shownLayouts_ = state.saved.layouts;
        badgePlaces_ = places;
        rebuildRows(state.saved.layouts);
    }
    // Covers only rows that exist now; rows made later get the same state from makeRow.
    for (const auto &[index, shown] : rows_->rows()) {
        auto *row = static_cast<LayoutRow *>(shown);
        row->setSelected(state.settings.selectedLayoutID == row->layout().id);
        row->setDeleting(state.isDeleting(row->layout().id));
    }
}

LayoutRow *LayoutsListSection::makeRow(int index)
{
    // index is below the count LazyRows was made with, which is shownLayouts_'s size.
    const Layout &layout = (*shownLayouts_)[index];
    auto *row = new LayoutRow(layout, *hover_, *actions_, environment_, rowWidth);
    row->setSelected(selectedLayoutID_ == layout.id);
    row->setDeleting(pendingMutations_.contains(MutationScope::deleteLayout(layout.id)));
    return row;
}

void LayoutsListSection::rebuildRows(const QList<Layout> &layouts)
{
    // Deletes the scroll area with the rows inside it, or the bare rows; null on the first call.
    delete rowsHost_;
    rows_ = nullptr;

    // With a threshold of 7, six layouts stand in the panel and seven scroll.
    const bool scrolls = layouts.size() >= scrollThreshold;
    LazyRows::Source source;
    source.make = [this](int index) { return makeRow(index); };
    // A row's height follows where its badge goes.
    source.kind = [this](int index) { return badgePlaces_.value(index); };
    // Its menu is the row's child: the row stays while the menu is open.
    source.keep = [](QWidget *row) { return static_cast<LayoutRow *>(row)->isMenuOpen(); };
    // Rows touch inside the scroll area.
    rows_ = new LazyRows(std::move(source), int(layouts.size()), scrolls ? 0 : 5);
    rows_->setObjectName(QStringLiteral("layout-rows"));

    if (!scrolls) {
        rowsHost_ = rows_;
    } else {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("layout-list"));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Fixed at scrollHeight whatever the number of rows; always-on bars keep the content width
        // steady.
        scroll->setFixedHeight(scrollHeight);
        scroll->setWidget(rows_);
        overlayScrolling(scroll);
        rowsHost_ = scroll;
    }
    layout_->addWidget(rowsHost_);
    // Filled only after the host is in the layout.
    rows_->fill();
    // A row under the pointer that is gone now cannot leave again.
    if (const std::optional<QUuid> hovered = hover_->hoveredLayoutID(); hovered
        && std::none_of(layouts.begin(), layouts.end(),
                        [&](const Layout &layout) { return layout.id == *hovered; })) {
        // Drops a hover for a row whose layout is no longer listed.
        hover_->clear();
    }
}

} // namespace ostrel
