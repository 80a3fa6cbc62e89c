#include "program/Program.h"

#include "app/AppModel.h"
#include "app/WindowPresenter.h"
#include "platform/MarkerOverlayService.h"
#include "platform/RootPixels.h"
#include "platform/SystemAppearanceObserver.h"
#include "platform/WorkAreas.h"
#include "program/ProgramLog.h"
#include "program/SingleInstance.h"
#include "program/TrayIcon.h"
#include "system/DisplayEvents.h"
#include "system/PointerPresses.h"
#include "system/ScreenList.h"
#include "system/WindowServerList.h"
#include "ui/panel/LayoutDetailsView.h"
#include "ui/panel/MenuAppearance.h"
#include "ui/panel/PanelActions.h"
#include "ui/panel/PanelView.h"
#include "ui/panel/SaveLayoutView.h"
#include "ui/windows/DecisionWindows.h"
#include "ui/windows/SettingsView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace ostrel {

namespace {

// The global space starts at the primary monitor's top left, which Qt gives in root coordinates
// (Qt keeps each monitor's top left where the X screen has it).
QRectF inRoot(const RectD &r)
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QPointF origin = primary ? QPointF(primary->geometry().topLeft()) : QPointF();
    return {r.x + origin.x(), r.y + origin.y(), r.width, r.height};
}

} // namespace

Program::Program(ProgramWiring::Setup setup, PanelShell::Mode mode, SingleInstance *instance,
                 QObject *parent)
    : QObject(parent)
    , wiring_(std::make_unique<ProgramWiring>(std::move(setup)))
    , instance_(instance)
    , mode_(mode)
{
    if (wiring_->reachesWindows()) {
        // The monitors' work areas as the desktop reserves them, each monitor on its own (Qt's
        // come from _NET_WORKAREA, which spans all monitors), for every window the program shows.
        WorkAreas::setSource([this] { return workAreas(); });
    }
    menuAppearance_ = std::make_unique<MenuAppearance>(viewEnvironment());
    registerWindowContents();
    panelActions_ = std::make_unique<PanelActions>(wiring_->model(), wiring_->presenter());
    WindowPresenter *presenter = &wiring_->presenter();
    shell_ = std::make_unique<PanelShell>(
        mode, [this] { return makePanelContent(); }, trayIcon(),
        PanelShell::Commands{[presenter] { presenter->showSettings(); }, [this] { quit(); }});
    shell_->setPrepareWindow([this](QWidget *window) { wiring_->keepOffTaskbar(window->winId()); });
    shell_->setActiveWindowSource([this] { return wiring_->activeWindow(); });
    // The panel's edge as the desktop's own popups draw theirs: a shadow where a compositor
    // shows it, a border line in any case.
    shell_->setFrame(wiring_->isCompositing() ? PanelShell::Frame::shadow
                                              : PanelShell::Frame::border);
    connect(&wiring_->systemAppearance(), &SystemAppearanceObserver::isDarkChanged, shell_.get(),
            [this] {
                shell_->setTrayIcon(trayIcon());
                // The desktop's panels may have followed the appearance.
                followStatusNotifierPanels();
            });
    connect(shell_.get(), &PanelShell::trayIconPainted, this, &Program::followTrayBackdrop);
    followStatusNotifierPanels();
    // Started with the session, the program may come before its panels are painted; the host
    // tells nothing when they are.
    for (const int seconds : {2, 10, 30}) {
        QTimer::singleShot(seconds * 1000, this, &Program::followStatusNotifierPanels);
    }
    // The monitors and work areas the panel fits into are the desktop's own (on KWin, its
    // script's), which can change after Qt's screens have.
    if (DisplayEvents *displays = wiring_->displayEvents()) {
        connect(displays, &DisplayEvents::screenParametersChanged, shell_.get(),
                &PanelShell::monitorsChanged);
    }
    if (PointerPresses *presses = wiring_->pointerPresses();
        presses && mode == PanelShell::Mode::tray) {
        pressSubscription_ = presses->subscribe([shell = QPointer(shell_.get())] {
            if (shell) {
                shell->pointerPressed(QCursor::pos());
            }
        });
    }
    if (mode == PanelShell::Mode::window) {
        qCDebug(programLog, "No tray host: the panel is an ordinary window with a taskbar entry.");
        shell_->showPanel();
    }

    // Whatever asks the application to quit (the panel's "Quit Ostrel", the session) quits in
    // order, and so do the signals that ask a process to end.
    QCoreApplication::instance()->installEventFilter(this);
    connect(&signals_, &QuitSignals::quitRequested, this, &Program::quit);
    if (instance_) {
        connect(instance_, &SingleInstance::showPanelRequested, shell_.get(),
                &PanelShell::showPanel);
    }

    AppModel &model = wiring_->model();
    if (model.storageStatus().isBootstrapping) {
        connect(&model, &AppModel::storageStatusChanged, this, [this] {
            if (!ready_ && !wiring_->model().storageStatus().isBootstrapping) {
                becomeReady();
            }
        });
    } else {
        becomeReady();
    }
}

Program::~Program()
{
    shutDown();
}

PanelShell::Mode Program::defaultMode()
{
    return QSystemTrayIcon::isSystemTrayAvailable() ? PanelShell::Mode::tray
                                                    : PanelShell::Mode::window;
}

ViewEnvironment Program::viewEnvironment()
{
    ViewEnvironment environment;
    environment.setModel(&wiring_->model());
    environment.presenter = &wiring_->presenter();
    environment.markers = &wiring_->markers();
    environment.reduceMotion = &wiring_->reduceMotion();
    environment.systemAppearance = &wiring_->systemAppearance();
    environment.keyboardLayout = &wiring_->keyboardLayout();
    environment.shortcutRecordings = &wiring_->shortcutRecordings();
    environment.appIcons = &wiring_->appIcons();
    environment.announcer = &announcer_;
    environment.clock = wiring_->system().clock;
    environment.installedApplications = &installedApplications_;
    environment.panelInTray = mode_ == PanelShell::Mode::tray;
    WindowPresenter *presenter = &wiring_->presenter();
    environment.openSettings = [presenter] { presenter->showSettings(); };
    environment.quit = [this] { quit(); };
    return environment;
}

void Program::registerWindowContents()
{
    registerSettingsWindow(wiring_->presenter(), viewEnvironment());
    registerDecisionWindows(wiring_->presenter(), viewEnvironment());
    SaveLayoutView::registerWindow(viewEnvironment());
    LayoutDetailsView::registerContent(viewEnvironment());
}

QWidget *Program::makePanelContent()
{
    return new PanelView(viewEnvironment(), *panelActions_);
}

QList<WorkAreas::Monitor> Program::workAreas()
{
    // The primary monitor comes first.
    ScreenList &list = *wiring_->system().screens;
    const std::optional<quint32> main = list.mainDisplayNumber();
    QList<WorkAreas::Monitor> result;
    for (const Screen &screen : list.screens()) {
        const WorkAreas::Monitor monitor{RootPixels::toQt(inRoot(screen.frame)).toRect(),
                                         RootPixels::insideInQt(inRoot(screen.visibleFrame))};
        if (main && screen.displayNumber == main) {
            result.prepend(monitor);
        } else {
            result.append(monitor);
        }
    }
    return result;
}

QIcon Program::trayIcon() const
{
    // The panel's own colour where the program sees it, drawn as it is; else the desktop's
    // appearance, for a host that recolours it as its theme says.
    const bool dark = trayBackdropDark_.value_or(wiring_->systemAppearance().isDark());
    const TrayIcon::Drawing drawing =
        trayBackdropDark_ ? TrayIcon::Drawing::asItIs : TrayIcon::Drawing::recoloured;
    return TrayIcon::icon(dark, TrayIcon::isInstalled(dark, drawing), drawing);
}

void Program::followTrayBackdrop()
{
    const QSystemTrayIcon *icon = shell_ ? shell_->trayIcon() : nullptr;
    if (!icon) {
        return;
    }
    if (const std::optional<QColor> backdrop =
            TrayIcon::backdrop(shell_->trayIconWindow(), icon->icon())) {
        takeTrayBackdrop(*backdrop);
    }
}

void Program::followStatusNotifierPanels()
{
    // A StatusNotifier host draws the icon itself (by its name, often in the colours of the file)
    // and says nothing of where: the desktop's panels, its docks, show the colour it is drawn on,
    // where they agree. The application's theme is no guide: a light panel under a dark theme is
    // common. Only an X server's screen shows the docks to the program.
    if (!shell_ || !shell_->trayIcon() || shell_->trayIconWindow()
        || wiring_->desktop() != QLatin1String("x11") || !wiring_->system().windowServer) {
        return;
    }
    const std::optional<QList<WindowServerRow>> rows = wiring_->system().windowServer->windowList();
    if (!rows) {
        return;
    }
    QList<QRect> docks;
    for (const WindowServerRow &row : *rows) {
        // Ordinary windows are on layer 0, docks and panels above.
        if (row.layer.value_or(0) > 0 && row.bounds) {
            docks.append(RootPixels::toQt(inRoot(*row.bounds)).toRect());
        }
    }
    if (const std::optional<QColor> backdrop = TrayIcon::panelsBackdrop(docks)) {
        takeTrayBackdrop(*backdrop);
    }
}

void Program::takeTrayBackdrop(const QColor &backdrop)
{
    const bool dark = TrayIcon::lightInkOn(backdrop);
    if (dark != trayBackdropDark_) {
        qCDebug(programLog).noquote() << "The tray shows" << backdrop.name()
                                      << "behind the icon: drawn" << (dark ? "light" : "dark");
        trayBackdropDark_ = dark;
        shell_->setTrayIcon(trayIcon());
    }
}

void Program::becomeReady()
{
    ready_ = true;
    // Without its socket the program still runs; only a later start cannot reach it, and says
    // that it did not answer.
    if (instance_ && !instance_->listen()) {
        qCWarning(programLog).noquote()
            << "Ostrel can’t answer a later start:" << instance_->listenProblem();
    }
    emit ready();
}

bool Program::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        // Not Qt's own quit: it would first close every window, and the panel window without a
        // tray refuses to close (it minimizes), which would cancel the quit.
        quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Program::quit()
{
    QCoreApplication::exit(0);
}

void Program::shutDown()
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
    if (instance_) {
        instance_->stopListening();
    }
    WorkAreas::setSource({});
    if (pressSubscription_ && wiring_ && wiring_->pointerPresses()) {
        wiring_->pointerPresses()->unsubscribe(std::exchange(pressSubscription_, 0));
    }
    shell_.reset();
    menuAppearance_.reset();
    // Before the model goes: an error it publishes while it ends has no one to show it to.
    panelActions_.reset();
    if (wiring_) {
        wiring_->shutDown();
    }
    // The closed windows were given to the event loop to delete; it runs no more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace ostrel
