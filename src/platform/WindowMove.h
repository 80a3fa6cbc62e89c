#pragma once

#include "model/FrameApplyResult.h"
#include "model/RectD.h"
#include "model/WindowReference.h"

#include <optional>

namespace ostrel {

// A window and the frame to write to it, with the frame it stands at as the caller read it for
// this write, which the write then takes as where the window was (none: the write reads it
// itself right before it goes out).
struct PlannedWrite {
    RectD target;
    WindowReference reference;
    std::optional<RectD> before;
};

// What a pass decides at a window's turn in its moves, after its own checks and reads: write the
// window, end it without a write (the pass recorded why), or stop: no window from this one on
// is written.
struct MoveDecision {
    enum class Kind { write, skip, stop };
    Kind kind = Kind::stop;
    PlannedWrite write;

    static MoveDecision writing(const RectD &target, const WindowReference &reference,
                                const std::optional<RectD> &before)
    {
        return {Kind::write, {target, reference, before}};
    }
    static MoveDecision skipping() { return {Kind::skip, {}}; }
    static MoveDecision stopping() { return {Kind::stop, {}}; }
};

// Where a window a pass moved stands once it has been left alone for a moment: closed,
// minimized, off the active desktop, or at a frame (none when it could not be read).
struct WindowStanding {
    enum class Kind { frame, gone, minimized, offDesktop };
    Kind kind = Kind::frame;
    std::optional<RectD> frame;
};

} // namespace ostrel
