#pragma once

#include <QString>

namespace ostrel {

// What the program says of its access to other applications' windows, in the words of the
// desktop it runs on: what that access is there, and what a person does when it is missing. The
// desktop's backend gives its own words with its trust (AccessibilityTrust::accessTexts), made
// in its own folder; here are only those that stand for no desktop in particular (X11's are
// also what the program says where it finds no desktop at all). No text names a permission the
// desktop does not have.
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
    // A Wayland desktop whose compositor the program has no way into, given where a person logs
    // in instead ("A, B or C") and where access works ("on A, on B and on C"): the desktops
    // speak of themselves.
    static AccessTexts unsupportedDesktop(const QString &loginChoices,
                                          const QString &whereAccessWorks);

    friend bool operator==(const AccessTexts &, const AccessTexts &) = default;
};

} // namespace ostrel
