/*
 * Answers accessibility reads and frame writes for compositor windows through the bridge. Each
 * call takes a compositor snapshot within a deadline drawn from the element's messaging timeout,
 * and maps the element's handle to a window id through `WindowHandles`. Frames are moved between
 * the compositor's logical space and the global space, whose origin is the primary output. A write
 * is split in two: `begin` either answers at once or starts a `BridgeMove` held in a
 * `PendingMove`, and `awaitSizesAndPositions` waits on those moves and fills in the answers. The
 * `set…` calls chain both halves for a single write.
 */
#include "system/wayland/WaylandElements.h"

#include "system/AXAttribute.h"
#include "system/wayland/GlobalSpace.h"
#include "system/wayland/WaylandLog.h"

#include <signal.h>

#include <cerrno>

namespace ostrel::wayland {

namespace {

AXAttributeResult failed(AXError error)
{
    return AXAttributeResult{error, std::monostate{}};
}

// A write answered before anything is sent; `awaitSizesAndPositions` counts it as done and leaves
// it as it is.
std::shared_ptr<AXPendingFrameWrite> answered(AXFrameWriteResult result)
{
    auto write = std::make_shared<AXPendingFrameWrite>();
    write->answer = result;
    return write;
}

QString subroleOf(const BridgeWindow &window)
{
    switch (window.type) {
    case BridgeWindowType::normal:
        // A window with a parent that claims no other type is a dialog, as on X11.
        return window.transient ? QString(AXRoleValue::dialog)
                                : QString(AXRoleValue::standardWindow);
    case BridgeWindowType::dialog:
        return QString(AXRoleValue::dialog);
    default:
        return QString(AXRoleValue::floatingWindow);
    }
}

// A frame write on its way: the compositor's move and which attributes it stands for.
class PendingMove : public AXPendingFrameWrite {
public:
    // The compositor's move, whose answer `awaitSizesAndPositions` reads.
    std::shared_ptr<BridgeMove> move;
    // Whether the size slot of the answer carries the move's status; when false, that slot reads
    // success.
    bool size = false;
    bool position = false;
};

// Reached and settled both count as success. A timeout falls through to cannotComplete, which is
// also what any value not listed gets.
AXError statusOf(MoveOutcome outcome)
{
    switch (outcome) {
    case MoveOutcome::reached:
    case MoveOutcome::settled:
        return AXError::success;
    case MoveOutcome::gone:
        return AXError::invalidUIElement;
    case MoveOutcome::refused:
        return AXError::cannotComplete;
    case MoveOutcome::unavailable:
        return AXError::apiDisabled;
    case MoveOutcome::timedOut:
        break;
    }
    return AXError::cannotComplete;
}

} // namespace

AXElement WaylandElements::applicationElement(qint32 pid)
{
    // The pid's low 32 bits are ORed onto the application tag; `copyAttributeValue` recovers the
    // pid by truncating the handle back to 32 bits.
    return AXElement{WindowHandles::applicationTag | quint64(quint32(pid))};
}

void WaylandElements::setMessagingTimeout(AXElement element, double seconds)
{
    timeouts_.set(element, seconds);
}

double WaylandElements::timeoutOf(AXElement element)
{
    return timeouts_.secondsFor(element);
}

Deadline WaylandElements::deadlineFor(AXElement element)
{
    // Turns the timeout, given in seconds as a double, into steady-clock ticks: 1.5 gives now plus
    // 1500 ms.
    return std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(timeoutOf(element)));
}

AXAttributeResult WaylandElements::copyAttributeValue(AXElement element, const QString &attribute)
{
    // Checks run in a fixed order: the null element, then the bridge, then the snapshot. A missing
    // bridge and a missing report both read as access off.
    if (element.isNull()) {
        return failed(AXError::illegalArgument);
    }
    if (!bridge_.isAvailable()) {
        return failed(AXError::apiDisabled);
    }
    const auto snapshot = bridge_.snapshot(deadlineFor(element));
    if (!snapshot) {
        return failed(AXError::apiDisabled);
    }
    // Application elements answer only the windows attribute.
    if (isApplication(element)) {
        if (attribute != AXAttribute::windows) {
            return failed(AXError::attributeUnsupported);
        }
        const qint32 pid = qint32(quint32(element.handle));
        QList<AXElement> windows;
        // The list runs in the reverse of the snapshot's window order.
        for (auto it = snapshot->windows.crbegin(); it != snapshot->windows.crend(); ++it) {
            if (handles_.processOf(*it) == pid) {
                windows.append(AXElement{handles_.windowNumber(it->id)});
            }
        }
        // An application of a window's own has ended with its window.
        if (windows.isEmpty()
            && (WindowHandles::isWindowsOwn(pid)
                || (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH))) {
            return failed(AXError::invalidUIElement);
        }
        return AXAttributeResult{AXError::success, windows};
    }
    // A handle that maps to no id, or to a window absent from this snapshot, is an invalid
    // element.
    const std::optional<QString> id = handles_.windowId(element.handle);
    const BridgeWindow *window = id ? snapshot->find(*id) : nullptr;
    if (!window) {
        return failed(AXError::invalidUIElement);
    }
    if (attribute == AXAttribute::role) {
        return AXAttributeResult{AXError::success, QString(AXRoleValue::window)};
    }
    if (attribute == AXAttribute::subrole) {
        return AXAttributeResult{AXError::success, subroleOf(*window)};
    }
    if (attribute == AXAttribute::minimized) {
        // Booleans are answered as the numbers 1.0 and 0.0.
        return AXAttributeResult{AXError::success, window->minimized ? 1.0 : 0.0};
    }
    if (attribute == AXAttribute::fullScreen) {
        return AXAttributeResult{AXError::success, window->fullScreen ? 1.0 : 0.0};
    }
    // The origin comes from the same snapshot. With the primary output at (1920, 0), a window at
    // (2000, 100) reads (80, 100).
    const RectD frame = GlobalSpace::of(*snapshot).toGlobal(window->frame);
    if (attribute == AXAttribute::position) {
        return AXAttributeResult{AXError::success, AXPoint{frame.x, frame.y}};
    }
    if (attribute == AXAttribute::size) {
        return AXAttributeResult{AXError::success, AXSize{frame.width, frame.height}};
    }
    // These attributes are known, but a window here has no value for them.
    if (attribute == AXAttribute::url || attribute == AXAttribute::document
        || attribute == AXAttribute::children) {
        return failed(AXError::noValue);
    }
    return failed(AXError::attributeUnsupported);
}

AXFrameReadResult WaylandElements::copyFrame(AXElement element)
{
    // Null and application elements are left to the base implementation.
    if (element.isNull() || isApplication(element)) {
        return AccessibilityElements::copyFrame(element);
    }
    if (!bridge_.isAvailable()) {
        return {AXError::apiDisabled, std::nullopt};
    }
    // One report of the compositor for both halves of the frame.
    const auto snapshot = bridge_.snapshot(deadlineFor(element));
    if (!snapshot) {
        return {AXError::apiDisabled, std::nullopt};
    }
    const std::optional<QString> id = handles_.windowId(element.handle);
    const BridgeWindow *window = id ? snapshot->find(*id) : nullptr;
    if (!window) {
        return {AXError::invalidUIElement, std::nullopt};
    }
    return {AXError::success, GlobalSpace::of(*snapshot).toGlobal(window->frame)};
}

std::shared_ptr<AXPendingFrameWrite> WaylandElements::begin(AXElement element,
                                                            std::optional<AXSize> size,
                                                            std::optional<AXPoint> position)
{
    // An error goes only on the halves that were asked for: the size slot reads success when no
    // size was asked, and the position slot is absent when no position was asked.
    const auto both = [&](AXError error) {
        return AXFrameWriteResult{size ? error : AXError::success,
                                  position ? std::optional(error) : std::nullopt};
    };
    const auto refuse = [&](const AXFrameWriteResult &result, const char *why) {
        qCDebug(waylandLog).noquote() << "Move of element" << element.handle
                                      << "refused before asking the compositor:" << why;
        return answered(result);
    };
    if (element.isNull() || isApplication(element)) {
        return refuse(both(AXError::attributeUnsupported), "it is no window");
    }
    if (!bridge_.isAvailable()) {
        // Nothing is sent: the size write finds access off, and the position is not written.
        return refuse(AXFrameWriteResult{AXError::apiDisabled, std::nullopt},
                      "the bridge is not available");
    }
    // The same answer as an unavailable bridge: access off on the size slot, with no position
    // slot.
    const auto snapshot = bridge_.snapshot(deadlineFor(element));
    if (!snapshot) {
        return refuse(AXFrameWriteResult{AXError::apiDisabled, std::nullopt},
                      "the bridge is not available");
    }
    const std::optional<QString> id = handles_.windowId(element.handle);
    const BridgeWindow *window = id ? snapshot->find(*id) : nullptr;
    if (!window) {
        return refuse(both(AXError::invalidUIElement), "the window is gone");
    }
    const GlobalSpace space = GlobalSpace::of(*snapshot);
    // The target starts from the current global frame, so the half not asked for keeps its value;
    // a position-only write keeps the width and height.
    RectD target = space.toGlobal(window->frame);
    if (size) {
        target.width = size->width;
        target.height = size->height;
    }
    if (position) {
        target.x = position->x;
        target.y = position->y;
    }
    // A frame that fails `isUsableFrame` is refused with illegalArgument before the compositor is
    // asked.
    if (!target.isUsableFrame()) {
        return refuse(both(AXError::illegalArgument), "the frame asked is none a window can take");
    }
    auto pending = std::make_shared<PendingMove>();
    pending->size = size.has_value();
    pending->position = position.has_value();
    // The target goes back into compositor space, and the move gets the element's timeout in
    // seconds.
    pending->move = bridge_.beginMove(*id, space.fromGlobal(target), seconds(timeoutOf(element)));
    return pending;
}

std::shared_ptr<AXPendingFrameWrite> WaylandElements::beginSizeAndPosition(AXElement element,
                                                                           const AXSize &size,
                                                                           const AXPoint &position)
{
    return begin(element, size, position);
}

std::shared_ptr<AXPendingFrameWrite> WaylandElements::beginAttributeValue(AXElement element,
                                                                          const QString &attribute,
                                                                          const AXValue &value)
{
    // The error lands in the slot of the attribute asked for: the size slot for size, otherwise
    // the position slot, with the size slot reading success.
    const auto refusedWith = [&](AXError error) {
        return answered(attribute == AXAttribute::size
                            ? AXFrameWriteResult{error, AXError::success}
                            : AXFrameWriteResult{AXError::success, error});
    };
    if (attribute == AXAttribute::position) {
        const auto *point = std::get_if<AXPoint>(&value);
        if (!point) {
            return refusedWith(AXError::illegalArgument);
        }
        auto write = begin(element, std::nullopt, *point);
        // An immediate answer with no position slot, such as the bridge being off ({apiDisabled,
        // none}), has its size error moved into the position slot, giving {success, apiDisabled}.
        if (write->answer && !write->answer->position) {
            write->answer = AXFrameWriteResult{AXError::success, write->answer->size};
        }
        return write;
    }
    if (attribute == AXAttribute::size) {
        const auto *size = std::get_if<AXSize>(&value);
        if (!size) {
            return refusedWith(AXError::illegalArgument);
        }
        return begin(element, *size, std::nullopt);
    }
    return refusedWith(AXError::attributeUnsupported);
}

void WaylandElements::awaitSizesAndPositions(
    const QList<std::shared_ptr<AXPendingFrameWrite>> &writes, qsizetype count)
{
    // First pass: answered writes are counted, and the moves of pending ones are gathered.
    QList<std::shared_ptr<BridgeMove>> moves;
    qsizetype done = 0;
    for (const auto &write : writes) {
        if (write->answer) {
            ++done;
        } else if (const auto *pending = dynamic_cast<PendingMove *>(write.get())) {
            moves.append(pending->move);
        }
    }
    // The count passed is `count` less the writes already answered, and never below zero: with 3
    // writes, 1 of them answered and `count` 2, it is 1.
    bridge_.awaitMoves(moves, std::max<qsizetype>(0, count - done));
    // The compositor's space, for the frames the answers carry.
    std::shared_ptr<const BridgeSnapshot> space;
    // Second pass: only writes still open whose move has an answer are filled in; the others stay
    // unanswered.
    for (const auto &write : writes) {
        auto *pending = dynamic_cast<PendingMove *>(write.get());
        if (write->answer || !pending) {
            continue;
        }
        const std::optional<MoveAnswer> answer = pending->move->answer();
        if (!answer) {
            continue;
        }
        const AXError status = statusOf(answer->outcome);
        if (status != AXError::success) {
            qCDebug(waylandLog).noquote() << "Move of window" << pending->move->windowId
                                          << "failed:" << nameOf(answer->outcome);
        }
        if (status == AXError::apiDisabled && pending->size) {
            // The size write found access off, so the position was not written.
            write->answer = AXFrameWriteResult{AXError::apiDisabled, std::nullopt};
        } else {
            // Each half that was asked for gets the move's status; a size that was not asked for
            // reads success, and a position that was not asked for stays absent.
            write->answer =
                AXFrameWriteResult{pending->size ? status : AXError::success,
                                   pending->position ? std::optional(status) : std::nullopt};
        }
        // The report that answered the move says where the frame stands, as the snapshot has it
        // since.
        if (answer->frame && (space || (space = bridge_.snapshot(pending->move->deadline)))) {
            write->answer->frame = GlobalSpace::of(*space).toGlobal(*answer->frame);
        }
    }
}

AXError WaylandElements::setAttributeValue(AXElement element, const QString &attribute,
                                           const AXValue &value)
{
    const auto write = beginAttributeValue(element, attribute, value);
    awaitSizesAndPositions({write}, 1);
    // A write left unanswered after the wait reads cannotComplete on both halves.
    const AXFrameWriteResult result = write->answer.value_or(
        AXFrameWriteResult{AXError::cannotComplete, AXError::cannotComplete});
    if (attribute == AXAttribute::position) {
        // A position write answers with its position slot, falling back to the size slot when that
        // is absent.
        return result.position.value_or(result.size);
    }
    return result.size;
}

std::optional<AXFrameWriteResult>
WaylandElements::setSizeAndPosition(AXElement element, const AXSize &size, const AXPoint &position)
{
    const auto write = beginSizeAndPosition(element, size, position);
    awaitSizesAndPositions({write}, 1);
    // Same fallback as above: cannotComplete on both halves when no answer came.
    return write->answer.value_or(
        AXFrameWriteResult{AXError::cannotComplete, AXError::cannotComplete});
}

} // namespace ostrel::wayland
