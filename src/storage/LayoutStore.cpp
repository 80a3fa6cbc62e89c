/*
 * Runs every layout and exclusion read or write as work on executor_, against the SQLite database
 * the store owns. Each public call returns a QCoro task. Writes call requireWritable before their
 * matching ...Now method. asRead and asWrite turn a SQLiteFailure into a StorageError read or
 * write failure. A list of layouts read early can be kept with keepLayoutsRead and served once to
 * the first loadLayouts, but only while the database's change mark shows nothing changed since.
 */
#include "storage/LayoutStore.h"

#include "model/StorageError.h"
#include "storage/SQLiteDatabase.h"
#include "storage/SQLiteFailure.h"
#include "storage/Schema.h"

#include <QFile>

#include <utility>

namespace ostrel {

namespace {

// What the user sees of a refusal of the database itself is the fixed sentence of the kind of
// work that failed, followed by a plain cause: "Couldn’t save changes. The disk is full (…)."
// rather than SQLite's bare "database or disk is full".
template <class Work>
auto asWrite(Work &&work) -> decltype(work())
{
    // Only SQLiteFailure is converted. A StorageError from requireWritable, or any other
    // exception, passes through unchanged.
    try {
        return work();
    } catch (const SQLiteFailure &failure) {
        throw StorageError::writeFailed(failure.described());
    }
}

template <class Work>
auto asRead(Work &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const SQLiteFailure &failure) {
        throw StorageError::readFailed(failure.described());
    }
}

} // namespace

// The database is taken as given: the constructor runs no migration.
LayoutStore::LayoutStore(StorePaths paths, std::optional<StorageNotice> notice,
                         std::unique_ptr<SQLiteDatabase> database, StoreEnvironment environment)
    : paths_(std::move(paths))
    , notice_(std::move(notice))
    , database_(std::move(database))
    , environment_(std::move(environment))
    , executor_(QStringLiteral("LayoutStore"))
{
}

LayoutStore::~LayoutStore() = default;

void LayoutStore::migrate(SQLiteDatabase &database, int version)
{
    // Upgrades the connection passed in, not database_, from the stored version.
    Schema::upgrade(database, version);
}

void LayoutStore::removeSidecars(const QString &databasePath)
{
    // A sidecar that is absent is simply not removed; the results of QFile::remove are ignored.
    for (const QString &suffix : StorePaths::sidecarSuffixes()) {
        QFile::remove(databasePath + suffix);
    }
}

// Each operation copies its arguments into the work it hands to the executor, so nothing the
// caller owns is touched off the main thread.

QCoro::Task<QList<Layout>> LayoutStore::loadLayouts()
{
    // The work captures this, so the store must outlive every task it hands out.
    return executor_.run([this] {
        return asRead([this] {
            // The kept list is used only when takeLayoutsRead finds the change mark unchanged;
            // otherwise the database is read again.
            if (std::optional<QList<Layout>> layouts = takeLayoutsRead()) {
                return *std::move(layouts);
            }
            return loadLayouts(*database_);
        });
    });
}

void LayoutStore::keepLayoutsRead(QList<Layout> layouts)
{
    try {
        // The change mark is stored with the layouts, so any later write changes it and voids the
        // kept list.
        layoutsRead_ = LayoutsRead{std::move(layouts), database_->changeMark()};
    } catch (...) {
        // The first load then reads them again.
    }
}

std::optional<QList<Layout>> LayoutStore::takeLayoutsRead()
{
    // Only once: later loads follow edits, which are read where they were made.
    std::optional<LayoutsRead> kept = std::exchange(layoutsRead_, std::nullopt);
    // std::exchange empties layoutsRead_ even when the mark no longer matches, so a stale list is
    // dropped rather than kept for a later load.
    if (!kept || database_->changeMark() != kept->mark) {
        return std::nullopt;
    }
    return std::move(kept->layouts);
}

QCoro::Task<QList<AppExclusion>> LayoutStore::loadExclusions()
{
    return executor_.run([this] { return asRead([this] { return loadExclusions(*database_); }); });
}

QCoro::Task<Layout> LayoutStore::createLayout(QString name, QList<DisplaySnapshot> displays,
                                              QList<WindowEntry> entries,
                                              std::optional<Shortcut> shortcut)
{
    // The name and lists are moved into the work, and the shortcut is copied, so the task holds
    // its own arguments.
    return executor_.run([this, name = std::move(name), displays = std::move(displays),
                          entries = std::move(entries), shortcut] {
        // Capturing by reference is sound here because asWrite runs the inner work at once, inside
        // the outer lambda whose captures outlive it.
        return asWrite([&] {
            // Checked inside the executor work, before createLayoutNow, so a store that may not
            // write refuses as a writeFailed error.
            requireWritable(StorageError::Kind::writeFailed);
            return createLayoutNow(name, displays, entries, shortcut);
        });
    });
}

QCoro::Task<bool> LayoutStore::replaceLayoutContent(QUuid id, QList<DisplaySnapshot> displays,
                                                    QList<WindowEntry> entries)
{
    return executor_.run([this, id, displays = std::move(displays), entries = std::move(entries)] {
        return asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            // The bool comes straight from replaceLayoutContentNow.
            return replaceLayoutContentNow(id, displays, entries);
        });
    });
}

QCoro::Task<void> LayoutStore::renameLayout(QUuid id, QString name)
{
    return executor_.run([this, id, name = std::move(name)] {
        asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            renameLayoutNow(id, name);
        });
    });
}

QCoro::Task<void> LayoutStore::deleteLayout(QUuid id)
{
    return executor_.run([this, id] {
        asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            deleteLayoutNow(id);
        });
    });
}

QCoro::Task<void> LayoutStore::removeEntry(QUuid layoutID, QUuid entryID)
{
    return executor_.run([this, layoutID, entryID] {
        asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            removeEntryNow(layoutID, entryID);
        });
    });
}

QCoro::Task<void> LayoutStore::updateShortcut(QUuid id, std::optional<Shortcut> shortcut)
{
    return executor_.run([this, id, shortcut] {
        asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            updateShortcutNow(id, shortcut);
        });
    });
}

QCoro::Task<void> LayoutStore::updateAutomation(QUuid id, bool enabled,
                                                std::optional<QString> signature)
{
    return executor_.run([this, id, enabled, signature = std::move(signature)] {
        asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            updateAutomationNow(id, enabled, signature);
        });
    });
}

QCoro::Task<void> LayoutStore::reassociateAutomation(QUuid id, QList<DisplaySnapshot> displays,
                                                     QString signature)
{
    return executor_.run(
        [this, id, displays = std::move(displays), signature = std::move(signature)] {
            asWrite([&] {
                requireWritable(StorageError::Kind::writeFailed);
                reassociateAutomationNow(id, displays, signature);
            });
        });
}

QCoro::Task<void> LayoutStore::addExclusion(QString bundleID, QString appName)
{
    return executor_.run([this, bundleID = std::move(bundleID), appName = std::move(appName)] {
        asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            addExclusionNow(bundleID, appName);
        });
    });
}

QCoro::Task<void> LayoutStore::removeExclusion(QString bundleID)
{
    return executor_.run([this, bundleID = std::move(bundleID)] {
        asWrite([&] {
            requireWritable(StorageError::Kind::writeFailed);
            removeExclusionNow(bundleID);
        });
    });
}

QCoro::Task<QString> LayoutStore::backupNow()
{
    // Not wrapped in asWrite and not checked with requireWritable here. Any errors leave exactly
    // as backupNowOnExecutor raises them.
    return executor_.run([this] { return backupNowOnExecutor(); });
}

QCoro::Task<std::optional<QString>> LayoutStore::resetDatabase()
{
    // The same holds for reset: resetDatabaseOnExecutor decides both its optional result and its
    // errors.
    return executor_.run([this] { return resetDatabaseOnExecutor(); });
}

} // namespace ostrel
