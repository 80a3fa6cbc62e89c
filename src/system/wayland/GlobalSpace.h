#pragma once

#include "model/RectD.h"
#include "system/wayland/CompositorBridge.h"

namespace ostrel::wayland {

// The global space starts at the primary output's top left; a compositor's logical space may
// start anywhere.
struct GlobalSpace {
    double originX = 0;
    double originY = 0;

    static GlobalSpace of(const BridgeSnapshot &snapshot)
    {
        for (const BridgeOutput &output : snapshot.outputs) {
            if (output.primary) {
                return {output.geometry.x, output.geometry.y};
            }
        }
        if (!snapshot.outputs.isEmpty()) {
            return {snapshot.outputs.first().geometry.x, snapshot.outputs.first().geometry.y};
        }
        return {};
    }
    RectD toGlobal(const RectD &r) const
    {
        return {r.x - originX, r.y - originY, r.width, r.height};
    }
    RectD fromGlobal(const RectD &r) const
    {
        return {r.x + originX, r.y + originY, r.width, r.height};
    }
};

} // namespace ostrel::wayland
