/*
 * Builds every Wayland system interface on one bridge and one shared `WindowHandles`, and the
 * event sources over them. Members are built in the order the header declares them, so `handles_`
 * exists before the members that take it.
 */
#include "system/wayland/WaylandBackend.h"

namespace ostrel::wayland {

WaylandBackend::WaylandBackend(CompositorBridge &bridge, Options options)
    : bridge_(bridge)
    , trust_(bridge)
    , elements_(bridge, handles_)
    , applications_(bridge, handles_, std::move(options.desktopEntryDirs))
    , windowServer_(bridge, handles_)
    , screens_(bridge, handles_, std::move(options.drmFolder))
    , pointer_(bridge)
{
}

SystemBackend WaylandBackend::backend()
{
    return SystemBackend{&trust_,   &elements_, &applications_, &windowServer_,
                         &screens_, &pointer_,  &clock_};
}

// The display and trust events take the backend's screens and trust through `backend()`, so the
// backend must already be fully built.
WaylandSystemEvents::WaylandSystemEvents(WaylandBackend &backend, QDBusConnection systemBus,
                                         QDBusConnection sessionBus, QObject *application)
    : displays_(backend.bridge(), *backend.backend().screens)
    , applications_(backend.bridge(), backend.handles(), application)
    , trust_(backend.bridge(), *backend.backend().trust)
    , session_(systemBus)
    , power_(systemBus, sessionBus)
{
}

} // namespace ostrel::wayland
