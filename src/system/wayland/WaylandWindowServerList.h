#pragma once

#include "system/WindowServerList.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WindowHandles.h"

namespace ostrel::wayland {

// The compositor's windows on the current virtual desktop and activity, front to back, without
// minimized ones and the desktop background; docks and panels above the ordinary layer, as on
// X11.
class WaylandWindowServerList : public WindowServerList {
public:
    static constexpr qint64 dockLayer = 20;

    WaylandWindowServerList(CompositorBridge &bridge, WindowHandles &handles)
        : bridge_(bridge)
        , handles_(handles)
    {
    }
    std::optional<QList<WindowServerRow>> windowList() override;
    std::optional<quint64> revision() override;

private:
    CompositorBridge &bridge_;
    WindowHandles &handles_;
};

} // namespace ostrel::wayland
