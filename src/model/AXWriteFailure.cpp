/*
 * Turns a write's numeric result code into a failure with a kind and a short message for the user,
 * or into nothing when the code is zero. Two factories make failures with code 0 for cases that no
 * write result reported. The kind sorts codes for callers (transient, rejected, unsupported,
 * permission, invalidElement, other), and several codes share one message.
 */
#include "model/AXWriteFailure.h"

namespace ostrel {

std::optional<AXWriteFailure> AXWriteFailure::make(qint32 code)
{
    // Zero means success, so there is no failure. Because the factories below also use 0, a
    // failure whose code is 0 did not come from a write result.
    if (code == 0) {
        return std::nullopt;
    }
    const QString notMoved = QStringLiteral("The window could not be moved");
    const QString notAvailable = QStringLiteral("The window is no longer available");
    const QString notAllowed = QStringLiteral("The app does not allow this change");
    // Each code maps to one kind. For example, -25204 gives transient with "The app did not
    // respond", while -25206 and -25207 are unsupported but keep the plain "could not be moved"
    // message.
    switch (code) {
    case -25200: // failure
        return AXWriteFailure{Kind::transient, code, notMoved};
    case -25201: // illegal argument
        return AXWriteFailure{Kind::rejected, code, notMoved};
    case -25202: // invalid element
    case -25203: // invalid observer
        return AXWriteFailure{Kind::invalidElement, code, notAvailable};
    case -25204: // cannot complete
        return AXWriteFailure{Kind::transient, code, QStringLiteral("The app did not respond")};
    case -25205: // attribute unsupported
    case -25213: // parameterized attribute unsupported
        return AXWriteFailure{Kind::unsupported, code, notAllowed};
    case -25206: // action unsupported
    case -25207: // notification unsupported
        return AXWriteFailure{Kind::unsupported, code, notMoved};
    case -25208: // not implemented
        return AXWriteFailure{Kind::unsupported, code,
                              QStringLiteral("The app does not support moving this window")};
    case -25211: // API disabled
        return AXWriteFailure{Kind::permission, code, QStringLiteral("Window access is off")};
    case -25214: // not enough precision
        return AXWriteFailure{Kind::rejected, code,
                              QStringLiteral("The app rejected the position or size")};
    case -25290: // the window manager did not answer (X11)
        return AXWriteFailure{Kind::transient, code,
                              QStringLiteral("The window manager did not answer")};
    // Any unlisted code lands here with kind other, so an unexpected code still yields a failure
    // and never nothing.
    default: // notification (un)registered, no value, and anything unknown
        return AXWriteFailure{Kind::other, code, notMoved};
    }
}

// Made without a write result, for a window found gone; it has the same kind and message as codes
// -25202 and -25203.
AXWriteFailure AXWriteFailure::windowUnavailable()
{
    return {Kind::invalidElement, 0, QStringLiteral("The window is no longer available")};
}

// Transient with code 0: the write went out, but reading the frame back could not confirm it.
AXWriteFailure AXWriteFailure::readbackUnverified()
{
    return {Kind::transient, 0, QStringLiteral("Couldn’t verify the window’s position or size")};
}

} // namespace ostrel
