#include "storage/SQLiteFailure.h"

#include "storage/FileSystem.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>

namespace ostrel {

SQLiteFailure SQLiteFailure::of(sqlite3 *connection)
{
    return of(connection, QString::fromUtf8(sqlite3_errmsg(connection)));
}

SQLiteFailure SQLiteFailure::of(sqlite3 *connection, QString message)
{
    return of(connection, std::move(message), QString());
}

namespace {

// The database file the connection has open, else the given one.
QString databasePath(sqlite3 *connection, const QString &path)
{
    const char *name = connection ? sqlite3_db_filename(connection, "main") : nullptr;
    return name && *name ? QString::fromUtf8(name) : path;
}

// SQLite retries a file it cannot make or open for writing as read-only, and keeps the error of
// that last try: a log or backup that a read-only folder kept from being made reads as missing.
// The folder tells what really stopped it. A file that is simply not there (its folder is
// writable) says nothing about the folder: no system error then.
int causeOfMissingFile(const QString &path)
{
    if (path.isEmpty()) {
        return ENOENT;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        return ENOENT;
    }
    return folderWriteRefusal(folder);
}

} // namespace

SQLiteFailure SQLiteFailure::of(sqlite3 *connection, QString message, const QString &path)
{
    int primary = sqlite3_errcode(connection);
    // SQLite records the system's error only for these two; for any other code what it holds
    // is left from an earlier failure.
    int error = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN
        ? sqlite3_system_errno(connection)
        : 0;
    if (primary == SQLITE_IOERR && (error == ENOSPC || error == EDQUOT)) {
        primary = SQLITE_FULL;
    }
    if (primary == SQLITE_CANTOPEN && error == ENOENT) {
        error = causeOfMissingFile(databasePath(connection, path));
    }
    // SQLite reports a lock that the file system refuses (ENOLCK on NFS or a FUSE file system)
    // as busy and keeps no system error: only trying a lock of our own tells the two apart.
    if (primary == SQLITE_BUSY) {
        const QString file = databasePath(connection, path);
        if (!file.isEmpty()) {
            error = lockingRefusal(QFileInfo(file).absolutePath());
        }
    }
    return SQLiteFailure{primary, sqlite3_extended_errcode(connection), std::move(message), error};
}

namespace {

const QString diskFull = QStringLiteral("The disk is full (");
const QString diskReadOnly = QStringLiteral("The disk is read-only (");
const QString folderReadOnly =
    QStringLiteral("The storage folder is read-only or cannot be written (");
const QString noLocks =
    QStringLiteral("The storage folder’s file system does not support file locks (");

// The extended codes of a lock that SQLite could not take or give back.
bool isLockError(int extended)
{
    switch (extended) {
    case SQLITE_IOERR_LOCK:
    case SQLITE_IOERR_RDLOCK:
    case SQLITE_IOERR_UNLOCK:
    case SQLITE_IOERR_CHECKRESERVEDLOCK:
    case SQLITE_IOERR_SHMLOCK:
        return true;
    default:
        return false;
    }
}

// What the system's error says about the cause, where it says more than SQLite's code: SQLite
// reports a folder it may not write to as "unable to open database file", and a full disk in
// some places as a plain I/O error.
QString leadForSystemError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return diskFull;
    case EROFS:
        return diskReadOnly;
    case ENOLCK:
        return noLocks;
    default:
        return {};
    }
}

QString leadForCode(int primary, int extended, int error)
{
    switch (primary) {
    case SQLITE_PERM:
    case SQLITE_READONLY:
        // The log or journal cannot be made beside the database.
        if (extended == SQLITE_READONLY_DIRECTORY) {
            return folderReadOnly;
        }
        return QStringLiteral("The layout database is read-only or cannot be written (");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Another app or connection is using the layout database (");
    case SQLITE_IOERR:
        if (isLockError(extended)) {
            return noLocks;
        }
        if (error == EACCES || error == EPERM) {
            return folderReadOnly;
        }
        return QStringLiteral("The disk reported an I/O error (");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("SQLite reported damaged or invalid data (");
    case SQLITE_FULL:
        return diskFull;
    case SQLITE_CANTOPEN:
        switch (error) {
        case EACCES:
        case EPERM:
            return folderReadOnly;
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("The storage folder is missing (");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("Too many files are open (");
        default:
            return QStringLiteral("The layout database could not be opened (");
        }
    default:
        return {};
    }
}

} // namespace

QString SQLiteFailure::described() const
{
    QString lead = leadForSystemError(systemError);
    if (lead.isEmpty()) {
        lead = leadForCode(primary, extended, systemError);
    }
    if (lead.isEmpty()) {
        return message;
    }
    return lead + message + QStringLiteral(").");
}

} // namespace ostrel
