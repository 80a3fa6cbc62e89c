// A store that can be read but not written (a read-only disk, a folder its owner made 0500, a
// database file made read-only) used to show nothing at all: it opens to be read, with every
// change refused with the cause, and opens for writing as soon as a change finds that it may.
// Here the store is told that it may not write (the file calls answer so) while SQLite could;
// ReadOnlyFolderTest takes a real read-only disk and a real 0500 folder.

#include "FolderTestSupport.h"

#include "Await.h"

#include <QFile>

#include <cerrno>
#include <functional>
#include <system_error>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

QString systemText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

struct ReadOnlyStoreTest : FolderTest {
    // The library as the program leaves it when it quits: written through the store, in
    // write-ahead mode, with no log or index beside it.
    void writeLibrary()
    {
        writeDatabase(paths.database, {QStringLiteral("Desk"), QStringLiteral("Sofa")});
        open().store.reset();
        ASSERT_EQ(journalModeOf(paths.database), "wal");
    }

    static QStringList namesOf(const QList<Layout> &layouts)
    {
        QStringList names;
        for (const Layout &layout : layouts) {
            names << layout.name;
        }
        return names;
    }
};

TEST_F(ReadOnlyStoreTest, ItShowsTheLayoutsRefusesEveryChangeAndWritesOnceItMay)
{
    const struct {
        const char *what;
        QString refusedPath;
        int error;
        QString detail;
    } cases[] = {
        {"a folder its owner made read-only", "Ostrel$", EACCES,
         QStringLiteral("The storage folder is read-only or cannot be written (%1). Make “%2” "
                        "writable, then try again.")
             .arg(systemText(EACCES), paths.directory)},
        {"a read-only disk", "Ostrel$", EROFS,
         QStringLiteral("The disk is read-only (%1). Make “%2” writable, then try again.")
             .arg(systemText(EROFS), paths.directory)},
        {"a database file made read-only", "Ostrel\\.sqlite$", EACCES,
         QStringLiteral("The layout database is read-only or cannot be written (%1). Make “%2” "
                        "writable, then try again.")
             .arg(systemText(EACCES), paths.database)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(paths.directory).removeRecursively();
        writeLibrary();
        const QStringList before = snapshotOf(paths.directory);
        files->fail(FailingFileSystem::Call::writeAccess, c.refusedPath, c.error);

        StorageOpenResult opened = open();
        LayoutStore &store = *opened.store;
        ASSERT_TRUE(opened.notice);
        EXPECT_EQ(opened.notice->title, "Saved layouts are read-only");
        EXPECT_EQ(opened.notice->message,
                  "Ostrel can show and restore your layouts, but can’t save changes until it may "
                  "write to its storage folder again.");
        EXPECT_EQ(opened.notice->details, c.detail);
        EXPECT_EQ(store.readOnlyCause(), c.detail);
        const QList<Layout> layouts = await(store.loadLayouts());
        EXPECT_EQ(namesOf(layouts), (QStringList{"Desk", "Sofa"}));

        const Layout &desk = layouts.first();
        const DisplaySnapshot display = desk.displays.first();
        const WindowEntry entry = desk.entries.first();
        const StorageError refused = StorageError::writeFailed(c.detail);
        const struct {
            const char *name;
            std::function<void()> change;
            StorageError expected;
        } changes[] = {
            {"create", [&] { await(store.createLayout("New", {display}, {entry}, std::nullopt)); },
             refused},
            {"replace", [&] { await(store.replaceLayoutContent(desk.id, {display}, {entry})); },
             refused},
            {"rename", [&] { await(store.renameLayout(desk.id, "Renamed")); }, refused},
            {"delete", [&] { await(store.deleteLayout(desk.id)); }, refused},
            {"remove entry", [&] { await(store.removeEntry(desk.id, entry.id)); }, refused},
            {"shortcut",
             [&] {
                 await(store.updateShortcut(desk.id, Shortcut{1, 0x100}));
             },
             refused},
            {"automation", [&] { await(store.updateAutomation(desk.id, true, "sig")); }, refused},
            {"link", [&] { await(store.reassociateAutomation(desk.id, {display}, "sig")); },
             refused},
            {"exclude", [&] { await(store.addExclusion("org.example", "Example")); }, refused},
            {"include", [&] { await(store.removeExclusion("org.example")); }, refused},
            {"backup", [&] { await(store.backupNow()); }, StorageError::backupFailed(c.detail)},
            {"reset", [&] { await(store.resetDatabase()); }, StorageError::resetFailed(c.detail)},
        };
        for (const auto &change : changes) {
            EXPECT_EQ(storageErrorOf(change.change), change.expected) << change.name;
        }
        EXPECT_EQ(namesOf(await(store.loadLayouts())), (QStringList{"Desk", "Sofa"}));
        EXPECT_EQ(snapshotOf(paths.directory), before) << "a read-only store wrote to its folder";

        // Writable again: the next change opens the store for writing and goes through.
        files->stopFailing(FailingFileSystem::Call::writeAccess);
        await(store.renameLayout(desk.id, "Renamed"));
        EXPECT_EQ(store.readOnlyCause(), std::nullopt);
        EXPECT_EQ(namesOf(await(store.loadLayouts())), (QStringList{"Renamed", "Sofa"}));
        EXPECT_EQ(await(store.backupNow()), paths.backup);
        opened.store.reset();
        EXPECT_EQ(layoutNamesIn(paths.database), (QStringList{"Renamed", "Sofa"}));
        EXPECT_EQ(layoutNamesIn(paths.backup), (QStringList{"Renamed", "Sofa"}));
    }
}

// What a store that cannot be written cannot do: make a database, recover a damaged one or
// upgrade an old one. Each says so with the cause, and nothing in the folder changes.
TEST_F(ReadOnlyStoreTest, WhatNeedsWritingIsRefusedWithTheCause)
{
    const QString detail =
        QStringLiteral("The disk is read-only (%1). Make “%2” writable, then try again.")
            .arg(systemText(EROFS), paths.directory);
    const struct {
        const char *what;
        std::function<void()> prepare;
        StorageError expected;
    } cases[] = {
        {"no database", [] {}, StorageError::storageUnavailable(detail)},
        {"a damaged database with a good backup",
         [&] {
             writeDamagedDatabase(paths.database);
             writeDatabase(paths.backup, {QStringLiteral("Desk")});
         },
         // Its detail begins with what SQLite found; checked below by its end.
         StorageError::recoveryFailed({})},
        {"a database of an older version",
         [&] { writeDatabaseFromSql(paths.database, version1Schema()); },
         StorageError::storageUnavailable(
             detail
             + QStringLiteral(" The saved layouts must be upgraded, which writes to them."))},
        {"a database of a later version",
         [&] {
             writeDatabase(paths.database, {QStringLiteral("Desk")});
             SQLiteDatabase(paths.database, SQLiteOpenMode::readWrite,
                            SQLiteJournalPolicy::unchanged, 100)
                 .execute("PRAGMA user_version = 4;");
         },
         StorageError::futureSchema(4, paths.database)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(paths.directory).removeRecursively();
        QDir().mkpath(paths.directory);
        c.prepare();
        const QStringList before = snapshotOf(paths.directory);
        files->fail(FailingFileSystem::Call::writeAccess, "Ostrel$", EROFS);
        const StorageError error = storageErrorOf([&] { open(); });
        if (c.expected.kind() == StorageError::Kind::recoveryFailed) {
            EXPECT_EQ(error.kind(), c.expected.kind());
            EXPECT_TRUE(error.detail().endsWith(
                detail + QStringLiteral(" The original files were left in place.")))
                << error.detail().toStdString();
        } else {
            EXPECT_EQ(error, c.expected);
        }
        EXPECT_EQ(snapshotOf(paths.directory), before);
        files->stopFailing(FailingFileSystem::Call::writeAccess);
    }
}

} // namespace
