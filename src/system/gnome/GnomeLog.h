#pragma once

#include <QLoggingCategory>

namespace ostrel {

// The log of the GNOME backend: what the Shell or its extension refused, or where they could not
// be reached. Debug lines are off unless asked for (QT_LOGGING_RULES="ostrel.gnome.debug=true").
Q_DECLARE_LOGGING_CATEGORY(gnomeLog)

} // namespace ostrel
