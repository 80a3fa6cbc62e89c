#pragma once

#include "system/AccessibilityTrust.h"
#include "system/PointerButtons.h"
#include "system/wayland/CompositorBridge.h"

namespace ostrel::wayland {

// On Wayland the program may read and move other windows while the compositor's side of the
// bridge is loaded and answering.
class WaylandTrust : public AccessibilityTrust {
public:
    explicit WaylandTrust(CompositorBridge &bridge)
        : bridge_(bridge)
    {
    }
    bool isProcessTrusted() override { return bridge_.isAvailable(); }
    AccessTexts accessTexts() override { return bridge_.accessTexts(); }

private:
    CompositorBridge &bridge_;
};

// The buttons held where the compositor tells them; none where it cannot.
class WaylandPointerButtons : public PointerButtons {
public:
    explicit WaylandPointerButtons(CompositorBridge &bridge)
        : bridge_(bridge)
    {
    }
    quint32 pressedMouseButtons() override { return bridge_.pressedButtons().value_or(0); }

private:
    CompositorBridge &bridge_;
};

} // namespace ostrel::wayland
