#include "restore/MoveOperation.h"

#include "model/BidiText.h"
#include "platform/DisplayGeometry.h"
#include "restore/RestoreGeometry.h"
#include "restore/RestoreResultBuilder.h"

#include <cmath>

namespace ostrel {

using namespace RestoreGeometry;

namespace {

// Whether a frame's top left corner is where the target's is: a window of another size than
// asked stands there once its application had the last word on the size.
bool standsAtPlaceOf(const RectD &frame, const RectD &target)
{
    return std::abs(frame.x - target.x) <= placedTolerance
        && std::abs(frame.y - target.y) <= placedTolerance;
}

} // namespace

EntryResult classify(const MoveOperation &move, const FrameApplyResult &applied, bool cancelled)
{
    const auto result = [&move](EntryOutcome outcome, const QString &detail) {
        return RestoreResultBuilder::entryResult(move.entry, outcome, detail);
    };
    if (applied.cancelled || (cancelled && !applied.attemptedWrite)) {
        return result(EntryOutcome::cancelled,
                      QStringLiteral("Cancelled before this window was moved"));
    }
    if (!applied.after) {
        return result(
            EntryOutcome::failed,
            applied.message().value_or(QStringLiteral("Couldn’t move or verify this window.")));
    }
    const RectD after = *applied.after;
    const bool atTarget = after.isApproximatelyEqual(move.target, placedTolerance);
    // A target kept inside its display is not where the layout says; a window manager that put
    // the window where the layout says all the same has restored it.
    if (after.isApproximatelyEqual(move.saved, placedTolerance)
        || (atTarget && move.target.isApproximatelyEqual(move.saved, placedTolerance))) {
        EntryResult placed =
            result(EntryOutcome::restored,
                   QStringLiteral("Placed on ") + BidiText::isolated(move.displayName));
        placed.frame = after;
        placed.windowID = move.reference.windowID;
        return placed;
    }
    if (atTarget) {
        return result(EntryOutcome::adjusted, QStringLiteral("Adjusted to fit this display."));
    }
    const bool stayed =
        !applied.before || applied.before->isApproximatelyEqual(after, movedTolerance);
    if (stayed) {
        if (applied.takenBack) {
            return result(EntryOutcome::failed, QStringLiteral("The app put the window back"));
        }
        if (applied.hasUnsupportedFailure()) {
            return result(EntryOutcome::failed,
                          QStringLiteral("The app does not allow moving or resizing this window"));
        }
        if (const std::optional<QString> failure = applied.message()) {
            return result(EntryOutcome::failed, *failure);
        }
        // The desktop carried the write out and the window kept its frame at the target's place:
        // it already stood as close to the target as its own size limits let it (a minimum size
        // above the size asked), as it will at every pass. One that kept its frame elsewhere was
        // not moved at all.
        if (standsAtPlaceOf(after, move.target)) {
            return result(EntryOutcome::adjusted,
                          QStringLiteral("The app adjusted the position or size."));
        }
        return result(EntryOutcome::failed, QStringLiteral("The window did not move"));
    }
    if (applied.hasUnsupportedFailure()) {
        return result(EntryOutcome::adjusted, QStringLiteral("Placed as close as the app allows."));
    }
    if (applied.initialWriteFailed()) {
        return result(EntryOutcome::adjusted,
                      QStringLiteral("The app rejected the target and adjusted the window."));
    }
    return result(EntryOutcome::adjusted, QStringLiteral("The app adjusted the position or size."));
}

void journalPossibleChange(const MoveOperation &move, const RectD &previousFrame,
                           const FrameApplyResult &applied, const QList<CurrentDisplay> &displays,
                           QList<UndoWindow> &journal)
{
    if (!applied.attemptedWrite) {
        return;
    }
    const bool mayHaveChanged = !applied.after
        || (applied.before && differsBy(*applied.before, *applied.after, movedTolerance));
    if (!mayHaveChanged) {
        return;
    }
    UndoWindow window{move.reference, previousFrame,      std::nullopt,
                      std::nullopt,   move.entry.label(), false};
    if (const std::optional<CurrentDisplay> display = DisplayGeometry::displayFor(
            previousFrame, displays, DisplayGeometry::DisplayArea::visibleFrame)) {
        window.displayKey = display->identity.key();
        window.displayVisibleFrame = display->visibleFrame;
    }
    journal.append(window);
}

} // namespace ostrel
