/*
 * Answers accessibility reads and writes for X11 elements by sorting each handle into one of three
 * kinds: a page element goes to the accessibility bus through `pages_`, a tagged handle is an
 * application, and anything else is taken as a client window's XID. Reads come from an X11Desktop
 * snapshot fetched under a deadline built from the element's messaging timeout, and each read
 * checks that the snapshot arrived and that its window manager check is valid before looking the
 * window up. Writes become a FrameRequest, which X11FrameWriter either carries out within the
 * element's patience or returns as a pending write for awaitSizesAndPositions to complete.
 */
#include "system/x11/X11Elements.h"

#include "system/AXAttribute.h"
#include "system/x11/X11FrameWriter.h"

#include <signal.h>

#include <cerrno>
#include <variant>

namespace ostrel::x11 {

namespace {

AXAttributeResult failed(AXError error)
{
    return AXAttributeResult{error, std::monostate{}};
}

// Shrinks the client rectangle by the GTK frame extents, indexed left, right, top, bottom: a
// client at x 100, width 500 with extents {20, 20, 10, 30} yields x 120, width 460, y moved down
// 10 and height cut by 40.
RectD drawnArea(const X11WindowInfo &info)
{
    const Extents &shadow = info.gtkFrameExtents;
    return RectD{info.client.x + shadow[0], info.client.y + shadow[2],
                 info.client.width - shadow[0] - shadow[1],
                 info.client.height - shadow[2] - shadow[3]};
}

} // namespace

AXElement X11Elements::applicationElement(qint32 pid)
{
    // The pid passes through quint32 so that even a negative pid fills only the low 32 bits and
    // never touches the tag bit; applicationAttribute later recovers it from those bits. For
    // example, pid 1234 becomes 0x1000004D2.
    return AXElement{applicationTag | quint64(quint32(pid))};
}

void X11Elements::setMessagingTimeout(AXElement element, double seconds)
{
    timeouts_.set(element, seconds);
}

Deadline X11Elements::deadlineFor(AXElement element)
{
    // Reads get an absolute point from now, while patienceFor below keeps the same timeout as a
    // length so the writer can start counting when the write's turn comes.
    return deadlineIn(timeouts_.secondsFor(element));
}

Clock::Duration X11Elements::patienceFor(AXElement element)
{
    return seconds(timeouts_.secondsFor(element));
}

AXAttributeResult X11Elements::copyAttributeValue(AXElement element, const QString &attribute)
{
    if (element.isNull()) {
        return failed(AXError::illegalArgument);
    }
    const Deadline deadline = deadlineFor(element);
    // Page elements are checked first; without a page source they count as invalid elements rather
    // than unsupported attributes.
    if (X11PageAddresses::isElement(element)) {
        return pages_ ? pages_->elementAttribute(element, attribute, deadline)
                      : failed(AXError::invalidUIElement);
    }
    if (isApplication(element)) {
        return applicationAttribute(qint32(quint32(element.handle)), attribute, deadline);
    }
    // Any other handle is a client window; the cast keeps its low 32 bits.
    return windowAttribute(xcb_window_t(element.handle), attribute, deadline);
}

AXFrameReadResult X11Elements::copyFrame(AXElement element)
{
    // Only client windows take this one-snapshot path; the rest go to the base class's frame read.
    if (element.isNull() || X11PageAddresses::isElement(element) || isApplication(element)) {
        return AccessibilityElements::copyFrame(element);
    }
    // One look at the window for both halves of its frame.
    const xcb_window_t window = xcb_window_t(element.handle);
    const auto snapshot = desktop_.snapshotOf(window, deadlineFor(element));
    if (!snapshot) {
        return {AXError::cannotComplete, std::nullopt};
    }
    // The same error order as windowAttribute: no snapshot means cannotComplete, an invalid window
    // manager check means apiDisabled, and an unknown window means invalidUIElement.
    if (!snapshot->root.wmCheckValid) {
        return {AXError::apiDisabled, std::nullopt};
    }
    const X11WindowInfo *info = snapshot->find(window);
    if (!info) {
        return {AXError::invalidUIElement, std::nullopt};
    }
    return {AXError::success, snapshot->visibleFrame(*info)};
}

AXAttributeResult X11Elements::applicationAttribute(qint32 pid, const QString &attribute,
                                                    Deadline deadline)
{
    if (attribute != AXAttribute::windows) {
        return failed(AXError::attributeUnsupported);
    }
    // A full snapshot is needed here, since every client's pid is scanned, not just one window.
    const auto snapshot = desktop_.snapshot(deadline);
    if (!snapshot) {
        return failed(AXError::cannotComplete);
    }
    if (!snapshot->root.wmCheckValid) {
        return failed(AXError::apiDisabled);
    }
    // Front to back, as an application's own window list is ordered.
    QList<AXElement> windows;
    // The stacking list is walked from its end so the topmost window comes first; entries the
    // snapshot cannot find are skipped.
    for (auto it = snapshot->root.stacking.crbegin(); it != snapshot->root.stacking.crend(); ++it) {
        const X11WindowInfo *info = snapshot->find(*it);
        if (info && info->pid == pid) {
            windows.append(AXElement{quint64(info->window)});
        }
    }
    // Windows the stacking list lacks (a window manager may keep them apart) come last.
    for (const X11WindowInfo &info : snapshot->windows) {
        // The contains test keeps a window already listed from the stacking pass from appearing
        // twice.
        if (info.pid == pid && !snapshot->root.stacking.contains(info.window)) {
            windows.append(AXElement{quint64(info.window)});
        }
    }
    // An empty list is an error only when the process is gone: signal 0 sends nothing, and ESRCH
    // means no such process. A live process without windows, an EPERM answer, or a pid of zero or
    // less all yield success with an empty list.
    if (windows.isEmpty() && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
        return failed(AXError::invalidUIElement);
    }
    return AXAttributeResult{AXError::success, windows};
}

AXAttributeResult X11Elements::windowAttribute(xcb_window_t window, const QString &attribute,
                                               Deadline deadline)
{
    const auto snapshot = desktop_.snapshotOf(window, deadline);
    if (!snapshot) {
        return failed(AXError::cannotComplete);
    }
    if (!snapshot->root.wmCheckValid) {
        return failed(AXError::apiDisabled);
    }
    const X11WindowInfo *info = snapshot->find(window);
    if (!info) {
        return failed(AXError::invalidUIElement);
    }
    const X11Connection &connection = desktop_.connection();
    if (attribute == AXAttribute::role) {
        return AXAttributeResult{AXError::success, QString(AXRoleValue::window)};
    }
    if (attribute == AXAttribute::subrole) {
        // Every kind besides normal and dialog is reported as a floating window.
        switch (windowKind(*info, connection)) {
        case WindowKind::normal:
            return AXAttributeResult{AXError::success, QString(AXRoleValue::standardWindow)};
        case WindowKind::dialog:
            return AXAttributeResult{AXError::success, QString(AXRoleValue::dialog)};
        default:
            return AXAttributeResult{AXError::success, QString(AXRoleValue::floatingWindow)};
        }
    }
    if (attribute == AXAttribute::minimized) {
        // Some window managers (openbox) make every window on another desktop iconic: minimized
        // is what EWMH's hidden state says, or an iconic window on the desktop shown.
        const bool minimized = info->hasState(connection.atom(Atom::NetWmStateHidden))
            || (info->iconic && isOnDesktop(*info, snapshot->root.currentDesktop));
        // Booleans are answered as 1.0 or 0.0.
        return AXAttributeResult{AXError::success, minimized ? 1.0 : 0.0};
    }
    if (attribute == AXAttribute::fullScreen) {
        const bool fullScreen = info->hasState(connection.atom(Atom::NetWmStateFullscreen));
        return AXAttributeResult{AXError::success, fullScreen ? 1.0 : 0.0};
    }
    // Position and size share the visible frame, and position is shifted by the snapshot's origin
    // just as copyFrame is: a frame at root x 1920 with originX 1920 reads 0.
    const RectD frame = info->visibleFrameInRoot();
    if (attribute == AXAttribute::position) {
        return AXAttributeResult{AXError::success,
                                 AXPoint{frame.x - snapshot->originX, frame.y - snapshot->originY}};
    }
    if (attribute == AXAttribute::size) {
        return AXAttributeResult{AXError::success, AXSize{frame.width, frame.height}};
    }
    if (attribute == AXAttribute::url || attribute == AXAttribute::document
        || attribute == AXAttribute::children) {
        // Only the accessibility bus knows what a window shows.
        if (!pages_) {
            return failed(AXError::noValue);
        }
        // The bus receives the raw client rectangle together with the area drawn without GTK
        // shadows.
        return pages_->windowAttribute(
            X11PageAddresses::Window{info->window, info->pid, info->client, drawnArea(*info)},
            attribute, deadline);
    }
    return failed(AXError::attributeUnsupported);
}

namespace {

// The request of one attribute's write, or why it cannot be made.
std::variant<FrameRequest, AXError> requestOf(AXElement element, const QString &attribute,
                                              const AXValue &value)
{
    // Both write paths build their request here, so they refuse the same elements and the same
    // value types alike.
    if (element.isNull() || X11Elements::isApplication(element)
        || X11PageAddresses::isElement(element)) {
        return AXError::attributeUnsupported;
    }
    FrameRequest request;
    if (attribute == AXAttribute::position) {
        const auto *point = std::get_if<AXPoint>(&value);
        if (!point) {
            return AXError::illegalArgument;
        }
        // Only one half is ever filled in, which is how setAttributeValue knows which result to
        // return.
        request.position = *point;
    } else if (attribute == AXAttribute::size) {
        const auto *size = std::get_if<AXSize>(&value);
        if (!size) {
            return AXError::illegalArgument;
        }
        request.size = *size;
    } else {
        return AXError::attributeUnsupported;
    }
    return request;
}

} // namespace

AXError X11Elements::setAttributeValue(AXElement element, const QString &attribute,
                                       const AXValue &value)
{
    const std::variant<FrameRequest, AXError> request = requestOf(element, attribute, value);
    if (const auto *refused = std::get_if<AXError>(&request)) {
        return *refused;
    }
    const FrameRequest &asked = std::get<FrameRequest>(request);
    const FrameRequestResult written =
        writer_.write(xcb_window_t(element.handle), asked, patienceFor(element));
    // A set position means a position write; otherwise it was a size write.
    return asked.position ? written.position : written.size;
}

std::shared_ptr<AXPendingFrameWrite>
X11Elements::beginAttributeValue(AXElement element, const QString &attribute, const AXValue &value)
{
    const std::variant<FrameRequest, AXError> request = requestOf(element, attribute, value);
    if (const auto *refused = std::get_if<AXError>(&request)) {
        auto answered = std::make_shared<AXPendingFrameWrite>();
        // A refusal is answered at once, in the half that was asked; any attribute that is not
        // size, unsupported ones included, puts it in position, and the other half says success.
        answered->answer = attribute == AXAttribute::size
            ? AXFrameWriteResult{*refused, AXError::success}
            : AXFrameWriteResult{AXError::success, *refused};
        return answered;
    }
    return writer_.begin(xcb_window_t(element.handle), std::get<FrameRequest>(request),
                         patienceFor(element));
}

std::optional<AXFrameWriteResult>
X11Elements::setSizeAndPosition(AXElement element, const AXSize &size, const AXPoint &position)
{
    const std::shared_ptr<AXPendingFrameWrite> write =
        beginSizeAndPosition(element, size, position);
    // The synchronous form is a begin plus a wait for that single write; if the write is still
    // unanswered when the wait ends, both halves read as cannotComplete.
    awaitSizesAndPositions({write}, 1);
    return write->answer.value_or(
        AXFrameWriteResult{AXError::cannotComplete, AXError::cannotComplete});
}

std::shared_ptr<AXPendingFrameWrite>
X11Elements::beginSizeAndPosition(AXElement element, const AXSize &size, const AXPoint &position)
{
    // Anything that is not a window is refused in both halves and never reaches the writer.
    if (element.isNull() || isApplication(element) || X11PageAddresses::isElement(element)) {
        auto refused = std::make_shared<AXPendingFrameWrite>();
        refused->answer =
            AXFrameWriteResult{AXError::attributeUnsupported, AXError::attributeUnsupported};
        return refused;
    }
    return writer_.begin(xcb_window_t(element.handle), FrameRequest{position, size},
                         patienceFor(element));
}

void X11Elements::awaitSizesAndPositions(const QList<std::shared_ptr<AXPendingFrameWrite>> &writes,
                                         qsizetype count)
{
    writer_.await(writes, count);
    for (const auto &write : writes) {
        // Without a window manager nothing was sent: the size write would have found access off,
        // and the position would not have been written.
        if (write->answer && write->answer->size == AXError::apiDisabled) {
            // Resetting position leaves an answer that carries only the size's apiDisabled.
            write->answer->position.reset();
        }
    }
}

void X11Elements::awaitQuiet(const QList<AXElement> &windows, double quietSeconds,
                             double limitSeconds)
{
    QList<xcb_window_t> clients;
    for (const AXElement &element : windows) {
        // Elements that are not windows are dropped silently; an empty list still goes to the
        // writer with its quiet and limit times.
        if (!element.isNull() && !isApplication(element) && !X11PageAddresses::isElement(element)) {
            clients.append(xcb_window_t(element.handle));
        }
    }
    writer_.awaitQuiet(clients, seconds(quietSeconds), seconds(limitSeconds));
}

} // namespace ostrel::x11
