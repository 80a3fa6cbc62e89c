#pragma once

#include <QLoggingCategory>

namespace ostrel {

// The log of the Wayland core, whichever compositor it speaks to: moves it refused before
// asking the compositor, and moves that came back failed, with why. Debug lines are off unless
// asked for (QT_LOGGING_RULES="ostrel.wayland.debug=true").
Q_DECLARE_LOGGING_CATEGORY(waylandLog)

} // namespace ostrel
