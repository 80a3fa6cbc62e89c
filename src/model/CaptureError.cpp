/*
 * Gives the user's message for each kind of capture failure, as a UTF-8 C string for what() and as
 * a QString for display.
 */
#include "model/CaptureError.h"

namespace ostrel {

const char *CaptureError::what() const noexcept
{
    switch (kind_) {
    case Kind::permissionDenied:
        return "Window access is needed to read open windows.";
    case Kind::noEligibleWindows:
        return "No supported windows found. Show a window and retry.";
    case Kind::cancelled:
        return "Window scan cancelled.";
    case Kind::timedOut:
        return "Window scan timed out. Close unused windows and retry.";
    case Kind::incompleteDiscovery:
        return "Couldn’t read all windows. No layout changed. Try again.";
    }
    // Only reached for a kind outside the enumerators.
    return "";
}

QString CaptureError::errorDescription() const
{
    // fromUtf8 is needed because one message holds a curly apostrophe, which is not ASCII.
    return QString::fromUtf8(what());
}

} // namespace ostrel
