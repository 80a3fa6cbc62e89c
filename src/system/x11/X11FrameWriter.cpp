#include "system/x11/X11FrameWriter.h"

#include "system/x11/X11Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace ostrel::x11 {

namespace {

constexpr uint8_t badWindow = 3;
// Questions to the window manager on their way at once, at most.
constexpr size_t maxProbesOut = 32;
// X carries coordinates as 16-bit signed and sizes as 16-bit unsigned numbers.
constexpr double coordinateLimit = 32767;
constexpr double sizeLimit = 65535;

// The first data word of _NET_MOVERESIZE_WINDOW: gravity, the parts given, and the source.
namespace MoveResize {
constexpr uint32_t northWestGravity = 1;
constexpr uint32_t x = 1u << 8;
constexpr uint32_t y = 1u << 9;
constexpr uint32_t width = 1u << 10;
constexpr uint32_t height = 1u << 11;
constexpr uint32_t fromPager = 2u << 12;
} // namespace MoveResize

// _NET_WM_STATE's action and source words.
constexpr uint32_t removeState = 0;
constexpr uint32_t stateFromPager = 2;

using Geometry = FrameWriteTracker::Geometry;

// Waits for events up to `until`, dispatching them; returns early once something arrived.
void waitForEvents(X11Connection &connection, Deadline until)
{
    connection.pumpEvents();
    connection.waitForActivity(until);
    connection.pumpEvents();
}

bool representable(double v, double low, double high)
{
    return std::isfinite(v) && std::round(v) >= low && std::round(v) <= high;
}

void sendToRoot(X11Connection &connection, xcb_window_t window, xcb_atom_t type,
                const std::array<uint32_t, 5> &data, bool flush = true)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (size_t i = 0; i < data.size(); ++i) {
        event.data.data32[i] = data[i];
    }
    xcb_send_event(connection.raw(), 0, connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    if (flush) {
        connection.flush();
    }
}

// Counts the configure and destroy notifications of one window while a write waits for them,
// and the changes of its properties (the client's frame extents apart, and those that change the
// frame a person sees besides where the client stands); each of them also rings the bell given,
// which a wait for any of several windows watches.
class WindowWatch {
public:
    WindowWatch(X11Connection &connection, xcb_window_t window, std::atomic<long> *bell = nullptr)
        : connection_(connection)
    {
        const xcb_atom_t clientExtents = connection.atom(Atom::GtkFrameExtents);
        const xcb_atom_t frameExtents = connection.atom(Atom::NetFrameExtents);
        const xcb_atom_t state = connection.atom(Atom::NetWmState);
        // Each notification once: a window directly under the root is told of a second time
        // through the root, whose children the desktop watches.
        id_ = connection.subscribe([this, window, clientExtents, frameExtents, state,
                                    bell](const xcb_generic_event_t &event) {
            const uint8_t type = event.response_type & 0x7F;
            if (type == XCB_CONFIGURE_NOTIFY
                && reinterpret_cast<const xcb_configure_notify_event_t &>(event).window == window
                && reinterpret_cast<const xcb_configure_notify_event_t &>(event).event == window) {
                noteWhereTold(reinterpret_cast<const xcb_configure_notify_event_t &>(event),
                              (event.response_type & 0x80) != 0);
                configures_.fetch_add(1);
                ring(bell);
            } else if (type == XCB_DESTROY_NOTIFY
                       && reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window
                           == window
                       && reinterpret_cast<const xcb_destroy_notify_event_t &>(event).event
                           == window) {
                destroyed_ = true;
                ring(bell);
            } else if (type == XCB_PROPERTY_NOTIFY
                       && reinterpret_cast<const xcb_property_notify_event_t &>(event).window
                           == window) {
                properties_.fetch_add(1);
                const xcb_atom_t atom =
                    reinterpret_cast<const xcb_property_notify_event_t &>(event).atom;
                if (atom == clientExtents) {
                    clientExtents_.fetch_add(1);
                }
                if (atom == clientExtents || atom == frameExtents || atom == state) {
                    frameChanges_.fetch_add(1);
                }
                ring(bell);
            }
        });
    }
    ~WindowWatch() { connection_.unsubscribe(id_); }
    WindowWatch(const WindowWatch &) = delete;
    WindowWatch &operator=(const WindowWatch &) = delete;
    int configures() const { return configures_.load(); }
    // The client rectangles a request asks for and starts from (root coordinates): a
    // notification that tells of the one asked for counts in `told`.
    void aim(const RectD &before, const RectD &expected)
    {
        std::lock_guard lock(aimMutex_);
        before_ = before;
        expected_ = expected;
    }
    // Notifications that showed the window where a request asked for it (a window manager's own
    // word), or with the size it asked for (the server's word on a resize), where its client may
    // take the change back before anyone looks.
    int told() const { return told_.load(); }
    int toldSize() const { return toldSize_.load(); }
    int properties() const { return properties_.load(); }
    int clientExtents() const { return clientExtents_.load(); }
    int frameChanges() const { return frameChanges_.load(); }
    bool destroyed() const { return destroyed_.load(); }

private:
    static void ring(std::atomic<long> *bell)
    {
        if (bell) {
            bell->fetch_add(1);
        }
    }

    // A synthetic notification (the window manager's, ICCCM 4.1.5) says where the client stands
    // in root coordinates; a real one gives only its size (its place is in its parent, the
    // window manager's frame, or a root a window manager moves it on later), which tells
    // something only where the request changes the size.
    void noteWhereTold(const xcb_configure_notify_event_t &notify, bool synthetic)
    {
        std::lock_guard lock(aimMutex_);
        if (!expected_) {
            return;
        }
        const bool sized =
            double(notify.width) == expected_->width && double(notify.height) == expected_->height;
        if (synthetic && sized && double(notify.x) == expected_->x
            && double(notify.y) == expected_->y) {
            told_.fetch_add(1);
        } else if (!synthetic && sized
                   && (expected_->width != before_->width
                       || expected_->height != before_->height)) {
            toldSize_.fetch_add(1);
        }
    }

    X11Connection &connection_;
    int id_ = 0;
    std::mutex aimMutex_;
    std::optional<RectD> before_;
    std::optional<RectD> expected_;
    std::atomic<int> told_{0};
    std::atomic<int> toldSize_{0};
    std::atomic<int> configures_{0};
    std::atomic<int> properties_{0};
    std::atomic<int> clientExtents_{0};
    std::atomic<int> frameChanges_{0};
    std::atomic<bool> destroyed_{false};
};

// The window as the desktop knows it, and where the global space lies in root coordinates; or
// why it cannot be written.
struct TargetWindow {
    AXError error = AXError::success;
    std::shared_ptr<const X11Desktop::Snapshot> snapshot;
    X11WindowInfo info;
};

TargetWindow readTarget(X11Desktop &desktop, xcb_window_t window, Deadline deadline)
{
    TargetWindow target;
    target.snapshot = desktop.snapshotOf(window, deadline);
    if (!target.snapshot) {
        target.error = AXError::cannotComplete;
    } else if (!target.snapshot->root.wmCheckValid) {
        target.error = AXError::apiDisabled;
    } else if (const X11WindowInfo *found = target.snapshot->find(window)) {
        target.info = *found;
    } else {
        target.error = AXError::invalidUIElement;
    }
    return target;
}

bool isMaximized(const X11WindowInfo &info, const X11Connection &connection)
{
    return info.hasState(connection.atom(Atom::NetWmStateMaximizedVert))
        || info.hasState(connection.atom(Atom::NetWmStateMaximizedHorz));
}

bool supports(const TargetWindow &target, const X11Connection &connection, Atom atom)
{
    return target.snapshot->root.supported.contains(connection.atom(atom));
}

// What an un-maximize waits with: the window's own watch, the clock and the write's deadline.
struct Unmaximizing {
    X11Desktop &desktop;
    Clock &clock;
    const FrameWriteTiming &timing;
    const WindowWatch &watch;
    xcb_window_t window;
    Deadline deadline;
    // When the window manager took the state away.
    std::optional<Clock::TimePoint> stateLeft = std::nullopt;

    bool timeLeft() { return clock.now() < deadline; }
};

} // namespace

// The window manager handles its messages in order, so once it has answered a later one it is
// done with everything asked before, including changes the X server has not shown us yet. The
// question asked is the frame extents of a window of our own that is never mapped (not every
// window manager answers for such a window: the caller bounds the wait).
class CatchUpProbe {
public:
    explicit CatchUpProbe(X11Connection &connection, std::atomic<long> *bell = nullptr)
        : connection_(connection)
        , probe_(xcb_generate_id(connection.raw()))
    {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection.raw(), XCB_COPY_FROM_PARENT, probe_, connection.root(), -1, -1,
                          1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        watch_ = std::make_unique<WindowWatch>(connection, probe_, bell);
        sendToRoot(connection, probe_, connection.atom(Atom::NetRequestFrameExtents),
                   {0, 0, 0, 0, 0});
    }
    ~CatchUpProbe()
    {
        watch_.reset();
        xcb_destroy_window(connection_.raw(), probe_);
        connection_.flush();
    }
    CatchUpProbe(const CatchUpProbe &) = delete;
    CatchUpProbe &operator=(const CatchUpProbe &) = delete;
    bool answered() const { return watch_->properties() > 0; }

private:
    X11Connection &connection_;
    xcb_window_t probe_;
    std::unique_ptr<WindowWatch> watch_;
};

namespace {

// Waits until the window manager has taken the maximized state off the window; `target` then
// holds the window as it was read at that moment.
AXError awaitStateCleared(Unmaximizing &u, TargetWindow &target)
{
    X11Connection &connection = u.desktop.connection();
    for (;;) {
        if (u.watch.destroyed()) {
            return AXError::invalidUIElement;
        }
        if (!u.timeLeft()) {
            // Every window manager takes the state away at once when asked.
            return AXError::windowManagerSilent;
        }
        const int seen = u.watch.properties();
        u.desktop.invalidate(u.window);
        target = readTarget(u.desktop, u.window, u.deadline);
        if (target.error != AXError::success) {
            return target.error;
        }
        if (!isMaximized(target.info, connection)) {
            u.stateLeft = u.clock.now();
            return AXError::success;
        }
        while (u.watch.properties() == seen && !u.watch.destroyed() && u.timeLeft()) {
            waitForEvents(connection, u.deadline);
        }
    }
}

// The state goes first; the window's own geometry and frame follow, one change at a time, and
// the write must see the frame extents of the restored window. The window manager's answer to a
// probe asked after the state says it is done; one that leaves the probe unanswered, or is slow
// to come to it on a busy machine, is given the window's next configure (or the probe's answer
// after all) within as long again: reading at once would plan with the maximized window's
// extents and land off by its borders.
void awaitRestoredFrame(Unmaximizing &u, const TargetWindow &target, int configuresBefore)
{
    X11Connection &connection = u.desktop.connection();
    const auto bound = [&u] {
        return std::min(u.deadline, u.clock.now() + u.timing.restoredFrame);
    };
    std::optional<CatchUpProbe> probe;
    if (supports(target, connection, Atom::NetRequestFrameExtents)) {
        probe.emplace(connection);
        const Deadline first = bound();
        while (!probe->answered() && u.clock.now() < first) {
            waitForEvents(connection, first);
        }
        if (probe->answered()) {
            return;
        }
    }
    const Deadline restored = bound();
    while (u.watch.configures() == configuresBefore && !(probe && probe->answered())
           && !u.watch.destroyed() && u.clock.now() < restored) {
        waitForEvents(connection, restored);
    }
}

// A client that draws its own decoration drops its shadow while maximized and declares it again
// only once it has seen the state go, after the window manager's own changes: a request planned
// before then leaves the visible frame smaller than asked by the shadow on every side, and GTK
// may even ask for its old size again afterwards. Its answer is awaited within the write's time.
void awaitClientExtents(Unmaximizing &u, int extentsBefore)
{
    X11Connection &connection = u.desktop.connection();
    while (u.watch.clientExtents() == extentsBefore && !u.watch.destroyed() && u.timeLeft()) {
        waitForEvents(connection, u.deadline);
    }
}

// A maximized window ignores moves: takes the maximized state away and waits until the window
// manager has given the window its own frame back, and its client has declared the frame
// extents that go with it; `target` is then read afresh.
AXError unmaximize(Unmaximizing &u, TargetWindow &target)
{
    X11Connection &connection = u.desktop.connection();
    const bool clientDecorated = target.info.clientSideDecorated;
    const int configuresBefore = u.watch.configures();
    const int extentsBefore = u.watch.clientExtents();
    sendToRoot(connection, u.window, connection.atom(Atom::NetWmState),
               {removeState, connection.atom(Atom::NetWmStateMaximizedVert),
                connection.atom(Atom::NetWmStateMaximizedHorz), stateFromPager, 0});
    if (const AXError error = awaitStateCleared(u, target); error != AXError::success) {
        return error;
    }
    awaitRestoredFrame(u, target, configuresBefore);
    if (clientDecorated) {
        awaitClientExtents(u, extentsBefore);
    }
    u.desktop.invalidate(u.window);
    target = readTarget(u.desktop, u.window, u.deadline);
    return target.error;
}

// What to ask of the window manager, in root coordinates.
struct Placement {
    uint32_t parts = 0; // MoveResize's part bits
    int32_t frameX = 0; // the window manager's frame (what NorthWest gravity places)
    int32_t frameY = 0;
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    RectD expected; // the client window once the request is applied
    // The client's size hints keep it from the size asked: `expected` has the size they allow.
    bool held = false;
};

Placement plan(const X11WindowInfo &info, const FrameRequest &request, double originX,
               double originY)
{
    const Extents &net = info.frameExtents;
    const Extents &gtk = info.gtkFrameExtents;
    Placement placement;
    placement.expected = info.client;
    if (request.position) {
        // The window manager's frame starts left of and above the visible frame by the
        // client's shadow; the client sits inside the window manager's frame by its borders.
        const double visibleX = std::round(request.position->x) + originX;
        const double visibleY = std::round(request.position->y) + originY;
        placement.frameX = int32_t(visibleX) - int32_t(gtk[0]);
        placement.frameY = int32_t(visibleY) - int32_t(gtk[2]);
        placement.expected.x = visibleX + double(net[0]) - double(gtk[0]);
        placement.expected.y = visibleY + double(net[2]) - double(gtk[2]);
        placement.parts |= MoveResize::x | MoveResize::y;
    }
    if (request.size) {
        const double w = std::round(request.size->width) - double(net[0]) - double(net[1])
            + double(gtk[0]) + double(gtk[1]);
        const double h = std::round(request.size->height) - double(net[2]) - double(net[3])
            + double(gtk[2]) + double(gtk[3]);
        // Asked as the window manager would give it: a request it changes is answered only
        // once it has kept quiet, and one made again changes nothing (xterm's character cells).
        const auto [width, height] =
            info.sizeHints.allowed(qint64(std::max(1.0, w)), qint64(std::max(1.0, h)));
        placement.held = double(width) != std::max(1.0, w) || double(height) != std::max(1.0, h);
        placement.clientWidth = uint32_t(width);
        placement.clientHeight = uint32_t(height);
        placement.expected.width = placement.clientWidth;
        placement.expected.height = placement.clientHeight;
    } else {
        // A place alone goes with the size the window has: fluxbox grows a window by the height
        // of its title bar at every move that gives no size.
        placement.clientWidth = uint32_t(std::max(1.0, info.client.width));
        placement.clientHeight = uint32_t(std::max(1.0, info.client.height));
    }
    placement.parts |= MoveResize::width | MoveResize::height;
    return placement;
}

// Not flushed: the writer's `await` sends the requests of a pass at once. Sent one by one,
// they reached a compositing window manager in pieces it worked through one after another.
void sendRequest(X11Connection &connection, xcb_window_t window, const Placement &placement,
                 bool viaMoveResize)
{
    if (viaMoveResize) {
        sendToRoot(connection, window, connection.atom(Atom::NetMoveresizeWindow),
                   {MoveResize::northWestGravity | placement.parts | MoveResize::fromPager,
                    uint32_t(placement.frameX), uint32_t(placement.frameY), placement.clientWidth,
                    placement.clientHeight},
                   false);
        return;
    }
    // Without the message a configure request is the window manager's to honour.
    uint16_t mask = 0;
    std::vector<uint32_t> values;
    if (placement.parts & MoveResize::x) {
        mask |= XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
        values.push_back(uint32_t(int32_t(placement.expected.x)));
        values.push_back(uint32_t(int32_t(placement.expected.y)));
    }
    if (placement.parts & MoveResize::width) {
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        values.push_back(placement.clientWidth);
        values.push_back(placement.clientHeight);
    }
    xcb_configure_window(connection.raw(), window, mask, values.data());
}

FrameRequestResult everyPart(AXError error)
{
    return {error, error};
}

// The client rectangles of several windows, asked in one go and each awaited within its own
// deadline, so that reading many windows costs one round trip.
std::vector<Geometry> readGeometries(X11Connection &connection,
                                     const std::vector<std::pair<xcb_window_t, Deadline>> &windows)
{
    std::vector<xcb_get_geometry_cookie_t> sizes;
    std::vector<xcb_translate_coordinates_cookie_t> origins;
    for (const auto &asked : windows) {
        sizes.push_back(xcb_get_geometry(connection.raw(), asked.first));
        origins.push_back(
            xcb_translate_coordinates(connection.raw(), asked.first, connection.root(), 0, 0));
    }
    std::vector<Geometry> out;
    for (size_t i = 0; i < windows.size(); ++i) {
        const Deadline deadline = windows[i].second;
        auto geometry = connection.reply<xcb_get_geometry_reply_t>(sizes[i], deadline);
        auto origin = connection.reply<xcb_translate_coordinates_reply_t>(origins[i], deadline);
        Geometry g;
        if (geometry.ok() && origin.ok()) {
            g.status = Geometry::Status::ok;
            g.client = RectD{double(origin->dst_x), double(origin->dst_y), double(geometry->width),
                             double(geometry->height)};
        } else if (geometry.status == ReplyStatus::error || origin.status == ReplyStatus::error
                   || geometry.errorCode == badWindow) {
            g.status = Geometry::Status::gone;
        }
        out.push_back(g);
    }
    return out;
}

} // namespace

// One request on its way: what was asked, and what the tracker needs of it.
class PendingFrameWrite : public AXPendingFrameWrite {
public:
    xcb_window_t window = 0;
    FrameRequest sent;        // the parts that went out
    FrameRequestResult early; // the parts that could not be sent
    std::unique_ptr<WindowWatch> watch;
    FrameWriteTracker::Id id = 0; // 0 until the request went out
    int configuresSeen = 0;
    int toldSeen = 0;
    int toldSizeSeen = 0;
    int frameChangesSeen = 0;
    quint32 pingToken = 0;        // the ping whose answer is awaited, if one is
    std::optional<RectD> allowed; // where the size hints hold the window, when not where asked

    void answerWith(const FrameRequestResult &written, bool takenBack = false, bool landed = false)
    {
        FrameRequestResult result = early;
        if (sent.position) {
            result.position = written.position;
        }
        if (sent.size) {
            result.size = written.size;
        }
        answer = AXFrameWriteResult{result.size, result.position, takenBack, landed, allowed};
        watch.reset();
    }
};

X11FrameWriter::X11FrameWriter(X11Desktop &desktop, Clock &clock)
    : desktop_(desktop)
    , clock_(clock)
    , tracker_(clock, timing_)
{
    // Whether the window manager answers questions is learnt before the first write needs it.
    probes_.emplace_back(tracker_.probeSent(),
                         std::make_unique<CatchUpProbe>(desktop.connection(), &happenings_));
    // A client answers a ping by sending it to the root, which the desktop watches.
    X11Connection &connection = desktop.connection();
    const xcb_atom_t protocols = connection.atom(Atom::WmProtocols);
    const xcb_atom_t ping = connection.atom(Atom::NetWmPing);
    const xcb_window_t root = connection.root();
    pongSubscription_ =
        connection.subscribe([this, protocols, ping, root](const xcb_generic_event_t &event) {
            if ((event.response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
                return;
            }
            const auto &message = reinterpret_cast<const xcb_client_message_event_t &>(event);
            if (message.window != root || message.type != protocols || message.format != 32
                || message.data.data32[0] != ping) {
                return;
            }
            std::lock_guard lock(pongMutex_);
            const auto awaited = pingsOut_.constFind(message.data.data32[1]);
            if (awaited != pingsOut_.constEnd() && *awaited == message.data.data32[2]) {
                pongs_.insert(message.data.data32[1]);
                happenings_.fetch_add(1);
            }
        });
}

X11FrameWriter::~X11FrameWriter()
{
    desktop_.connection().unsubscribe(pongSubscription_);
}

void X11FrameWriter::ping(PendingFrameWrite &write)
{
    X11Connection &connection = desktop_.connection();
    {
        std::lock_guard lock(pongMutex_);
        if (write.pingToken) {
            pingsOut_.remove(write.pingToken);
            pongs_.remove(write.pingToken);
        }
        // Tokens of our own, far from the server times window managers ping with.
        write.pingToken = 0x80000000u | (++pings_ & 0x7FFFFFFFu);
        pingsOut_.insert(write.pingToken, write.window);
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = write.window;
    event.type = connection.atom(Atom::WmProtocols);
    event.data.data32[0] = connection.atom(Atom::NetWmPing);
    event.data.data32[1] = write.pingToken;
    event.data.data32[2] = write.window;
    xcb_send_event(connection.raw(), 0, write.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
}

bool X11FrameWriter::tookPong(PendingFrameWrite &write)
{
    std::lock_guard lock(pongMutex_);
    if (!write.pingToken || !pongs_.remove(write.pingToken)) {
        return false;
    }
    pingsOut_.remove(write.pingToken);
    write.pingToken = 0;
    return true;
}

void X11FrameWriter::dropPing(PendingFrameWrite &write)
{
    std::lock_guard lock(pongMutex_);
    if (write.pingToken) {
        pingsOut_.remove(write.pingToken);
        pongs_.remove(write.pingToken);
        write.pingToken = 0;
    }
}

// Reads the target and sends the request, its values known to be representable; answers at
// once when nothing needs to wait.
void X11FrameWriter::send(PendingFrameWrite &write, Clock::Duration patience)
{
    X11Connection &connection = desktop_.connection();
    const Deadline deadline = clock_.now() + patience;
    TargetWindow target = readTarget(desktop_, write.window, deadline);
    if (target.error != AXError::success) {
        write.answerWith(everyPart(target.error));
        return;
    }
    write.watch = std::make_unique<WindowWatch>(connection, write.window, &happenings_);
    FrameWriteTracker::Client client;
    if (isMaximized(target.info, connection)) {
        Unmaximizing u{desktop_, clock_, timing_, *write.watch, write.window, deadline};
        if (const AXError error = unmaximize(u, target); error != AXError::success) {
            write.answerWith(everyPart(error));
            return;
        }
        client.unmaximizedAt = u.stateLeft;
    }
    client.answersPing = target.info.answersPing;
    const Placement placement =
        plan(target.info, write.sent, target.snapshot->originX, target.snapshot->originY);
    if (placement.held) {
        X11WindowInfo allowed = target.info;
        allowed.client = placement.expected;
        write.allowed = target.snapshot->visibleFrame(allowed);
    }
    if (placement.expected == target.info.client) {
        write.answerWith(everyPart(AXError::success), false, true);
        write.answer->frame = target.snapshot->visibleFrame(target.info);
        return;
    }
    // An undo's request: back where the window stood before the last request to it.
    const auto last = standingBefore_.constFind(write.window);
    client.heldBefore = last != standingBefore_.constEnd() && *last == placement.expected;
    // Windows closed since leave their entry behind; a long session's are let go now and then.
    constexpr qsizetype remembered = 4096;
    if (standingBefore_.size() >= remembered) {
        standingBefore_.clear();
    }
    standingBefore_.insert(write.window, target.info.client);
    write.configuresSeen = write.watch->configures();
    write.watch->aim(target.info.client, placement.expected);
    write.frameChangesSeen = write.watch->frameChanges();
    // The size expected is one the hints allow.
    write.id =
        tracker_.sent(write.window, target.info.client, placement.expected, patience, {}, client);
    sendRequest(connection, write.window, placement,
                supports(target, connection, Atom::NetMoveresizeWindow));
    ++unsent_;
}

std::shared_ptr<AXPendingFrameWrite>
X11FrameWriter::begin(xcb_window_t window, const FrameRequest &request, Clock::Duration patience)
{
    auto write = std::make_shared<PendingFrameWrite>();
    write->window = window;
    write->sent = request;
    if (write->sent.position
        && (!representable(write->sent.position->x, -coordinateLimit, coordinateLimit)
            || !representable(write->sent.position->y, -coordinateLimit, coordinateLimit))) {
        write->early.position = AXError::illegalArgument;
        write->sent.position.reset();
    }
    if (write->sent.size
        && (!representable(write->sent.size->width, 1, sizeLimit)
            || !representable(write->sent.size->height, 1, sizeLimit))) {
        write->early.size = AXError::illegalArgument;
        write->sent.size.reset();
    }
    if (!write->sent.position && !write->sent.size) {
        write->answer = AXFrameWriteResult{write->early.size, write->early.position};
        return write;
    }
    std::lock_guard lock(mutex_);
    send(*write, patience);
    if (write->id) {
        live_.insert(write->id, write);
    }
    return write;
}

void X11FrameWriter::takeAnswers()
{
    X11Connection &connection = desktop_.connection();
    connection.pumpEvents();
    // Answers come in the order asked; the latest one tells of all before it.
    takeProbeAnswers();
    // What the window manager and the clients did: new notifications, windows gone, frames
    // changed otherwise, pings answered.
    takeWindowChanges();
    // Where the windows it asks about stand, read in one round trip.
    readAskedFrames(connection);
    // The clients whose say has come to a ping.
    pingWhereDue(connection);
    // The writes that now have their answer.
    answerSettledWrites();
    if (live_.isEmpty()) {
        // Nothing waits any more: the pings of writes their owners gave up go too.
        std::lock_guard lock(pongMutex_);
        pingsOut_.clear();
        pongs_.clear();
    }
}

void X11FrameWriter::takeProbeAnswers()
{
    std::optional<quint64> answered;
    for (const auto &[probe, question] : probes_) {
        if (question->answered()) {
            answered = probe;
        }
    }
    if (answered) {
        tracker_.probeAnswered(*answered);
        while (!probes_.empty() && probes_.front().first <= *answered) {
            probes_.pop_front();
        }
    }
}

void X11FrameWriter::takeWindowChanges()
{
    for (auto it = live_.begin(); it != live_.end();) {
        const std::shared_ptr<PendingFrameWrite> write = it->lock();
        if (!write) {
            tracker_.forget(it.key());
            it = live_.erase(it);
            continue;
        }
        if (write->watch->destroyed()) {
            tracker_.destroyed(write->id);
            ++it;
            continue;
        }
        if (const int told = write->watch->told(); told > write->toldSeen) {
            write->toldSeen = told;
            tracker_.toldWhereAsked(write->id);
        }
        if (const int told = write->watch->toldSize(); told > write->toldSizeSeen) {
            write->toldSizeSeen = told;
            tracker_.toldSizeAsked(write->id);
        }
        if (const int configures = write->watch->configures(); configures > write->configuresSeen) {
            write->configuresSeen = configures;
            tracker_.configureSeen(write->id);
        }
        if (const int changes = write->watch->frameChanges(); changes > write->frameChangesSeen) {
            write->frameChangesSeen = changes;
            tracker_.frameChanged(write->id);
        }
        if (tookPong(*write)) {
            tracker_.pongSeen(write->id);
        }
        ++it;
    }
}

void X11FrameWriter::readAskedFrames(X11Connection &connection)
{
    const std::vector<FrameWriteTracker::Id> reads = tracker_.toRead();
    std::vector<std::pair<xcb_window_t, Deadline>> windows;
    // A read gets its time even when the write's deadline passed while this thread waited for
    // something else (another window's un-maximizing): the server's answer, not the wait,
    // decides whether the window can be read.
    const Deadline readable = clock_.now() + timing_.readBackReserve;
    for (const FrameWriteTracker::Id id : reads) {
        const std::shared_ptr<PendingFrameWrite> write = live_.value(id).lock();
        windows.emplace_back(write ? write->window : XCB_NONE,
                             std::max(tracker_.deadline(id), readable));
    }
    const std::vector<Geometry> seen = readGeometries(connection, windows);
    for (size_t i = 0; i < reads.size(); ++i) {
        tracker_.geometryRead(reads[i], seen[i]);
    }
}

void X11FrameWriter::pingWhereDue(X11Connection &connection)
{
    bool pinged = false;
    for (const FrameWriteTracker::Id id : tracker_.toPing()) {
        if (const std::shared_ptr<PendingFrameWrite> write = live_.value(id).lock()) {
            ping(*write);
            pinged = true;
        }
    }
    if (pinged) {
        connection.flush();
    }
}

void X11FrameWriter::answerSettledWrites()
{
    for (auto it = live_.begin(); it != live_.end();) {
        const std::shared_ptr<PendingFrameWrite> write = it->lock();
        const std::optional<FrameWriteTracker::Answer> answer = tracker_.answer(it.key());
        if (!write || !answer) {
            ++it;
            continue;
        }
        // Where this process put the window is read again next time, whatever the events said
        // so far; anything else the window manager changed with it tells of itself.
        desktop_.invalidatePlace(write->window);
        dropPing(*write);
        write->answerWith({answer->position, answer->size}, answer->takenBack, answer->landed);
        tracker_.forget(it.key());
        it = live_.erase(it);
    }
}

void X11FrameWriter::await(const QList<std::shared_ptr<AXPendingFrameWrite>> &writes,
                           qsizetype count)
{
    std::lock_guard lock(mutex_);
    X11Connection &connection = desktop_.connection();
    const auto answeredCount = [&writes] {
        return std::count_if(
            writes.begin(), writes.end(),
            [](const std::shared_ptr<AXPendingFrameWrite> &w) { return w->answer.has_value(); });
    };
    for (const std::shared_ptr<AXPendingFrameWrite> &w : writes) {
        if (!w->answer && !dynamic_cast<PendingFrameWrite *>(w.get())) {
            // Not begun here: there is nothing to wait for.
            w->answer = AXFrameWriteResult{AXError::cannotComplete, AXError::cannotComplete};
        }
    }
    // The requests begun since the last wait leave now.
    connection.flush();
    if (unsent_ > 0) {
        qCDebug(x11Log, "%d frame requests sent to the window manager", unsent_);
        unsent_ = 0;
        connection.frameRequestsSent();
    }
    const qsizetype wanted = std::min(count, writes.size());
    QList<bool> answeredBefore;
    for (const std::shared_ptr<AXPendingFrameWrite> &w : writes) {
        answeredBefore.append(w->answer.has_value());
    }
    for (;;) {
        // Taken before looking: what another thread hands out from here on ends the wait below,
        // even when it comes before the wait begins.
        const long mark = happenings_.load();
        takeAnswers();
        if (count == 0 || answeredCount() >= wanted || !tracker_.waiting()) {
            break;
        }
        // A question sent after every request waited for: its answer says the window manager
        // has got to all of them. Not every window manager answers it (fluxbox never does).
        if (tracker_.wantsProbe()) {
            // A window manager that answers none would gather them without end.
            if (probes_.size() >= maxProbesOut) {
                probes_.pop_front();
            }
            probes_.emplace_back(tracker_.probeSent(),
                                 std::make_unique<CatchUpProbe>(connection, &happenings_));
        }
        // Until something happens to a window still waited for, or the tracker is due to look.
        const Deadline until = tracker_.wakeAt();
        while (happenings_.load() == mark && clock_.now() < until) {
            waitForEvents(connection, until);
        }
    }
    carryFrames(writes, answeredBefore);
}

// Where each window answered by this wait stands goes with its answer: read again now for all of
// them in one batch, instead of one read per window after it.
void X11FrameWriter::carryFrames(const QList<std::shared_ptr<AXPendingFrameWrite>> &writes,
                                 const QList<bool> &answeredBefore)
{
    QList<PendingFrameWrite *> answered;
    for (qsizetype i = 0; i < writes.size(); ++i) {
        auto *write = dynamic_cast<PendingFrameWrite *>(writes[i].get());
        if (write && write->answer && !answeredBefore[i] && !write->answer->frame) {
            answered.append(write);
        }
    }
    if (answered.isEmpty()) {
        return;
    }
    const std::shared_ptr<const X11Desktop::Snapshot> snapshot =
        desktop_.snapshot(clock_.now() + timing_.readBackReserve);
    if (!snapshot || !snapshot->root.wmCheckValid) {
        return;
    }
    for (PendingFrameWrite *write : answered) {
        if (const X11WindowInfo *info = snapshot->find(write->window)) {
            write->answer->frame = snapshot->visibleFrame(*info);
        }
    }
}

void X11FrameWriter::awaitQuiet(const QList<xcb_window_t> &windows, Clock::Duration quiet,
                                Clock::Duration limit)
{
    if (windows.isEmpty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    X11Connection &connection = desktop_.connection();
    const Clock::TimePoint start = clock_.now();
    const Clock::TimePoint end = start + limit;
    std::vector<std::unique_ptr<WindowWatch>> watches;
    for (const xcb_window_t window : windows) {
        watches.push_back(std::make_unique<WindowWatch>(connection, window, &happenings_));
    }
    const auto wordsSoFar = [&watches] {
        long words = 0;
        for (const auto &watch : watches) {
            words += watch->configures() + watch->properties() + (watch->destroyed() ? 1 : 0);
        }
        return words;
    };
    // Where the windows stand, looked at as often as a write's wait looks: a window manager that
    // moves a frame without telling the client inside leaves no other trace of the move.
    const auto look = [&] {
        std::vector<std::pair<xcb_window_t, Deadline>> asked;
        const Deadline readable = clock_.now() + timing_.readBackReserve;
        for (const xcb_window_t window : windows) {
            asked.emplace_back(window, readable);
        }
        std::vector<RectD> places;
        for (const Geometry &g : readGeometries(connection, asked)) {
            places.push_back(g.status == Geometry::Status::ok ? g.client : RectD{});
        }
        return places;
    };
    connection.pumpEvents();
    long words = wordsSoFar();
    std::vector<RectD> places = look();
    Clock::TimePoint lastWord = start;
    Clock::TimePoint lookedAt = start;
    for (;;) {
        const long mark = happenings_.load();
        connection.pumpEvents();
        Clock::TimePoint now = clock_.now();
        if (const long heard = wordsSoFar(); heard != words) {
            words = heard;
            lastWord = now;
        }
        if (now - lookedAt >= timing_.look) {
            std::vector<RectD> seen = look();
            now = clock_.now();
            lookedAt = now;
            if (seen != places) {
                places = std::move(seen);
                lastWord = now;
            }
        }
        if (now >= lastWord + quiet || now >= end) {
            break;
        }
        const Deadline until = std::min({lastWord + quiet, lookedAt + timing_.look, end});
        while (happenings_.load() == mark && clock_.now() < until) {
            waitForEvents(connection, until);
        }
    }
    watches.clear();
    for (const xcb_window_t window : windows) {
        desktop_.invalidate(window);
    }
}

FrameRequestResult X11FrameWriter::write(xcb_window_t window, const FrameRequest &request,
                                         Clock::Duration patience)
{
    const std::shared_ptr<AXPendingFrameWrite> pending = begin(window, request, patience);
    await({pending}, 1);
    const std::optional<AXFrameWriteResult> &answer = pending->answer;
    if (!answer) {
        return everyPart(AXError::cannotComplete);
    }
    return FrameRequestResult{answer->position.value_or(AXError::success), answer->size};
}

} // namespace ostrel::x11
