/*
 * Repairs the process environment's home and XDG folder variables in place, before Qt reads them.
 * A HOME that is not absolute is replaced from a supplied lookup, which by default is the
 * effective user's passwd entry. Single-folder XDG variables that are not absolute are unset, and
 * the two colon lists keep only their absolute entries.
 */
#include "program/XdgEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

namespace ostrel {

namespace {

QString userDatabaseHome()
{
    // A null entry or a null pw_dir both give an empty string, which the absolute-path test in the
    // caller then rejects.
    const passwd *entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
}

QString variable(const char *name)
{
    return QFile::decodeName(qgetenv(name));
}

} // namespace

std::optional<QString> settleXdgEnvironment()
{
    return settleXdgEnvironment(userDatabaseHome);
}

std::optional<QString> settleXdgEnvironment(const std::function<QString()> &passwdHome)
{
    if (!QDir::isAbsolutePath(variable("HOME"))) {
        const QString home = passwdHome();
        if (!QDir::isAbsolutePath(home)) {
            return QStringLiteral("Ostrel can’t start: HOME is not set to a folder, and the user "
                                  "database names no home folder for this user.");
        }
        qputenv("HOME", QFile::encodeName(home));
    }
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        // Variables that are not set are left alone; a set value that is empty or relative is
        // removed.
        if (qEnvironmentVariableIsSet(name) && !QDir::isAbsolutePath(variable(name))) {
            qunsetenv(name);
        }
    }
    for (const char *name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
        if (!qEnvironmentVariableIsSet(name)) {
            continue;
        }
        QStringList kept;
        for (const QString &folder : variable(name).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            if (QDir::isAbsolutePath(folder)) {
                kept << folder;
            }
        }
        // When no entry survives, the variable is removed rather than left empty: "a:/usr/share"
        // becomes "/usr/share", and "a:b" is unset.
        if (kept.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, QFile::encodeName(kept.join(QLatin1Char(':'))));
        }
    }
    return std::nullopt;
}

} // namespace ostrel
