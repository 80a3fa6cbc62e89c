/*
 * Reads _NET_ACTIVE_WINDOW off the root window within half a second and gives the first window id
 * it holds.
 */
#include "system/x11/X11ActiveWindow.h"

namespace ostrel::x11 {

std::optional<xcb_window_t> activeWindow(X11Connection &connection)
{
    xcb_connection_t *c = connection.raw();
    auto active = connection.reply<xcb_get_property_reply_t>(
        xcb_get_property(c, 0, connection.root(), connection.atom(Atom::NetActiveWindow),
                         XCB_ATOM_WINDOW, 0, 1),
        deadlineIn(0.5));
    // Anything but one 32-bit window value (another type, another format, or fewer than four
    // bytes) counts as no answer.
    if (!active.ok() || active->type != XCB_ATOM_WINDOW || active->format != 32
        || xcb_get_property_value_length(active.reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(active.reply.get()));
}

} // namespace ostrel::x11
