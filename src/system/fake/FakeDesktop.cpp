/*
 * Keeps a whole desktop in memory and answers the backend interfaces from it: running
 * applications, accessibility elements and their attributes, trust, the window server's list,
 * screens and pressed buttons. Elements live in a handle table guarded by one recursive mutex.
 * Setters arrange applications, windows, attribute values, injected read and write failures,
 * latencies and window behaviours, and the backend calls read and change that state. Reads, writes
 * and most queries are first recorded through notify, which also hands them to an optional hook.
 * Latencies never sleep: they advance the desktop's own clock, which backend hands out with the
 * rest.
 */
#include "system/fake/FakeDesktop.h"

#include <cmath>

#include "system/AXAttribute.h"

#include <algorithm>

namespace ostrel {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The last whole step of the window's increments at or below the size.
AXSize allowedSize(const FakeWindowBehaviour &behaviour, const AXSize &size)
{
    if (!behaviour.sizeIncrements) {
        return size;
    }
    // Snaps down to base plus whole increments; lengths below the base, and increments of 1 or
    // less, pass unchanged. Example: base 100, increment 20, length 175 gives 100 + floor(75 / 20)
    // * 20 = 160.
    const auto step = [](double length, double base, double increment) {
        return increment > 1 && length >= base
            ? base + std::floor((length - base) / increment) * increment
            : length;
    };
    return {step(size.width, behaviour.baseSize.width, behaviour.sizeIncrements->width),
            step(size.height, behaviour.baseSize.height, behaviour.sizeIncrements->height)};
}

} // namespace

FakeDesktop::FakeDesktop() = default;

SystemBackend FakeDesktop::backend()
{
    // This one object serves as all six interfaces, and the clock it passes is the one that
    // answersInTime advances, so simulated waits show on it.
    return SystemBackend{this, this, this, this, this, this, &clock_};
}

void FakeDesktop::setHook(std::function<void(const FakeCall &)> hook)
{
    Lock lock(mutex_);
    hook_ = std::move(hook);
}

QList<FakeCall> FakeDesktop::calls()
{
    Lock lock(mutex_);
    return calls_;
}

void FakeDesktop::clearCalls()
{
    Lock lock(mutex_);
    calls_.clear();
}

void FakeDesktop::notify(FakeCall call)
{
    // The hook is copied under the lock and called after it is released, so a hook that blocks or
    // waits on another thread does not hold the desktop meanwhile.
    std::function<void(const FakeCall &)> hook;
    {
        Lock lock(mutex_);
        calls_.append(call);
        hook = hook_;
    }
    if (hook) {
        hook(call);
    }
}

void FakeDesktop::setTrusted(bool trusted)
{
    Lock lock(mutex_);
    trusted_ = trusted;
}

qint32 FakeDesktop::addApplication(RunningApplication application)
{
    Lock lock(mutex_);
    // A pid of 0 takes the next number from the counter; a pid given is kept as it is, even one
    // already listed.
    if (application.pid == 0) {
        application.pid = nextPid_++;
    }
    applications_.append(application);
    return application.pid;
}

qint32 FakeDesktop::addApplication(const QString &bundleID, const QString &name)
{
    RunningApplication application;
    application.bundleIdentifier = bundleID;
    application.localizedName = name;
    return addApplication(application);
}

void FakeDesktop::updateApplication(qint32 pid,
                                    const std::function<void(RunningApplication &)> &change)
{
    Lock lock(mutex_);
    // Every entry with this pid is changed; an unknown pid changes nothing.
    for (RunningApplication &application : applications_) {
        if (application.pid == pid) {
            change(application);
        }
    }
}

void FakeDesktop::setOwnIdentity(qint32 pid, std::optional<QString> bundleID)
{
    Lock lock(mutex_);
    ownPid_ = pid;
    ownBundleID_ = std::move(bundleID);
}

AXElement FakeDesktop::addWindow(qint32 pid, const RectD &frame, const QString &subrole)
{
    Lock lock(mutex_);
    Element window;
    window.kind = ElementKind::window;
    window.pid = pid;
    // Window numbers and handles come from separate counters, so the two differ; windowOrder_
    // fixes the order of both the windows attribute and the window list.
    window.windowNumber = nextWindowNumber_++;
    window.attributes.insert(AXAttribute::role, QString(AXRoleValue::window));
    window.attributes.insert(AXAttribute::subrole, subrole);
    // Minimized is kept as a double; windowList treats any nonzero value as minimized.
    window.attributes.insert(AXAttribute::minimized, 0.0);
    window.attributes.insert(AXAttribute::position, AXPoint{frame.x, frame.y});
    window.attributes.insert(AXAttribute::size, AXSize{frame.width, frame.height});
    const quint64 handle = nextHandle_++;
    elements_.insert(handle, window);
    windowOrder_.append(handle);
    return AXElement{handle};
}

// Not added to windowOrder_, so such an element shows in no application's windows and in no
// window-list row.
AXElement FakeDesktop::addElement(const QHash<QString, AXValue> &attributes)
{
    Lock lock(mutex_);
    Element element;
    element.attributes = attributes;
    const quint64 handle = nextHandle_++;
    elements_.insert(handle, element);
    return AXElement{handle};
}

void FakeDesktop::removeElement(AXElement element)
{
    // Removal only marks the element: its handle stays in the table, so later reads and writes
    // answer invalidUIElement, while the setters and frame still reach it.
    edit(element, [&](Element &e) { e.removed = true; });
}

void FakeDesktop::setAttribute(AXElement element, const QString &attribute, const AXValue &value)
{
    edit(element, [&](Element &e) { e.attributes.insert(attribute, value); });
}

void FakeDesktop::removeAttribute(AXElement element, const QString &attribute)
{
    edit(element, [&](Element &e) { e.attributes.remove(attribute); });
}

std::optional<AXValue> FakeDesktop::attribute(AXElement element, const QString &attribute)
{
    Lock lock(mutex_);
    Element *e = find(element);
    // This view skips trust, latency, injected errors and recording, and gives the stored value as
    // it stands.
    if (!e || !e->attributes.contains(attribute)) {
        return std::nullopt;
    }
    return e->attributes.value(attribute);
}

void FakeDesktop::setFrame(AXElement window, const RectD &frame)
{
    edit(window, [&](Element &e) {
        e.attributes.insert(AXAttribute::position, AXPoint{frame.x, frame.y});
        e.attributes.insert(AXAttribute::size, AXSize{frame.width, frame.height});
    });
}

std::optional<RectD> FakeDesktop::frame(AXElement window)
{
    Lock lock(mutex_);
    const Element *e = find(window);
    return e ? frameOf(*e) : std::nullopt;
}

std::optional<RectD> FakeDesktop::frameOf(const Element &element)
{
    const AXValue position = element.attributes.value(AXAttribute::position);
    const AXValue size = element.attributes.value(AXAttribute::size);
    const auto *p = std::get_if<AXPoint>(&position);
    const auto *s = std::get_if<AXSize>(&size);
    if (!p || !s) {
        return std::nullopt;
    }
    return RectD{p->x, p->y, s->width, s->height};
}

void FakeDesktop::setBehaviour(AXElement window, const FakeWindowBehaviour &behaviour)
{
    edit(window, [&](Element &e) {
        e.behaviour = behaviour;
        // Resetting the flag makes sizeOnlyAfterMove count only position writes made after this
        // behaviour was set.
        e.movedSinceBehaviourSet = false;
    });
}

double FakeDesktop::messagingTimeout(AXElement element)
{
    Lock lock(mutex_);
    const Element *e = find(element);
    // A handle not in the table answers the default timeout.
    return e ? e->timeout : defaultMessagingTimeout;
}

void FakeDesktop::failReads(AXElement element, const QString &attribute, AXError error)
{
    edit(element, [&](Element &e) {
        // A success clears the injected failure; any other status is returned by every later read
        // of that attribute.
        if (error == AXError::success) {
            e.readErrors.remove(attribute);
        } else {
            e.readErrors.insert(attribute, error);
        }
    });
}

void FakeDesktop::setReadLatency(AXElement element, const QString &attribute, double seconds)
{
    edit(element, [&](Element &e) { e.readLatency.insert(attribute, seconds); });
}

void FakeDesktop::failWrites(AXElement element, const QString &attribute, QList<AXError> errors)
{
    // The list is spent one entry per write (see setAttributeValue): for example, cannotComplete
    // then success fails the first write and lets the second through; once the list is empty,
    // writes go through.
    edit(element, [&](Element &e) { e.writeErrors.insert(attribute, std::move(errors)); });
}

void FakeDesktop::setWriteLatency(AXElement element, const QString &attribute, double seconds)
{
    edit(element, [&](Element &e) { e.writeLatency.insert(attribute, seconds); });
}

void FakeDesktop::setWritesFramesInOneRequest(bool inOneRequest)
{
    Lock lock(mutex_);
    writesFramesInOneRequest_ = inOneRequest;
}

void FakeDesktop::setServerFrame(AXElement window, const RectD &frame)
{
    edit(window, [&](Element &e) { e.serverFrame = frame; });
}

void FakeDesktop::setOnScreen(AXElement window, bool onScreen)
{
    edit(window, [&](Element &e) { e.onScreen = onScreen; });
}

std::optional<quint32> FakeDesktop::windowNumber(AXElement window)
{
    Lock lock(mutex_);
    const Element *e = find(window);
    if (!e || e->kind != ElementKind::window) {
        return std::nullopt;
    }
    return e->windowNumber;
}

void FakeDesktop::addServerRow(const WindowServerRow &row)
{
    Lock lock(mutex_);
    extraRows_.append(row);
}

void FakeDesktop::setWindowListReadable(bool readable)
{
    Lock lock(mutex_);
    windowListReadable_ = readable;
}

void FakeDesktop::setScreens(const QList<Screen> &screens, std::optional<quint32> mainDisplayNumber)
{
    Lock lock(mutex_);
    screens_ = screens;
    mainDisplayNumber_ = mainDisplayNumber;
}

void FakeDesktop::setPressedMouseButtons(quint32 mask)
{
    Lock lock(mutex_);
    pressedButtons_ = mask;
}

void FakeDesktop::edit(AXElement element, const std::function<void(Element &)> &change)
{
    Lock lock(mutex_);
    if (Element *e = find(element)) {
        change(*e);
    }
}

FakeDesktop::Element *FakeDesktop::find(AXElement element)
{
    auto it = elements_.find(element.handle);
    return it == elements_.end() ? nullptr : &it.value();
}

bool FakeDesktop::answersInTime(const Element &element, double latency)
{
    // Example with a 6 s timeout: a latency of 2 advances the clock 2 s and answers; a latency of
    // 10 advances it only 6 s and reports no answer. A latency equal to the timeout still answers.
    if (latency <= 0) {
        return true;
    }
    if (latency > element.timeout) {
        clock_.advance(seconds(element.timeout));
        return false;
    }
    clock_.advance(seconds(latency));
    return true;
}

void FakeDesktop::setAccessTexts(const AccessTexts &texts)
{
    Lock lock(mutex_);
    accessTexts_ = texts;
}

AccessTexts FakeDesktop::accessTexts()
{
    Lock lock(mutex_);
    return accessTexts_;
}

bool FakeDesktop::isProcessTrusted()
{
    // Recorded before the lock and before the trust check, so calls made without trust still
    // appear in calls().
    notify({FakeCall::Kind::trust, {}, {}});
    Lock lock(mutex_);
    return trusted_;
}

AXElement FakeDesktop::applicationElement(qint32 pid)
{
    Lock lock(mutex_);
    // One element per pid, created on first request, so equal pids give equal handles as the
    // interface requires.
    auto it = applicationElements_.constFind(pid);
    if (it != applicationElements_.constEnd()) {
        return AXElement{it.value()};
    }
    Element application;
    application.kind = ElementKind::application;
    application.pid = pid;
    const quint64 handle = nextHandle_++;
    elements_.insert(handle, application);
    applicationElements_.insert(pid, handle);
    return AXElement{handle};
}

void FakeDesktop::setMessagingTimeout(AXElement element, double seconds)
{
    notify({FakeCall::Kind::timeout, element, {}});
    Lock lock(mutex_);
    if (Element *e = find(element)) {
        // Stored as given; a handle not in the table is ignored, though the call is still
        // recorded.
        e->timeout = seconds;
    }
}

AXAttributeResult FakeDesktop::copyAttributeValue(AXElement element, const QString &attribute)
{
    // Checks run in order: trust, existence, latency, injected error, stored value, derived
    // windows list. The latency is spent even when an injected error follows it.
    notify({FakeCall::Kind::read, element, attribute});
    Lock lock(mutex_);
    if (!trusted_) {
        return {AXError::apiDisabled, {}};
    }
    Element *e = find(element);
    if (!e || e->removed) {
        return {AXError::invalidUIElement, {}};
    }
    if (!answersInTime(*e, e->readLatency.value(attribute))) {
        return {AXError::cannotComplete, {}};
    }
    if (e->readErrors.contains(attribute)) {
        return {e->readErrors.value(attribute), {}};
    }
    if (e->attributes.contains(attribute)) {
        return {AXError::success, e->attributes.value(attribute)};
    }
    // An application's windows are gathered at read time from windowOrder_, skipping removed ones;
    // a windows value set explicitly wins, since stored attributes are checked first.
    if (e->kind == ElementKind::application && attribute == AXAttribute::windows) {
        QList<AXElement> windows;
        for (quint64 handle : windowOrder_) {
            const Element &w = elements_[handle];
            if (w.pid == e->pid && !w.removed) {
                windows.append(AXElement{handle});
            }
        }
        return {AXError::success, windows};
    }
    return {AXError::noValue, {}};
}

AXError FakeDesktop::setAttributeValue(AXElement element, const QString &attribute,
                                       const AXValue &value)
{
    notify({FakeCall::Kind::write, element, attribute});
    Lock lock(mutex_);
    if (!trusted_) {
        return AXError::apiDisabled;
    }
    Element *e = find(element);
    if (!e || e->removed) {
        return AXError::invalidUIElement;
    }
    if (!answersInTime(*e, e->writeLatency.value(attribute))) {
        return AXError::cannotComplete;
    }
    // Each write takes the next injected status off the front; a success entry falls through to a
    // normal write.
    QList<AXError> &errors = e->writeErrors[attribute];
    if (!errors.isEmpty()) {
        const AXError error = errors.takeFirst();
        if (error != AXError::success) {
            return error;
        }
    }
    const FakeWindowBehaviour &behaviour = e->behaviour;
    if (attribute == AXAttribute::size) {
        const auto *size = std::get_if<AXSize>(&value);
        if (!size) {
            return AXError::illegalArgument;
        }
        // The size write is reported as successful but changes nothing until a position has been
        // written since the behaviour was set.
        if (behaviour.sizeOnlyAfterMove && !e->movedSinceBehaviourSet) {
            return AXError::success;
        }
        // Minimum, then maximum, then increments. Example: minimum width 200, maximum 800, base 0,
        // increment 50: asked 130 becomes 200 and stays 200; asked 790 stays 790 through the
        // clamps and snaps to 750.
        AXSize applied = *size;
        if (behaviour.minimumSize) {
            applied.width = std::max(applied.width, behaviour.minimumSize->width);
            applied.height = std::max(applied.height, behaviour.minimumSize->height);
        }
        if (behaviour.maximumSize) {
            applied.width = std::min(applied.width, behaviour.maximumSize->width);
            applied.height = std::min(applied.height, behaviour.maximumSize->height);
        }
        applied = allowedSize(behaviour, applied);
        e->attributes.insert(attribute, applied);
        return AXError::success;
    }
    if (attribute == AXAttribute::position) {
        const auto *point = std::get_if<AXPoint>(&value);
        if (!point) {
            return AXError::illegalArgument;
        }
        // The offset is added to the position asked, so the stored position can differ from the
        // one written while the write still reports success.
        e->attributes.insert(
            attribute,
            AXPoint{point->x + behaviour.positionOffset.x, point->y + behaviour.positionOffset.y});
        e->movedSinceBehaviourSet = true;
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

std::optional<AXFrameWriteResult>
FakeDesktop::setSizeAndPosition(AXElement element, const AXSize &size, const AXPoint &position)
{
    {
        Lock lock(mutex_);
        // Without one-request writes nothing is recorded and the caller falls back to writing size
        // and position one at a time.
        if (!writesFramesInOneRequest_) {
            return std::nullopt;
        }
    }
    notify({FakeCall::Kind::frameWrite, element, {}});
    AXFrameWriteResult result;
    // Size before position, and the position is skipped only on apiDisabled, matching the order
    // the interface promises.
    result.size = setAttributeValue(element, AXAttribute::size, size);
    if (result.size != AXError::apiDisabled) {
        result.position = setAttributeValue(element, AXAttribute::position, position);
    }
    if (result.size == AXError::success && result.position == AXError::success) {
        Lock lock(mutex_);
        if (Element *e = find(element)) {
            const AXValue placed = e->attributes.value(AXAttribute::position);
            const AXValue sized = e->attributes.value(AXAttribute::size);
            const auto *at = std::get_if<AXPoint>(&placed);
            const auto *extent = std::get_if<AXSize>(&sized);
            // True only when the stored frame matches the asked one exactly; any clamp, increment
            // snap, position offset or ignored size write makes it false.
            result.landed = at && extent && at->x == position.x && at->y == position.y
                && extent->width == size.width && extent->height == size.height;
            // Only increments yield an allowed frame; minimum and maximum limits never set it.
            // Example: base 0, increment 50, asked width 790 gives an allowed frame 750 wide at
            // the asked position.
            if (const AXSize allowed = allowedSize(e->behaviour, size);
                e->behaviour.sizeIncrements && allowed != size) {
                result.allowed = RectD{position.x, position.y, allowed.width, allowed.height};
            }
        }
    }
    // The request's answer tells where the window stands, as a window manager's does.
    const auto found = [](AXError error) {
        // Every other status, a timeout or an injected failure included, still carries the
        // window's current frame in the answer.
        return error != AXError::apiDisabled && error != AXError::invalidUIElement;
    };
    if (found(result.size) && found(result.position.value_or(AXError::success))) {
        result.frame = frame(element);
    }
    return result;
}

QList<RunningApplication> FakeDesktop::runningApplications()
{
    notify({FakeCall::Kind::applications, {}, {}});
    Lock lock(mutex_);
    return applications_;
}

qint32 FakeDesktop::ownProcessIdentifier()
{
    Lock lock(mutex_);
    return ownPid_;
}

std::optional<QString> FakeDesktop::ownBundleIdentifier()
{
    Lock lock(mutex_);
    return ownBundleID_;
}

std::optional<QList<WindowServerRow>> FakeDesktop::windowList()
{
    notify({FakeCall::Kind::windowList, {}, {}});
    Lock lock(mutex_);
    if (!windowListReadable_) {
        return std::nullopt;
    }
    QList<WindowServerRow> rows;
    for (quint64 handle : windowOrder_) {
        const Element &w = elements_[handle];
        // Like a real window server, nothing of a minimized window is on screen.
        const AXValue minimized = w.attributes.value(AXAttribute::minimized);
        const auto *minimizedFlag = std::get_if<double>(&minimized);
        // Removed, off-screen and minimized windows produce no row.
        if (w.removed || !w.onScreen || (minimizedFlag && *minimizedFlag != 0)) {
            continue;
        }
        // A server frame, where set, replaces the attribute frame, so the list and the attributes
        // can disagree.
        const std::optional<RectD> bounds = w.serverFrame ? w.serverFrame : frameOf(w);
        if (!bounds) {
            continue;
        }
        rows.append(WindowServerRow{w.pid, w.windowNumber, 0, 1.0, bounds});
    }
    // Added rows follow all windows unfiltered, but only when the list is readable.
    rows.append(extraRows_);
    return rows;
}

QList<Screen> FakeDesktop::screens()
{
    Lock lock(mutex_);
    return screens_;
}

std::optional<quint32> FakeDesktop::mainDisplayNumber()
{
    Lock lock(mutex_);
    return mainDisplayNumber_;
}

quint32 FakeDesktop::pressedMouseButtons()
{
    Lock lock(mutex_);
    return pressedButtons_;
}

void FakeDesktop::awaitQuiet(const QList<AXElement> &windows, double /*quietSeconds*/,
                             double /*limitSeconds*/)
{
    // Only records the call under the first window, or an empty element when none are given, and
    // returns at once without advancing the clock.
    notify({FakeCall::Kind::settle, windows.isEmpty() ? AXElement{} : windows.first(), {}});
}

} // namespace ostrel
