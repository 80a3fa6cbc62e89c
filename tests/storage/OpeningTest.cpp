/*
 * Checks what opening the layout store makes of each state the storage folder can be found in: an
 * open store with or without a notice, or an error, and which files are left behind. A table of
 * starting states feeds one parameterised test that prepares the folder through the FolderTest
 * fixture, may hold file locks through a LockHolder for the whole open, then compares the notice
 * title or the error text and the folder's listing. Two more tables cover rows the readers refuse
 * and damaged backups beside a good database. The remaining tests follow single paths: copying
 * from the previous location, copies cut off by a FailingFileSystem, the order in which checks
 * name damage, dates under a far-off clock, upgrade notices, leftover cleanup, hot journals, file
 * modes under several umasks, and a folder moved under an open store.
 */
#include "FolderTestSupport.h"

#include "Await.h"
#include "LogRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// --- What opening makes of each state the folder can be found in ------------------------------

struct StartingState {
    // Printed by PrintTo and used as the generated test name by the instantiation, so it must be
    // unique and hold only letters, digits and underscores.
    const char *name;
    // Builds the starting state through the fixture, may shorten its timeouts, and returns a
    // LockHolder whose locks stay held for as long as the test keeps it, or null when no lock is
    // needed.
    std::function<std::unique_ptr<LockHolder>(FolderTest &)> prepare;
    // The storage folder once the store is closed again.
    QStringList files;
    // The notice's title; empty for none.
    QString notice;
    // The error's text, "{database}" standing for the database path; empty when opening works.
    QString error;
};

// Without this gtest would dump the struct's bytes, std::function included, as the parameter's
// description.
void PrintTo(const StartingState &state, std::ostream *out)
{
    *out << state.name;
}

// Prepares nothing and holds no lock: the folder stays as the fixture left it.
std::unique_ptr<LockHolder> nothing(FolderTest &)
{
    return nullptr;
}

// The name under which recovery keeps a damaged file; the expected listings below use it, so it
// has to match what folderFiles later finds.
const QString stamp = FolderTest::keptName();

// Each listing is in sorted order, the order folderFiles compares in, e.g. "Ostrel.backup.sqlite",
// then the kept name, then "Ostrel.sqlite".
const StartingState startingStates[] = {
    {"NoDatabase", nothing, {"Ostrel.sqlite"}, {}, {}},
    {"PreviousLocationOnly",
     [](FolderTest &f) {
         // Database, backup and a stale index in the previous location; the expected listing has
         // no "-shm", so the index is not carried over.
         writeDatabase(f.inPrevious("layouts.sqlite"), {"Desk"});
         writeDatabase(f.inPrevious("layouts.backup.sqlite"), {"Desk"});
         writeBytes(f.inPrevious("layouts.sqlite-shm"), "stale index");
         return nullptr;
     },
     {"Ostrel.backup.sqlite", "Ostrel.sqlite"},
     "Saved layouts copied to Ostrel",
     {}},
    {"PreviousLocationAndADatabase",
     [](FolderTest &f) {
         // A database already in the new folder wins: the previous location is ignored, no notice
         // is given and no backup is made.
         writeDatabase(f.inPrevious("layouts.sqlite"), {"Old"});
         writeDatabase(f.paths.database, {"Current"});
         return nullptr;
     },
     {"Ostrel.sqlite"},
     {},
     {}},
    // A file that exists but that the program did not write is damage: taken for a new library
    // it would be silently empty, and the next backup would replace the good one with it.
    {"ZeroByteFile",
     [](FolderTest &f) {
         // The folder is made first because the file is written raw; the cases that use
         // writeDatabase skip this step.
         QDir().mkpath(f.paths.directory);
         // An empty file is damage, not a new library, so recovery keeps it and starts clean.
         writeBytes(f.paths.database, {});
         return nullptr;
     },
     {stamp, "Ostrel.sqlite"},
     "Starting with a clean slate",
     {}},
    {"ZeroByteFileWithAGoodBackup",
     [](FolderTest &f) {
         QDir().mkpath(f.paths.directory);
         writeBytes(f.paths.database, {});
         // The backup holds only "Desk", so a recovered store shows the backup's contents rather
         // than anything from the empty file.
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"ForeignDatabaseWithAGoodBackup",
     [](FolderTest &f) {
         QDir().mkpath(f.paths.directory);
         // A sound SQLite file with none of the store's tables: not one the program wrote.
         writeDatabaseFromSql(f.paths.database, "CREATE TABLE notes (text TEXT);");
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"CurrentVersionWithoutItsTablesWithAGoodBackup",
     [](FolderTest &f) {
         QDir().mkpath(f.paths.directory);
         // The right user_version and a table of the right name are not enough; the file still
         // lacks the store's tables and columns.
         writeDatabaseFromSql(f.paths.database,
                              "CREATE TABLE layouts (id TEXT); PRAGMA user_version = 3;");
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    // Damaged header bytes. With a write version above 2 SQLite would open the file read-only
    // and refuse every edit as "readonly"; no release can have written four bytes of version.
    {"UnknownWriteVersionWithAGoodBackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         // Offset 18 of the SQLite header is the file format write version.
         setByte(f.paths.database, 18, '\xff');
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    // SQLite refuses a schema format above 4 as an "unsupported file format" (an error, not
    // damage), which left the user locked out with a good backup beside the file.
    {"UnknownSchemaFormatWithAGoodBackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         // Offset 47 is the last byte of the four-byte schema format number at offsets 44 to 47.
         setByte(f.paths.database, 47, '\xff');
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"UnknownSchemaFormatSWithAGoodBackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         // A printable byte in the same place, still above the highest format SQLite accepts.
         setByte(f.paths.database, 47, 'S');
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    // A page size that is no power of two, and one that is but does not fit the file.
    {"ImpossiblePageSizeWithAGoodBackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         // Offset 16 is the high byte of the two-byte page size in the SQLite header.
         setByte(f.paths.database, 16, '\x03');
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"WrongPageSizeWithAGoodBackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         // Same field, with a value that is a power of two but does not match the file's pages.
         setByte(f.paths.database, 16, '\x02');
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"ImpossibleSchemaVersionWithAGoodBackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         // The temporary connection is closed at the end of the statement, before the backup is
         // written.
         SQLiteDatabase(f.paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged,
                        100)
             .execute("PRAGMA user_version = 335544323;");
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"NegativeSchemaVersionWithoutABackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk"});
         // No release writes a negative version; with no backup the store starts clean and keeps
         // the file.
         SQLiteDatabase(f.paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged,
                        100)
             .execute("PRAGMA user_version = -3;");
         return nullptr;
     },
     {stamp, "Ostrel.sqlite"},
     "Starting with a clean slate",
     {}},
    // A later release's file stands a few versions above this one's, 16 at most.
    {"HighestPlausibleSchemaVersion",
     [](FolderTest &f) {
         // 19 is 3 plus 16, the highest version read as a later release's, so the file is left as
         // it is and the user is asked to update.
         writeDatabase(f.paths.database, {"Desk"});
         SQLiteDatabase(f.paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged,
                        100)
             .execute("PRAGMA user_version = 19;");
         return nullptr;
     },
     {"Ostrel.sqlite"},
     {},
     "Update Ostrel for database version 19. File unchanged: {database}."},
    {"SchemaVersionJustBeyondAnyReleaseWithAGoodBackup",
     [](FolderTest &f) {
         // One past 19: no longer a plausible later release, so it is damage and the backup is
         // restored.
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         SQLiteDatabase(f.paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged,
                        100)
             .execute("PRAGMA user_version = 20;");
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    // One byte of the version's four flipped (the lowest reads as 255): damage, which locked the
    // user out with "Update Ostrel" while a good backup lay beside it.
    {"SchemaVersionWithADamagedByteWithAGoodBackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk", "Sofa"});
         // Offset 63 is the lowest byte of the four-byte big-endian user_version at offsets 60 to
         // 63; 3 there becomes 255, outside 4 to 19.
         setByte(f.paths.database, 63, '\xff');
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"SchemaVersionWithADamagedUpperByteWithoutABackup",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk"});
         // Offset 61 is the second-highest byte of the version; 1 there adds 65536 to it, far
         // above 19.
         setByte(f.paths.database, 61, '\x01');
         return nullptr;
     },
     {stamp, "Ostrel.sqlite"},
     "Starting with a clean slate",
     {}},
    {"Garbage",
     [](FolderTest &f) {
         // Bytes that are not a database at all; without a backup the store starts clean.
         writeGarbage(f.paths.database);
         return nullptr;
     },
     {stamp, "Ostrel.sqlite"},
     "Starting with a clean slate",
     {}},
    {"DamagedPageWithAGoodBackup",
     [](FolderTest &f) {
         // A page SQLite cannot read, with a good backup to restore from.
         writeDamagedDatabase(f.paths.database);
         writeDatabase(f.paths.backup, {"Desk"});
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    // An index entry that no longer matches its row passes SQLite's quick check, and the
    // layout would then load without that window; opening treats it as the damage it is.
    {"DamagedIndexWithAGoodBackup",
     [](FolderTest &f) {
         // The backup is written with the same last argument as the damaged file, only without the
         // damaged index.
         writeDatabaseWithDamagedIndex(f.paths.database, {"Desk"}, 4);
         writeDatabase(f.paths.backup, {"Desk"}, 4);
         return nullptr;
     },
     {"Ostrel.backup.sqlite", stamp, "Ostrel.sqlite"},
     "Your layouts are back",
     {}},
    {"DamagedIndexWithoutABackup",
     [](FolderTest &f) {
         writeDatabaseWithDamagedIndex(f.paths.database, {"Desk", "Sofa"}, 4);
         return nullptr;
     },
     {stamp, "Ostrel.sqlite"},
     "Starting with a clean slate",
     {}},
    {"SchemaVersion4",
     [](FolderTest &f) {
         // One above the current version 3: an update is asked for and the file stays unchanged.
         writeDatabase(f.paths.database, {"Desk"});
         SQLiteDatabase(f.paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged,
                        100)
             .execute("PRAGMA user_version = 4;");
         return nullptr;
     },
     {"Ostrel.sqlite"},
     {},
     "Update Ostrel for database version 4. File unchanged: {database}."},
    {"Version1WithABackupThatCannotBeWritten",
     [](FolderTest &f) {
         // An upgrade from version 1 needs a backup first.
         writeDatabaseFromSql(f.paths.database, version1Schema());
         // A directory where the backup belongs makes every backup write fail, so the upgrade
         // pauses and the error ends with the system's "Is a directory"; the listing shows that
         // directory's name.
         QDir().mkpath(f.paths.backup + "/in-the-way");
         return nullptr;
     },
     {"Ostrel.backup.sqlite", "Ostrel.sqlite"},
     {},
     "Storage is unavailable. Upgrade paused: backup failed. Couldn’t create a backup. Backup "
     "update failed. Previous backup kept. Is a directory"},
    {"HeldBusyByAnotherProcess",
     [](FolderTest &f) {
         writeDatabase(f.paths.database, {"Desk"});
         // Both waits shortened so the busy failure arrives after about 20 ms.
         f.environment.preOpenBusyTimeoutMilliseconds = 20;
         f.environment.busyTimeoutMilliseconds = 20;
         // A writer of another process between its pending and its exclusive lock.
         return std::make_unique<LockHolder>(
             QList<LockHolder::Range>{{f.paths.database, F_WRLCK, pendingByte, 1}});
     },
     {"Ostrel.sqlite"},
     {},
     "Storage is unavailable. Another app or connection is using the layout database (database "
     "is locked)."},
    {"RecoveryLockHeldOnTheDatabase",
     [](FolderTest &f) {
         // A read lock on SQLite's first shared byte: another process has the file open, so
         // recovery must not move it.
         writeGarbage(f.paths.database);
         // A reader of another process.
         return std::make_unique<LockHolder>(
             QList<LockHolder::Range>{{f.paths.database, F_RDLCK, sharedFirstByte, 1}});
     },
     {"Ostrel.sqlite"},
     {},
     "Storage is unavailable. Another app has the layout database open. Close it or try again."},
    {"RecoveryLockHeldOnTheSharedMemoryFile",
     [](FolderTest &f) {
         writeGarbage(f.paths.database);
         // The "-shm" file must exist for its bytes to be locked; it stays, as the expected
         // listing shows.
         writeBytes(f.paths.database + "-shm", QByteArray(64, 'x'));
         return std::make_unique<LockHolder>(
             QList<LockHolder::Range>{{f.paths.database + "-shm", F_WRLCK, 0, 8}});
     },
     {"Ostrel.sqlite", "Ostrel.sqlite-shm"},
     {},
     "Storage is unavailable. Another app has the layout database open. Close it or try again."},
};

// Combines the folder fixture with the StartingState parameter.
struct StartingStateTest : FolderTest, ::testing::WithParamInterface<StartingState> {};

TEST_P(StartingStateTest, OpensOrFailsAndLeavesTheExpectedFiles)
{
    const StartingState &state = GetParam();
    // Kept until the end of the test so any locks span the open and the checks after it.
    const std::unique_ptr<LockHolder> holder = state.prepare(*this);
    if (holder) {
        // A lock that was not taken would make the case pass or fail for the wrong reason; this
        // stops the test at once.
        ASSERT_TRUE(holder->holding());
    }
    // Compared only when opening fails, where no file may change.
    const QStringList before = snapshotOf(paths.directory);

    if (state.error.isEmpty()) {
        StorageOpenResult result = open();
        ASSERT_TRUE(result.store);
        // An empty expected notice stands for none, so a missing notice is compared as an empty
        // title.
        EXPECT_EQ(result.notice ? result.notice->title : QString(), state.notice);
        EXPECT_EQ(result.store->notice(), result.notice);
        EXPECT_EQ(result.paths, paths);
        EXPECT_EQ(result.store->paths(), paths);
        // Closing the store first lets the version and journal mode be read from the file as the
        // store left it.
        result.store.reset();
        EXPECT_EQ(userVersionOf(paths.database), "3");
        // Every successful open leaves the database at version 3 in WAL mode, whatever state it
        // started in.
        EXPECT_EQ(journalModeOf(paths.database), "wal");
    } else {
        // storageErrorOf runs the open and hands back the StorageError it throws.
        const StorageError error = storageErrorOf([&] { open(); });
        EXPECT_EQ(error.errorDescription(),
                  QString(state.error).replace("{database}", paths.database));
        EXPECT_EQ(snapshotOf(paths.directory), before) << "opening changed files";
    }
    // Checked in both branches, after the store is closed.
    EXPECT_EQ(folderFiles(), state.files);
}

// Each instance is named after its state, as PrintTo prints it.
INSTANTIATE_TEST_SUITE_P(Folder, StartingStateTest, ::testing::ValuesIn(startingStates),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Details of the paths above ----------------------------------------------------------------

struct OpeningTest : FolderTest {};

TEST_F(OpeningTest, ANewDatabaseIsEmptyAndIgnoresStaleSideFilesOfAnEarlierOne)
{
    QDir().mkpath(paths.directory);
    // Side files of some earlier database with no database beside them.
    writeBytes(paths.database + "-wal", "a log of some earlier file");
    writeBytes(paths.database + "-journal", "a journal of some earlier file");

    StorageOpenResult result = open();
    EXPECT_EQ(result.notice, std::nullopt);
    EXPECT_TRUE(await(result.store->loadLayouts()).isEmpty());
    result.store.reset();
    // The stale side files are gone after close and only the new database remains.
    EXPECT_EQ(folderFiles(), QStringList{"Ostrel.sqlite"});
}

// Opening runs on a worker thread; the store it builds then serves, and dies on, the main thread.
TEST_F(OpeningTest, AStoreOpenedOnAWorkerThreadServesTheMainThread)
{
    writeDatabase(paths.database, {"Desk"});
    QFuture<std::unique_ptr<LayoutStore>> opening =
        QtConcurrent::run([this] { return LayoutStore::open(paths, environment).store; });
    opening.waitForFinished();
    std::unique_ptr<LayoutStore> store = opening.takeResult();

    const DisplaySnapshot display = sampleDisplay(0, 1, true);
    await(store->createLayout("Sofa", {display}, {sampleEntry(display, "Editor")}, std::nullopt));
    // "Desk" from the file plus "Sofa" created from the main thread.
    EXPECT_EQ(await(store->loadLayouts()).size(), 2);
    // backupNow reports the path it wrote to.
    EXPECT_EQ(await(store->backupNow()), paths.backup);
    store.reset();
    // Read after the store is closed, so the backup is checked as written.
    EXPECT_EQ(layoutNamesIn(paths.backup), (QStringList{"Desk", "Sofa"}));
}

TEST_F(OpeningTest, ThePreviousLocationIsCopiedOnceWithoutItsIndexAndWithoutOverwriting)
{
    writeDatabase(inPrevious("layouts.sqlite"), {"Desk", "Sofa"});
    writeDatabase(inPrevious("layouts.backup.sqlite"), {"Desk"});
    writeBytes(inPrevious("layouts.sqlite-shm"), "stale index");
    // A backup already in the new folder is never overwritten.
    writeDatabase(paths.backup, {"Newer backup"});
    const QByteArray ownBackup = bytesOf(paths.backup);
    const QStringList previousBefore = snapshotOf(previousFolder);

    StorageOpenResult result = open();
    ASSERT_TRUE(result.notice);
    // The notice names the previous folder in its third part.
    EXPECT_EQ(
        *result.notice,
        (StorageNotice{"Saved layouts copied to Ostrel",
                       "Your saved layouts and backup were copied from the previous app name. "
                       "The old folder was left untouched.",
                       "Previous location: " + previousFolder}));
    // Both layouts of the previous database arrive, not the one of its backup.
    EXPECT_EQ(await(result.store->loadLayouts()).size(), 2);
    result.store.reset();

    // The previous location is only read.
    EXPECT_EQ(snapshotOf(previousFolder), previousBefore);
    EXPECT_EQ(folderFiles(), (QStringList{"Ostrel.backup.sqlite", "Ostrel.sqlite"}));
    // The previous location's backup was not copied over the one already here.
    EXPECT_EQ(bytesOf(paths.backup), ownBackup);

    // Once a database exists the previous location is not looked at again.
    writeBytes(inPrevious("layouts.sqlite-journal"), "a journal");
    result = open();
    EXPECT_EQ(result.notice, std::nullopt);
    result.store.reset();
    EXPECT_FALSE(QFile::exists(paths.database + "-journal"));
}

// A copy cut off half-way lands under a temporary name only, so it is never opened as a
// (damaged) database later; copies that did finish are taken back.
TEST_F(OpeningTest, AFailedCopyFromThePreviousLocationLeavesNoDatabaseAndNoTemporaryFile)
{
    // One injected failure: the call kind and a pattern for the path it hits.
    struct Case {
        FailingFileSystem::Call call;
        const char *path;
    };
    // The patterns are regular expressions, as the escaped dots show; the trailing "$" ties the
    // rename case to a path ending in the database's own name.
    const Case cases[] = {
        {FailingFileSystem::Call::copy, "/Ostrel\\.sqlite"},
        {FailingFileSystem::Call::fsync, "/Ostrel\\.sqlite"},
        {FailingFileSystem::Call::rename, "/Ostrel\\.sqlite$"},
        {FailingFileSystem::Call::copy, "/Ostrel\\.backup\\.sqlite"},
        {FailingFileSystem::Call::copy, "/Ostrel\\.sqlite-wal"},
    };
    writeDatabase(inPrevious("layouts.sqlite"), {"Desk"});
    writeDatabase(inPrevious("layouts.backup.sqlite"), {"Desk"});
    // An empty log so that a third file is copied and its copy can fail.
    writeBytes(inPrevious("layouts.sqlite-wal"), {});
    const QStringList previousBefore = snapshotOf(previousFolder);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh failing file system per case, so no earlier case's failure carries over; it goes
        // into both the fixture field and the environment.
        files = std::make_shared<FailingFileSystem>();
        files->fail(c.call, c.path);
        environment.files = files;

        const StorageError error = storageErrorOf([&] { open(); });
        EXPECT_EQ(error.errorDescription(),
                  "Storage is unavailable. Saved layouts from the previous app name could not be "
                  "copied to "
                      + paths.directory + ". The disk reported an I/O error (Input/output error)");
        // Whatever call failed, neither a database nor a temporary file is left in the new folder.
        EXPECT_EQ(folderFiles(), QStringList{});
        EXPECT_EQ(snapshotOf(previousFolder), previousBefore);
    }
}

TEST_F(OpeningTest, AFolderThatCannotBeCreatedMakesStorageUnavailable)
{
    // A plain file where the folder belongs makes creating it fail with the system's "Not a
    // directory".
    writeBytes(paths.directory, "a file where the folder belongs");
    const StorageError error = storageErrorOf([&] { open(); });
    EXPECT_EQ(error.errorDescription(),
              "Storage is unavailable. Couldn’t create " + paths.directory + ". Not a directory");
}

// A row that the readers refuse is damage, like a page SQLite cannot read: the store used to open
// it as a readFailed that no start ever got past, with a good backup beside it.
struct RefusedRow {
    // Printed by PrintTo and used as the test name.
    const char *name;
    // Run on the database with foreign keys off, as damage on the disk would leave it.
    const char *damage;
    // Why the database needed recovery, as the log and a failed recovery tell it.
    QString reason;
};

void PrintTo(const RefusedRow &row, std::ostream *out)
{
    *out << row.name;
}

// Each statement breaks a rule the readers check but SQLite does not; the reason is the text a
// failed recovery reports.
const RefusedRow refusedRows[] = {
    {"WindowOnADisplayNotInItsLayout", "UPDATE windows SET display_key = '16-32-9';",
     "A saved window refers to a display that is not in the layout."},
    {"CreationDateAfter2100", "UPDATE layouts SET created_at = 5680281600;",
     "A layout creation date is not a valid date."},
    {"ExclusionDateAfter2100",
     "INSERT INTO exclusions VALUES ('org.example.player', 'Player', 5680281600.0);",
     "An exclusion date is not a valid date."},
    {"TwoPrimaryDisplays",
     "INSERT INTO displays SELECT layout_id, '16-32-2', 1, 16, 32, 0, 2, frame_x, frame_y,"
     " frame_width, frame_height, visible_x, visible_y, visible_width, visible_height,"
     " pixel_width, pixel_height, scale, 1, frame_inferred FROM displays;",
     "A layout marks more than one display as primary."},
    {"HalfAShortcut", "UPDATE layouts SET shortcut_key_code = 12;",
     "A layout shortcut is incomplete."},
};

// Fixture for the refused-row cases, parameterised by the row table above.
struct RefusedRowTest : FolderTest, ::testing::WithParamInterface<RefusedRow> {
    void damage()
    {
        // A sound one-layout database first; the damage is applied on top of it.
        writeDatabase(paths.database, {"Desk"});
        SQLiteDatabase database(paths.database, SQLiteOpenMode::readWrite,
                                SQLiteJournalPolicy::unchanged, 100);
        // Foreign keys off so that writes a constraint would stop still land.
        database.execute("PRAGMA foreign_keys = OFF;");
        // The connection closes when this method returns, before the store opens the file.
        database.execute(QString::fromUtf8(GetParam().damage));
    }
    // Collects layout names in the order loadLayouts returns them.
    QStringList namesIn(LayoutStore &store)
    {
        QStringList names;
        for (const Layout &layout : await(store.loadLayouts())) {
            names << layout.name;
        }
        return names;
    }
};

TEST_P(RefusedRowTest, IsDamageThatTheBackupRepairs)
{
    writeDatabase(paths.backup, {"Desk", "Sofa"});
    damage();
    // Kept to prove that recovery keeps the damaged file unchanged.
    const QByteArray damaged = bytesOf(paths.database);

    StorageOpenResult result = open();
    ASSERT_TRUE(result.notice);
    EXPECT_EQ(result.notice->title, "Your layouts are back");
    // The details name the preserved file, the same name it is found under afterwards.
    EXPECT_EQ(result.notice->details, "Preserved files: " + keptName() + ".");
    EXPECT_EQ(namesIn(*result.store), (QStringList{"Desk", "Sofa"}));
    EXPECT_EQ(await(result.store->loadExclusions()), QList<AppExclusion>{});
    result.store.reset();
    // The kept copy holds the damaged bytes exactly.
    EXPECT_EQ(bytesOf(inFolder(keptName())), damaged);
}

TEST_P(RefusedRowTest, WithoutABackupStartsCleanAndKeepsTheFile)
{
    damage();
    StorageOpenResult result = open();
    ASSERT_TRUE(result.notice);
    EXPECT_EQ(result.notice->title, "Starting with a clean slate");
    EXPECT_EQ(namesIn(*result.store), QStringList{});
    result.store.reset();
    // Even with nothing to restore, the damaged file is kept under its own name.
    EXPECT_TRUE(QFile::exists(inFolder(keptName())));
}

// A backup with the same refused row cannot repair it: nothing is moved, and the error says why.
TEST_P(RefusedRowTest, ABackupWithTheSameRowLeavesEverythingInPlace)
{
    damage();
    // A byte-for-byte copy as the backup, so the backup carries the same damage.
    ASSERT_TRUE(QFile::copy(paths.database, paths.backup));
    const QStringList before = snapshotOf(paths.directory);
    const StorageError error = storageErrorOf([&] { open(); });
    EXPECT_TRUE(error.errorDescription().contains(GetParam().reason))
        << error.errorDescription().toStdString();
    // A recovery that cannot succeed moves and writes nothing.
    EXPECT_EQ(snapshotOf(paths.directory), before);
}

INSTANTIATE_TEST_SUITE_P(Damage, RefusedRowTest, ::testing::ValuesIn(refusedRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The checks of a file run side by side, yet where several fail, the first of them in their
// order names the damage: the file's integrity, then whether the program wrote it at all, then
// its rows, then their references.
TEST_F(OpeningTest, WhereSeveralChecksFailTheFirstOfThemNamesTheDamage)
{
    // Opens its own connection with foreign keys off, runs the statement and closes again when the
    // lambda returns.
    const auto change = [](const QString &path, const char *sql) {
        SQLiteDatabase database(path, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged,
                                100);
        database.execute("PRAGMA foreign_keys = OFF;");
        database.execute(QString::fromUtf8(sql));
    };
    const char *const refusedRow = "UPDATE layouts SET shortcut_key_code = 12;";
    // Copies every window under lower(id) and a layout id that no layout has, so each copy breaks
    // a reference.
    const char *const windowOfNoLayout =
        "INSERT INTO windows SELECT lower(id), 'NO SUCH LAYOUT', ordinal, bundle_id, app_name,"
        " role, subrole, hostname, display_key, rel_x, rel_y, rel_width, rel_height FROM windows;";
    const struct {
        const char *name;
        std::function<void(const QString &)> write;
        QString reason;
    } cases[] = {
        {"a damaged index, a refused row",
         [&](const QString &path) {
             writeDatabaseWithDamagedIndex(path, {"Desk", "Sofa"}, 4);
             change(path, refusedRow);
         },
         "SQLite reported an integrity problem: "},
        {"no exclusions table, a refused row, a window of no layout",
         [&](const QString &path) {
             writeDatabase(path, {"Desk"});
             change(path, windowOfNoLayout);
             change(path, refusedRow);
             // The table goes last, after the other statements that write into the file.
             change(path, "DROP TABLE exclusions;");
         },
         "The file has no table exclusions."},
        {"a refused row, a window of no layout",
         [&](const QString &path) {
             writeDatabase(path, {"Desk"});
             change(path, windowOfNoLayout);
             change(path, refusedRow);
         },
         "A layout shortcut is incomplete."},
        {"a window of no layout",
         [&](const QString &path) {
             writeDatabase(path, {"Desk"});
             change(path, windowOfNoLayout);
         },
         "A related row in windows is missing its parent."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder under root named after it; the fixture's helpers and open
        // then use this folder.
        paths = StorePaths::inFolder(root.filePath(QString::fromUtf8(c.name)));
        QDir().mkpath(paths.directory);
        c.write(paths.database);
        // A backup with the same damage cannot repair it: the error tells why recovery began.
        ASSERT_TRUE(QFile::copy(paths.database, paths.backup));
        const StorageError error = storageErrorOf([&] { open(); });
        EXPECT_TRUE(error.errorDescription().contains(c.reason))
            << error.errorDescription().toStdString();
    }
}

// The opening has read every layout already: the first load takes them as they were read while
// nothing has changed the file since, and reads it again where anything has.
TEST_F(OpeningTest, TheFirstLoadTakesTheLayoutsTheOpeningReadWhileTheFileIsUnchanged)
{
    // Collects layout names in load order.
    const auto namesIn = [](const QList<Layout> &layouts) {
        QStringList names;
        for (const Layout &layout : layouts) {
            names << layout.name;
        }
        return names;
    };
    const struct {
        const char *name;
        // Done after the opening, before the first load.
        std::function<void(LayoutStore &, const QString &)> change;
        QStringList loaded;
    } cases[] = {
        {"nothing", [](LayoutStore &, const QString &) {}, {"Desk", "Sofa"}},
        {"another connection renames a layout",
         [](LayoutStore &, const QString &path) {
             // A change from another connection after the open: the first load must read the file
             // again and see "Bed".
             openSecondConnection(path).execute("UPDATE layouts SET name = 'Bed' WHERE name = "
                                                "'Sofa';");
         },
         {"Desk", "Bed"}},
        {"another connection damages a row",
         [](LayoutStore &, const QString &path) {
             // Damage written after the open makes the first load fail instead of returning the
             // layouts the open had read.
             openSecondConnection(path).execute("UPDATE layouts SET shortcut_key_code = 12;");
         },
         {}},
        {"the store deletes a layout",
         [](LayoutStore &store, const QString &path) {
             SQLiteDatabase other = openSecondConnection(path);
             // A change the store itself made also counts: "Desk" is gone from the first load.
             await(store.deleteLayout(
                 QUuid(scalar(other, "SELECT id FROM layouts WHERE name = 'Desk'"))));
         },
         {"Sofa"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        paths = StorePaths::inFolder(root.filePath(QString::fromUtf8(c.name)));
        QDir().mkpath(paths.directory);
        writeDatabase(paths.database, {"Desk", "Sofa"}, 3);
        StorageOpenResult result = open();
        ASSERT_TRUE(result.store);
        c.change(*result.store, paths.database);
        // An empty expected list marks the case whose load must fail.
        if (c.loaded.isEmpty()) {
            EXPECT_EQ(storageErrorOf([&] { await(result.store->loadLayouts()); }),
                      StorageError::readFailed("A layout shortcut is incomplete."));
            continue;
        }
        const QList<Layout> loaded = await(result.store->loadLayouts());
        EXPECT_EQ(namesIn(loaded), c.loaded);
        // Whatever the first load returned must equal a fresh row-by-row read run on the store's
        // executor, so the reused and the reread lists agree field by field.
        EXPECT_EQ(loaded, result.store->executor().runBlocking([&] {
            return LayoutStore::loadLayoutsOneByOne(result.store->database());
        }));
    }
}

// Whatever the clock says while the user saves, what was written opens again: the dates are
// brought into the range that the readers accept.
TEST_F(OpeningTest, WhatWasSavedUnderAClockFarOffOpensAgain)
{
    // For each clock, the date the store is expected to write: 2180 becomes 2100-01-01, a date
    // before the year 1 becomes 0001-01-01, an invalid time becomes the epoch, and 1999 and 1970
    // stay as they are.
    const struct {
        const char *name;
        QDateTime clock;
        QDateTime stored;
    } clocks[] = {
        {"2180", QDateTime(QDate(2180, 1, 1), QTime(0, 0), QTimeZone::utc()),
         QDateTime(QDate(2100, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"1999", QDateTime(QDate(1999, 12, 31), QTime(23, 0), QTimeZone::utc()),
         QDateTime(QDate(1999, 12, 31), QTime(23, 0), QTimeZone::utc())},
        {"1970", QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()),
         QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())},
        {"BeforeTheYear1", QDateTime(QDate(-50, 6, 1), QTime(0, 0), QTimeZone::utc()),
         QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {"NoValidTime", QDateTime(), QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc())},
    };
    for (const auto &c : clocks) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each clock.
        QDir(paths.directory).removeRecursively();
        // The lambda refers to the loop's current case; the clock is replaced again before the
        // loop moves on.
        environment.clock = [&] { return c.clock; };
        {
            StorageOpenResult result = open();
            LayoutStore &store = *result.store;
            const DisplaySnapshot display = sampleDisplay(0, 1, true);
            const Layout desk = await(store.createLayout(
                "Desk", {display}, {sampleEntry(display, "A"), sampleEntry(display, "B")},
                std::nullopt));
            // The creation date is already brought into range when createLayout returns.
            EXPECT_EQ(desk.createdAt, c.stored);
            const Layout sofa = await(
                store.createLayout("Sofa", {display}, {sampleEntry(display, "C")}, std::nullopt));
            // Every call below stamps a date, so each path that writes one is made to bring it
            // into range.
            await(store.renameLayout(sofa.id, "Couch"));
            await(store.updateShortcut(sofa.id, Shortcut{12, 0x100}));
            await(store.updateAutomation(sofa.id, true, QStringLiteral("signature")));
            await(store.reassociateAutomation(sofa.id, {display}, QStringLiteral("signature")));
            await(store.replaceLayoutContent(sofa.id, {display}, {sampleEntry(display, "D")}));
            await(store.removeEntry(desk.id, desk.entries[0].id));
            await(store.addExclusion("org.example.player", "Player"));
        }
        // Reopened under the real clock, so only what was written decides.
        environment.clock = [] { return QDateTime::currentDateTimeUtc(); };
        StorageOpenResult reopened = open();
        // No notice: the reopened file was not treated as damage.
        EXPECT_EQ(reopened.notice, std::nullopt);
        const QList<Layout> layouts = await(reopened.store->loadLayouts());
        ASSERT_EQ(layouts.size(), 2);
        for (const Layout &layout : layouts) {
            EXPECT_EQ(layout.createdAt, c.stored);
            // updatedAt also equals the clamped value, so each later edit stored the same date.
            EXPECT_EQ(layout.updatedAt, c.stored);
        }
        const QList<AppExclusion> exclusions = await(reopened.store->loadExclusions());
        ASSERT_EQ(exclusions.size(), 1);
        EXPECT_EQ(exclusions[0].createdAt, c.stored);
    }
}

TEST_F(OpeningTest, AVersion1FileIsBackedUpAsItWasThenUpgradedAndItsLinksAreReported)
{
    // From the previous location, so the upgrade's notice must win over the adoption's.
    writeDatabaseFromSql(inPrevious("layouts.sqlite"), version1Schema());

    StorageOpenResult result = open();
    EXPECT_EQ(result.notice,
              (StorageNotice{"Display links refreshed",
                             "Re-link your layouts in Layout details to keep display automation "
                             "working.",
                             std::nullopt}));
    const QList<Layout> layouts = await(result.store->loadLayouts());
    ASSERT_EQ(layouts.size(), 1);
    // Display automation is off after the upgrade until the layout is linked again.
    EXPECT_FALSE(layouts[0].automationEnabled);
    result.store.reset();

    EXPECT_EQ(userVersionOf(paths.database), "3");
    // The backup is the version 1 file as it was before the upgrade.
    EXPECT_EQ(userVersionOf(paths.backup), "1");
    // The store from this open is dropped at the end of the statement.
    EXPECT_EQ(open().notice, std::nullopt) << "the notice is given once";
    // The backup is kept in rollback journal mode, not in WAL like the database.
    EXPECT_EQ(journalModeOf(paths.backup), "delete");
    // The upgrade leaves no side files behind.
    EXPECT_EQ(folderFiles(), (QStringList{"Ostrel.backup.sqlite", "Ostrel.sqlite"}));
}

TEST_F(OpeningTest, AnUpgradeCutShortAfterItsCommitStillGivesItsNoticeOnce)
{
    writeDatabaseFromSql(paths.database, version1Schema());
    {
        // The upgrade of an open that was killed right after the upgrade's commit.
        SQLiteDatabase database(paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::wal,
                                100);
        // The upgrade run on its own, as though the open that ran it had been killed right after
        // its commit.
        LayoutStore::migrate(database, 1);
    }
    const StorageNotice relink{"Display links refreshed",
                               "Re-link your layouts in Layout details to keep display automation "
                               "working.",
                               std::nullopt};

    StorageOpenResult result = open();
    // The notice still comes although the upgrade had already finished.
    EXPECT_EQ(result.notice, relink);
    EXPECT_EQ(result.store->notice(), relink);
    result.store.reset();

    result = open();
    // It comes only once.
    EXPECT_EQ(result.notice, std::nullopt);
    result.store.reset();
    // Once given, the file holds exactly the current schema again.
    SQLiteDatabase database(paths.database, SQLiteOpenMode::readWrite,
                            SQLiteJournalPolicy::unchanged, 100);
    // Once the notice has been given, only the four tables of the current schema remain.
    EXPECT_EQ(rows(database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (QStringList{"displays", "exclusions", "layouts", "windows"}));
}

// Another writer holds the file while the upgrade's notice is marked as given: the open goes on,
// logs why, and the notice comes once more at the next open.
TEST_F(OpeningTest, ANoticeThatCannotBeMarkedGivenIsLoggedAndGivenAgain)
{
    writeDatabaseFromSql(paths.database, version1Schema());
    const StorageNotice relink{"Display links refreshed",
                               "Re-link your layouts in Layout details to keep display automation "
                               "working.",
                               std::nullopt};
    {
        SQLiteDatabase upgraded(paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::wal,
                                100);
        // The upgrade is already done, so this open only has the notice to give and mark.
        LayoutStore::migrate(upgraded, 1);
    }
    // Short wait, so the blocked write fails quickly.
    environment.busyTimeoutMilliseconds = 20;
    {
        SQLiteDatabase writer(paths.database, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::wal,
                              100);
        // BEGIN IMMEDIATE takes the write lock and holds it until the rollback below.
        writer.execute("BEGIN IMMEDIATE;");
        // Records log messages only while it is alive, so just this open's warnings are seen.
        const LogRecorder log;
        StorageOpenResult result = open();
        // The open still succeeds and gives its notice.
        EXPECT_EQ(result.notice, relink);
        const QString locked = "Another app or connection is using the layout database "
                               "(database is locked).";
        // Two warnings in this order: the write that did not land, then why the notice comes
        // again.
        EXPECT_EQ(log.messages(QtWarningMsg, "ostrel.storage"),
                  (QStringList{"A write to the database did not land: " + locked,
                               "The upgrade's notice could not be marked as given; it comes "
                               "again at the next start: "
                                   + locked}));
        result.store.reset();
        // Releases the write lock so later opens can mark the notice.
        writer.execute("ROLLBACK;");
    }
    // Given again, then never more once it could be marked.
    EXPECT_EQ(open().notice, relink);
    EXPECT_EQ(open().notice, std::nullopt);
}

TEST_F(OpeningTest, WhatAKilledRecoveryResetOrBackupLeftBehindIsRemovedAndNothingElse)
{
    writeDatabase(paths.database, {"Desk"});
    // A leftover name from an interrupted backup check; its "-journal" is a leftover as well.
    const QString candidate = "Ostrel.backup-candidate-6F1D0C2A-4B7E-4C43-9A55-0D8E2B1F7A90.sqlite";
    const QStringList leftovers{candidate,
                                candidate + "-journal",
                                "Ostrel.reset-pending.tmp-1B2C",
                                "Ostrel.backup.sqlite.tmp-3D4E",
                                "Ostrel.sqlite.tmp-5F60",
                                ".ostrel-lock-probe-7A8B"};
    // The kept copy of a recovery and look-alike names that match none of the leftover patterns
    // must stay.
    const QStringList kept{keptName(), "Ostrel.backup.sqlite.notes", "Ostrel.sqlite", "notes.txt"};
    for (const QString &name : leftovers + kept) {
        // The database is already written above; raw bytes would make it garbage.
        if (name != "Ostrel.sqlite") {
            writeBytes(inFolder(name), "some bytes");
        }
    }

    StorageOpenResult result = open();
    EXPECT_EQ(result.notice, std::nullopt);
    result.store.reset();
    QStringList expected = kept;
    // folderFiles returns names sorted, so the expected list is sorted too.
    expected.sort();
    EXPECT_EQ(folderFiles(), expected);
}

// A writer that died mid-transaction leaves a hot journal; the read-only check must not turn it
// into a "read-only" failure at every start, and the journal must be rolled back.
TEST_F(OpeningTest, AHotRollbackJournalIsRolledBackInsteadOfReportedAsReadOnly)
{
    // Once with the journal beside the database, once in the previous location, which is copied
    // before it is opened.
    for (const bool fromPreviousLocation : {false, true}) {
        SCOPED_TRACE(fromPreviousLocation ? "copied from the previous location" : "in place");
        QDir(paths.directory).removeRecursively();
        // Both folders are cleared so neither case sees the other's files.
        QDir(previousFolder).removeRecursively();
        writeDatabaseWithHotJournal(fromPreviousLocation ? inPrevious("layouts.sqlite")
                                                         : paths.database);

        StorageOpenResult result = open();
        // In place no notice; from the previous location only the copy notice.
        EXPECT_EQ(result.notice ? result.notice->title : QString(),
                  fromPreviousLocation ? "Saved layouts copied to Ostrel" : "");
        QStringList names;
        for (const Layout &layout : await(result.store->loadLayouts())) {
            names << layout.name;
        }
        // Both layouts come back once the journal has been rolled back.
        EXPECT_EQ(names, (QStringList{"Desk", "Sofa"}));
        result.store.reset();
        // The journal is gone and was not copied into the new folder.
        EXPECT_EQ(folderFiles(), QStringList{"Ostrel.sqlite"});
    }
}

} // namespace

// --- Who may read the files -------------------------------------------------------------------

// The folder is its owner's alone, and so is every file the store writes there, whatever the
// umask: SQLite on its own would create them with the umask's mode and give the log, index and
// journal the database's.
struct FileModesTest : FolderTest, ::testing::WithParamInterface<mode_t> {
    // The umask is process-wide, so it is put back in TearDown for the tests that follow.
    mode_t previousUmask = 0;
    void SetUp() override
    {
        FolderTest::SetUp();
        // Set after the base SetUp, so only the store's own files see the tested umask.
        previousUmask = ::umask(GetParam());
    }
    void TearDown() override { ::umask(previousUmask); }

    // lstat does not follow links; on failure the zeroed status gives 0 and the path is reported.
    static mode_t modeOf(const QString &path)
    {
        struct stat status {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
        return status.st_mode & 07777;
    }
};

TEST_P(FileModesTest, TheFolderAndEveryFileTheStoreWritesAreTheOwnersAlone)
{
    // Temporary files live only for a moment: their mode is taken when the store syncs them.
    QHash<QString, mode_t> passing;
    // Observes each file-system call; on close of a temporary or candidate file, records its mode
    // under the name's part before the first '-', e.g. "Ostrel.backup.sqlite.tmp-3D4E" gives
    // "Ostrel.backup.sqlite.tmp", "Ostrel.reset-pending.tmp-1B2C" gives "Ostrel.reset" and
    // "Ostrel.backup-candidate-…" gives "Ostrel.backup".
    const auto recordPassing = [&](const QString &call, const QString &path) {
        const QString name = QFileInfo(path).fileName();
        if (call == QLatin1String("close")
            && (name.contains(QLatin1String(".tmp-"))
                || name.contains(QLatin1String("candidate")))) {
            passing.insert(name.section(QLatin1Char('-'), 0, 0), modeOf(path));
        }
    };
    files->observer = recordPassing;
    StorageOpenResult result = open();
    const DisplaySnapshot display = sampleDisplay(0, 1, true);
    await(result.store->createLayout("Desk", {display}, {sampleEntry(display, "Editor")},
                                     std::nullopt));
    // Makes the backup and its temporary file pass through the observer.
    await(result.store->backupNow());
    EXPECT_EQ(modeOf(paths.directory), 0700);
    // Every file SQLite and the store make, side files included, is 0600 whatever the umask.
    for (const QString &path :
         {paths.database, paths.database + "-wal", paths.database + "-shm", paths.backup}) {
        EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
    }
    // A reset whose backup cannot be put in place leaves its marker.
    files->fail(FailingFileSystem::Call::rename, "Ostrel\\.backup\\.sqlite$");
    // A returned value reports the failure, whereas a completed reset returns nullopt.
    EXPECT_TRUE(await(result.store->resetDatabase()).has_value());
    EXPECT_EQ(modeOf(paths.resetMarker), 0600);
    result.store.reset();

    // Recovery's kept copies and the copy of the backup it checks.
    writeGarbage(paths.database);
    ::chmod(QFile::encodeName(paths.database).constData(), 0644);
    // A new file system without the rename failure, with the observer attached again and installed
    // in the environment.
    files = std::make_shared<FailingFileSystem>();
    files->observer = recordPassing;
    environment.files = files;
    ::unlink(QFile::encodeName(paths.resetMarker).constData());
    result = open();
    ASSERT_TRUE(result.notice);
    EXPECT_EQ(modeOf(inFolder(keptName())), 0600);
    EXPECT_EQ(modeOf(paths.database), 0600);
    result.store.reset();

    // Each kind of passing file was seen at least once, and each was 0600 when closed.
    EXPECT_TRUE(passing.contains("Ostrel.backup.sqlite.tmp"));
    EXPECT_TRUE(passing.contains("Ostrel.reset"));
    EXPECT_TRUE(passing.contains("Ostrel.backup"));
    for (auto it = passing.cbegin(); it != passing.cend(); ++it) {
        EXPECT_EQ(it.value(), 0600) << it.key().toStdString();
    }
}

// 0 and 0022 leave group or other bits; 0277 even removes the owner's write right.
INSTANTIATE_TEST_SUITE_P(Umask, FileModesTest,
                         ::testing::Values(mode_t(0), mode_t(0022), mode_t(0277)),
                         [](const auto &info) {
                             // The umask in octal, e.g. 0022 gives "Umask022" and 0 gives
                             // "Umask00".
                             return "Umask0" + QString::number(info.param, 8).toStdString();
                         });

// A folder made by an earlier version for everyone to read is closed at the next open; rights
// are only ever taken, never given: a folder or file that its owner made read-only stays so.
TEST_F(OpeningTest, RightsOfOthersAreTakenAndTheOwnersAreLeftAsTheyAre)
{
    // Group and other bits are taken, owner bits kept: 0755 & 0700 gives 0700, 0555 gives 0500,
    // and a read-only 0444 database stays 0400.
    const struct {
        mode_t folder, database, folderAfter, databaseAfter;
    } cases[] = {
        {0755, 0644, 0700, 0600}, {0750, 0640, 0700, 0600}, {0700, 0600, 0700, 0600},
        {0500, 0400, 0500, 0400}, {0555, 0444, 0500, 0400},
    };
    // Unlike FileModesTest::modeOf this follows links, with stat.
    const auto modeOf = [](const QString &path) {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        return status.st_mode & 07777;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::number(c.folder, 8).toStdString());
        if (QFileInfo::exists(paths.directory)) {
            ::chmod(QFile::encodeName(paths.directory).constData(), 0700);
            QDir(paths.directory).removeRecursively();
        }
        writeDatabase(paths.database, {"Desk"});
        ::chmod(QFile::encodeName(paths.database).constData(), c.database);
        ::chmod(QFile::encodeName(paths.directory).constData(), c.folder);
        // A read-only folder may make the open fail; the modes are checked either way, and a store
        // that did open is dropped at once.
        try {
            // Without the right to write (as a user other than root), opening fails: that is
            // the owner's choice, not the program's to undo.
            open();
        } catch (const StorageError &) {
        }
        EXPECT_EQ(modeOf(paths.directory), c.folderAfter);
        EXPECT_EQ(modeOf(paths.database), c.databaseAfter);
    }
    ::chmod(QFile::encodeName(paths.directory).constData(), 0700);
}

// --- A damaged backup beside a good database ---------------------------------------------------

namespace {

struct DamagedBackup {
    const char *name;
    // Writes the damaged backup at the given path.
    std::function<void(const QString &path)> write;
};

void PrintTo(const DamagedBackup &damage, std::ostream *out)
{
    *out << damage.name;
}

// Each way a backup may be damaged while the database beside it is sound.
const DamagedBackup damagedBackups[] = {
    {"Garbage", writeGarbage},
    {"ZeroBytes", [](const QString &path) { writeBytes(path, {}); }},
    {"DamagedPage", writeDamagedDatabase},
    {"DamagedIndex",
     [](const QString &path) {
         writeDatabaseWithDamagedIndex(path, {"Desk", "Sofa"}, 4);
     }},
    {"HeaderClaimsAnOlderVersion",
     [](const QString &path) {
         writeDatabase(path, {"Desk"});
         // Offset 63 is the version's lowest byte; a version-3 file then claims version 1.
         setByte(path, 63, '\x01');
     }},
};

// Parameterised by the damaged backup table above.
struct DamagedBackupTest : FolderTest, ::testing::WithParamInterface<DamagedBackup> {};

// Unnoticed, it waited for the recovery that needed it, which then could only fail.
TEST_P(DamagedBackupTest, IsLoggedAndReplacedSoThatTheNextRecoveryHasOne)
{
    writeDatabase(paths.database, {"Desk", "Sofa"});
    // A sound database with the damaged backup beside it.
    GetParam().write(paths.backup);
    {
        const LogRecorder log;
        StorageOpenResult result = open();
        ASSERT_TRUE(result.store);
        EXPECT_EQ(result.notice, std::nullopt);
        const QStringList warnings = log.messages(QtWarningMsg, "ostrel.storage");
        // Exactly one warning, naming the backup and saying it was replaced.
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].startsWith("The backup " + paths.backup + " is damaged: "))
            << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].endsWith("It is replaced by a backup of the checked database."))
            << warnings[0].toStdString();
    }
    // The new backup holds the database's two layouts.
    EXPECT_EQ(layoutNamesIn(paths.backup), (QStringList{"Desk", "Sofa"}));
    EXPECT_EQ(folderFiles(), (QStringList{"Ostrel.backup.sqlite", "Ostrel.sqlite"}));

    // Now the database is damaged; the backup written above must carry the recovery.
    writeGarbage(paths.database);
    StorageOpenResult recovered = open();
    ASSERT_TRUE(recovered.notice);
    EXPECT_EQ(recovered.notice->title, "Your layouts are back");
    // Both layouts come back from the replaced backup.
    EXPECT_EQ(await(recovered.store->loadLayouts()).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backup, DamagedBackupTest, ::testing::ValuesIn(damagedBackups),
                         [](const auto &info) { return std::string(info.param.name); });

// A sound backup, of this version or of the one before an upgrade, is never rewritten by opening.
TEST_F(OpeningTest, ASoundBackupIsLeftAsItIs)
{
    writeDatabase(paths.database, {"Desk", "Sofa"});
    for (const bool older : {false, true}) {
        // Removed first so each backup is written from nothing.
        QFile::remove(paths.backup);
        if (older) {
            // A genuine version 2 file, the kind an upgrade leaves as the backup.
            writeDatabaseFromSql(paths.backup, version1Schema() + version2Upgrade);
        } else {
            writeDatabase(paths.backup, {"Desk"});
        }
        const QByteArray backup = bytesOf(paths.backup);
        const LogRecorder log;
        open();
        // Neither kind of sound backup is rewritten by opening, and no warning is logged.
        EXPECT_EQ(bytesOf(paths.backup), backup);
        EXPECT_EQ(log.messages(QtWarningMsg, "ostrel.storage"), QStringList{});
    }
}

} // namespace

// --- The storage folder moved under the open store ---------------------------------------------

namespace {

struct MovedFolderTest : FolderTest {};

// Edits went on being acknowledged into the moved folder, where the next start never looks.
TEST_F(MovedFolderTest, EveryChangeIsRefusedUntilTheFolderIsBack)
{
    writeDatabase(paths.database, {"Desk"});
    StorageOpenResult opened = open();
    ASSERT_TRUE(opened.store);
    LayoutStore &store = *opened.store;
    // value(0) gives a default layout when the list is empty, rather than reading past its end.
    const QUuid desk = await(store.loadLayouts()).value(0).id;
    // Before any move, the store reports no displacement.
    EXPECT_EQ(store.displacement(), std::nullopt);

    const QString moved = root.filePath("Ostrel renamed");
    const StorageError displaced = StorageError::storageUnavailable(
        "The storage folder “" + paths.directory
        + "” was moved, renamed or removed while Ostrel was running: a change saved now would be "
          "missing at the next start. Put the folder back, then try again.");
    for (const bool recreated : {false, true}) {
        SCOPED_TRACE(recreated ? "a new folder in its place" : "no folder in its place");
        // The folder is moved while the store holds its database open.
        ASSERT_TRUE(QDir().rename(paths.directory, moved));
        if (recreated) {
            // A new database at the old path must not be taken for the store's own.
            writeDatabase(paths.database, {"Other"});
        }
        // displacement returns the same text as the refusal's detail.
        EXPECT_EQ(store.displacement(), displaced.detail());
        EXPECT_EQ(storageErrorOf([&] { await(store.renameLayout(desk, "Sofa")); }), displaced);
        EXPECT_EQ(storageErrorOf([&] { await(store.backupNow()); }), displaced);
        EXPECT_EQ(storageErrorOf([&] { await(store.resetDatabase()); }), displaced);
        // Reading what it holds still works.
        EXPECT_EQ(await(store.loadLayouts()).size(), 1);
        if (recreated) {
            // The new folder is removed so the original can be renamed back to its path.
            ASSERT_TRUE(QDir(paths.directory).removeRecursively());
        }
        ASSERT_TRUE(QDir().rename(moved, paths.directory));
    }

    // Once the folder is back the store writes again, and the rename lands in the file at its
    // path.
    EXPECT_EQ(store.displacement(), std::nullopt);
    await(store.renameLayout(desk, "Sofa"));
    opened.store.reset();
    EXPECT_EQ(layoutNamesIn(paths.database), QStringList{"Sofa"});
}

} // namespace
