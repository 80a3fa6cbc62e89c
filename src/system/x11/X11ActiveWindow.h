#pragma once

#include "system/x11/X11Connection.h"

#include <optional>

namespace ostrel::x11 {

// The window the window manager says is active (_NET_ACTIVE_WINDOW of the root; 0 for none);
// absent where it keeps no such property or the server does not answer in time.
std::optional<xcb_window_t> activeWindow(X11Connection &connection);

} // namespace ostrel::x11
