#include "program/WaylandAssembly.h"

#include "system/wayland/WaylandBackend.h"
#include "system/x11/X11ApplicationIcons.h"
#include "system/x11/X11Connection.h"
#include "system/x11/X11EventPump.h"
#include "system/x11/X11WindowInfo.h"

namespace ostrel {

struct WaylandAssembly::Own {
    std::unique_ptr<wayland::WaylandBackend> backend;
    std::unique_ptr<wayland::WaylandSystemEvents> events;
    std::unique_ptr<x11::X11ApplicationIcons> icons;
    std::shared_ptr<x11::X11Connection> ownWindows;
    std::shared_ptr<x11::X11EventPump> ownWindowsPump;
};

WaylandAssembly::WaylandAssembly()
    : own_(std::make_unique<Own>())
{
}

WaylandAssembly::~WaylandAssembly()
{
    leaveBridge();
    own_->ownWindowsPump.reset();
    own_->ownWindows.reset();
}

void WaylandAssembly::standOn(wayland::CompositorBridge &bridge, HotKeyRegistry &hotKeys,
                              const DesktopSetup &setup)
{
    Own &own = *own_;
    own.backend = std::make_unique<wayland::WaylandBackend>(bridge);
    // The program's own windows live on Xwayland, and their key labels come from there.
    own.ownWindows = x11::X11Connection::open(setup.display);
    if (own.ownWindows) {
        own.ownWindowsPump = x11::X11EventPump::forConnection(own.ownWindows);
        // An X client without _NET_WM_PID, whose process the compositor may not give, is
        // known to Xwayland all the same (its X-Resource extension).
        own.backend->handles().setX11ProcessLookup(
            [connection = std::weak_ptr(own.ownWindows)](quint32 window) -> std::optional<qint32> {
                const std::shared_ptr<x11::X11Connection> live = connection.lock();
                if (!live) {
                    return std::nullopt;
                }
                const QList<x11::X11WindowInfo> infos =
                    x11::readWindowInfos(*live, {window}, x11::deadlineIn(0.25));
                return !infos.isEmpty() && infos.first().ok() ? infos.first().pid : std::nullopt;
            });
    }
    own.events = std::make_unique<wayland::WaylandSystemEvents>(*own.backend, setup.systemBus,
                                                                setup.sessionBus);
    own.icons = std::make_unique<x11::X11ApplicationIcons>();

    parts_.system = own.backend->backend();
    parts_.hotKeys = &hotKeys;
    parts_.hearFrom(*own.events);
    parts_.icons = own.icons.get();
    parts_.ownWindows = own.ownWindows;
    parts_.reachesWindows = true;
}

void WaylandAssembly::leaveBridge()
{
    parts_ = {};
    own_->icons.reset();
    own_->events.reset();
    own_->backend.reset();
}

} // namespace ostrel
