/*
 * Turns one ExtensionProblem, with an optional reason, into every text a person sees about access
 * on GNOME. The switch picks a title and a step. The returned AccessTexts then builds each ending
 * from that same step, while the help texts and the desktop name are the same for every problem.
 * `why` is used only by the cases whose sentences hold it, and for the two out-of-date cases it is
 * the Shell's major version.
 */
#include "system/gnome/ExtensionTexts.h"

namespace ostrel::gnome {

AccessTexts extensionAccessTexts(ExtensionProblem state, const QString &why)
{
    QString title;
    QString step;
    switch (state) {
    case ExtensionProblem::notLoaded:
        title = QStringLiteral("GNOME Extension Not Loaded");
        step = QStringLiteral("GNOME Shell loads the Ostrel extension at the next login. Log out "
                              "and back in");
        break;
    case ExtensionProblem::notLoadedTurnedOff:
        title = QStringLiteral("GNOME Extension Not Loaded");
        step = QStringLiteral("GNOME Shell finds the Ostrel extension at the next login. Log out "
                              "and back in, and turn on Ostrel in the Extensions app");
        break;
    case ExtensionProblem::notInstalled:
        title = QStringLiteral("GNOME Extension Missing");
        // An empty `why` drops the parenthesis, so the sentence never reads "(…)" with nothing in
        // it.
        step = why.isEmpty()
            ? QStringLiteral("Install the Ostrel extension for GNOME Shell")
            : QStringLiteral("Install the Ostrel extension for GNOME Shell (%1)").arg(why);
        break;
    case ExtensionProblem::turnedOff:
        title = QStringLiteral("GNOME Extension Turned Off");
        step = QStringLiteral("Turn on Ostrel in the Extensions app");
        break;
    case ExtensionProblem::extensionsTurnedOff:
        title = QStringLiteral("GNOME Extensions Turned Off");
        step = QStringLiteral("Turn on extensions in the Extensions app, and Ostrel with them");
        break;
    case ExtensionProblem::stopped:
        title = QStringLiteral("GNOME Extension Stopped");
        step = why.isEmpty()
            ? QStringLiteral("GNOME Shell stopped the Ostrel extension. Log out and back in")
            : QStringLiteral("GNOME Shell stopped the Ostrel extension (%1). Log out and back in")
                  .arg(why);
        break;
    case ExtensionProblem::outOfDate:
        title = QStringLiteral("GNOME Extension Out of Date");
        // `why` goes in bare, so the caller passes the Shell's major version: "46" gives "GNOME
        // Shell 46 turned down the Ostrel extension…".
        step = QStringLiteral("GNOME Shell %1 turned down the Ostrel extension as made for older "
                              "versions. Install a newer Ostrel, and log out and back in")
                   .arg(why);
        break;
    case ExtensionProblem::outOfDateReplaced:
        title = QStringLiteral("GNOME Extension Out of Date");
        // Both %1 markers take the same `why`: one arg call fills every %1 in the string, naming
        // the same major version twice.
        step = QStringLiteral("GNOME Shell %1 turned down an Ostrel extension made for older "
                              "versions; the one for GNOME Shell %1 loads at the next login. Log "
                              "out and back in")
                   .arg(why);
        break;
    }
    // The step has no full stop of its own, so each ending joins it with a comma. For turnedOff,
    // `recheck` reads "Turn on Ostrel in the Extensions app, then Recheck."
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

} // namespace ostrel::gnome
