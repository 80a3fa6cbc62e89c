/*
 * Defines the GNOME backend's log category, showing info messages and above.
 */
#include "system/gnome/GnomeLog.h"

namespace ostrel {

Q_LOGGING_CATEGORY(gnomeLog, "ostrel.gnome", QtInfoMsg)

} // namespace ostrel
