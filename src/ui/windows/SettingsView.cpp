/*
 * Builds the settings window's content: a centered tab bar, a warning strip for a settings-file
 * problem, and a stacked widget of five pages whose indices follow the tab order. A tab change
 * switches the stacked page and then refits the window height, which NaturalHeight also triggers;
 * fitToPage defers keeping the window on screen to the next turn of the event loop. The reset
 * question runs as a coroutine holding only guarded pointers, so the view, the state or the
 * presenter may be gone when the answer arrives. registerSettingsWindow makes one SettingsState
 * and a factory that builds a fresh view over it for each window.
 */
#include "ui/windows/SettingsView.h"

#include "platform/WorkAreas.h"

#include "app/AppModel.h"
#include "app/WindowPresenter.h"
#include "ui/panel/AppAppearance.h"
#include "ui/panel/Divider.h"
#include "ui/panel/NaturalHeight.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/ReadingOrder.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/UiFont.h"
#include "ui/panel/WindowKeys.h"
#include "ui/windows/AboutSettingsPage.h"
#include "ui/windows/ApplicationsSettingsPage.h"
#include "ui/windows/GeneralSettingsPage.h"
#include "ui/windows/SettingsState.h"
#include "ui/windows/SettingsTabBar.h"
#include "ui/windows/ShortcutsSettingsPage.h"
#include "ui/windows/StorageSettingsPage.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QTimer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

SettingsView::SettingsView(const ViewEnvironment &environment, SettingsState &state,
                           QWidget *parent)
    : QWidget(parent)
    , presenter_(environment.presenter)
    , model_(environment.model)
    , state_(&state)
{
    setObjectName(QStringLiteral("settings-window"));
    setAccessibleName(QStringLiteral("Settings"));
    setFont(UiFont::body());
    setAutoFillBackground(true);
    // With a presenter the cap comes from its main screen height, otherwise windowSize falls back
    // to windowHeightWithoutScreen; the window starts at this full height until fitToPage sets the
    // page's own height.
    heightCap_ = windowSize(presenter_ ? presenter_->mainScreenHeight() : std::nullopt).height();
    setFixedSize(windowWidth, heightCap_);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tabs_ = new SettingsTabBar;
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 6, 0, 6);
    tabRow->addStretch(1);
    tabRow->addWidget(tabs_);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    column->addWidget(new Divider(0.55));

    settingsProblem_ = new QWidget;
    settingsProblem_->setObjectName(QStringLiteral("settings-problem"));
    auto *problemRow = new QHBoxLayout(settingsProblem_);
    problemRow->setContentsMargins(20, 8, 20, 8);
    problemRow->setSpacing(8);
    problemRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 13,
                                         QFont::Normal, ThemeColor::warning()),
                          0, Qt::AlignTop);
    settingsProblemText_ = new PlainLabel;
    settingsProblemText_->setObjectName(QStringLiteral("settings-problem-text"));
    settingsProblemText_->setFont(UiFont::callout());
    settingsProblemText_->setWordWrap(true);
    settingsProblemText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemRow->addWidget(settingsProblemText_, 1);
    column->addWidget(settingsProblem_);

    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("settings-pages"));
    general_ = new GeneralSettingsPage(environment);
    shortcuts_ = new ShortcutsSettingsPage(environment, state);
    applications_ = new ApplicationsSettingsPage(environment, state);
    // The storage page reaches the reset question only through this callback, so the single guard
    // against a second open question stays in confirmReset.
    storage_ = new StorageSettingsPage(environment, state, [this] { confirmReset(); });
    about_ = new AboutSettingsPage;
    const struct {
        QWidget *page;
        const char *title;
        const char *symbol;
    } pages[] = {
        {general_, "General", "gearshape"},
        {shortcuts_, "Shortcuts", "keyboard"},
        {applications_, "Applications", "app.badge"},
        {storage_, "Storage", "externaldrive"},
        {about_, "About", "info.circle"},
    };
    // One table feeds both widgets, so index i names the same page in tabs_ and pages_; the Page
    // enum (general = 0 to about = 4) must keep this order for showPage to land on the right page.
    for (const auto &page : pages) {
        tabs_->addPage(QString::fromUtf8(page.title), QString::fromUtf8(page.symbol));
        pages_->addWidget(page.page);
    }
    column->addWidget(pages_, 1);
    // Qt calls slots in the order they were connected, so the stack has switched to the new page
    // before fitToPage measures it.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(tabs_, &QTabBar::currentChanged, this, [this] { fitToPage(); });
    tabs_->setCurrentIndex(general);

    if (model_) {
        connect(model_, &AppModel::storageStatusChanged, this,
                &SettingsView::refreshSettingsProblem);
        // Called once right away so About names the desktop before any sessionChanged arrives;
        // with about_ as the connection's context, the connection ends with that page.
        const auto nameDesktop = [this] { about_->setDesktop(model_->session().access.desktop); };
        connect(model_, &AppModel::sessionChanged, about_, nameDesktop);
        nameDesktop();
    }
    // Runs even without a model: the problem is then nullopt, which hides the strip.
    refreshSettingsProblem();

    // Escape closes it as it closes every other window of the program; while a shortcut is
    // being recorded the recorder takes Escape first and only ends the recording.
    WindowKeys::onEscape(this, [this] { window()->close(); });

    NaturalHeight::follow(this, [this] { fitToPage(); });
    AppAppearance::attach(this, environment);
}

void SettingsView::fitToPage()
{
    // Twice: the first pass may change what the page's text wraps to.
    for (int pass = 0; pass < 2; ++pass) {
        // The floor is the smaller of the cap and the presenter's minimum, so the range never
        // inverts; with a cap of 600 below a minimum of 700 the height is held at exactly 600.
        setFixedHeight(NaturalHeight::within(
            this, windowWidth, std::min(heightCap_, WindowPresenter::minimumWindowHeight),
            heightCap_));
    }
    // The window follows its content's height once the layout has run.
    QTimer::singleShot(0, this, [this] { keepOnScreen(); });
}

void SettingsView::keepOnScreen()
{
    // A window that grew with a taller page moves up as far as it reaches past the screen.
    if (window()->isVisible()) {
        WorkAreas::keepInside(window());
    }
}

void SettingsView::refreshSettingsProblem()
{
    const std::optional<QString> problem =
        model_ ? model_->storageStatus().settingsProblem : std::nullopt;
    settingsProblem_->setVisible(problem.has_value());
    // Comparing first leaves the label untouched when a storage status change carries the same
    // message.
    if (problem && settingsProblemText_->text() != *problem) {
        settingsProblemText_->setText(*problem);
    }
}

QSize SettingsView::windowSize(std::optional<double> visibleHeight)
{
    // A missing visible height makes the presenter's helper fall back to windowHeightWithoutScreen
    // (750).
    return {windowWidth,
            WindowPresenter::heightWithinScreen(visibleHeight, windowHeightWithoutScreen)};
}

void SettingsView::showPage(Page page)
{
    tabs_->setCurrentIndex(page);
}

void SettingsView::confirmReset()
{
    // The flag keeps a second question from opening while one is up; with no presenter there is
    // nothing to ask with, so the reset never starts.
    if (confirmingReset_ || !presenter_) {
        return;
    }
    confirmingReset_ = true;
    // The task is started and not awaited, so confirmReset returns while the question is still
    // open; the guarded pointers let the coroutine check each object after it resumes.
    runConfirmation(this, state_, presenter_);
}

QCoro::Task<void> SettingsView::runConfirmation(QPointer<SettingsView> view,
                                                QPointer<SettingsState> state,
                                                QPointer<WindowPresenter> presenter)
{
    const bool confirmed = co_await presenter->confirmDestructiveAction(
        QStringLiteral("Reset Layouts?"),
        QStringLiteral("Erase every layout, shortcut, and setting? Your windows stay open. This "
                       "can’t be undone."),
        QStringLiteral("Reset Layouts"), view.data());
    // The view may have closed during the question, so the flag is cleared only through the
    // guarded pointer.
    if (view) {
        view->confirmingReset_ = false;
    }
    // The reset checks again whether it may run: much can change while the question is up.
    if (confirmed && state) {
        state->performReset();
    }
}

SettingsState &registerSettingsWindow(WindowPresenter &presenter,
                                      const ViewEnvironment &environment)
{
    // The state is made once per registration; every view the factory builds shares it, which is
    // how results outlive a closed window.
    auto *state = new SettingsState(environment, &presenter);
    QPointer<SettingsState> kept(state);
    presenter.setContentFactory(QStringLiteral("settings"), [environment, kept]() -> QWidget * {
        // The factory holds a copy of the environment and a guarded pointer to the state; once the
        // state is destroyed it returns nullptr instead of a view over it.
        return kept ? new SettingsView(environment, *kept) : nullptr;
    });
    return *state;
}

bool SettingsView::focusNextPrevChild(bool next)
{
    // Qt's own chain runs only when ReadingOrder did not move the focus.
    return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace ostrel
