#pragma once

#include "program/DesktopAssembly.h"
#include "program/DesktopChoice.h"
#include "system/SystemBackend.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace ostrel {

class AppIconProvider;
class AppModel;
class KeyboardLayoutObserver;
class MarkerOverlayService;
class PointerPresses;
class ReduceMotion;
class RestoredWindowFlashService;
class ShortcutRecordings;
class SystemAppearanceObserver;
class WindowPresenter;

// The model with everything it stands on: the desktop's assembly (chosen from the environment
// and the session bus, see DesktopChoice), and on it what every desktop shares: the program's own
// windows, their key labels and the compositing on the X server where they are (Xwayland on a
// Wayland desktop); the appearance, animation switch and file manager from the session bus;
// application icons, the presenter and the overlays on the real clock. The model starts its
// bootstrap when it is made. Tests and benchmarks build the same wiring with a display, store
// and buses of their own.
//
// Main thread only; made after the application object and gone before it.
class ProgramWiring {
public:
    using Setup = DesktopSetup;

    explicit ProgramWiring(Setup setup);
    // The orderly end of `shutDown()`.
    ~ProgramWiring();

    ProgramWiring(const ProgramWiring &) = delete;
    ProgramWiring &operator=(const ProgramWiring &) = delete;

    // False when no desktop backend could be made and the program runs on the unavailable
    // desktop (no X server on X11, a Wayland compositor it does not know).
    bool reachesWindows() const;
    // The desktop the wiring stands on (DesktopKind::name, or `otherWaylandDesktop` or
    // `noDesktop` where no desktop takes the session).
    QString desktop() const;
    // Whether a compositing manager runs now (translucent windows show as such).
    bool isCompositing() const;

    AppModel &model();
    WindowPresenter &presenter();
    MarkerOverlayService &markers();
    RestoredWindowFlashService &flash();
    SystemAppearanceObserver &systemAppearance();
    KeyboardLayoutObserver &keyboardLayout();
    ShortcutRecordings &shortcutRecordings();
    AppIconProvider &appIcons();
    ReduceMotion &reduceMotion();
    // Presses anywhere on the screen; null without an X server.
    PointerPresses *pointerPresses();
    // The desktop's own word that its monitors changed; null where it has none.
    DisplayEvents *displayEvents();
    SystemBackend system();
    const Setup &setup() const;

    // Keeps a window of the program's own off the taskbar; call while it is not shown. Nothing
    // without an X server (or Xwayland).
    void keepOffTaskbar(quint64 windowID);
    // The window the window manager says is active (0 for none); absent without an X server (or
    // Xwayland) or where the window manager does not say.
    std::optional<quint64> activeWindow() const;

    // Closes every window and alert the presenter holds, without their close actions.
    void closeWindows();
    // Windows first, then the model (which waits for a pass still running), then the services;
    // the hot keys give up their grabs. Nothing is left to save: every change was stored when it
    // was made. Safe to call more than once.
    void shutDown();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace ostrel
