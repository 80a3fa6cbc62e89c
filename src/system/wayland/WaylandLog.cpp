/*
 * Defines the ostrel.wayland category; info and above show by default.
 */
#include "system/wayland/WaylandLog.h"

namespace ostrel {

Q_LOGGING_CATEGORY(waylandLog, "ostrel.wayland", QtInfoMsg)

} // namespace ostrel
