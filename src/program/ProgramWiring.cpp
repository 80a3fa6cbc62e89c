/*
 * Builds, in a fixed order, everything the model stands on, and takes it down again. The
 * constructor names the desktop (given in the setup, or chosen from the environment and session
 * bus), assembles that desktop's parts, then the services for the program's own windows, then the
 * presenter, overlays and model, each later step taking pointers to the earlier ones. Parts owns
 * all of it; the accessors hand out references into it. `shutDown` releases it in about the
 * reverse order, and a second call finds the pointers already empty.
 */
#include "program/ProgramWiring.h"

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
#include "storage/LayoutStore.h"
#include "storage/StoreEnvironment.h"
#include "system/KeyboardLayoutSource.h"
#include "system/x11/X11Appearance.h"
#include "system/x11/X11Compositing.h"
#include "system/x11/X11KeyboardLayout.h"
#include "system/x11/X11PointerPresses.h"
#include "system/x11/X11ActiveWindow.h"
#include "system/x11/X11TaskbarHint.h"
#include "system/xdg/PortalReduceMotion.h"

#include <QProcessEnvironment>

#include <utility>

namespace ostrel {

namespace {

// Without an X server for the program's own windows no layout can be read: keys have no labels.
class NoKeyboardLayout final : public KeyboardLayoutSource {
public:
    // No key ever gets a label; `subscribe` hands back 0 and never calls its function, so
    // observers built on this source never hear of a change.
    std::optional<QString> print(quint32) override { return std::nullopt; }
    int subscribe(std::function<void()>) override { return 0; }
    void unsubscribe(int) override {}
};

} // namespace

// Held behind a pointer, so the header names none of these types; every member lives until
// `shutDown` resets it.
struct ProgramWiring::Parts {
    Setup setup;
    QString desktop;
    std::unique_ptr<DesktopAssembly> assembly;
    DesktopParts desktopParts;

    // The program's own windows: where they are, their key labels, the compositing and the
    // presses on the screen around them.
    std::unique_ptr<x11::X11KeyboardLayout> keyboard;
    // Only made when there is no X connection: after `assembleOwnWindows` exactly one of
    // `keyboard` and `noKeyboard` is set.
    std::unique_ptr<NoKeyboardLayout> noKeyboard;
    std::unique_ptr<x11::X11Compositing> compositing;
    std::unique_ptr<x11::X11PointerPresses> pointerPresses;
    std::unique_ptr<x11::X11Appearance> appearance;
    std::unique_ptr<PortalReduceMotion> reduceMotion;
    std::unique_ptr<AppIconProvider> appIcons;

    // Shared, because the keyboard observer is given its own copy of the pointer; the model gets
    // only a raw pointer.
    std::shared_ptr<KeyboardLayoutLabels> labels;
    std::unique_ptr<KeyboardLayoutObserver> keyboardObserver;
    std::unique_ptr<SystemAppearanceObserver> appearanceObserver;
    // A plain member: the model's environment holds its address, so the model must go before Parts
    // does.
    ShortcutRecordings shortcutRecordings;
    // Shared by the overlay services, so that neither counts the other's panels as windows.
    OverlayWindowRegistry overlays;
    std::unique_ptr<WindowPresenter> presenter;
    std::unique_ptr<MarkerOverlayService> markers;
    std::unique_ptr<RestoredWindowFlashService> flash;
    std::unique_ptr<AppModel> model;

    void assembleOwnWindows();
    void assembleModel();
};

// The real store paths and the system and session buses; `desktopKind` is left unset, so the
// constructor chooses the desktop.
DesktopSetup DesktopSetup::desktop()
{
    DesktopSetup setup;
    setup.storePaths = StorePaths::defaultPaths();
    setup.systemBus = QDBusConnection::systemBus();
    setup.sessionBus = QDBusConnection::sessionBus();
    return setup;
}

ProgramWiring::ProgramWiring(Setup setup)
    : parts_(std::make_unique<Parts>())
{
    Parts &p = *parts_;
    p.setup = std::move(setup);
    // A kind given in the setup, as tests give one, wins over what the environment and session bus
    // suggest.
    p.desktop = p.setup.desktopKind
        ? *p.setup.desktopKind
        : chooseDesktop(desktopFacts(QProcessEnvironment::systemEnvironment(), p.setup.sessionBus));
    p.assembly = assembleDesktop(p.desktop, p.setup);
    // The parts are copied out, while the assembly stays owned here and is released last in
    // `shutDown`.
    p.desktopParts = p.assembly->parts();
    p.assembleOwnWindows();
    p.assembleModel();
}

void ProgramWiring::Parts::assembleOwnWindows()
{
    // Null without an X server; then no keyboard layout, compositing or pointer presses are made.
    const std::shared_ptr<x11::X11Connection> &ownWindows = desktopParts.ownWindows;
    KeyboardLayoutSource *keyboardSource = nullptr;
    if (ownWindows) {
        keyboard = std::make_unique<x11::X11KeyboardLayout>(ownWindows);
        compositing = std::make_unique<x11::X11Compositing>(ownWindows);
        // On Xwayland only presses on X windows are heard, the program's own among them.
        pointerPresses = std::make_unique<x11::X11PointerPresses>(ownWindows);
        keyboardSource = keyboard.get();
    } else {
        noKeyboard = std::make_unique<NoKeyboardLayout>();
        keyboardSource = noKeyboard.get();
    }
    // The appearance is made in either case and gets the connection even where it is null.
    appearance = std::make_unique<x11::X11Appearance>(setup.sessionBus, ownWindows);
    reduceMotion = std::make_unique<PortalReduceMotion>(setup.sessionBus);
    appIcons = std::make_unique<AppIconProvider>(desktopParts.icons);
    // Labels and the observer read whichever source was picked above, so without an X server every
    // key stays unlabelled.
    labels = KeyboardLayoutLabels::create(*keyboardSource);
    keyboardObserver = std::make_unique<KeyboardLayoutObserver>(*keyboardSource, labels);
    appearanceObserver = std::make_unique<SystemAppearanceObserver>(appearance.get());
}

void ProgramWiring::Parts::assembleModel()
{
    const SystemBackend &system = desktopParts.system;
    // The presenter, markers and flash come before the model because its environment keeps raw
    // pointers to them.
    presenter = std::make_unique<WindowPresenter>(nullptr, appearanceObserver.get());
    // Both overlay services get the same registry; compositing is null without an X server.
    markers = std::make_unique<MarkerOverlayService>(*system.clock, overlays, compositing.get());
    flash = std::make_unique<RestoredWindowFlashService>(
        *system.windowServer, *system.clock, overlays, reduceMotion.get(), compositing.get());

    AppEnvironment environment;
    environment.system = system;
    environment.hotKeys = desktopParts.hotKeys;
    environment.shortcutRecordings = &shortcutRecordings;
    environment.keyLabels = labels.get();
    environment.session = desktopParts.session;
    environment.power = desktopParts.power;
    environment.displayEvents = desktopParts.displayEvents;
    environment.applicationEvents = desktopParts.applicationEvents;
    environment.trustEvents = desktopParts.trustEvents;
    environment.presenter = presenter.get();
    environment.markers = markers.get();
    environment.flash = flash.get();
    // Copied into the lambda, so later openings of the store do not read `setup` again.
    const StorePaths paths = setup.storePaths;
    environment.defaultStorePaths = paths;
    // Each call opens the store anew with a default StoreEnvironment.
    environment.openStore = [paths] { return LayoutStore::open(paths, StoreEnvironment{}); };
    environment.revealFolder = [sessionBus = setup.sessionBus](const QString &folder,
                                                               std::function<void()> unopened) {
        revealFolder(sessionBus, folder, std::move(unopened));
    };
    // Made last; its bootstrap starts here, so every service it reaches must already exist.
    model = std::make_unique<AppModel>(std::move(environment));
}

ProgramWiring::~ProgramWiring()
{
    // Releasing in the order `shutDown` sets, not in the reverse of the members' declaration.
    shutDown();
}

void ProgramWiring::closeWindows()
{
    // The presenter is null once `shutDown` has run, and then nothing is closed.
    if (parts_->presenter) {
        parts_->presenter->closeAll();
    }
}

void ProgramWiring::shutDown()
{
    Parts &p = *parts_;
    closeWindows();
    // The model goes first: it holds raw pointers to the flash, markers, presenter, labels and
    // shortcut recordings released after it.
    p.model.reset();
    p.flash.reset();
    p.markers.reset();
    p.presenter.reset();
    p.appearanceObserver.reset();
    p.keyboardObserver.reset();
    p.labels.reset();
    // Windows closed but not yet deleted may still draw: from here on they draw stand-ins.
    if (p.appIcons) {
        *p.appIcons = AppIconProvider();
    }
    p.reduceMotion.reset();
    p.appearance.reset();
    p.pointerPresses.reset();
    p.compositing.reset();
    p.keyboard.reset();
    p.noKeyboard.reset();
    // The desktop's own order: hot keys first, the connection to the desktop last.
    p.desktopParts = {};
    p.assembly.reset();
}

void ProgramWiring::keepOffTaskbar(quint64 windowID)
{
    // Nothing happens without an X connection.
    if (parts_->desktopParts.ownWindows) {
        // The id is narrowed to the X window type, so only values from an X window carry through.
        x11::keepOffTaskbar(*parts_->desktopParts.ownWindows, static_cast<xcb_window_t>(windowID));
    }
}

std::optional<quint64> ProgramWiring::activeWindow() const
{
    if (!parts_->desktopParts.ownWindows) {
        return std::nullopt;
    }
    const std::optional<xcb_window_t> active = x11::activeWindow(*parts_->desktopParts.ownWindows);
    // The X window id is widened to 64 bits; an absent answer stays absent.
    return active ? std::optional<quint64>(*active) : std::nullopt;
}

bool ProgramWiring::isCompositing() const
{
    // False without an X server, since no compositing object is made then.
    return parts_->compositing && parts_->compositing->isActive();
}

bool ProgramWiring::reachesWindows() const
{
    return parts_->desktopParts.reachesWindows;
}

QString ProgramWiring::desktop() const
{
    return parts_->desktop;
}

AppModel &ProgramWiring::model()
{
    // This and the reference accessors below dereference their pointer: they may only be called
    // between construction and `shutDown`.
    return *parts_->model;
}

WindowPresenter &ProgramWiring::presenter()
{
    return *parts_->presenter;
}

MarkerOverlayService &ProgramWiring::markers()
{
    return *parts_->markers;
}

RestoredWindowFlashService &ProgramWiring::flash()
{
    return *parts_->flash;
}

SystemAppearanceObserver &ProgramWiring::systemAppearance()
{
    return *parts_->appearanceObserver;
}

KeyboardLayoutObserver &ProgramWiring::keyboardLayout()
{
    return *parts_->keyboardObserver;
}

ShortcutRecordings &ProgramWiring::shortcutRecordings()
{
    return parts_->shortcutRecordings;
}

AppIconProvider &ProgramWiring::appIcons()
{
    return *parts_->appIcons;
}

ReduceMotion &ProgramWiring::reduceMotion()
{
    return *parts_->reduceMotion;
}

PointerPresses *ProgramWiring::pointerPresses()
{
    // Null without an X server; callers must check it.
    return parts_->pointerPresses.get();
}

DisplayEvents *ProgramWiring::displayEvents()
{
    // Passed on from the desktop's parts, and null where the desktop gives none.
    return parts_->desktopParts.displayEvents;
}

SystemBackend ProgramWiring::system()
{
    return parts_->desktopParts.system;
}

const ProgramWiring::Setup &ProgramWiring::setup() const
{
    return parts_->setup;
}

} // namespace ostrel
