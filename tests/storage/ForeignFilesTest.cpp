// What the store finds under its own names but did not make: a symbolic link to someone else's
// file, a FIFO, a hard link. It never reads or writes through a link, never blocks on a FIFO and
// never changes the rights of a file that is not its own; it refuses with the file's name and why.

#include "FolderTestSupport.h"

#include "Await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

QString refusal(const QString &path, const char *problem)
{
    return QStringLiteral("“") + path + QStringLiteral("” can’t be used: ")
        + QString::fromUtf8(problem)
        + QStringLiteral(". Ostrel reads and writes only files of its own there; move it away, "
                         "then try again.");
}

// A folder beside the store with another program's database in it, readable by everyone, which a
// link in the store's folder points at. It must come through every case exactly as it was.
struct ForeignFilesTest : FolderTest {
    QString outside = root.filePath(QStringLiteral("outside/other.sqlite"));
    QStringList outsideBefore;

    void SetUp() override
    {
        FolderTest::SetUp();
        writeDatabase(outside, {QStringLiteral("Someone else’s")});
        ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
        outsideBefore = snapshotOf(QFileInfo(outside).path());
        ASSERT_TRUE(QDir().mkpath(paths.directory));
    }

    void linkToOutside(const QString &path) { ASSERT_TRUE(QFile::link(outside, path)); }

    void expectOutsideUntouched()
    {
        EXPECT_EQ(snapshotOf(QFileInfo(outside).path()), outsideBefore);
        EXPECT_EQ(modeOf(outside), 0644u) << "the rights of a file not the store's own changed";
    }
};

// A link or a FIFO in the place of the database or one of its side files: SQLite would follow
// the link (and write a log header into whatever it points at), and reading a FIFO's header
// blocked the opening for good.
TEST_F(ForeignFilesTest, ADatabaseOrSideFileThatIsNotTheStoresOwnIsRefused)
{
    enum class Kind { symbolicLink, fifo, hardLink };
    // Through a second name another folder reaches the same file, and a second program with it.
    const char *const secondName = "it has more than one name (a hard link), so another folder "
                                   "may reach it";
    const struct {
        const char *what;
        QString path;
        Kind kind;
        const char *problem;
    } cases[] = {
        {"database link", paths.database, Kind::symbolicLink, "it is a symbolic link"},
        {"log link", paths.database + "-wal", Kind::symbolicLink, "it is a symbolic link"},
        {"index link", paths.database + "-shm", Kind::symbolicLink, "it is a symbolic link"},
        {"journal link", paths.database + "-journal", Kind::symbolicLink, "it is a symbolic link"},
        {"database FIFO", paths.database, Kind::fifo, "it is not a regular file"},
        {"database hard link", paths.database, Kind::hardLink, secondName},
        {"log hard link", paths.database + "-wal", Kind::hardLink, secondName},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(paths.directory).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(paths.directory));
        if (c.path != paths.database) {
            writeDatabase(paths.database, {QStringLiteral("Desk")});
        }
        switch (c.kind) {
        case Kind::fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(c.path).constData(), 0600), 0);
            break;
        case Kind::symbolicLink:
            linkToOutside(c.path);
            break;
        case Kind::hardLink:
            ASSERT_EQ(::link(QFile::encodeName(outside).constData(),
                             QFile::encodeName(c.path).constData()),
                      0);
            break;
        }
        const QStringList before = snapshotOf(paths.directory);

        const StorageError error = storageErrorOf([&] { open(); });
        EXPECT_EQ(error, StorageError::storageUnavailable(refusal(c.path, c.problem)));
        EXPECT_EQ(snapshotOf(paths.directory), before);
        expectOutsideUntouched();
    }
}

// Recovery keeps a damaged file under names of its own, as hard links; a recovery that could not
// finish leaves the damaged file under both. Those names are no other way in.
TEST_F(ForeignFilesTest, TheNamesRecoveryKeptAreNoSecondName)
{
    writeGarbage(paths.database);
    const QString kept = inFolder("Ostrel.corrupt-2020-01-01T00-00-00-000Z.sqlite");
    ASSERT_EQ(
        ::link(QFile::encodeName(paths.database).constData(), QFile::encodeName(kept).constData()),
        0);

    StorageOpenResult opened = open();
    ASSERT_TRUE(opened.notice);
    EXPECT_EQ(opened.notice->title, "Starting with a clean slate");
    EXPECT_TRUE(QFileInfo::exists(kept));
}

// The backup is only ever replaced as a whole, and a link there is not replaced either: what it
// points at would silently stop being the backup. Recovery does not read through it.
TEST_F(ForeignFilesTest, ABackupThatIsALinkIsNeitherWrittenNorRestored)
{
    writeDatabase(paths.database, {QStringLiteral("Desk")});
    linkToOutside(paths.backup);
    {
        StorageOpenResult opened = open();
        EXPECT_EQ(await(opened.store->loadLayouts()).size(), 1);
        const StorageError error = storageErrorOf([&] { await(opened.store->backupNow()); });
        EXPECT_EQ(error,
                  StorageError::backupFailed(refusal(paths.backup, "it is a symbolic link")));
    }
    EXPECT_TRUE(isLink(paths.backup));
    expectOutsideUntouched();

    // A damaged database beside it: the link is no backup to recover from.
    ASSERT_TRUE(QFile::remove(paths.database));
    writeDamagedDatabase(paths.database);
    const QStringList before = snapshotOf(paths.directory);
    const StorageError error = storageErrorOf([&] { open(); });
    EXPECT_EQ(error.kind(), StorageError::Kind::recoveryFailed);
    EXPECT_TRUE(error.detail().contains(QStringLiteral("The backup could not be copied: ")
                                        + refusal(paths.backup, "it is a symbolic link")))
        << error.detail().toStdString();
    EXPECT_EQ(snapshotOf(paths.directory), before) << "the damaged database was not left in place";
    expectOutsideUntouched();
}

// Names the store writes by replacing them (the reset marker) or only removes (leftovers of
// interrupted work) never lead it to what a link there points at.
TEST_F(ForeignFilesTest, LinksWhereTheStoreReplacesOrRemovesFilesLeadNowhere)
{
    writeDatabase(paths.database, {QStringLiteral("Desk")});
    const QString staleBackupCopy = paths.backup + ".tmp-0AD3";
    const QString staleDatabaseCopy = paths.database + ".tmp-0AD3";
    const QString staleCandidate = inFolder("Ostrel.backup-candidate-0AD3.sqlite");
    linkToOutside(staleBackupCopy);
    linkToOutside(staleDatabaseCopy);
    linkToOutside(staleCandidate);
    linkToOutside(paths.resetMarker);

    StorageOpenResult opened = open();
    for (const QString &stale : {staleBackupCopy, staleDatabaseCopy, staleCandidate}) {
        EXPECT_FALSE(QFileInfo::exists(stale) || isLink(stale)) << stale.toStdString();
    }
    // The marker's link counted as a pending reset, whose backup this opening finished.
    EXPECT_FALSE(isLink(paths.resetMarker) || QFileInfo::exists(paths.resetMarker));
    EXPECT_EQ(layoutNamesIn(paths.backup), QStringList{"Desk"});

    linkToOutside(paths.resetMarker);
    EXPECT_EQ(await(opened.store->resetDatabase()), std::nullopt);
    EXPECT_FALSE(isLink(paths.resetMarker) || QFileInfo::exists(paths.resetMarker));
    expectOutsideUntouched();
}

// Files of earlier versions were readable by everyone, and opening closes them; but only the
// store's own: a database that shares its contents with a file elsewhere (a hard link) keeps
// that file's rights. A storage folder reached through a link is the user's choice and works.
TEST_F(ForeignFilesTest, OnlyTheStoresOwnFilesLoseTheirOtherUsersRights)
{
    QDir(paths.directory).removeRecursively();
    const QString realFolder = root.filePath(QStringLiteral("elsewhere/Ostrel"));
    writeDatabase(QDir(realFolder).filePath("Ostrel.sqlite"), {QStringLiteral("Desk")});
    ASSERT_TRUE(QFile::link(realFolder, paths.directory));
    ASSERT_EQ(
        ::link(QFile::encodeName(outside).constData(), QFile::encodeName(paths.backup).constData()),
        0);
    ASSERT_EQ(::chmod(QFile::encodeName(paths.database).constData(), 0644), 0);

    StorageOpenResult opened = open();
    EXPECT_EQ(await(opened.store->loadLayouts()).size(), 1);
    EXPECT_EQ(modeOf(paths.database), 0600u);
    EXPECT_TRUE(isLink(paths.directory));
    opened.store.reset();
    expectOutsideUntouched();
}

// The previous location is only read, and never through a link.
TEST_F(ForeignFilesTest, APreviousLocationFileThatIsALinkIsNotCopied)
{
    QDir(paths.directory).removeRecursively();
    writeDatabase(inPrevious("layouts.sqlite"), {QStringLiteral("Desk")});
    linkToOutside(inPrevious("layouts.backup.sqlite"));
    const QStringList previousBefore = snapshotOf(previousFolder);

    const StorageError error = storageErrorOf([&] { open(); });
    EXPECT_EQ(error,
              StorageError::storageUnavailable(
                  QStringLiteral("Saved layouts from the previous app name could not be "
                                 "copied to ")
                  + paths.directory + QStringLiteral(". ")
                  + refusal(inPrevious("layouts.backup.sqlite"), "it is a symbolic link")));
    EXPECT_EQ(folderFiles(), QStringList());
    EXPECT_EQ(snapshotOf(previousFolder), previousBefore);
    expectOutsideUntouched();
}

} // namespace
