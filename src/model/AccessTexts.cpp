#include "model/AccessTexts.h"

namespace ostrel {

AccessTexts AccessTexts::ewmh()
{
    return {
        .title = QStringLiteral("Window Manager Needed"),
        .recheck = QStringLiteral("Run a window manager that supports EWMH, then Recheck."),
        .chooseRecheck =
            QStringLiteral("Run a window manager that supports EWMH, then choose Recheck."),
        .retry = QStringLiteral("Run a window manager that supports EWMH, then retry."),
        .restoreHelp = QStringLiteral("Run a window manager that supports EWMH to restore this "
                                      "layout"),
        .captureHelp = QStringLiteral("Run a window manager that supports EWMH to save windows"),
        .readWindows =
            QStringLiteral("A window manager that supports EWMH is needed to read open windows."),
        .meaning = QStringLiteral("Access means a window manager that supports EWMH is running."),
    };
}

} // namespace ostrel
