#include "system/kwin/KWinAccessTexts.h"

namespace ostrel::kwin {

AccessTexts scriptAccessTexts()
{
    // Said alike whether KWin has not started the script yet or has stopped it: a Recheck loads
    // it again either way.
    return {
        .title = QStringLiteral("KWin Not Answering"),
        .recheck = QStringLiteral("KWin is not running Ostrel's window script. Wait a moment, "
                                  "then Recheck."),
        .chooseRecheck = QStringLiteral("KWin is not running Ostrel's window script. Wait a "
                                        "moment, then choose Recheck."),
        .retry = QStringLiteral("KWin is not running Ostrel's window script. Wait a moment, "
                                "then retry."),
        .restoreHelp = QStringLiteral("KWin needs to run Ostrel's window script to restore this "
                                      "layout"),
        .captureHelp = QStringLiteral("KWin needs to run Ostrel's window script to save windows"),
        .readWindows =
            QStringLiteral("KWin needs to run Ostrel's window script to read open windows."),
        .meaning = QStringLiteral("Access means KWin runs Ostrel's window script."),
        .desktop = QStringLiteral("KDE Plasma on Wayland"),
    };
}

} // namespace ostrel::kwin
