/*
 * Builds each kind of storage error through a named factory that fills in the kind, the detail
 * text and the version, and turns them into the sentence the user reads. The constructor works out
 * that sentence once and keeps its UTF-8 bytes, so the pointer `what()` returns lives as long as
 * the error does. Factories for cases without a detail pass an empty text. For those cases,
 * equality then depends on the kind alone.
 */
#include "model/StorageError.h"
#include "model/BidiText.h"

#include <utility>

namespace ostrel {

StorageError::StorageError(Kind kind, QString detail, qint64 version)
    : kind_(kind)
    , detail_(std::move(detail))
    , version_(version)
{
    // The body runs after all three fields are set, which `errorDescription` reads. The bytes are
    // kept in a member because `what()` must return a pointer that outlives this call.
    what_ = errorDescription().toUtf8();
}

StorageError StorageError::openFailed(const QString &detail)
{
    return {Kind::openFailed, detail};
}
StorageError StorageError::storageUnavailable(const QString &detail)
{
    return {Kind::storageUnavailable, detail};
}
StorageError StorageError::corrupted(const QString &detail)
{
    return {Kind::corrupted, detail};
}
StorageError StorageError::readFailed(const QString &detail)
{
    return {Kind::readFailed, detail};
}
StorageError StorageError::writeFailed(const QString &detail)
{
    return {Kind::writeFailed, detail};
}
// This is the only factory that sets a version. The database path goes in the detail:
// `futureSchema(7, path)` reads "Update Ostrel for database version 7. File unchanged: " followed
// by the path and a full stop.
StorageError StorageError::futureSchema(qint64 version, const QString &databasePath)
{
    return {Kind::futureSchema, databasePath, version};
}
StorageError StorageError::migrationFailed(const QString &detail)
{
    return {Kind::migrationFailed, detail};
}
StorageError StorageError::backupFailed(const QString &detail)
{
    return {Kind::backupFailed, detail};
}
StorageError StorageError::recoveryFailed(const QString &detail)
{
    return {Kind::recoveryFailed, detail};
}
StorageError StorageError::resetFailed(const QString &detail)
{
    return {Kind::resetFailed, detail};
}
StorageError StorageError::duplicateName(const QString &name)
{
    return {Kind::duplicateName, name};
}
// The empty detail is never shown, because this kind's sentence has no detail in it.
StorageError StorageError::invalidName()
{
    return {Kind::invalidName, {}};
}
StorageError StorageError::emptyLayout()
{
    return {Kind::emptyLayout, {}};
}
StorageError StorageError::lastEntry()
{
    return {Kind::lastEntry, {}};
}
StorageError StorageError::entryNotFound()
{
    return {Kind::entryNotFound, {}};
}
StorageError StorageError::layoutNotFound()
{
    return {Kind::layoutNotFound, {}};
}

// The cases with a detail end their fixed sentence with a full stop and a space, and the detail is
// appended as it is. An empty detail leaves only that trailing space.
QString StorageError::errorDescription() const
{
    switch (kind_) {
    case Kind::openFailed:
        return QStringLiteral("Couldn’t open the database. ") + detail_;
    case Kind::storageUnavailable:
        return QStringLiteral("Storage is unavailable. ") + detail_;
    case Kind::corrupted:
        return QStringLiteral("The database is damaged. ") + detail_;
    case Kind::readFailed:
        return QStringLiteral("Couldn’t read saved layouts. ") + detail_;
    case Kind::writeFailed:
        return QStringLiteral("Couldn’t save changes. ") + detail_;
    case Kind::futureSchema:
        return QStringLiteral("Update Ostrel for database version ") + QString::number(version_)
            + QStringLiteral(". File unchanged: ") + detail_ + QStringLiteral(".");
    case Kind::migrationFailed:
        return QStringLiteral("Couldn’t upgrade the database. Original file kept. ") + detail_;
    case Kind::backupFailed:
        return QStringLiteral("Couldn’t create a backup. ") + detail_;
    case Kind::recoveryFailed:
        return QStringLiteral("Couldn’t recover the database. ") + detail_;
    case Kind::resetFailed:
        return QStringLiteral("Reset failed. No saved data removed. ") + detail_;
    case Kind::duplicateName:
        // The name is isolated so that its text direction cannot reorder the quotation marks
        // around it.
        return QStringLiteral("A layout named “") + BidiText::isolated(detail_)
            + QStringLiteral("” already exists.");
    case Kind::invalidName:
        return QStringLiteral("Enter a layout name.");
    case Kind::emptyLayout:
        return QStringLiteral("A layout needs at least one window.");
    case Kind::lastEntry:
        return QStringLiteral("Keep one window, or delete the layout.");
    case Kind::entryNotFound:
        return QStringLiteral("That saved window is no longer part of the layout.");
    case Kind::layoutNotFound:
        return QStringLiteral("That layout is no longer available.");
    }
    // This is reached only when `kind_` holds a value outside the listed enumerators, and it gives
    // empty text.
    return {};
}

} // namespace ostrel
