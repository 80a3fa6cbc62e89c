#pragma once

#include <QString>

namespace ostrel {

// What the program says of its access to other applications' windows, in the words of the
// desktop it runs on: what that access is there, and what a person does when it is missing. The
// desktop's backend gives its own words with its trust (AccessibilityTrust::accessTexts); no text
// names a permission the desktop does not have.
struct AccessTexts {
    // The title of the panel's banner, the chooser's notice and the alerts of refused commands.
    QString title;
    // What to do, then Recheck: the banner, the chooser's notice, a refused capture.
    QString recheck;
    // A refused restore: what to do, then choose Recheck.
    QString chooseRecheck;
    // A refused shortcut press: what to do, then retry.
    QString retry;
    // Why Restore and the save buttons are disabled (help texts, without a full stop).
    QString restoreHelp;
    QString captureHelp;
    // A capture or a replacement refused or cut short for want of access.
    QString readWindows;
    // What access is, under the settings' access row.
    QString meaning;
    // The desktop the program works on here, as About names it before the processor.
    QString desktop;

    // Where access means that a window manager that supports EWMH runs (X11): nothing to grant,
    // only to run one and Recheck.
    static AccessTexts ewmh();
    // KDE Plasma on Wayland: access is the window script KWin runs for the program, which the
    // program loads itself (again at a Recheck); there is nothing to grant, only to wait for
    // KWin.
    static AccessTexts kwinScript();
    // GNOME on Wayland: access is the program's extension running in GNOME Shell. What keeps it
    // from running decides what a person does; `why` is the Shell's or the disk's own reason
    // where there is one.
    enum class GnomeExtension {
        // Installed and turned on, but the Shell loads a new extension only at login.
        notLoaded,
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
    static AccessTexts gnomeExtension(GnomeExtension state, const QString &why = {});
    // A Wayland desktop whose compositor the program has no way into.
    static AccessTexts unsupportedDesktop();

    friend bool operator==(const AccessTexts &, const AccessTexts &) = default;
};

} // namespace ostrel
