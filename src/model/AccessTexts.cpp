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
        .desktop = QStringLiteral("X11 desktop with an EWMH window manager"),
    };
}

AccessTexts AccessTexts::kwinScript()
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

AccessTexts AccessTexts::gnomeExtension(GnomeExtension state, const QString &why)
{
    QString title;
    QString step;
    switch (state) {
    case GnomeExtension::notLoaded:
        title = QStringLiteral("GNOME Extension Not Loaded");
        step = QStringLiteral("GNOME Shell loads the Ostrel extension at the next login. Log out "
                              "and back in");
        break;
    case GnomeExtension::notInstalled:
        title = QStringLiteral("GNOME Extension Missing");
        step = why.isEmpty()
            ? QStringLiteral("Install the Ostrel extension for GNOME Shell")
            : QStringLiteral("Install the Ostrel extension for GNOME Shell (%1)").arg(why);
        break;
    case GnomeExtension::turnedOff:
        title = QStringLiteral("GNOME Extension Turned Off");
        step = QStringLiteral("Turn on Ostrel in the Extensions app");
        break;
    case GnomeExtension::extensionsTurnedOff:
        title = QStringLiteral("GNOME Extensions Turned Off");
        step = QStringLiteral("Turn on extensions in the Extensions app, and Ostrel with them");
        break;
    case GnomeExtension::stopped:
        title = QStringLiteral("GNOME Extension Stopped");
        step = why.isEmpty()
            ? QStringLiteral("GNOME Shell stopped the Ostrel extension. Log out and back in")
            : QStringLiteral("GNOME Shell stopped the Ostrel extension (%1). Log out and back in")
                  .arg(why);
        break;
    case GnomeExtension::outOfDate:
        title = QStringLiteral("GNOME Extension Out of Date");
        step = QStringLiteral("GNOME Shell %1 turned down the Ostrel extension as made for older "
                              "versions. Install a newer Ostrel, and log out and back in")
                   .arg(why);
        break;
    case GnomeExtension::outOfDateReplaced:
        title = QStringLiteral("GNOME Extension Out of Date");
        step = QStringLiteral("GNOME Shell %1 turned down an Ostrel extension made for older "
                              "versions; the one for GNOME Shell %1 loads at the next login. Log "
                              "out and back in")
                   .arg(why);
        break;
    }
    return {
        .title = title,
        .recheck = step + QStringLiteral(", then Recheck."),
        .chooseRecheck = step + QStringLiteral(", then choose Recheck."),
        .retry = step + QStringLiteral(", then retry."),
        .restoreHelp = QStringLiteral("The Ostrel extension needs to run in GNOME Shell to "
                                      "restore this layout"),
        .captureHelp =
            QStringLiteral("The Ostrel extension needs to run in GNOME Shell to save windows"),
        .readWindows = QStringLiteral("The Ostrel extension needs to run in GNOME Shell to read "
                                      "open windows."),
        // What to do changes from step to step, and the settings' access row is often where a
        // person looks after a login: it says both.
        .meaning = QStringLiteral("Access means the Ostrel extension runs in GNOME Shell. ") + step
            + QStringLiteral(", then Recheck."),
        .desktop = QStringLiteral("GNOME on Wayland"),
    };
}

AccessTexts AccessTexts::unsupportedDesktop()
{
    return {
        .title = QStringLiteral("Desktop Not Supported"),
        .recheck = QStringLiteral("Log in to GNOME, KDE Plasma or an X11 desktop, then Recheck."),
        .chooseRecheck = QStringLiteral("Log in to GNOME, KDE Plasma or an X11 desktop, then "
                                        "choose Recheck."),
        .retry = QStringLiteral("Log in to GNOME, KDE Plasma or an X11 desktop, then retry."),
        .restoreHelp = QStringLiteral("This desktop gives no access to other windows"),
        .captureHelp = QStringLiteral("This desktop gives no access to other windows"),
        .readWindows = QStringLiteral("This desktop gives no access to other windows."),
        .meaning = QStringLiteral("Access works on GNOME, on KDE Plasma and on X11 desktops with a "
                                  "window manager that supports EWMH."),
        .desktop =
            QStringLiteral("GNOME, KDE Plasma, or an X11 desktop with an EWMH window manager"),
    };
}

} // namespace ostrel
