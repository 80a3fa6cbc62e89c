#pragma once

#include "model/StorePaths.h"
#include "system/SystemBackend.h"

#include <QDBusConnection>
#include <QString>

#include <any>
#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class ApplicationEvents;
class ApplicationIcons;
class DisplayEvents;
class HotKeyRegistry;
class PowerEvents;
class SessionEvents;
class TrustEvents;

namespace x11 {
class X11Connection;
}

// What the program is started with: where its desktop and store are, and the buses.
struct DesktopSetup {
    // Which desktop to stand on, by its name (DesktopKind::name); chosen from the environment
    // and the session bus when absent.
    std::optional<QString> desktopKind;
    // ":N"; the environment's DISPLAY when empty. On Wayland, Xwayland's.
    std::string display;
    // The compositor's Wayland socket; the environment's WAYLAND_DISPLAY when empty.
    QString waylandSocket;
    // What the chosen desktop's assembly takes beyond these, in a type that assembly names (its
    // tests and benchmarks set it); empty: what the session and this process say.
    std::any desktopOptions;
    StorePaths storePaths;
    // Buses that are not connected leave their signals silent and their services absent.
    QDBusConnection systemBus{QStringLiteral("ostrel-no-system-bus")};
    QDBusConnection sessionBus{QStringLiteral("ostrel-no-session-bus")};

    // The user's own desktop: DISPLAY, the default store folder, the machine's buses.
    static DesktopSetup desktop();
};

// What one desktop gives the rest of the program. The pointers are owned by the assembly that
// handed them out and stay good while it lives.
struct DesktopParts {
    // What the model reads and moves windows through.
    SystemBackend system;
    HotKeyRegistry *hotKeys = nullptr;
    SessionEvents *session = nullptr;
    PowerEvents *power = nullptr;
    DisplayEvents *displayEvents = nullptr;
    ApplicationEvents *applicationEvents = nullptr;
    // Null where trust is only read when asked.
    TrustEvents *trustEvents = nullptr;
    // Installed applications' icons, and where the desktop can tell them, its windows' own.
    ApplicationIcons *icons = nullptr;
    // Where the program's own windows are (the X server, or Xwayland on a Wayland desktop);
    // null where no X server answers.
    std::shared_ptr<x11::X11Connection> ownWindows;
    // False on a desktop that offers nothing (no access, no screens, no windows).
    bool reachesWindows = false;

    // The events of a backend that hears all of them.
    template <typename Events>
    void hearFrom(Events &events)
    {
        session = &events.session();
        power = &events.power();
        displayEvents = &events.displays();
        applicationEvents = &events.applications();
        trustEvents = &events.trust();
    }
};

// One desktop's backend, wired: it makes its parts in the order they stand on each other and
// takes them down in its destructor in the order they must go (hot keys first, so another
// program may take the keys at once; the connection to the desktop last). The rest of the
// program is gone before it. Main thread only.
class DesktopAssembly {
public:
    virtual ~DesktopAssembly() = default;

    const DesktopParts &parts() const { return parts_; }

protected:
    DesktopAssembly() = default;
    DesktopAssembly(const DesktopAssembly &) = delete;
    DesktopAssembly &operator=(const DesktopAssembly &) = delete;

    DesktopParts parts_;
};

} // namespace ostrel
