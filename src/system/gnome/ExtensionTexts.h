#pragma once

#include "model/AccessTexts.h"

#include <QString>

namespace ostrel::gnome {

// What keeps the program's extension from running in GNOME Shell, which decides what a person
// does to give the program access.
enum class ExtensionProblem {
    // Installed and turned on, but the Shell loads a new extension only at login.
    notLoaded,
    // Installed, not loaded yet, and not turned on: the Extensions app shows it from the next
    // login on.
    notLoadedTurnedOff,
    // Not installed, and the program could not put its copy in place.
    notInstalled,
    // Turned off in the Extensions app.
    turnedOff,
    // The Shell runs no user extensions at all.
    extensionsTurnedOff,
    // The Shell stopped it with an error.
    stopped,
    // The Shell turned it down as made for older versions of GNOME Shell (`why`: the Shell's
    // major version), and this Ostrel has none for this Shell either.
    outOfDate,
    // The same, and this Ostrel put its own copy for this Shell in place for the next login.
    outOfDateReplaced,
};

// Access on GNOME on Wayland is the program's extension running in GNOME Shell; `why` is the
// Shell's or the disk's own reason where there is one.
AccessTexts extensionAccessTexts(ExtensionProblem state, const QString &why = {});

} // namespace ostrel::gnome
