/*
 * Builds the screen list from the bridge's latest snapshot of outputs. Each output is mapped into
 * the global space and gets a display number from the shared handles. Name and identity come from
 * a parsed EDID: the compositor's own when it sends one, otherwise the kernel's for that
 * connector. The kernel's EDIDs are cached by connector name and dropped whenever the snapshot
 * revision changes. Scale and pixel size fall back to derived values when the compositor leaves
 * them unset.
 */
#include "system/wayland/WaylandScreens.h"

#include "system/wayland/GlobalSpace.h"
#include "system/xdg/Edid.h"

#include <cmath>

namespace ostrel::wayland {

namespace {

std::shared_ptr<const BridgeSnapshot> current(CompositorBridge &bridge)
{
    // Waits up to one second; null means the bridge did not answer.
    return bridge.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

} // namespace

QByteArray WaylandScreens::edidOf(const BridgeOutput &output)
{
    // An EDID the compositor sends is never cached and always wins.
    if (!output.edid.isEmpty()) {
        return output.edid;
    }
    std::lock_guard lock(edidsMutex_);
    const auto it = edids_.constFind(output.name);
    if (it != edids_.constEnd()) {
        return *it;
    }
    const QByteArray read = xdg::connectorEdid(output.name, drmFolder_);
    // An empty read is cached too, so a connector without EDID is read once per revision.
    edids_.insert(output.name, read);
    return read;
}

QList<Screen> WaylandScreens::screens()
{
    const auto snapshot = current(bridge_);
    if (!snapshot) {
        return {};
    }
    {
        // A monitor plugged into a connector changes the setup the compositor reports.
        std::lock_guard lock(edidsMutex_);
        // Checked under the same lock that edidOf takes.
        if (edidsFor_ != snapshot->revision) {
            edids_.clear();
            edidsFor_ = snapshot->revision;
        }
    }
    const GlobalSpace space = GlobalSpace::of(*snapshot);
    QList<Screen> screens;
    for (int i = 0; i < snapshot->outputs.size(); ++i) {
        const BridgeOutput &output = snapshot->outputs[i];
        const std::optional<xdg::Edid> edid = xdg::parseEdid(edidOf(output));
        Screen screen;
        screen.displayNumber = handles_.outputNumber(output.name);
        // Falls back to the connector name when there is no EDID or it has no name.
        screen.name = edid && !edid->name.isEmpty() ? edid->name : output.name;
        screen.frame = space.toGlobal(output.geometry);
        screen.visibleFrame = space.toGlobal(output.workArea);
        screen.identity = xdg::displayIdentity(edid, quint32(i));
        // A zero, negative, NaN or infinite scale becomes 1.0.
        screen.scale = output.scale > 0 && std::isfinite(output.scale) ? output.scale : 1.0;
        // Derived from the logical size when unset. Width 1280 at scale 1.5 gives llround(1920.0)
        // = 1920.
        screen.pixelWidth = output.pixelWidth > 0
            ? output.pixelWidth
            : qint64(std::llround(output.geometry.width * screen.scale));
        screen.pixelHeight = output.pixelHeight > 0
            ? output.pixelHeight
            : qint64(std::llround(output.geometry.height * screen.scale));
        screens.append(screen);
    }
    return screens;
}

std::optional<quint32> WaylandScreens::mainDisplayNumber()
{
    const auto snapshot = current(bridge_);
    // No snapshot and no outputs both give no main display.
    if (!snapshot || snapshot->outputs.isEmpty()) {
        return std::nullopt;
    }
    for (const BridgeOutput &output : snapshot->outputs) {
        if (output.primary) {
            return handles_.outputNumber(output.name);
        }
    }
    // When no output is marked primary, the first in the compositor's order is used.
    return handles_.outputNumber(snapshot->outputs.first().name);
}

} // namespace ostrel::wayland
