/*
 * Works out where a window goes back to on undo, given the displays attached now, and sometimes a
 * note for the user. With no displays there is no target. If no display was recorded, or the
 * recorded display is gone, the previous frame is clamped into the display nearest the reference
 * frame. If the recorded display is still attached, a nearly unchanged visible frame keeps the
 * window exactly where it was. A changed one gets the frame carried over relative to the old
 * visible frame, then clamped, with a note.
 */
#include "restore/UndoTarget.h"

#include "model/BidiText.h"
#include "model/RelativeFrame.h"
#include "platform/DisplayGeometry.h"
#include "restore/RestoreGeometry.h"

#include <algorithm>

namespace ostrel {

using namespace RestoreGeometry;

std::optional<UndoTarget> UndoTarget::forWindow(const UndoWindow &window,
                                                const QList<CurrentDisplay> &displays)
{
    if (displays.isEmpty()) {
        return std::nullopt;
    }
    // The lookup is a lambda so it only runs on the fallback paths. value_or(displays.first())
    // always has a value, because the list was checked to be non-empty above.
    const auto nearestToReference = [&]() {
        return DisplayGeometry::displayFor(window.reference.frame, displays,
                                           DisplayGeometry::DisplayArea::visibleFrame)
            .value_or(displays.first());
    };

    if (!window.displayKey || !window.displayVisibleFrame
        || !window.displayVisibleFrame->isUsableFrame()) {
        const CurrentDisplay display = nearestToReference();
        return UndoTarget{
            window.previousFrame.clamped(display.visibleFrame, minimumWidth, minimumHeight),
            std::nullopt};
    }

    const auto found = std::find_if(displays.begin(), displays.end(), [&](const CurrentDisplay &d) {
        return d.identity.key() == *window.displayKey;
    });
    if (found == displays.end()) {
        const CurrentDisplay display = nearestToReference();
        return UndoTarget{
            window.previousFrame.clamped(display.visibleFrame, minimumWidth, minimumHeight),
            QStringLiteral("Original display missing. Placed on ")
                + BidiText::isolated(display.name) + QStringLiteral(".")};
    }
    // Within the tolerance the previous frame is returned unclamped, so the window comes back
    // exactly where it was.
    if (found->visibleFrame.isApproximatelyEqual(*window.displayVisibleFrame,
                                                 unchangedDisplayTolerance)) {
        return UndoTarget{window.previousFrame, std::nullopt};
    }
    // The frame is taken relative to the recorded visible frame and placed against the current
    // one. It is then clamped, since the result may still overrun the display.
    const RelativeFrame relative =
        RelativeFrame::fromFrame(window.previousFrame, *window.displayVisibleFrame);
    return UndoTarget{relative.absolute(found->visibleFrame)
                          .clamped(found->visibleFrame, minimumWidth, minimumHeight),
                      QStringLiteral("Adjusted to fit this display.")};
}

} // namespace ostrel
