#pragma once

#include <QLoggingCategory>

namespace ostrel {

// The log of the KWin backend: what KWin refused or where its script could not be reached.
// Debug lines are off unless asked for (QT_LOGGING_RULES="ostrel.kwin.debug=true").
Q_DECLARE_LOGGING_CATEGORY(kwinLog)

} // namespace ostrel
