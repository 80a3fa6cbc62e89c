#pragma once

#include "model/AccessTexts.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel::gnome {

class GnomeBridge;

// Where GNOME Shell looks for extensions, and which executable this program is.
struct ExtensionPlaces {
    // $XDG_DATA_HOME/gnome-shell/extensions: what is found here shadows the system's.
    QString userFolder;
    // Each of $XDG_DATA_DIRS with gnome-shell/extensions, in order.
    QStringList systemFolders;
    // The running executable, which the extension must name to answer it.
    QString program;

    static ExtensionPlaces ofThisSession();
};

// A copy of the program's extension found on the disk.
struct InstalledExtension {
    QString folder;
    // The executable it answers, and the build it is ("legacy", "modules").
    QString program;
    QString build;
    bool inUserFolder = false;
};

// The copy GNOME Shell loads at the next login: the one in the user's folder, else the first in
// the system's folders. Absent when there is none with readable metadata.
std::optional<InstalledExtension> installedExtension(const ExtensionPlaces &places);

// The build a GNOME Shell of this major version loads: ES modules from 45 on.
QString buildForShell(int majorVersion);

// Writes the program's own copy of the extension (from the program's resources) into the user's
// folder, answering `places.program`, replacing what was there. Empty on success, else why not.
QString installUserCopy(const ExtensionPlaces &places, const QString &build);

// The extension as a person meets it on GNOME: the program puts its own copy into the user's
// folder when no copy that answers it is installed (a build that is not installed, or one
// whose copy answers another program), and turns it on for the next login, since GNOME Shell
// loads a new extension only when the session starts. `accessTexts` then says what is left for
// the person to do: log out and in once, turn the extension (or extensions altogether) on in the
// Extensions app, or nothing; the bridge gives these words as its own. Main thread.
class ExtensionSetup {
public:
    // How GNOME Shell is asked for settings: `gsettings` with these arguments, answering the
    // output; replaced by tests.
    using SettingsTool = std::function<std::optional<QString>(const QStringList &arguments)>;

    ExtensionSetup(GnomeBridge &bridge, QDBusConnection sessionBus, ExtensionPlaces places,
                   SettingsTool settings = {});

    // Looks at what is installed and puts the program's copy in place where needed. Call once at
    // start, before the bridge is started.
    void prepare();
    // Whether `prepare` wrote a copy.
    bool installedCopy() const { return installed_; }

    // Asks the Shell (briefly, on the bus) what keeps the extension from answering.
    AccessTexts accessTexts();

private:
    int shellMajorVersion();
    void turnOnForNextLogin();

    GnomeBridge &bridge_;
    QDBusConnection bus_;
    ExtensionPlaces places_;
    SettingsTool settings_;
    bool installed_ = false;
    QString installProblem_;
};

} // namespace ostrel::gnome
