#pragma once

#include "model/StorePaths.h"
#include "program/DesktopChoice.h"
#include "system/SystemBackend.h"

#include <QDBusConnection>

#include <memory>
#include <optional>
#include <string>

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

// The model with everything it stands on, wired for the desktop the program runs on. On an X11
// desktop: the X11 backend on one connection with its display and application events, hot keys
// as root grabs on that connection. On KDE Plasma on Wayland: the Wayland backend on the bridge
// into KWin, hot keys through kglobalaccel, and the program's own windows, their key labels and
// the compositing on Xwayland, where a client can place its windows. Either way: the login session
// and sleep from the system bus, the appearance, animation switch and file manager from the
// session bus, application icons, the presenter and the overlays on the real clock. The model
// starts its bootstrap when it is made. Tests and benchmarks build the same wiring with a
// display, store and buses of their own.
//
// Without a desktop it can reach windows on (no X server, a Wayland compositor it does not
// know) the program runs on a desktop that has nothing to offer (no access, no screens, no
// windows), so that the panel shows why; an X server without an EWMH window manager is the X11
// backend's own "no access", a KWin that does not run the program's script the Wayland
// backend's.
//
// Main thread only; made after the application object and gone before it.
class X11Program {
public:
    struct Setup {
        // Which desktop to stand on; chosen from the environment and the session bus when absent.
        std::optional<Desktop> desktopKind;
        // ":N"; the environment's DISPLAY when empty. On Wayland, Xwayland's.
        std::string display;
        // The compositor's Wayland socket; the environment's WAYLAND_DISPLAY when empty.
        QString waylandSocket;
        StorePaths storePaths;
        // Buses that are not connected leave their signals silent and their services absent.
        QDBusConnection systemBus{QStringLiteral("ostrel-no-system-bus")};
        QDBusConnection sessionBus{QStringLiteral("ostrel-no-session-bus")};

        // The user's own desktop: DISPLAY, the default store folder, the machine's buses.
        static Setup desktop();
    };

    explicit X11Program(Setup setup);
    // The orderly end of `shutDown()`.
    ~X11Program();

    X11Program(const X11Program &) = delete;
    X11Program &operator=(const X11Program &) = delete;

    // False when no desktop backend could be made and the program runs on the unavailable
    // desktop (no X server on X11, a Wayland compositor it does not know).
    bool hasXServer() const;
    // The desktop the wiring stands on.
    Desktop desktop() const;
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
    SystemBackend system();
    const Setup &setup() const;

    // Keeps a window of the program's own off the taskbar; call while it is not shown. Nothing
    // without an X server (or Xwayland).
    void keepOffTaskbar(quint64 windowID);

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
