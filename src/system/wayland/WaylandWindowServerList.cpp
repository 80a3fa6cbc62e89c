/*
 * Turns the bridge's snapshot into window-server rows in global coordinates, skipping minimized
 * windows, windows off the current desktop and desktop backgrounds. revision hands on the
 * snapshot's revision number. Both give nothing when the bridge does not answer within a second.
 */
#include "system/wayland/WaylandWindowServerList.h"

#include "system/wayland/GlobalSpace.h"

namespace ostrel::wayland {

std::optional<QList<WindowServerRow>> WaylandWindowServerList::windowList()
{
    const auto snapshot =
        bridge_.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (!snapshot) {
        return std::nullopt;
    }
    const GlobalSpace space = GlobalSpace::of(*snapshot);
    QList<WindowServerRow> rows;
    // Walks the snapshot backwards, so its last window becomes the first row.
    for (auto it = snapshot->windows.crbegin(); it != snapshot->windows.crend(); ++it) {
        const BridgeWindow &window = *it;
        if (window.minimized || !window.onCurrentDesktop
            || window.type == BridgeWindowType::desktop) {
            continue;
        }
        WindowServerRow row;
        row.ownerPID = handles_.processOf(window);
        row.windowNumber = quint32(handles_.windowNumber(window.id));
        // Dock windows get dockLayer (20); every other window gets layer 0.
        row.layer = window.type == BridgeWindowType::dock ? dockLayer : 0;
        row.alpha = window.opacity;
        row.bounds = space.toGlobal(window.frame);
        rows.append(row);
    }
    return rows;
}

std::optional<quint64> WaylandWindowServerList::revision()
{
    const auto snapshot =
        bridge_.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (!snapshot) {
        return std::nullopt;
    }
    return snapshot->revision;
}

} // namespace ostrel::wayland
