/*
 * Defines the KWin backend's log category, with info and higher messages shown by default.
 */
#include "system/kwin/KWinLog.h"

namespace ostrel {

Q_LOGGING_CATEGORY(kwinLog, "ostrel.kwin", QtInfoMsg)

} // namespace ostrel
