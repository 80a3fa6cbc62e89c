#include "system/gnome/ExtensionSetup.h"

#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeLog.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QDeadlineTimer>

namespace ostrel::gnome {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
constexpr int shellCallMs = 2000;

// The extension's states as GNOME Shell numbers them (js/misc/extensionUtils.js).
enum ExtensionState {
    enabled = 1,
    disabled = 2,
    error = 3,
    outOfDate = 4,
    initialized = 6,
    disabling = 7,
    enabling = 8,
};

const QStringList copyFiles{
    QStringLiteral("extension.js"), QStringLiteral("metadata.json"),
    QStringLiteral("schemas/gschemas.compiled"),
    QStringLiteral("schemas/org.gnome.shell.extensions.ostrel.gschema.xml")};

QString resourceFolder(const QString &build)
{
    return QStringLiteral(":/ostrel/gnome/") + build;
}

std::optional<InstalledExtension> readCopy(const QString &folder, bool inUserFolder)
{
    QFile metadata(folder + QStringLiteral("/metadata.json"));
    if (!metadata.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonObject o = QJsonDocument::fromJson(metadata.readAll()).object();
    if (o.isEmpty() || !QFileInfo::exists(folder + QStringLiteral("/extension.js"))) {
        return std::nullopt;
    }
    InstalledExtension copy;
    copy.folder = folder;
    copy.build = o.value(QLatin1String("ostrel-build")).toString();
    copy.version = o.value(QLatin1String("version")).toInt();
    for (const QJsonValue version : o.value(QLatin1String("shell-version")).toArray()) {
        copy.shellVersions.append(version.toString());
    }
    copy.inUserFolder = inUserFolder;
    return copy;
}

// Whether the folder holds exactly these files with these contents.
bool holds(const QString &folder, const QString &source)
{
    for (const QString &name : copyFiles) {
        QFile mine(source + QLatin1Char('/') + name);
        QFile there(folder + QLatin1Char('/') + name);
        if (!mine.open(QIODevice::ReadOnly) || !there.open(QIODevice::ReadOnly)
            || mine.readAll() != there.readAll()) {
            return false;
        }
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

std::optional<QString> runGsettings(const QStringList &arguments)
{
    QProcess gsettings;
    gsettings.start(QStringLiteral("gsettings"), arguments);
    if (!gsettings.waitForFinished(5000) || gsettings.exitStatus() != QProcess::NormalExit
        || gsettings.exitCode() != 0) {
        gsettings.kill();
        return std::nullopt;
    }
    return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed();
}

} // namespace

ExtensionPlaces ExtensionPlaces::ofThisSession()
{
    ExtensionPlaces places;
    const QString suffix = QStringLiteral("/gnome-shell/extensions");
    places.userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + suffix;
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        places.systemFolders.append(QDir::cleanPath(dir) + suffix);
    }
    return places;
}

std::optional<InstalledExtension> installedExtension(const ExtensionPlaces &places)
{
    if (auto mine = readCopy(places.userFolder + QLatin1Char('/') + ShellExtension::uuid, true)) {
        return mine;
    }
    for (const QString &folder : places.systemFolders) {
        if (auto system = readCopy(folder + QLatin1Char('/') + ShellExtension::uuid, false)) {
            return system;
        }
    }
    return std::nullopt;
}

QString buildForShell(int majorVersion)
{
    return majorVersion >= 45 ? QStringLiteral("modules") : QStringLiteral("legacy");
}

std::optional<InstalledExtension> ownExtension(const QString &build)
{
    return readCopy(resourceFolder(build), false);
}

QString installUserCopy(const ExtensionPlaces &places, const QString &build)
{
    const QString source = resourceFolder(build);
    const QString target = places.userFolder + QLatin1Char('/') + ShellExtension::uuid;
    if (!QDir().mkpath(target + QStringLiteral("/schemas"))) {
        return QStringLiteral("the folder %1 could not be made").arg(target);
    }
    for (const QString &name : copyFiles) {
        QFile file(source + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) {
            return QStringLiteral("the program holds no %1 of the extension").arg(name);
        }
        if (!writeFile(target + QLatin1Char('/') + name, file.readAll())) {
            return QStringLiteral("%1 could not be written").arg(target + QLatin1Char('/') + name);
        }
    }
    return {};
}

bool needsOwnCopy(const std::optional<InstalledExtension> &found, const InstalledExtension &own,
                  int shellMajorVersion)
{
    if (!found || found->build != own.build || found->version < own.version) {
        return true;
    }
    if (found->version > own.version) {
        return false;
    }
    const QString shell = QString::number(shellMajorVersion);
    return !found->shellVersions.contains(shell) && own.shellVersions.contains(shell);
}

ExtensionSetup::ExtensionSetup(GnomeBridge &bridge, QDBusConnection sessionBus,
                               ExtensionPlaces places, SettingsTool settings)
    : bridge_(bridge)
    , bus_(std::move(sessionBus))
    , places_(std::move(places))
    , settings_(settings ? std::move(settings) : SettingsTool(runGsettings))
{
}

QString ExtensionSetup::shellVersion()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({extensionsInterface, QStringLiteral("ShellVersion")});
    const QDBusMessage reply = bus_.call(get, QDBus::Block, shellCallMs);
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString();
}

void ExtensionSetup::prepare()
{
    const int major = shellVersion().section(QLatin1Char('.'), 0, 0).toInt();
    if (major <= 0) {
        return; // no GNOME Shell to ask: nothing to set up for it
    }
    const QString build = buildForShell(major);
    const std::optional<InstalledExtension> own = ownExtension(build);
    if (!own) {
        installProblem_ =
            QStringLiteral("the program holds no extension for GNOME Shell %1").arg(major);
        qCWarning(gnomeLog).noquote()
            << "The Ostrel extension could not be put in place:" << installProblem_;
        return;
    }
    const std::optional<InstalledExtension> copy = installedExtension(places_);
    const QString target = places_.userFolder + QLatin1Char('/') + ShellExtension::uuid;
    // A copy that serves is there already (a package's, one installed under a prefix the Shell
    // looks in, or one written by this copy of Ostrel or another of the same version).
    if (needsOwnCopy(copy, *own, major)
        && !(copy && copy->inUserFolder && holds(target, resourceFolder(build)))) {
        installProblem_ = installUserCopy(places_, build);
        if (!installProblem_.isEmpty()) {
            qCWarning(gnomeLog).noquote()
                << "The Ostrel extension for GNOME Shell could not be put in" << places_.userFolder
                << ":" << installProblem_;
            return;
        }
        installed_ = true;
        qCDebug(gnomeLog).noquote()
            << "Put the Ostrel extension into" << places_.userFolder << "for GNOME Shell" << major;
    }
    turnOn();
}

std::optional<QStringList> extensionUuids(const QString &printed)
{
    if (printed.startsWith(QLatin1String("@as"))) {
        return printed.mid(3).trimmed() == QLatin1String("[]") ? std::optional(QStringList())
                                                               : std::nullopt;
    }
    if (!printed.startsWith(QLatin1Char('[')) || !printed.endsWith(QLatin1Char(']'))) {
        return std::nullopt;
    }
    const QString inside = printed.mid(1, printed.size() - 2).trimmed();
    QStringList uuids;
    if (inside.isEmpty()) {
        return uuids;
    }
    for (const QString &item : inside.split(QLatin1Char(','))) {
        const QString quoted = item.trimmed();
        const QString uuid = quoted.mid(1, quoted.size() - 2);
        if (quoted.size() < 3 || !quoted.startsWith(QLatin1Char('\''))
            || !quoted.endsWith(QLatin1Char('\'')) || uuid.contains(QLatin1Char('\''))
            || uuid.contains(QLatin1Char('"')) || uuid.contains(QLatin1Char('\\'))) {
            return std::nullopt;
        }
        uuids.append(uuid);
    }
    return uuids;
}

std::optional<QStringList> ExtensionSetup::extensionList(const QString &key)
{
    const std::optional<QString> value =
        settings_({QStringLiteral("get"), QStringLiteral("org.gnome.shell"), key});
    return value ? extensionUuids(*value) : std::nullopt;
}

// GNOME Shell runs an extension only while it is listed as turned on (and not as turned off),
// and one it did not find at the start of the session only from the next login. A copy nobody
// turned on yet is turned on here, whoever put it in place: a package, `cmake --install` or this
// program. One the person turned off in the Extensions app (which lists it as turned off) stays
// off: the access texts say how to turn it on.
void ExtensionSetup::turnOn()
{
    const QString enabledKey = QStringLiteral("enabled-extensions");
    std::optional<QStringList> enabled = extensionList(enabledKey);
    const std::optional<QStringList> disabled =
        extensionList(QStringLiteral("disabled-extensions"));
    if (!enabled || !disabled) {
        qCWarning(gnomeLog, "GNOME Shell's list of extensions could not be read.");
        return;
    }
    if (disabled->contains(ShellExtension::uuid)) {
        qCDebug(gnomeLog, "The Ostrel extension is turned off in GNOME Shell's settings.");
        return;
    }
    if (!enabled->contains(ShellExtension::uuid)) {
        enabled->append(ShellExtension::uuid);
        QStringList quoted;
        for (const QString &uuid : *enabled) {
            quoted.append(QLatin1Char('\'') + uuid + QLatin1Char('\''));
        }
        if (!settings_({QStringLiteral("set"), QStringLiteral("org.gnome.shell"), enabledKey,
                        QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']')})) {
            qCWarning(gnomeLog, "The Ostrel extension could not be turned on in GNOME Shell.");
            return;
        }
        qCDebug(gnomeLog, "Turned the Ostrel extension on in GNOME Shell's settings.");
        awaitShellTurningOn();
    }
    turnedOn_ = true;
}

// A Shell that found the extension at the start of the session runs it as soon as it reads the
// setting: the program waits a moment for that, so that it does not first say it is off.
void ExtensionSetup::awaitShellTurningOn()
{
    QDeadlineTimer deadline(shellCallMs);
    while (!deadline.hasExpired()) {
        const QVariantMap info = extensionInfo();
        const int state = int(info.value(QStringLiteral("state")).toDouble());
        if (info.isEmpty() || (state != initialized && state != disabled && state != enabling)) {
            return;
        }
        QThread::msleep(20);
    }
}

QVariantMap ExtensionSetup::extensionInfo()
{
    QDBusMessage info = QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface,
                                                       QStringLiteral("GetExtensionInfo"));
    info.setArguments({ShellExtension::uuid});
    const QDBusMessage reply = bus_.call(info, QDBus::Block, shellCallMs);
    QVariantMap properties;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        reply.arguments().value(0).value<QDBusArgument>() >> properties;
    }
    return properties;
}

AccessTexts ExtensionSetup::accessTexts()
{
    using State = ExtensionProblem;
    if (bridge_.isAvailable()) {
        return extensionAccessTexts(State::notLoaded);
    }
    if (!installProblem_.isEmpty()) {
        return extensionAccessTexts(State::notInstalled, installProblem_);
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({extensionsInterface, QStringLiteral("UserExtensionsEnabled")});
    const QDBusMessage allowed = bus_.call(get, QDBus::Block, shellCallMs);
    if (allowed.type() == QDBusMessage::ReplyMessage
        && !qvariant_cast<QDBusVariant>(allowed.arguments().value(0)).variant().toBool()) {
        return extensionAccessTexts(State::extensionsTurnedOff);
    }
    const QVariantMap properties = extensionInfo();
    if (properties.isEmpty()) {
        // Not found when the session started: the next login finds it, and runs it only if it
        // is turned on by then.
        return extensionAccessTexts(turnedOn_ ? State::notLoaded : State::notLoadedTurnedOff);
    }
    const int state = int(properties.value(QStringLiteral("state")).toDouble());
    switch (state) {
    case disabled:
    case initialized:
    case disabling:
        return extensionAccessTexts(State::turnedOff);
    case error:
        return extensionAccessTexts(State::stopped,
                                    properties.value(QStringLiteral("error")).toString());
    case outOfDate:
        // The Shell turned it down as made for older versions: either this program put one for
        // this Shell in place, which loads at the next login, or a newer Ostrel is needed.
        return extensionAccessTexts(installed_ ? State::outOfDateReplaced : State::outOfDate,
                                    shellVersion().section(QLatin1Char('.'), 0, 0));
    default:
        // Turned on and running, but it speaks another version of its interface, or another
        // program holds its name: the copy GNOME Shell loads at the next login answers.
        return extensionAccessTexts(State::notLoaded);
    }
}

} // namespace ostrel::gnome
