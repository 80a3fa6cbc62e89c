#pragma once

#include "program/DesktopAssembly.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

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

// Whether the environment is a Wayland session's.
bool isWaylandSession(const QProcessEnvironment &environment);

// The facts of this process's environment and session bus.
DesktopFacts desktopFacts(const QProcessEnvironment &environment, QDBusConnection sessionBus);

// The chosen desktop's assembly; the unavailable desktop's where the desktop offers nothing or
// does not answer, with the texts that say why.
std::unique_ptr<DesktopAssembly> assembleDesktop(Desktop desktop, const DesktopSetup &setup);

// What the program tells a person whose desktop it cannot reach windows on.
QString supportedDesktopsText();

} // namespace ostrel
