/*
 * Runs the chooser window, which lists saved layouts as rows. Clicking a row selects that layout,
 * restores it and closes the window through the presenter. Above the list, a notice with Recheck
 * shows while window access is missing. A stacked body switches between the list and an empty
 * state, and a footer without Cancel closes the window. Model signals schedule a refresh. refresh
 * updates the notice, rebuilds the rows only when the saved layouts differ from shownLayouts_, and
 * sets each row's enabled state from canChooseRestore.
 */
#include "ui/windows/LayoutChooserView.h"

#include "app/AppModel.h"
#include "app/RestoreCoordinator.h"
#include "app/SessionUpkeep.h"
#include "app/WindowPresenter.h"
#include "platform/KeyboardLayoutObserver.h"
#include "ui/panel/AppAppearance.h"
#include "ui/panel/Divider.h"
#include "ui/panel/GroupedSurface.h"
#include "ui/panel/HoverRowButton.h"
#include "ui/panel/LazyRows.h"
#include "ui/panel/LineLimitedLabel.h"
#include "ui/panel/OverlayScrolling.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/ReadingOrder.h"
#include "ui/panel/RouteIntroduction.h"
#include "ui/panel/ShortcutBadge.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/UiFont.h"
#include "ui/windows/DecisionFooter.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {

constexpr int sideInset = 16;
// The hairlines between rows start where the row's text does.
constexpr int dividerInset = 42;

// For example, 1 gives "1 window", while 0 and 3 give "0 windows" and "3 windows".
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace

// For example, 3 entries on 2 displays give "3 windows · 2 displays".
QString LayoutChooserView::summary(const Layout &layout)
{
    return counted(layout.entries.size(), QStringLiteral("window"), QStringLiteral("windows"))
        + QStringLiteral(" · ")
        + counted(layout.displays.size(), QStringLiteral("display"), QStringLiteral("displays"));
}

LayoutChooserView::LayoutChooserView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , model_(environment.model)
    , restores_(environment.restores)
    , session_(environment.session)
    , presenter_(environment.presenter)
    , keyboardLayout_(environment.keyboardLayout)
{
    setObjectName(QStringLiteral("chooser-window"));
    setFont(UiFont::body());
    // The window's own background colour is painted behind the introduction, the notice and the
    // footer.
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new RouteIntroduction(QStringLiteral("rectangle.3.group"), QStringLiteral("Restore Layout"),
                              QStringLiteral("Choose one to bring its windows back.")));

    notice_ = new QWidget;
    auto *noticeInset = new QVBoxLayout(notice_);
    // No top margin, and 6 below the notice.
    noticeInset->setContentsMargins(sideInset, 0, sideInset, 6);
    noticeInset->addWidget(permissionNotice());
    column->addWidget(notice_);

    body_ = new QStackedWidget;

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("chooser-list"));
    scroll->setWidgetResizable(true);
    // There is no horizontal scrolling: rows shrink to the list's width.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    // The overlay scroll bar's 10-point strip makes up the rest of the trailing inset.
    contentColumn->setContentsMargins(sideInset, 6, sideInset - 10, 6);
    auto *surface = new GroupedSurface(0);
    surface->contentLayout()->setSpacing(0);
    rowsSurface_ = surface;
    contentColumn->addWidget(surface);
    // Keeps the rows at the top when they are fewer than the height holds.
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    overlayScrolling(scroll);
    list_ = scroll;
    body_->addWidget(list_);

    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("chooser-empty"));
    auto *emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    emptyColumn->setSpacing(7);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(
        new SymbolView(QStringLiteral("macwindow"), 26, QFont::Normal, ThemeColor::secondary()), 0,
        Qt::AlignHCenter);
    auto *emptyTitle = new PlainLabel(QStringLiteral("No layouts yet"));
    emptyTitle->setFont(UiFont::system(13, QFont::Medium));
    emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    // The hint names where layouts are saved, depending on whether the panel lives in the tray.
    auto *emptyDetail = new PlainLabel(environment.panelInTray
                                           ? QStringLiteral("Open Ostrel in the tray to save one.")
                                           : QStringLiteral("Open the Ostrel window to save one."));
    emptyDetail->setFont(UiFont::system(12));
    emptyDetail->setTone(ThemeColor::secondary());
    emptyDetail->setAlignment(Qt::AlignHCenter);
    emptyDetail->setWordWrap(true);
    emptyColumn->addWidget(emptyDetail);
    emptyColumn->addStretch(1);
    body_->addWidget(empty_);
    column->addWidget(body_, 1);

    auto *hint = new PlainLabel(environment.panelInTray
                                    ? QStringLiteral("Save layouts from the tray.")
                                    : QStringLiteral("Save layouts from the Ostrel window."));
    hint->setFont(UiFont::system(11.5));
    hint->setTone(ThemeColor::secondary());
    DecisionFooter::Setup footer;
    footer.name = QStringLiteral("chooser");
    // The footer has no Cancel: its one action closes the window.
    footer.cancel = false;
    footer.leading = hint;
    footer.margins = QMargins(18, 12, 18, 12);
    footer.spacing = -1;
    // Added after the body, so the footer sits at the bottom of the column.
    footer_.emplace(this, column, footer, [this] { closeWindow(); });

    if (model_) {
        for (auto change : {&AppModel::savedDataChanged, &AppModel::sessionChanged,
                            &AppModel::restoreStatusChanged, &AppModel::storageStatusChanged}) {
            // Each of these four signals schedules a refresh instead of refreshing at once.
            connect(model_, change, this, [this] { nextRefresh_.schedule(); });
        }
    }
    AppAppearance::attach(this, environment);
    // shownLayouts_ starts empty, so this first refresh always builds the rows, even for an empty
    // list, and shows the empty state for it.
    refresh();
}

QWidget *LayoutChooserView::permissionNotice()
{
    auto *surface = new GroupedSurface(0);
    surface->setObjectName(QStringLiteral("chooser-permission-notice"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(7);
    top->addWidget(new SymbolView(QStringLiteral("exclamationmark.shield.fill"), 17, QFont::Normal,
                                  ThemeColor::warning()),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    noticeTitle_ = new PlainLabel;
    noticeTitle_->setObjectName(QStringLiteral("chooser-permission-title"));
    noticeTitle_->setFont(UiFont::system(12.5, QFont::DemiBold));
    texts->addWidget(noticeTitle_);
    noticeMessage_ = new PlainLabel;
    noticeMessage_->setObjectName(QStringLiteral("chooser-permission-message"));
    noticeMessage_->setFont(UiFont::subheadline());
    noticeMessage_->setTone(ThemeColor::secondary());
    noticeMessage_->setWordWrap(true);
    texts->addWidget(noticeMessage_);
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    auto *recheck = new PanelButton(QStringLiteral("Recheck"), PanelButton::Look::bordered,
                                    PanelButton::ControlSize::small);
    recheck->setObjectName(QStringLiteral("chooser-recheck"));
    buttons->addWidget(recheck);
    buttons->addStretch(1);
    column->addLayout(buttons);
    surface->addWidget(inner, {});

    connect(recheck, &PanelButton::clicked, this, [this] {
        if (session_) {
            // Nothing waits for it: the notice goes when the model publishes the new trust.
            session_->refreshPermission(false);
        }
    });
    return surface;
}

void LayoutChooserView::refresh()
{
    // The notice is hidden without a model and while access is granted.
    notice_->setVisible(model_ && !model_->session().permissionTrusted);
    if (model_) {
        noticeTitle_->setText(model_->session().access.title);
        noticeMessage_->setText(model_->session().access.recheck);
    }
    const QList<Layout> layouts = model_ ? model_->savedData().layouts : QList<Layout>();
    // Rows are rebuilt only when the list of layouts differs. Signals that leave the layouts alone
    // keep the rows that already exist.
    if (layouts != shownLayouts_) {
        shownLayouts_ = layouts;
        showLayouts(layouts);
    }
    // rows_ stays null until the first showLayouts. Every row that exists has its enabled state
    // recomputed, including rows that were kept.
    if (rows_) {
        for (const auto &[index, shown] : rows_->rows()) {
            shown->findChild<HoverRowButton *>(QStringLiteral("chooser-row"))
                ->setEnabled(model_ && model_->canChooseRestore((*shownLayouts_)[index]));
        }
    }
}

void LayoutChooserView::showLayouts(const QList<Layout> &layouts)
{
    auto *surfaceLayout = qobject_cast<QVBoxLayout *>(rowsSurface_->layout());
    // Deletes the previous LazyRows along with its rows before rows_ is pointed at the new one.
    while (QLayoutItem *item = surfaceLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    LazyRows::Source source;
    source.make = [this](int index) { return entry(index); };
    source.kind = [this](int index) {
        // Tells rows apart by shape: 2 for a row with a divider, plus 1 for a shortcut badge. For
        // example, a second row with a shortcut is kind 3.
        return (index > 0 ? 2 : 0) + ((*shownLayouts_)[index].shortcut ? 1 : 0);
    };
    rows_ = new LazyRows(std::move(source), int(layouts.size()));
    rows_->setObjectName(QStringLiteral("chooser-rows"));
    surfaceLayout->addWidget(rows_);
    rows_->fill();
    // An empty list shows the empty state in place of the list.
    body_->setCurrentWidget(layouts.isEmpty() ? empty_ : list_);
}

QWidget *LayoutChooserView::entry(int index)
{
    const Layout &layout = (*shownLayouts_)[index];
    auto *entry = new QWidget;
    auto *column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Every row but the first has a divider above it, inset so that it starts where the row's text
    // does.
    if (index > 0) {
        auto *inset = new QHBoxLayout;
        inset->setContentsMargins(dividerInset, 0, 0, 0);
        inset->addWidget(new Divider);
        column->addLayout(inset);
    }
    HoverRowButton *row = layoutRow(layout);
    // Set when the row is built too, because rows are made after refresh may already have run over
    // the existing ones.
    row->setEnabled(model_ && model_->canChooseRestore(layout));
    column->addWidget(row);
    return entry;
}

HoverRowButton *LayoutChooserView::layoutRow(const Layout &layout)
{
    auto *row = new HoverRowButton(HoverRowButtonStyle{12, 0, 0});
    row->setObjectName(QStringLiteral("chooser-row"));
    row->setAccessibleName(QStringLiteral("Restore ") + layout.name);
    row->setAccessibleDescription(
        QStringLiteral("Selects this layout and restores its saved windows."));
    // The row's texts lie on the window, not on a button face: they take the window's text
    // colours (a label takes its colour role from the button's face otherwise, and its tone
    // would not apply).
    row->setBackgroundRole(QPalette::Window);

    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 7, 10, 7);
    line->setSpacing(10);
    auto *symbol =
        new SymbolView(QStringLiteral("macwindow"), 14, QFont::Normal, ThemeColor::accent());
    symbol->setFixedWidth(20);
    line->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The name is limited to one line.
    auto *name = new LineLimitedLabel(layout.name, 1);
    name->setObjectName(QStringLiteral("chooser-row-name"));
    name->setFont(UiFont::system(13, QFont::Medium));
    texts->addWidget(name);
    auto *detail = new PlainLabel(summary(layout));
    detail->setObjectName(QStringLiteral("chooser-row-summary"));
    detail->setFont(UiFont::system(11));
    detail->setTone(ThemeColor::secondary());
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    line->addSpacing(6);

    // A badge appears only with a shortcut, which matches the shortcut bit in the row's kind.
    if (layout.shortcut) {
        line->addWidget(new ShortcutBadge(*layout.shortcut, keyboardLayout_), 0, Qt::AlignVCenter);
    }
    line->addWidget(new SymbolView(QStringLiteral("arrow.uturn.backward"), 11.5, QFont::Medium,
                                   ThemeColor::secondary()),
                    0, Qt::AlignVCenter);

    // The id is copied, so that the click does not read a layout in shownLayouts_, which is
    // replaced when the list changes.
    const QUuid id = layout.id;
    connect(row, &HoverRowButton::clicked, this, [this, id] { choose(id); });
    return row;
}

void LayoutChooserView::choose(const QUuid &id)
{
    if (!model_) {
        return;
    }
    // self becomes null if the view is deleted during the calls below; closeWindow is then
    // skipped.
    QPointer<LayoutChooserView> self(this);
    model_->selectLayout(id);
    restores_->restoreLayout(id);
    // A restore that is refused or needs a decision reports through the model; the chooser's
    // part is done either way.
    if (self) {
        closeWindow();
    }
}

void LayoutChooserView::closeWindow()
{
    if (presenter_) {
        // The window is closed by its chooser id; without a presenter, nothing closes.
        presenter_->close(QString(WindowID::chooser));
    }
}

bool LayoutChooserView::focusNextPrevChild(bool next)
{
    // Uses the reading order first, and falls back to Qt's own order when that order does not move
    // the focus.
    return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace ostrel
