#pragma once

#include "system/ScreenList.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WindowHandles.h"

#include <QHash>

#include <mutex>

namespace ostrel::wayland {

// The compositor's outputs in its order, in the global space (relative to the primary output),
// with its scale. Identity as on X11: vendor, product and serial from the EDID the compositor
// hands on, else the one the kernel read on that connector; the unit is the output's place in
// the list. An output keeps its display number while the program runs, also when it goes and
// comes back.
class WaylandScreens : public ScreenList {
public:
    // `drmFolder` is where the kernel lists its connectors (tests give one of their own).
    WaylandScreens(CompositorBridge &bridge, WindowHandles &handles,
                   QString drmFolder = QStringLiteral("/sys/class/drm"))
        : bridge_(bridge)
        , handles_(handles)
        , drmFolder_(std::move(drmFolder))
    {
    }

    QList<Screen> screens() override;
    std::optional<quint32> mainDisplayNumber() override;

private:
    QByteArray edidOf(const BridgeOutput &output);

    CompositorBridge &bridge_;
    WindowHandles &handles_;
    QString drmFolder_;
    // The kernel's EDID by connector, read once per setup the compositor reports.
    std::mutex edidsMutex_;
    quint64 edidsFor_ = 0;
    QHash<QString, QByteArray> edids_;
};

} // namespace ostrel::wayland
