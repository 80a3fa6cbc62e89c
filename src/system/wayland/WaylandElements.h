#pragma once

#include "system/AccessibilityElements.h"
#include "system/MessagingTimeouts.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WindowHandles.h"

#include <QHash>

#include <mutex>

namespace ostrel::wayland {

// Application and window elements over a compositor bridge. A window element is the number the
// handles give the compositor's window id; an application element is its process id tagged
// above the window numbers. Reads come from the bridge's last report; writes are moves the
// compositor answers once the frame has landed or settled. Nothing can be read of what a window
// shows (its page address, the elements inside it): those reads have no value.
class WaylandElements : public AccessibilityElements {
public:
    WaylandElements(CompositorBridge &bridge, WindowHandles &handles)
        : bridge_(bridge)
        , handles_(handles)
    {
    }

    AXElement applicationElement(qint32 pid) override;
    void setMessagingTimeout(AXElement element, double seconds) override;
    AXAttributeResult copyAttributeValue(AXElement element, const QString &attribute) override;
    AXFrameReadResult copyFrame(AXElement element) override;
    AXError setAttributeValue(AXElement element, const QString &attribute,
                              const AXValue &value) override;
    std::optional<AXFrameWriteResult> setSizeAndPosition(AXElement element, const AXSize &size,
                                                         const AXPoint &position) override;
    std::shared_ptr<AXPendingFrameWrite> beginSizeAndPosition(AXElement element, const AXSize &size,
                                                              const AXPoint &position) override;
    std::shared_ptr<AXPendingFrameWrite>
    beginAttributeValue(AXElement element, const QString &attribute, const AXValue &value) override;
    void awaitSizesAndPositions(const QList<std::shared_ptr<AXPendingFrameWrite>> &writes,
                                qsizetype count) override;

    static bool isApplication(AXElement e)
    {
        return (e.handle & WindowHandles::applicationTag) != 0;
    }

private:
    struct Written {
        bool size = false;
        bool position = false;
    };
    double timeoutOf(AXElement element);
    Deadline deadlineFor(AXElement element);
    std::shared_ptr<AXPendingFrameWrite> begin(AXElement element, std::optional<AXSize> size,
                                               std::optional<AXPoint> position);

    CompositorBridge &bridge_;
    WindowHandles &handles_;
    MessagingTimeouts timeouts_;
};

} // namespace ostrel::wayland
