#include "storage/LayoutStore.h"

#include "model/StorageError.h"
#include "storage/DatabaseFileLock.h"
#include "storage/DatabaseHeader.h"
#include "storage/ErrorDescription.h"
#include "storage/SQLiteDatabase.h"
#include "storage/SQLiteFailure.h"
#include "storage/Schema.h"
#include "storage/StorageLog.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

namespace ostrel {

namespace {

// The system's refusal to write a file, in words: a file the user made read-only is the
// database's own cause, not its folder's.
QString fileRefusalText(int error)
{
    if (error == EACCES || error == EPERM) {
        return QStringLiteral("The layout database is read-only or cannot be written (")
            + QString::fromStdString(std::generic_category().message(error)) + QLatin1Char(')');
    }
    return errorText(error);
}

StorageError failureOfKind(StorageError::Kind kind, const QString &detail)
{
    switch (kind) {
    case StorageError::Kind::backupFailed:
        return StorageError::backupFailed(detail);
    case StorageError::Kind::resetFailed:
        return StorageError::resetFailed(detail);
    default:
        return StorageError::writeFailed(detail);
    }
}

// Whether a side file holds anything: a log or journal with content holds changes that a
// reader that ignores it would miss.
bool holdsSomething(const QString &path)
{
    const QFileInfo file(path);
    return file.exists() && file.size() > 0;
}

// A reading connection that leaves the folder as it is. A log or journal with content needs
// SQLite's own reading, which must find (or make) the shared-memory index; without one the file
// alone is the whole library, and it is read as a file that nothing changes, which needs neither
// locks nor an index.
std::unique_ptr<SQLiteDatabase> openReadingConnection(const StorePaths &paths,
                                                      const StoreEnvironment &environment)
{
    const bool pending = holdsSomething(paths.database + QStringLiteral("-wal"))
        || holdsSomething(paths.database + QStringLiteral("-journal"));
    return std::make_unique<SQLiteDatabase>(
        paths.database, pending ? SQLiteOpenMode::readOnly : SQLiteOpenMode::readOnlyUnchanging,
        SQLiteJournalPolicy::unchanged, environment.preOpenBusyTimeoutMilliseconds);
}

} // namespace

QString LayoutStore::foreignFileDetail(const QString &path, const QString &problem)
{
    return QStringLiteral("“") + path + QStringLiteral("” can’t be used: ") + problem
        + QStringLiteral(". Ostrel reads and writes only files of its own there; move it away, "
                         "then try again.");
}

QString LayoutStore::WriteRefusal::detail() const
{
    return cause + QStringLiteral(". Make “") + path
        + QStringLiteral("” writable, then try again.");
}

std::optional<QString> LayoutStore::readOnlyCause() const
{
    const QMutexLocker locker(&readOnlyMutex_);
    if (!readOnly_) {
        return std::nullopt;
    }
    return readOnly_->detail();
}

std::optional<LayoutStore::WriteRefusal> LayoutStore::writeRefusal(const StorePaths &paths,
                                                                   FileSystem &files)
{
    if (const int error = files.writeRefusal(paths.directory); error != 0) {
        return WriteRefusal{errorText(error), paths.directory};
    }
    for (const QString &suffix : QStringList{QString()} + StorePaths::sidecarSuffixes()) {
        const QString path = paths.database + suffix;
        if (const int error = files.writeRefusal(path); error != 0) {
            return WriteRefusal{fileRefusalText(error), path};
        }
    }
    return std::nullopt;
}

void LayoutStore::refuseForeignFiles(const StorePaths &paths)
{
    QStringList checked{paths.database};
    for (const QString &suffix : StorePaths::sidecarSuffixes()) {
        checked << paths.database + suffix;
    }
    for (const QString &path : std::as_const(checked)) {
        if (const std::optional<QString> problem = foreignDatabaseProblem(path, keptSetPrefix())) {
            qCWarning(storageLog).noquote()
                << "The store's file" << path << "is not used:" << *problem;
            throw StorageError::storageUnavailable(foreignFileDetail(path, *problem));
        }
    }
}

StorageOpenResult LayoutStore::openReadOnly(const StorePaths &paths, const WriteRefusal &refusal,
                                            const StoreEnvironment &environment)
{
    if (!environment.files->exists(paths.database)) {
        throw StorageError::storageUnavailable(refusal.detail());
    }
    const auto damaged = [&](const QString &reason) {
        return StorageError::recoveryFailed(reason + QLatin1Char(' ') + refusal.detail()
                                            + QStringLiteral(" The original files were left in "
                                                             "place."));
    };
    if (const std::optional<SQLiteFailure> damage = DatabaseHeader::damage(paths.database)) {
        throw damaged(damage->described());
    }
    std::unique_ptr<SQLiteDatabase> database;
    std::optional<QList<Layout>> layouts;
    try {
        database = openReadingConnection(paths, environment);
        const int version = schemaVersion(*database);
        Schema::requirePlausibleVersion(version);
        if (Schema::isNewer(version)) {
            throw StorageError::futureSchema(version, paths.database);
        }
        if (version != Schema::currentVersion) {
            throw StorageError::storageUnavailable(
                refusal.detail()
                + QStringLiteral(" The saved layouts must be upgraded, which writes to them."));
        }
        // Everything a writable store's opening proves, on the one reading connection.
        database->integrityCheck();
        Schema::requireLayoutDatabase(*database, version);
        layouts = loadLayouts(*database);
        loadExclusions(*database);
        database->foreignKeyCheck();
    } catch (const SQLiteFailure &failure) {
        if (failure.primary == SQLITE_CORRUPT || failure.primary == SQLITE_NOTADB) {
            throw damaged(failure.described());
        }
        throw StorageError::storageUnavailable(failure.described() + QLatin1Char(' ')
                                               + refusal.detail());
    } catch (const StorageError &error) {
        if (error.kind() == StorageError::Kind::readFailed) {
            throw damaged(error.detail());
        }
        throw;
    }
    qCWarning(storageLog).noquote()
        << "The saved layouts can be read but not changed:" << refusal.detail();
    const StorageNotice notice{
        QStringLiteral("Saved layouts are read-only"),
        QStringLiteral("Ostrel can show and restore your layouts, but can’t save changes until "
                       "it may write to its storage folder again."),
        refusal.detail()};
    auto store = std::make_unique<LayoutStore>(paths, notice, std::move(database), environment);
    store->readOnly_ = refusal;
    store->keepLayoutsRead(*std::move(layouts));
    return StorageOpenResult{std::move(store), notice, paths};
}

std::optional<QString> LayoutStore::displacement() const
{
    std::shared_ptr<DatabaseFileLock> lock;
    {
        const QMutexLocker locker(&readOnlyMutex_);
        lock = fileLock_;
    }
    // The lock is held on the file the connection has open, whatever its name now.
    if (!lock || lock->isOn(paths_.database)) {
        return std::nullopt;
    }
    return QStringLiteral("The storage folder “") + paths_.directory
        + QStringLiteral("” was moved, renamed or removed while Ostrel was running: a change "
                         "saved now would be missing at the next start. Put the folder back, "
                         "then try again.");
}

void LayoutStore::requireWritable(StorageError::Kind kind)
{
    if (const std::optional<QString> displaced = displacement()) {
        qCWarning(storageLog).noquote() << "A change is refused:" << *displaced;
        throw StorageError::storageUnavailable(*displaced);
    }
    {
        const QMutexLocker locker(&readOnlyMutex_);
        if (!readOnly_) {
            return;
        }
        if (const std::optional<WriteRefusal> refusal = writeRefusal(paths_, *environment_.files)) {
            readOnly_ = refusal;
            throw failureOfKind(kind, refusal->detail());
        }
    }
    try {
        reopenForWriting();
    } catch (const StorageError &error) {
        throw failureOfKind(kind, error.errorDescription());
    }
    if (const std::optional<QString> cause = readOnlyCause()) {
        throw failureOfKind(kind, *cause);
    }
}

void LayoutStore::reopenForWriting()
{
    // The reading connection goes first: opening may upgrade, back up or recover the file, and
    // none of that may happen beneath a connection of this process.
    layoutsRead_.reset();
    database_->close();
    StorageOpenResult reopened;
    try {
        reopened = open(paths_, environment_);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            database_ = openReadingConnection(paths_, environment_);
        } catch (...) {
            // Every later read then says that the database is closed.
        }
        qCWarning(storageLog).noquote()
            << "The saved layouts could not be opened for writing:" << descriptionOf(failure);
        std::rethrow_exception(failure);
    }
    // Still read-only when the folder was taken away again in between: the new reading
    // connection serves as the old one did.
    const QMutexLocker locker(&readOnlyMutex_);
    database_ = std::move(reopened.store->database_);
    fileLock_ = reopened.store->fileLock_;
    readOnly_ = reopened.store->readOnly_;
    if (reopened.notice && !readOnly_) {
        qCWarning(storageLog).noquote()
            << "Opened the saved layouts for writing:" << reopened.notice->title
            << reopened.notice->message << reopened.notice->details.value_or(QString());
    }
}

} // namespace ostrel
