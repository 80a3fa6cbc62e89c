/*
 * Sums up one frame write. It collects the failures recorded at each step, classifies them, tells
 * whether the frame moved, and picks the single message the user is shown.
 */
#include "model/FrameApplyResult.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Half a point: an x going from 100.0 to 100.4 is no change, while 100.0 to 100.6 is one.
constexpr double changeThreshold = 0.5;

} // namespace

QList<AXWriteFailure> FrameApplyResult::allFailures() const
{
    QList<AXWriteFailure> failures;
    // The list keeps the order size, position, retried size, retried position, read-back, and
    // absent steps are skipped.
    for (const auto *failure : {&sizeFailure, &positionFailure, &retrySizeFailure,
                                &retryPositionFailure, &readbackFailure}) {
        if (*failure) {
            failures.append(**failure);
        }
    }
    return failures;
}

bool FrameApplyResult::hasPermissionFailure() const
{
    const QList<AXWriteFailure> failures = allFailures();
    // The flag alone is enough, even when no recorded failure has the permission kind.
    return permissionDenied
        || std::any_of(failures.begin(), failures.end(), [](const AXWriteFailure &f) {
               return f.kind == AXWriteFailure::Kind::permission;
           });
}

bool FrameApplyResult::hasUnsupportedFailure() const
{
    const QList<AXWriteFailure> failures = allFailures();
    return std::any_of(failures.begin(), failures.end(), [](const AXWriteFailure &f) {
        // Rejected counts too: both mean the application would not take this frame.
        return f.kind == AXWriteFailure::Kind::unsupported
            || f.kind == AXWriteFailure::Kind::rejected;
    });
}

bool FrameApplyResult::initialWriteFailed() const
{
    // Only the first writes count, so a failed retry after a good first write gives false.
    return sizeFailure.has_value() || positionFailure.has_value();
}

bool FrameApplyResult::changed() const
{
    // Without both frames the move is unknown, and it is reported as unchanged.
    if (!before || !after) {
        return false;
    }
    return std::abs(before->x - after->x) > changeThreshold
        || std::abs(before->y - after->y) > changeThreshold
        || std::abs(before->width - after->width) > changeThreshold
        || std::abs(before->height - after->height) > changeThreshold;
}

std::optional<QString> FrameApplyResult::message() const
{
    // Order of priority: permission, then position before size, then read-back. Retry failures
    // never give a message; if both size and position failed, the position's message is shown.
    if (permissionDenied) {
        return QStringLiteral("Window access is off");
    }
    if (positionFailure) {
        return positionFailure->message;
    }
    if (sizeFailure) {
        return sizeFailure->message;
    }
    if (readbackFailure) {
        return QStringLiteral("The window’s position could not be read back. ")
            + readbackFailure->message;
    }
    return std::nullopt;
}

} // namespace ostrel
