/*
 * Reads X11 client windows and the root window into plain records: geometry in root coordinates,
 * EWMH, ICCCM and GTK properties, struts, size hints and process ids. `readWindowInfos` sends
 * every request for every window before it awaits any reply (`WindowCookies`), then collects the
 * replies window by window (`WindowReplies`) and fills each record. From the first timeout on,
 * later replies are discarded, not awaited. Windows that name no process get one from X-Resource
 * in one more batch. The helpers (`cardinals`, `text`, `strutOf`, `windowKind`, `isMinimized`,
 * `isOnDesktop`) decode those replies and answer questions about the records.
 */
#include "system/x11/X11WindowInfo.h"

#include <xcb/res.h>

#include <QHash>

#include <algorithm>
#include <iterator>
#include <limits>

namespace ostrel::x11 {

namespace {

// Core X error code for BadWindow; `failure()` reads it as a window that no longer exists.
constexpr uint8_t badWindow = 3;
// Length, in 32-bit units, asked of a property holding a list of atoms: more than any window sets.
constexpr uint32_t listLength = 64;

// Does not delete the property, accepts any type and reads from offset 0; `length` counts 32-bit
// units, not bytes.
xcb_get_property_cookie_t getProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property,
                                      uint32_t length = listLength)
{
    return xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
}

// Fewer than four values give all zeros. Each value is clamped on its own: {4, 4, 30, 20000}
// becomes {4, 4, 30, 0}.
Extents extents(const xcb_get_property_reply_t *reply)
{
    const QList<quint32> values = cardinals(reply);
    Extents e{};
    if (values.size() >= 4) {
        for (int i = 0; i < 4; ++i) {
            // A value this large is garbage; treat it as no extents rather than a huge frame.
            e[static_cast<size_t>(i)] = values[i] > 10000 ? 0 : values[i];
        }
    }
    return e;
}

// WM_STATE's state of a minimized window.
constexpr quint32 iconicState = 3;
// _NET_WM_WINDOW_OPACITY of a fully opaque window.
constexpr double fullOpacity = double(0xFFFFFFFFu);
// Length, in 32-bit units, asked of a property holding a name or an identifier: more than any
// real one needs.
constexpr uint32_t textLength = 256;
// WM_SIZE_HINTS holds 18 values.
constexpr uint32_t normalHintsLength = 18;

// A process id as the properties and X-Resource give it; none for a value no process has.
std::optional<qint32> processID(quint32 value)
{
    // Zero and anything above the largest `qint32` give none; 0x80000000, for example, would
    // otherwise turn negative.
    if (value == 0 || value > quint32(std::numeric_limits<qint32>::max())) {
        return std::nullopt;
    }
    return static_cast<qint32>(value);
}

// Like `cardinals`, a null reply or one not in format 32 gives none.
std::optional<quint32> firstCardinal(const xcb_get_property_reply_t *reply)
{
    const QList<quint32> values = cardinals(reply);
    return values.isEmpty() ? std::nullopt : std::optional<quint32>(values[0]);
}

using PropertyCookie = xcb_get_property_cookie_t;
using PropertyReply = XReply<xcb_get_property_reply_t>;

// The properties of a client that `WindowCookies` reads besides WM_CLASS, WM_TRANSIENT_FOR and
// WM_NORMAL_HINTS; a change of any other property leaves what is known of the client as it was.
constexpr Atom windowInfoAtoms[] = {
    Atom::NetWmPid,
    Atom::NetWmWindowType,
    Atom::NetWmState,
    Atom::WmState,
    Atom::NetFrameExtents,
    Atom::GtkFrameExtents,
    Atom::NetWmDesktop,
    Atom::GtkApplicationId,
    Atom::KdeNetWmDesktopFile,
    Atom::NetWmWindowOpacity,
    Atom::NetWmStrutPartial,
    Atom::NetWmStrut,
    Atom::WmProtocols,
};

// The root's properties that `readRootInfo` reads.
constexpr Atom rootInfoAtoms[] = {
    Atom::NetClientList,        Atom::NetClientListStacking, Atom::NetCurrentDesktop,
    Atom::NetSupportingWmCheck, Atom::NetSupported,
};

// Every request about one window; they all go out before the first reply is awaited.
struct WindowCookies {
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    PropertyCookie wmClass, pid, type, transient, state, wmState, extents, gtkExtents, desktop,
        gtkAppId, kdeDesktopFile, opacity, strutPartial, strut, protocols, normalHints;

    // Only sends requests and never waits. The origin is the client's (0, 0) translated to the
    // root, so it holds root coordinates even inside a reparenting frame.
    static WindowCookies request(X11Connection &connection, xcb_window_t w)
    {
        xcb_connection_t *c = connection.raw();
        const auto property = [&](Atom atom, uint32_t length) {
            return getProperty(c, w, connection.atom(atom), length);
        };
        WindowCookies k;
        k.geometry = xcb_get_geometry(c, w);
        k.origin = xcb_translate_coordinates(c, w, connection.root(), 0, 0);
        k.wmClass = getProperty(c, w, XCB_ATOM_WM_CLASS, textLength);
        k.pid = property(Atom::NetWmPid, 1);
        k.type = property(Atom::NetWmWindowType, listLength);
        k.transient = getProperty(c, w, XCB_ATOM_WM_TRANSIENT_FOR, 1);
        k.state = property(Atom::NetWmState, listLength);
        k.wmState = property(Atom::WmState, 2);
        k.extents = property(Atom::NetFrameExtents, 4);
        k.gtkExtents = property(Atom::GtkFrameExtents, 4);
        k.desktop = property(Atom::NetWmDesktop, 1);
        k.gtkAppId = property(Atom::GtkApplicationId, textLength);
        k.kdeDesktopFile = property(Atom::KdeNetWmDesktopFile, textLength);
        k.opacity = property(Atom::NetWmWindowOpacity, 1);
        k.strutPartial = property(Atom::NetWmStrutPartial, 12);
        k.strut = property(Atom::NetWmStrut, 4);
        k.protocols = property(Atom::WmProtocols, listLength);
        k.normalHints = getProperty(c, w, XCB_ATOM_WM_NORMAL_HINTS, normalHintsLength);
        return k;
    }

    // Hands every sequence of this window's requests to the connection's discard, so none of their
    // replies stays awaited after the batch gave up.
    void discard(X11Connection &connection) const
    {
        for (unsigned int s :
             {geometry.sequence, origin.sequence, wmClass.sequence, pid.sequence, type.sequence,
              transient.sequence, state.sequence, wmState.sequence, extents.sequence,
              gtkExtents.sequence, desktop.sequence, gtkAppId.sequence, kdeDesktopFile.sequence,
              opacity.sequence, strutPartial.sequence, strut.sequence, protocols.sequence,
              normalHints.sequence}) {
            connection.discard(s);
        }
    }
};

// The replies to one window's requests, awaited in the order the requests went out.
struct WindowReplies {
    XReply<xcb_get_geometry_reply_t> geometry;
    XReply<xcb_translate_coordinates_reply_t> origin;
    PropertyReply wmClass, pid, type, transient, state, wmState, extents, gtkExtents, desktop,
        gtkAppId, kdeDesktopFile, opacity, strutPartial, strut, protocols, normalHints;

    // Each reply is awaited against the same deadline, in the order `request` sent them.
    static WindowReplies collect(X11Connection &connection, const WindowCookies &k,
                                 Deadline deadline)
    {
        const auto property = [&](PropertyCookie cookie) {
            return connection.reply<xcb_get_property_reply_t>(cookie, deadline);
        };
        WindowReplies r;
        r.geometry = connection.reply<xcb_get_geometry_reply_t>(k.geometry, deadline);
        r.origin = connection.reply<xcb_translate_coordinates_reply_t>(k.origin, deadline);
        r.wmClass = property(k.wmClass);
        r.pid = property(k.pid);
        r.type = property(k.type);
        r.transient = property(k.transient);
        r.state = property(k.state);
        r.wmState = property(k.wmState);
        r.extents = property(k.extents);
        r.gtkExtents = property(k.gtkExtents);
        r.desktop = property(k.desktop);
        r.gtkAppId = property(k.gtkAppId);
        r.kdeDesktopFile = property(k.kdeDesktopFile);
        r.opacity = property(k.opacity);
        r.strutPartial = property(k.strutPartial);
        r.strut = property(k.strut);
        r.protocols = property(k.protocols);
        r.normalHints = property(k.normalHints);
        return r;
    }

    // The batch ran out of time (or the server went away): nothing more is awaited.
    bool timedOut() const
    {
        // A lost connection on the geometry counts like a timeout, so `readWindowInfos` stops
        // awaiting the windows after this one.
        return geometry.status == ReplyStatus::timedOut || origin.status == ReplyStatus::timedOut
            || strut.status == ReplyStatus::timedOut
            || geometry.status == ReplyStatus::disconnected;
    }

    // Why the window could not be read, when its geometry or origin failed.
    X11WindowInfo::Status failure() const
    {
        // BadWindow on either request, or any error on the geometry, means the window is gone.
        // Anything else, such as an origin error of another code, is reported as timed out.
        const bool gone = geometry.errorCode == badWindow || origin.errorCode == badWindow
            || geometry.status == ReplyStatus::error;
        return gone ? X11WindowInfo::Status::gone : X11WindowInfo::Status::timedOut;
    }
};

// WM_CLASS: the instance and the class, each ended by a NUL.
void readWmClass(X11WindowInfo &info, const xcb_get_property_reply_t *reply)
{
    // "firefox\0Firefox\0" splits into "firefox", "Firefox" and "". An empty first part leaves
    // `instance` null, and a missing second part leaves `className` null.
    const auto *data = static_cast<const char *>(xcb_get_property_value(reply));
    const QByteArray bytes(data, xcb_get_property_value_length(reply));
    const QList<QByteArray> parts = bytes.split('\0');
    info.instance = parts.value(0).isEmpty() ? QString() : QString::fromLocal8Bit(parts.value(0));
    info.className = parts.size() > 1 ? QString::fromLocal8Bit(parts.value(1)) : QString();
}

// Called only once geometry and origin both succeeded. An absent property leaves an empty list or
// none. `pid` and `iconic` are only assigned when their property holds a value, so
// `readMissingPids` can still find windows without a pid.
void fill(X11WindowInfo &info, const WindowReplies &r, xcb_atom_t ping)
{
    info.status = X11WindowInfo::Status::ok;
    info.client = RectD{double(r.origin->dst_x), double(r.origin->dst_y), double(r.geometry->width),
                        double(r.geometry->height)};
    if (r.wmClass.ok() && r.wmClass->format == 8) {
        readWmClass(info, r.wmClass.reply.get());
    }
    if (const std::optional<quint32> pid = firstCardinal(r.pid.reply.get())) {
        info.pid = processID(*pid);
    }
    info.types = cardinals(r.type.reply.get());
    info.transientFor = firstCardinal(r.transient.reply.get()).value_or(0);
    info.states = cardinals(r.state.reply.get());
    if (const std::optional<quint32> state = firstCardinal(r.wmState.reply.get())) {
        info.iconic = *state == iconicState;
    }
    info.frameExtents = extents(r.extents.reply.get());
    info.gtkFrameExtents = extents(r.gtkExtents.reply.get());
    // Four values of _GTK_FRAME_EXTENTS mark the window as decorated by itself, even when
    // `extents` clamped them all to zero.
    info.clientSideDecorated = cardinals(r.gtkExtents.reply.get()).size() >= 4;
    info.desktop = firstCardinal(r.desktop.reply.get());
    info.gtkApplicationId = text(r.gtkAppId.reply.get());
    info.kdeDesktopFile = text(r.kdeDesktopFile.reply.get());
    if (const std::optional<quint32> opacity = firstCardinal(r.opacity.reply.get())) {
        // Opacity becomes a fraction of fully opaque: a value of 0x7FFFFFFF gives about 0.5.
        info.opacity = double(*opacity) / fullOpacity;
    }
    info.strut = strutOf(r.strutPartial.reply.get(), r.strut.reply.get());
    // The window answers pings only when its WM_PROTOCOLS list contains the _NET_WM_PING atom
    // passed in.
    info.answersPing = cardinals(r.protocols.reply.get()).contains(ping);
    const QList<quint32> hints = cardinals(r.normalHints.reply.get());
    info.sizeHints = SizeHints::parse(hints.constData(), hints.size());
}

// Goes through every id value in the reply. Each local-client-pid value that `processID` accepts
// replaces the one before, so the last valid one wins.
std::optional<qint32> localClientPid(const xcb_res_query_client_ids_reply_t *reply)
{
    std::optional<qint32> pid;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem;
         xcb_res_client_id_value_next(&it)) {
        const auto &[id, length] = *it.data;
        if (id.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID
            && xcb_res_client_id_value_value_length(it.data) >= 1) {
            if (const std::optional<qint32> value =
                    processID(*xcb_res_client_id_value_value(it.data))) {
                pid = value;
            }
        }
    }
    return pid;
}

// Asks X-Resource, in one batch, for the process of every window read without one.
void readMissingPids(X11Connection &connection, QList<X11WindowInfo> &infos, Deadline deadline)
{
    // `missing` maps each cookie back to its record's index. Only records read successfully and
    // still without a pid are asked about, and every request goes out before any reply is awaited.
    QList<int> missing;
    QList<xcb_res_query_client_ids_cookie_t> pidCookies;
    for (int i = 0; i < infos.size(); ++i) {
        if (infos[i].ok() && !infos[i].pid) {
            xcb_res_client_id_spec_t wanted{infos[i].window,
                                            XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            pidCookies.append(xcb_res_query_client_ids(connection.raw(), 1, &wanted));
            missing.append(i);
        }
    }
    for (int j = 0; j < missing.size(); ++j) {
        auto r = connection.reply<xcb_res_query_client_ids_reply_t>(pidCookies[j], deadline);
        // A failed or late reply leaves that window without a pid; the remaining replies are still
        // awaited.
        if (!r.ok()) {
            continue;
        }
        if (const std::optional<qint32> pid = localClientPid(r.reply.get())) {
            infos[missing[j]].pid = pid;
        }
    }
}

} // namespace

bool isWindowInfoProperty(const X11Connection &connection, xcb_atom_t property)
{
    // These three are predefined core atoms, so they are compared directly rather than through the
    // connection's atom table.
    if (property == XCB_ATOM_WM_CLASS || property == XCB_ATOM_WM_TRANSIENT_FOR
        || property == XCB_ATOM_WM_NORMAL_HINTS) {
        return true;
    }
    return std::any_of(std::begin(windowInfoAtoms), std::end(windowInfoAtoms),
                       [&](Atom a) { return connection.atom(a) == property; });
}

bool isRootInfoProperty(const X11Connection &connection, xcb_atom_t property)
{
    return std::any_of(std::begin(rootInfoAtoms), std::end(rootInfoAtoms),
                       [&](Atom a) { return connection.atom(a) == property; });
}

// `xcb_get_property_value_length` counts bytes, so dividing by 4 gives the number of 32-bit
// values. A null reply or one in another format gives an empty list.
QList<quint32> cardinals(const xcb_get_property_reply_t *reply)
{
    QList<quint32> values;
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        const int n = xcb_get_property_value_length(reply) / 4;
        values.reserve(n);
        for (int i = 0; i < n; ++i) {
            values.append(data[i]);
        }
    }
    return values;
}

// The 12-value _NET_WM_STRUT_PARTIAL wins when complete. A partial one with only 4 values is
// ignored, and the 4-value _NET_WM_STRUT is tried next.
std::optional<Strut> strutOf(const xcb_get_property_reply_t *partial,
                             const xcb_get_property_reply_t *legacy)
{
    if (const QList<quint32> v = cardinals(partial); v.size() >= 12) {
        std::array<quint32, 12> values{};
        std::copy(v.begin(), v.begin() + 12, values.begin());
        return Strut::partial(values);
    }
    if (const QList<quint32> v = cardinals(legacy); v.size() >= 4) {
        return Strut::legacy(v[0], v[1], v[2], v[3]);
    }
    return std::nullopt;
}

// Asks for UTF8_STRING data of up to 4096 units. A failed reply, or type None for a window that
// has no _NET_WM_NAME, gives none instead of an empty title.
std::optional<QString> readWindowTitle(X11Connection &connection, xcb_window_t window,
                                       Deadline deadline)
{
    const auto cookie =
        xcb_get_property(connection.raw(), 0, window, connection.atom(Atom::NetWmName),
                         connection.atom(Atom::Utf8String), 0, 4096);
    const auto reply = connection.reply<xcb_get_property_reply_t>(cookie, deadline);
    if (!reply.ok() || reply->type == XCB_NONE) {
        return std::nullopt;
    }
    return text(reply.reply.get());
}

QString text(const xcb_get_property_reply_t *reply)
{
    // Anything but 8-bit data gives an empty string.
    if (!reply || reply->format != 8) {
        return {};
    }
    const auto *data = static_cast<const char *>(xcb_get_property_value(reply));
    const int n = xcb_get_property_value_length(reply);
    int length = 0;
    // Stops at the first NUL: "abc\0def" gives "abc".
    while (length < n && data[length] != '\0') {
        ++length;
    }
    return QString::fromUtf8(data, length);
}

// Extents are in left, right, top, bottom order. The GTK shadow is taken off the window manager's
// frame on each side. Example: client x 100 and width 800, frame left/right 0, shadow left/right
// 20, give left = right = -20, so the result is x 120 and width 760.
RectD X11WindowInfo::visibleFrameInRoot() const
{
    const double left = double(frameExtents[0]) - double(gtkFrameExtents[0]);
    const double right = double(frameExtents[1]) - double(gtkFrameExtents[1]);
    const double top = double(frameExtents[2]) - double(gtkFrameExtents[2]);
    const double bottom = double(frameExtents[3]) - double(gtkFrameExtents[3]);
    return RectD{client.x - left, client.y - top, client.width + left + right,
                 client.height + top + bottom};
}

// Types the backend does not know are skipped. A list made only of such types still counts as
// floating. With no type at all, a transient window is a dialog and any other is normal.
WindowKind windowKind(const X11WindowInfo &info, const X11Connection &connection)
{
    // The first type the backend knows decides; later ones are the client's fallbacks.
    for (xcb_atom_t type : info.types) {
        if (type == connection.atom(Atom::NetWmWindowTypeNormal)) {
            return WindowKind::normal;
        }
        if (type == connection.atom(Atom::NetWmWindowTypeDialog)) {
            return WindowKind::dialog;
        }
        if (type == connection.atom(Atom::NetWmWindowTypeDock)) {
            return WindowKind::dock;
        }
        if (type == connection.atom(Atom::NetWmWindowTypeDesktop)) {
            return WindowKind::desktop;
        }
        if (type == connection.atom(Atom::NetWmWindowTypeUtility)
            || type == connection.atom(Atom::NetWmWindowTypeToolbar)
            || type == connection.atom(Atom::NetWmWindowTypeMenu)
            || type == connection.atom(Atom::NetWmWindowTypeSplash)) {
            return WindowKind::floating;
        }
    }
    if (!info.types.isEmpty()) {
        return WindowKind::floating;
    }
    return info.transientFor ? WindowKind::dialog : WindowKind::normal;
}

bool isMinimized(const X11WindowInfo &info, const X11Connection &connection)
{
    // Either ICCCM's iconic WM_STATE or the EWMH hidden state is enough.
    return info.iconic || info.hasState(connection.atom(Atom::NetWmStateHidden));
}

bool isOnDesktop(const X11WindowInfo &info, std::optional<quint32> currentDesktop)
{
    // Is on every desktop when it names no desktop, names 0xFFFFFFFF, or when the current desktop
    // is unknown.
    if (!info.desktop || *info.desktop == 0xFFFFFFFFu || !currentDesktop) {
        return true;
    }
    return *info.desktop == *currentDesktop;
}

// Returns one record per window, in the order given. Records after the first timeout keep only
// their window id. The X-Resource pass below uses the same deadline, so it may find the time
// already spent.
QList<X11WindowInfo> readWindowInfos(X11Connection &connection, const QList<xcb_window_t> &windows,
                                     Deadline deadline)
{
    QList<WindowCookies> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t w : windows) {
        cookies.append(WindowCookies::request(connection, w));
    }
    // Sends the queued requests before the first blocking wait, so all of them are on their way
    // together.
    connection.flush();

    QList<X11WindowInfo> infos;
    infos.reserve(windows.size());
    bool timedOut = false;
    for (int i = 0; i < windows.size(); ++i) {
        X11WindowInfo info;
        info.window = windows[i];
        // `timedOut` is set by the window before; no later reply is awaited.
        if (timedOut) {
            // Past the deadline nothing more is awaited; the replies are thrown away.
            cookies[i].discard(connection);
            infos.append(info);
            continue;
        }
        const WindowReplies replies = WindowReplies::collect(connection, cookies[i], deadline);
        if (replies.timedOut()) {
            timedOut = true;
        } else if (!replies.geometry.ok() || !replies.origin.ok()) {
            info.status = replies.failure();
        } else {
            fill(info, replies, connection.atom(Atom::NetWmPing));
        }
        infos.append(info);
    }

    // Clients that do not say their process: the server knows it from the connection.
    if (connection.hasResource()) {
        readMissingPids(connection, infos, deadline);
    }
    return infos;
}

// Refreshes only `client` (and `status` on failure) of records read earlier; every other field
// keeps its old value. Requests for all windows go out before any reply is awaited, and the
// updated copy is returned.
QList<X11WindowInfo> readClientPlaces(X11Connection &connection, QList<X11WindowInfo> known,
                                      Deadline deadline)
{
    xcb_connection_t *c = connection.raw();
    QList<xcb_get_geometry_cookie_t> sizes;
    QList<xcb_translate_coordinates_cookie_t> origins;
    for (const X11WindowInfo &info : known) {
        sizes.append(xcb_get_geometry(c, info.window));
        origins.append(xcb_translate_coordinates(c, info.window, connection.root(), 0, 0));
    }
    connection.flush();
    bool timedOut = false;
    for (qsizetype i = 0; i < known.size(); ++i) {
        X11WindowInfo &info = known[i];
        // After a timeout, the remaining records are marked timed out and keep their old `client`.
        if (timedOut) {
            connection.discard(sizes[i].sequence);
            connection.discard(origins[i].sequence);
            info.status = X11WindowInfo::Status::timedOut;
            continue;
        }
        WindowReplies r;
        r.geometry = connection.reply<xcb_get_geometry_reply_t>(sizes[i], deadline);
        r.origin = connection.reply<xcb_translate_coordinates_reply_t>(origins[i], deadline);
        if (r.geometry.status == ReplyStatus::timedOut || r.origin.status == ReplyStatus::timedOut
            || r.geometry.status == ReplyStatus::disconnected) {
            timedOut = true;
            info.status = X11WindowInfo::Status::timedOut;
        } else if (!r.geometry.ok() || !r.origin.ok()) {
            info.status = r.failure();
        } else {
            info.client = RectD{double(r.origin->dst_x), double(r.origin->dst_y),
                                double(r.geometry->width), double(r.geometry->height)};
        }
    }
    return known;
}

X11RootInfo readRootInfo(X11Connection &connection, Deadline deadline)
{
    xcb_connection_t *c = connection.raw();
    const xcb_window_t root = connection.root();
    auto clients = getProperty(c, root, connection.atom(Atom::NetClientList), 4096);
    auto stacking = getProperty(c, root, connection.atom(Atom::NetClientListStacking), 4096);
    auto desktop = getProperty(c, root, connection.atom(Atom::NetCurrentDesktop), 1);
    auto check = getProperty(c, root, connection.atom(Atom::NetSupportingWmCheck), 1);
    auto supported = getProperty(c, root, connection.atom(Atom::NetSupported), 1024);
    auto geometry = xcb_get_geometry(c, root);
    X11RootInfo info;
    auto clientsReply = connection.reply<xcb_get_property_reply_t>(clients, deadline);
    auto stackingReply = connection.reply<xcb_get_property_reply_t>(stacking, deadline);
    auto desktopReply = connection.reply<xcb_get_property_reply_t>(desktop, deadline);
    auto checkReply = connection.reply<xcb_get_property_reply_t>(check, deadline);
    auto supportedReply = connection.reply<xcb_get_property_reply_t>(supported, deadline);
    auto geometryReply = connection.reply<xcb_get_geometry_reply_t>(geometry, deadline);
    // The current desktop may be missing; any of the other five failing returns a record with `ok`
    // still false and no lists.
    if (!clientsReply.ok() || !stackingReply.ok() || !checkReply.ok() || !supportedReply.ok()
        || !geometryReply.ok()) {
        return info;
    }
    info.ok = true;
    for (quint32 w : cardinals(clientsReply.reply.get())) {
        info.clientList.append(w);
    }
    for (quint32 w : cardinals(stackingReply.reply.get())) {
        info.stacking.append(w);
    }
    if (const QList<quint32> v = cardinals(desktopReply.reply.get()); !v.isEmpty()) {
        info.currentDesktop = v[0];
    }
    for (quint32 a : cardinals(supportedReply.reply.get())) {
        info.supported.append(a);
    }
    info.rootGeometry = RectD{0, 0, double(geometryReply->width), double(geometryReply->height)};
    // A zero window counts as no check window. The check window is valid only when its own
    // _NET_SUPPORTING_WM_CHECK names itself, which costs one more round trip under the same
    // deadline.
    if (const QList<quint32> v = cardinals(checkReply.reply.get()); !v.isEmpty() && v[0]) {
        info.supportingWmCheck = v[0];
        // A window manager that died leaves the root property behind; its check window does not
        // survive it.
        auto self = connection.reply<xcb_get_property_reply_t>(
            getProperty(c, v[0], connection.atom(Atom::NetSupportingWmCheck), 1), deadline);
        const QList<quint32> named = cardinals(self.reply.get());
        info.wmCheckValid = self.ok() && !named.isEmpty() && named[0] == v[0];
    }
    return info;
}

} // namespace ostrel::x11
