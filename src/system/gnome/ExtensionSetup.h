#pragma once

#include "system/gnome/ExtensionTexts.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace ostrel::gnome {

class GnomeBridge;

// Where GNOME Shell looks for extensions.
struct ExtensionPlaces {
    // $XDG_DATA_HOME/gnome-shell/extensions: what is found here shadows the system's.
    QString userFolder;
    // Each of $XDG_DATA_DIRS with gnome-shell/extensions, in order.
    QStringList systemFolders;

    static ExtensionPlaces ofThisSession();
};

// A copy of the program's extension found on the disk.
struct InstalledExtension {
    QString folder;
    // The build it is ("legacy", "modules"), the version of its interface, and the major
    // versions of GNOME Shell it says it runs on.
    QString build;
    int version = 0;
    QStringList shellVersions;
    bool inUserFolder = false;
};

// The copy GNOME Shell loads at the next login: the one in the user's folder, else the first in
// the system's folders. Absent when there is none with readable metadata.
std::optional<InstalledExtension> installedExtension(const ExtensionPlaces &places);

// The build a GNOME Shell of this major version loads: ES modules from 45 on.
QString buildForShell(int majorVersion);

// The copy of the extension this program carries for that build (from its resources).
std::optional<InstalledExtension> ownExtension(const QString &build);

// Writes the program's own copy of the extension (from the program's resources) into the user's
// folder, replacing what was there. Empty on success, else why not.
QString installUserCopy(const ExtensionPlaces &places, const QString &build);

// Whether the copy GNOME Shell loads (`found`, none when absent) keeps this program from
// reaching the Shell of that major version, so that the program's own copy (`own`) goes into
// the user's folder in its place: none is installed, or one of another build, or of an older
// interface, or one that this Shell refuses as made for older versions while the program's own
// runs there. Any copy of Ostrel's extension of the same interface serves every copy of Ostrel,
// and one of a newer interface (put there by a newer Ostrel) is never replaced by an older one.
bool needsOwnCopy(const std::optional<InstalledExtension> &found, const InstalledExtension &own,
                  int shellMajorVersion);

// The uuids of a list of extensions as `gsettings get` prints it ("@as []", "['a', 'b']"); absent
// for any other shape (an item that is not a plain quoted uuid), so that the list is never
// written back without what could not be read.
std::optional<QStringList> extensionUuids(const QString &printed);

// The extension as a person meets it on GNOME: the program puts its own copy into the user's
// folder when no copy that serves it is installed (see `needsOwnCopy`), and turns on whichever
// copy serves it unless the person turned it off; GNOME Shell loads a new extension only when
// the session starts. Any other
// copy of Ostrel is served by the same extension: a package beside a build tree or a copy
// installed under another prefix rewrites nothing. `accessTexts` then says what is left for the
// person to do: log out and in once, turn the extension (or extensions altogether) on in the
// Extensions app, get a newer Ostrel for a newer GNOME Shell, or nothing; the bridge gives these
// words as its own. Main thread.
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
    QString shellVersion();
    // One of GNOME Shell's lists of extensions (`enabled-extensions`, `disabled-extensions`);
    // absent when it cannot be read.
    std::optional<QStringList> extensionList(const QString &key);
    void turnOn();
    void awaitShellTurningOn();
    // What the Shell says of the extension (`GetExtensionInfo`): empty when it does not know it.
    QVariantMap extensionInfo();

    GnomeBridge &bridge_;
    QDBusConnection bus_;
    ExtensionPlaces places_;
    SettingsTool settings_;
    bool installed_ = false;
    // The extension is listed as turned on, and not as turned off: the Shell runs it once it
    // has found it.
    bool turnedOn_ = false;
    QString installProblem_;
};

} // namespace ostrel::gnome
