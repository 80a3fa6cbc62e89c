#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>

namespace ostrel {

// Which backend reaches the windows of the session the program starts in. A Wayland session
// (WAYLAND_DISPLAY, or XDG_SESSION_TYPE=wayland) is never an X11 one, though Xwayland answers on
// DISPLAY there: the compositor's list already holds the Xwayland windows, and a key grabbed on
// Xwayland's root is never pressed while a native window has the focus.
enum class Desktop {
    // An X11 session: the X server of DISPLAY and its window manager.
    x11,
    // KDE Plasma on Wayland: KWin on the session bus.
    kwin,
    // GNOME on Wayland: GNOME Shell on the session bus.
    gnome,
    // A Wayland compositor the program cannot reach windows through.
    otherWayland,
    // Neither a Wayland session nor a display.
    none,
};

struct DesktopFacts {
    bool waylandSession = false;
    bool hasDisplay = false;
    bool kwinOnBus = false;
    bool gnomeShellOnBus = false;
};

Desktop chooseDesktop(const DesktopFacts &facts);

// The facts of this process's environment and session bus.
DesktopFacts desktopFacts(const QProcessEnvironment &environment, QDBusConnection sessionBus);

// What the program tells a person whose desktop it cannot reach windows on.
QString supportedDesktopsText();

} // namespace ostrel
