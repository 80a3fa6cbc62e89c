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

namespace ostrel::gnome {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
// What the extension answers in place of the executable it names, as the installed copies have it.
const QByteArray programPlaceholder = "@OSTREL_PROGRAM@";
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
    copy.program = o.value(QLatin1String("ostrel-program")).toString();
    copy.build = o.value(QLatin1String("ostrel-build")).toString();
    copy.inUserFolder = inUserFolder;
    return copy;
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
    places.program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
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

QString installUserCopy(const ExtensionPlaces &places, const QString &build)
{
    const QString source = QStringLiteral(":/ostrel/gnome/") + build + QLatin1Char('/');
    const QString target = places.userFolder + QLatin1Char('/') + ShellExtension::uuid;
    if (!QDir().mkpath(target + QStringLiteral("/schemas"))) {
        return QStringLiteral("the folder %1 could not be made").arg(target);
    }
    const QStringList files{
        QStringLiteral("extension.js"), QStringLiteral("metadata.json"),
        QStringLiteral("schemas/gschemas.compiled"),
        QStringLiteral("schemas/org.gnome.shell.extensions.ostrel.gschema.xml")};
    for (const QString &name : files) {
        QFile file(source + name);
        if (!file.open(QIODevice::ReadOnly)) {
            return QStringLiteral("the program holds no %1 of the extension").arg(name);
        }
        QByteArray bytes = file.readAll();
        if (name == QLatin1String("metadata.json")) {
            bytes.replace(programPlaceholder, places.program.toUtf8());
        }
        if (!writeFile(target + QLatin1Char('/') + name, bytes)) {
            return QStringLiteral("%1 could not be written").arg(target + QLatin1Char('/') + name);
        }
    }
    return {};
}

ExtensionSetup::ExtensionSetup(GnomeBridge &bridge, QDBusConnection sessionBus,
                               ExtensionPlaces places, SettingsTool settings)
    : bridge_(bridge)
    , bus_(std::move(sessionBus))
    , places_(std::move(places))
    , settings_(settings ? std::move(settings) : SettingsTool(runGsettings))
{
}

int ExtensionSetup::shellMajorVersion()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({extensionsInterface, QStringLiteral("ShellVersion")});
    const QDBusMessage reply = bus_.call(get, QDBus::Block, shellCallMs);
    const QString version =
        qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString();
    return version.section(QLatin1Char('.'), 0, 0).toInt();
}

void ExtensionSetup::prepare()
{
    const int major = shellMajorVersion();
    if (major <= 0) {
        return; // no GNOME Shell to ask: nothing to set up for it
    }
    const QString build = buildForShell(major);
    const std::optional<InstalledExtension> copy = installedExtension(places_);
    // A copy answers this program when it names this executable; one of another build is no
    // copy this Shell loads.
    if (copy && copy->program == places_.program && copy->build == build) {
        return;
    }
    installProblem_ = installUserCopy(places_, build);
    if (!installProblem_.isEmpty()) {
        qCWarning(gnomeLog).noquote() << "The Ostrel extension for GNOME Shell could not be put in"
                                      << places_.userFolder << ":" << installProblem_;
        return;
    }
    installed_ = true;
    qCDebug(gnomeLog).noquote() << "Put the Ostrel extension into" << places_.userFolder
                                << "for GNOME Shell" << major;
    turnOnForNextLogin();
}

// GNOME Shell loads an extension it did not find at the start of the session only at the next
// login, and then only if it is listed as turned on.
void ExtensionSetup::turnOnForNextLogin()
{
    const std::optional<QString> list =
        settings_({QStringLiteral("get"), QStringLiteral("org.gnome.shell"),
                   QStringLiteral("enabled-extensions")});
    if (!list || list->contains(QLatin1Char('\'') + ShellExtension::uuid + QLatin1Char('\''))) {
        return;
    }
    // "@as []" or "['a', 'b']"
    QString value = list->startsWith(QLatin1String("@as")) ? QStringLiteral("[]") : *list;
    value.chop(1);
    value += (value.endsWith(QLatin1Char('[')) ? QString() : QStringLiteral(", "))
        + QLatin1Char('\'') + ShellExtension::uuid + QStringLiteral("']");
    if (!settings_({QStringLiteral("set"), QStringLiteral("org.gnome.shell"),
                    QStringLiteral("enabled-extensions"), value})) {
        qCWarning(gnomeLog, "The Ostrel extension could not be turned on for the next login.");
    }
}

AccessTexts ExtensionSetup::accessTexts()
{
    using State = AccessTexts::GnomeExtension;
    if (bridge_.isAvailable()) {
        return AccessTexts::gnomeExtension(State::notLoaded);
    }
    if (!installProblem_.isEmpty()) {
        return AccessTexts::gnomeExtension(State::notInstalled, installProblem_);
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get.setArguments({extensionsInterface, QStringLiteral("UserExtensionsEnabled")});
    const QDBusMessage allowed = bus_.call(get, QDBus::Block, shellCallMs);
    if (allowed.type() == QDBusMessage::ReplyMessage
        && !qvariant_cast<QDBusVariant>(allowed.arguments().value(0)).variant().toBool()) {
        return AccessTexts::gnomeExtension(State::extensionsTurnedOff);
    }
    QDBusMessage info = QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface,
                                                       QStringLiteral("GetExtensionInfo"));
    info.setArguments({ShellExtension::uuid});
    const QDBusMessage reply = bus_.call(info, QDBus::Block, shellCallMs);
    QVariantMap properties;
    if (reply.type() == QDBusMessage::ReplyMessage) {
        reply.arguments().value(0).value<QDBusArgument>() >> properties;
    }
    if (properties.isEmpty()) {
        // Not found when the session started.
        return AccessTexts::gnomeExtension(State::notLoaded);
    }
    const int state = int(properties.value(QStringLiteral("state")).toDouble());
    switch (state) {
    case disabled:
    case initialized:
    case disabling:
        return AccessTexts::gnomeExtension(State::turnedOff);
    case error:
    case outOfDate:
        return AccessTexts::gnomeExtension(State::stopped,
                                           properties.value(QStringLiteral("error")).toString());
    default:
        // Turned on and running, but it answers another copy of Ostrel or another version of its
        // interface: the copy put in place now is loaded at the next login.
        return AccessTexts::gnomeExtension(State::notLoaded);
    }
}

} // namespace ostrel::gnome
