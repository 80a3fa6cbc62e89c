/*
 * Builds the two sets of access texts that belong to no desktop in particular. One is for where
 * access only needs an EWMH window manager to run. The other is for a desktop whose compositor
 * gives no access, assembled from the caller's login choices and the places where access works.
 */
#include "model/AccessTexts.h"

namespace ostrel {

AccessTexts AccessTexts::ewmh()
{
    // The designated initializers must follow the struct's field order, which C++ requires.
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
        .desktop = QStringLiteral("X11 desktop with an EWMH window manager"),
    };
}

AccessTexts AccessTexts::unsupportedDesktop(const QString &loginChoices,
                                            const QString &whereAccessWorks)
{
    // One prefix feeds the three "what to do" texts. For example, loginChoices "A or B" gives
    // recheck "Log in to A or B, then Recheck."
    const QString logIn = QStringLiteral("Log in to ") + loginChoices;
    return {
        .title = QStringLiteral("Desktop Not Supported"),
        .recheck = logIn + QStringLiteral(", then Recheck."),
        .chooseRecheck = logIn + QStringLiteral(", then choose Recheck."),
        .retry = logIn + QStringLiteral(", then retry."),
        .restoreHelp = QStringLiteral("This desktop gives no access to other windows"),
        .captureHelp = QStringLiteral("This desktop gives no access to other windows"),
        .readWindows = QStringLiteral("This desktop gives no access to other windows."),
        .meaning = QStringLiteral("Access works ") + whereAccessWorks + u'.',
        .desktop = loginChoices,
    };
}

} // namespace ostrel
