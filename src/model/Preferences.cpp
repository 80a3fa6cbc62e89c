#include "model/Preferences.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace ostrel {

namespace {

using Preferences::WriteProblem;

// Where QSettings keeps this user's settings: ~/.config, or wherever QSettings::setPath points
// (tests point it at a folder of their own). A settings object reads its files as it is made, so
// the folder is learnt from one for a name that no file has: the program's own file must be
// looked at before anything opens it.
QString settingsFilePath()
{
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope,
                          QStringLiteral("Ostrel-settings-location"));
    return QFileInfo(probe.fileName()).absoluteDir().filePath(QStringLiteral("Ostrel/Ostrel.conf"));
}

// Why the file cannot be used, or nothing (also when it does not exist yet). A link may point
// anywhere (another user's file, or /etc/shadow for a start with sudo -E): it is neither read
// nor written through. Opening a FIFO blocks until someone writes to it, and a device may do
// anything; only a regular file is read.
std::optional<QString> fileProblem(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return errno == ENOENT ? std::nullopt : std::optional<QString>(qt_error_string(errno));
    }
    if (S_ISLNK(status.st_mode)) {
        return QStringLiteral("it is a symbolic link");
    }
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("it is not a regular file");
    }
    return std::nullopt;
}

// The settings are seven short keys: a file many times their size was never written as this
// program's settings, and is not read whole only to find that out.
constexpr qint64 largestSettingsFile = 1024 * 1024;

// Whether the file holds what QSettings wrote: text, within the size of the settings, that
// QSettings reads without a format error. QSettings reads nearly anything as some keys, and would
// write all of them back beside a changed setting.
bool isSettingsFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (file.size() > largestSettingsFile || !file.open(QIODevice::ReadOnly)) {
        return file.size() <= largestSettingsFile;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0') || !bytes.isValidUtf8()) {
        return false;
    }
    const QSettings settings(path, QSettings::IniFormat);
    return settings.status() != QSettings::FormatError;
}

// A name beside the settings file that nothing has yet: "Ostrel.corrupt-<moment>.conf", the
// moment in UTC without the colons and full stops that do not belong in a file name.
QString keptSettingsPath(const QString &path)
{
    QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    stamp.replace(QLatin1Char('.'), QLatin1Char('-'));
    const QDir folder = QFileInfo(path).dir();
    for (int number = 1;; ++number) {
        const QString kept =
            folder.filePath(QStringLiteral("Ostrel.corrupt-") + stamp
                            + (number == 1 ? QString() : QStringLiteral("-%1").arg(number))
                            + QStringLiteral(".conf"));
        struct stat status = {};
        if (::lstat(QFile::encodeName(kept).constData(), &status) != 0) {
            return kept;
        }
    }
}

// A settings file that is not one is kept under a name of its own before anything is written
// in its place, never rewritten. Where it went, or why it could not be moved.
struct SetAside {
    std::optional<QString> keptAs;
    QString failure;
};

SetAside setAside(const QString &path)
{
    const QString kept = keptSettingsPath(path);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0) {
        return {std::nullopt, qt_error_string(errno)};
    }
    return {kept, {}};
}

// Takes other users' rights from the settings file, if it is the program's own: a regular file of
// this user's with no other name (a hard link would take the rights of the file it shares).
void closeToOthers(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    struct stat status = {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1
        && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
        ::fchmod(fd, status.st_mode & 07700);
    }
    ::close(fd);
}

// Only the user may read the settings: the folder is made 0700 and the file 0600, and a folder
// or file an older version made for everyone to read is closed when a setting is next written.
// Only the user's own: never through a link, and never a file that another name shares.
void preparePrivateFile(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat status = {};
    if (::mkdir(folderName.constData(), 0700) != 0 && ::lstat(folderName.constData(), &status) == 0
        && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) != 0) {
        ::chmod(folderName.constData(), status.st_mode & 07700);
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd); // else the write that follows fails and changes nothing
    }
    closeToOthers(path);
}

// Why nothing can be written in the folder, found by trying what QSettings does there (make a
// file, write to it, sync it): QSettings itself only says that it failed.
QString writeFailure(const QString &folder)
{
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(
        QStringLiteral(".Ostrel.conf.probe-%1").arg(QCoreApplication::applicationPid())));
    int error = 0;
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        const char byte = '\n';
        if (::write(fd, &byte, 1) != 1 || ::fsync(fd) != 0) {
            error = errno;
        }
        ::close(fd);
        ::unlink(probe.constData());
    }
    switch (error) {
    case 0:
        return QStringLiteral("it could not be written");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EACCES:
    case EPERM:
        return QStringLiteral("its folder is read-only");
    default:
        return qt_error_string(error);
    }
}

WriteProblem problemWriting(const QString &path, const QString &reason)
{
    return QStringLiteral("The change holds until Ostrel quits, but it couldn’t be saved in “%1”: "
                          "%2.")
        .arg(path, reason);
}

// One settings object per operation: it reads the file as it is now and writes it back when it
// goes away, so every change is on disk when the call returns. Null when the file cannot be
// used: reads give the defaults, and writes leave whatever is there as it is.
std::unique_ptr<QSettings> openSettings()
{
    const QString path = settingsFilePath();
    if (fileProblem(path) || QFileInfo(path).size() > largestSettingsFile) {
        return nullptr;
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::unique_ptr<QSettings> openSettingsForWriting()
{
    const QString path = settingsFilePath();
    if (fileProblem(path)) {
        return nullptr;
    }
    preparePrivateFile(path);
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QVariant readValue(const QString &key)
{
    const std::unique_ptr<QSettings> settings = openSettings();
    return settings ? settings->value(key) : QVariant();
}

// INI files keep no types: a Boolean comes back as the text "true" or "false" (or as a bool
// before the file was re-read). Anything else is not a Boolean.
std::optional<bool> readBoolean(const QString &key)
{
    const QVariant value = readValue(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
    }
    return std::nullopt;
}

std::optional<QString> readText(const QString &key)
{
    const QVariant value = readValue(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

// Makes the changes to the file and checks that they reached it.
WriteProblem change(const std::function<void(QSettings &)> &changes)
{
    const QString path = settingsFilePath();
    if (const std::optional<QString> problem = fileProblem(path)) {
        return problemWriting(path, *problem);
    }
    // QSettings locks the file with a file of its own, made anew; one that is in the way must
    // not be read or removed through a link.
    const QString lock = path + QStringLiteral(".lock");
    if (const std::optional<QString> problem = fileProblem(lock)) {
        return problemWriting(
            path, QStringLiteral("its lock file “%1” can’t be used (%2)").arg(lock, *problem));
    }
    if (!isSettingsFile(path)) {
        const SetAside aside = setAside(path);
        if (!aside.keptAs) {
            return problemWriting(path,
                                  QStringLiteral("it is not a settings file, and it couldn’t be "
                                                 "set aside (%1)")
                                      .arg(aside.failure));
        }
    }
    const std::unique_ptr<QSettings> settings = openSettingsForWriting();
    if (!settings) {
        return problemWriting(path, QStringLiteral("it cannot be used"));
    }
    changes(*settings);
    settings->sync();
    // QSettings gives the new file the rights of the one it replaces, which may have been a
    // hard link to a file that others may read.
    closeToOthers(path);
    if (settings->status() != QSettings::NoError) {
        return problemWriting(path,
                              settings->status() == QSettings::FormatError
                                  ? QStringLiteral("it is not a settings file")
                                  : writeFailure(QFileInfo(path).absolutePath()));
    }
    return std::nullopt;
}

// Nothing removes the key.
WriteProblem store(const QString &key, const std::optional<QVariant> &value)
{
    return change([&](QSettings &settings) {
        if (value) {
            settings.setValue(key, *value);
        } else {
            settings.remove(key);
        }
    });
}

WriteProblem write(const QString &key, const QVariant &value)
{
    return store(key, value);
}

WriteProblem writeBoolean(const QString &key, bool value)
{
    return write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

std::optional<QUuid> Preferences::selectedLayoutID()
{
    const std::optional<QString> text = readText(selectedLayoutIDKey);
    if (!text || text->size() != 36) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull()) {
        return std::nullopt;
    }
    return id;
}

Preferences::WriteProblem Preferences::setSelectedLayoutID(const std::optional<QUuid> &id)
{
    if (!id) {
        return store(selectedLayoutIDKey, std::nullopt);
    }
    return write(selectedLayoutIDKey, id->toString(QUuid::WithoutBraces).toUpper());
}

bool Preferences::automationEnabled()
{
    return readBoolean(automationEnabledKey).value_or(false);
}

Preferences::WriteProblem Preferences::setAutomationEnabled(bool enabled)
{
    return writeBoolean(automationEnabledKey, enabled);
}

bool Preferences::restoreFlashEnabled()
{
    return readBoolean(restoreFlashEnabledKey).value_or(true);
}

Preferences::WriteProblem Preferences::setRestoreFlashEnabled(bool enabled)
{
    return writeBoolean(restoreFlashEnabledKey, enabled);
}

HighlightColor Preferences::highlightColor()
{
    const std::optional<QString> text = readText(highlightColorKey);
    return (text ? fromRawValue<HighlightColor>(*text) : std::nullopt)
        .value_or(HighlightColor::blue);
}

Preferences::WriteProblem Preferences::setHighlightColor(HighlightColor color)
{
    return write(highlightColorKey, rawValue(color));
}

AppearancePreference Preferences::appearance()
{
    const std::optional<QString> text = readText(appearanceKey);
    return (text ? fromRawValue<AppearancePreference>(*text) : std::nullopt)
        .value_or(AppearancePreference::system);
}

Preferences::WriteProblem Preferences::setAppearance(AppearancePreference appearance)
{
    return write(appearanceKey, rawValue(appearance));
}

Preferences::WriteProblem Preferences::encodeShortcut(const std::optional<Shortcut> &shortcut,
                                                      const QString &key)
{
    return store(key, shortcut ? std::optional<QVariant>(shortcut->toJson()) : std::nullopt);
}

std::optional<Shortcut> Preferences::decodeShortcut(const QString &key)
{
    const QVariant value = readValue(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return Shortcut::fromJson(value.toByteArray());
}

Preferences::WriteProblem Preferences::reset()
{
    return change([](QSettings &settings) {
        for (const QString &key :
             {selectedLayoutIDKey, globalShortcutKey, automationEnabledKey, restoreFlashEnabledKey,
              highlightColorKey, appearanceKey, didPromptForAccessibilityKey}) {
            settings.remove(key);
        }
    });
}

std::optional<QString> Preferences::settingsFileProblem()
{
    const QString path = settingsFilePath();
    if (const std::optional<QString> problem = fileProblem(path)) {
        return QStringLiteral(
                   "Ostrel’s settings file “%1” can’t be used (%2). It is left as it is: the "
                   "settings start from their defaults, and changes to them are not kept.")
            .arg(path, *problem);
    }
    if (isSettingsFile(path)) {
        return std::nullopt;
    }
    const SetAside aside = setAside(path);
    if (!aside.keptAs) {
        return QStringLiteral("Ostrel’s settings file “%1” is not a settings file, and it "
                              "couldn’t be set aside (%2). It is left as it is: the settings "
                              "start from their defaults, and changes to them are not kept.")
            .arg(path, aside.failure);
    }
    return QStringLiteral("Ostrel’s settings file “%1” is not a settings file. It is kept as "
                          "“%2”, and the settings start from their defaults.")
        .arg(path, *aside.keptAs);
}

} // namespace ostrel
