#include "program/X11Program.h"

#include "app/AppModel.h"
#include "app/WindowPresenter.h"
#include "platform/AppIconProvider.h"
#include "platform/KeyboardLayoutLabels.h"
#include "platform/KeyboardLayoutObserver.h"
#include "platform/MarkerOverlayService.h"
#include "platform/RestoredWindowFlashService.h"
#include "platform/ShortcutRecordingSession.h"
#include "platform/SystemAppearanceObserver.h"
#include "program/FolderReveal.h"
#include "program/ProgramLog.h"
#include "program/UnavailableDesktop.h"
#include "storage/LayoutStore.h"
#include "storage/StoreEnvironment.h"
#include "system/gnome/ExtensionSetup.h"
#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeHotKeys.h"
#include "system/kwin/KGlobalAccelHotKeys.h"
#include "system/kwin/KWinBridge.h"
#include "system/wayland/WaylandBackend.h"
#include "system/x11/X11Appearance.h"
#include "system/x11/X11ApplicationIcons.h"
#include "system/x11/X11Backend.h"
#include "system/x11/X11Compositing.h"
#include "system/x11/X11EventPump.h"
#include "system/x11/X11HotKeys.h"
#include "system/x11/X11KeyboardLayout.h"
#include "system/x11/X11PointerPresses.h"
#include "system/x11/X11SystemEvents.h"
#include "system/x11/X11TaskbarHint.h"
#include "system/x11/X11WindowInfo.h"
#include "system/xdg/LogindPowerEvents.h"
#include "system/xdg/LogindSessionEvents.h"
#include "system/xdg/PortalReduceMotion.h"

#include <QProcessEnvironment>

#include <utility>

namespace ostrel {

struct X11Program::Parts {
    Setup setup;
    Desktop desktop = Desktop::none;

    // The desktop: the X server's, KWin's, or the unavailable one when neither answered.
    std::unique_ptr<x11::X11Backend> backend;
    std::unique_ptr<kwin::KWinBridge> kwinBridge;
    std::unique_ptr<gnome::GnomeBridge> gnomeBridge;
    std::unique_ptr<gnome::ExtensionSetup> gnomeExtension;
    std::unique_ptr<gnome::GnomeHotKeys> gnomeHotKeys;
    std::unique_ptr<wayland::WaylandBackend> wayland;
    std::unique_ptr<wayland::WaylandSystemEvents> waylandEvents;
    std::unique_ptr<kwin::KGlobalAccelHotKeys> globalShortcuts;
    // Where the program's own windows are: the X server, or Xwayland on a Wayland desktop.
    std::shared_ptr<x11::X11Connection> ownWindows;
    std::shared_ptr<x11::X11EventPump> ownWindowsPump;
    std::unique_ptr<UnavailableDesktop> unavailable;
    SystemBackend system;

    std::unique_ptr<x11::X11SystemEvents> events;
    std::unique_ptr<xdg::LogindSessionEvents> session;
    std::unique_ptr<xdg::LogindPowerEvents> power;
    std::unique_ptr<x11::X11HotKeys> hotKeys;
    std::unique_ptr<x11::X11KeyboardLayout> keyboard;
    std::unique_ptr<x11::X11Compositing> compositing;
    std::unique_ptr<x11::X11PointerPresses> pointerPresses;
    std::unique_ptr<x11::X11Appearance> appearance;
    std::unique_ptr<PortalReduceMotion> reduceMotion;
    std::unique_ptr<x11::X11ApplicationIcons> icons;
    std::unique_ptr<AppIconProvider> appIcons;

    std::shared_ptr<KeyboardLayoutLabels> labels;
    std::unique_ptr<KeyboardLayoutObserver> keyboardObserver;
    std::unique_ptr<SystemAppearanceObserver> appearanceObserver;
    ShortcutRecordings shortcutRecordings;
    // Shared by the overlay services, so that neither counts the other's panels as windows.
    OverlayWindowRegistry overlays;
    std::unique_ptr<WindowPresenter> presenter;
    std::unique_ptr<MarkerOverlayService> markers;
    std::unique_ptr<RestoredWindowFlashService> flash;
    std::unique_ptr<AppModel> model;
};

X11Program::Setup X11Program::Setup::desktop()
{
    Setup setup;
    setup.storePaths = StorePaths::defaultPaths();
    setup.systemBus = QDBusConnection::systemBus();
    setup.sessionBus = QDBusConnection::sessionBus();
    return setup;
}

X11Program::X11Program(Setup setup)
    : parts_(std::make_unique<Parts>())
{
    Parts &p = *parts_;
    p.setup = std::move(setup);
    const QDBusConnection systemBus = p.setup.systemBus;
    const QDBusConnection sessionBus = p.setup.sessionBus;

    p.desktop = p.setup.desktopKind
        ? *p.setup.desktopKind
        : chooseDesktop(desktopFacts(QProcessEnvironment::systemEnvironment(), sessionBus));
    KeyboardLayoutSource *keyboardSource = nullptr;
    HotKeyRegistry *hotKeys = nullptr;
    SessionEvents *session = nullptr;
    PowerEvents *power = nullptr;
    DisplayEvents *displayEvents = nullptr;
    ApplicationEvents *applicationEvents = nullptr;
    TrustEvents *trustEvents = nullptr;
    Compositing *compositing = nullptr;
    if (p.desktop == Desktop::x11) {
        p.backend = x11::X11Backend::connect(p.setup.display, {}, sessionBus);
    }
    if (p.backend) {
        p.system = p.backend->backend();
        p.ownWindows = p.backend->sharedConnection();
        p.events = std::make_unique<x11::X11SystemEvents>(*p.backend, systemBus, sessionBus);
        p.hotKeys = std::make_unique<x11::X11HotKeys>(p.backend->sharedConnection());
        hotKeys = p.hotKeys.get();
        session = &p.events->session();
        power = &p.events->power();
        displayEvents = &p.events->displays();
        applicationEvents = &p.events->applications();
        trustEvents = &p.events->trust();
    } else if (p.desktop == Desktop::kwin || p.desktop == Desktop::gnome) {
        wayland::CompositorBridge *bridge = nullptr;
        if (p.desktop == Desktop::kwin) {
            kwin::KWinBridge::Options options;
            options.waylandSocket = p.setup.waylandSocket;
            p.kwinBridge = std::make_unique<kwin::KWinBridge>(sessionBus, options);
            // Without an answer the program starts without access and follows the script's
            // coming.
            p.kwinBridge->start();
            bridge = p.kwinBridge.get();
            p.globalShortcuts = std::make_unique<kwin::KGlobalAccelHotKeys>(sessionBus);
            hotKeys = p.globalShortcuts.get();
        } else {
            p.gnomeBridge = std::make_unique<gnome::GnomeBridge>(sessionBus);
            // The extension goes in place first where this program has none: the Shell loads it
            // at the next login, and until then the access texts say so.
            p.gnomeExtension = std::make_unique<gnome::ExtensionSetup>(
                *p.gnomeBridge, sessionBus,
                p.setup.extensionPlaces.value_or(gnome::ExtensionPlaces::ofThisSession()));
            p.gnomeExtension->prepare();
            p.gnomeBridge->setAccessTexts(
                [setup = p.gnomeExtension.get()] { return setup->accessTexts(); });
            // Without an answer the program starts without access and follows the extension's
            // coming on the bus.
            p.gnomeBridge->start();
            bridge = p.gnomeBridge.get();
            p.gnomeHotKeys = std::make_unique<gnome::GnomeHotKeys>(sessionBus, *p.gnomeBridge);
            hotKeys = p.gnomeHotKeys.get();
        }
        p.wayland = std::make_unique<wayland::WaylandBackend>(*bridge);
        p.system = p.wayland->backend();
        // The program's own windows live on Xwayland, and their key labels come from there.
        p.ownWindows = x11::X11Connection::open(p.setup.display);
        if (p.ownWindows) {
            p.ownWindowsPump = x11::X11EventPump::forConnection(p.ownWindows);
            // An X client without _NET_WM_PID, whose process the compositor may not give, is
            // known to Xwayland all the same (its X-Resource extension).
            p.wayland->handles().setX11ProcessLookup([connection = std::weak_ptr(p.ownWindows)](
                                                         quint32 window) -> std::optional<qint32> {
                const std::shared_ptr<x11::X11Connection> live = connection.lock();
                if (!live) {
                    return std::nullopt;
                }
                const QList<x11::X11WindowInfo> infos =
                    x11::readWindowInfos(*live, {window}, x11::deadlineIn(0.25));
                return !infos.isEmpty() && infos.first().ok() ? infos.first().pid : std::nullopt;
            });
        }
        p.waylandEvents =
            std::make_unique<wayland::WaylandSystemEvents>(*p.wayland, systemBus, sessionBus);
        session = &p.waylandEvents->session();
        power = &p.waylandEvents->power();
        displayEvents = &p.waylandEvents->displays();
        applicationEvents = &p.waylandEvents->applications();
        trustEvents = &p.waylandEvents->trust();
    } else {
        const bool wayland = p.desktop == Desktop::otherWayland;
        if (wayland) {
            qCWarning(programLog).noquote() << supportedDesktopsText();
        }
        p.unavailable = std::make_unique<UnavailableDesktop>(
            wayland ? AccessTexts::unsupportedDesktop() : AccessTexts::ewmh());
        p.system = p.unavailable->backend();
        // The login session and sleep are on the buses, with or without a desktop.
        p.session = std::make_unique<xdg::LogindSessionEvents>(systemBus);
        p.power = std::make_unique<xdg::LogindPowerEvents>(systemBus, sessionBus);
        hotKeys = p.unavailable.get();
        session = p.session.get();
        power = p.power.get();
        displayEvents = &p.unavailable->displayEvents();
        applicationEvents = &p.unavailable->applicationEvents();
    }
    if (p.ownWindows) {
        p.keyboard = std::make_unique<x11::X11KeyboardLayout>(p.ownWindows);
        p.compositing = std::make_unique<x11::X11Compositing>(p.ownWindows);
        // On Xwayland only presses on X windows are heard, the program's own among them.
        p.pointerPresses = std::make_unique<x11::X11PointerPresses>(p.ownWindows);
        keyboardSource = p.keyboard.get();
        compositing = p.compositing.get();
    } else {
        if (!p.unavailable) {
            p.unavailable = std::make_unique<UnavailableDesktop>();
        }
        keyboardSource = p.unavailable.get();
    }

    p.appearance = std::make_unique<x11::X11Appearance>(sessionBus, p.ownWindows);
    p.reduceMotion = std::make_unique<PortalReduceMotion>(sessionBus);
    p.icons = std::make_unique<x11::X11ApplicationIcons>(
        QStringList(), p.backend ? &p.backend->desktop() : nullptr);
    p.appIcons = std::make_unique<AppIconProvider>(p.icons.get());

    p.labels = KeyboardLayoutLabels::create(*keyboardSource);
    p.keyboardObserver = std::make_unique<KeyboardLayoutObserver>(*keyboardSource, p.labels);
    p.appearanceObserver = std::make_unique<SystemAppearanceObserver>(p.appearance.get());

    p.presenter = std::make_unique<WindowPresenter>(nullptr, p.appearanceObserver.get());
    p.markers = std::make_unique<MarkerOverlayService>(*p.system.clock, p.overlays, compositing);
    p.flash = std::make_unique<RestoredWindowFlashService>(
        *p.system.windowServer, *p.system.clock, p.overlays, p.reduceMotion.get(), compositing);

    AppEnvironment environment;
    environment.system = p.system;
    environment.hotKeys = hotKeys;
    environment.shortcutRecordings = &p.shortcutRecordings;
    environment.keyLabels = p.labels.get();
    environment.session = session;
    environment.power = power;
    environment.displayEvents = displayEvents;
    environment.applicationEvents = applicationEvents;
    environment.trustEvents = trustEvents;
    environment.presenter = p.presenter.get();
    environment.markers = p.markers.get();
    environment.flash = p.flash.get();
    const StorePaths paths = p.setup.storePaths;
    environment.defaultStorePaths = paths;
    environment.openStore = [paths] { return LayoutStore::open(paths, StoreEnvironment{}); };
    environment.revealFolder = [sessionBus](const QString &folder, std::function<void()> unopened) {
        revealFolder(sessionBus, folder, std::move(unopened));
    };
    p.model = std::make_unique<AppModel>(std::move(environment));
}

X11Program::~X11Program()
{
    shutDown();
}

void X11Program::closeWindows()
{
    if (parts_->presenter) {
        parts_->presenter->closeAll();
    }
}

void X11Program::shutDown()
{
    Parts &p = *parts_;
    closeWindows();
    p.model.reset();
    p.flash.reset();
    p.markers.reset();
    p.presenter.reset();
    p.appearanceObserver.reset();
    p.keyboardObserver.reset();
    p.labels.reset();
    // Windows closed but not yet deleted may still draw: from here on they draw stand-ins.
    *p.appIcons = AppIconProvider();
    p.icons.reset();
    p.reduceMotion.reset();
    p.appearance.reset();
    // Giving up the grabs: another program may take the keys at once.
    p.hotKeys.reset();
    p.globalShortcuts.reset();
    p.gnomeHotKeys.reset();
    p.pointerPresses.reset();
    p.compositing.reset();
    p.keyboard.reset();
    p.events.reset();
    p.waylandEvents.reset();
    p.power.reset();
    p.session.reset();
    p.backend.reset();
    p.wayland.reset();
    // Unloads the script from KWin.
    p.kwinBridge.reset();
    p.gnomeExtension.reset();
    p.gnomeBridge.reset();
    p.ownWindowsPump.reset();
    p.ownWindows.reset();
    p.unavailable.reset();
}

void X11Program::keepOffTaskbar(quint64 windowID)
{
    if (parts_->ownWindows) {
        x11::keepOffTaskbar(*parts_->ownWindows, static_cast<xcb_window_t>(windowID));
    }
}

bool X11Program::isCompositing() const
{
    return parts_->compositing && parts_->compositing->isActive();
}

bool X11Program::hasXServer() const
{
    return parts_->backend != nullptr || parts_->wayland != nullptr;
}

Desktop X11Program::desktop() const
{
    return parts_->desktop;
}

AppModel &X11Program::model()
{
    return *parts_->model;
}

WindowPresenter &X11Program::presenter()
{
    return *parts_->presenter;
}

MarkerOverlayService &X11Program::markers()
{
    return *parts_->markers;
}

RestoredWindowFlashService &X11Program::flash()
{
    return *parts_->flash;
}

SystemAppearanceObserver &X11Program::systemAppearance()
{
    return *parts_->appearanceObserver;
}

KeyboardLayoutObserver &X11Program::keyboardLayout()
{
    return *parts_->keyboardObserver;
}

ShortcutRecordings &X11Program::shortcutRecordings()
{
    return parts_->shortcutRecordings;
}

AppIconProvider &X11Program::appIcons()
{
    return *parts_->appIcons;
}

ReduceMotion &X11Program::reduceMotion()
{
    return *parts_->reduceMotion;
}

PointerPresses *X11Program::pointerPresses()
{
    return parts_->pointerPresses.get();
}

SystemBackend X11Program::system()
{
    return parts_->system;
}

const X11Program::Setup &X11Program::setup() const
{
    return parts_->setup;
}

} // namespace ostrel
