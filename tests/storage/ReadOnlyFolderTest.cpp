// A store on a disk or in a folder that really cannot be written, as SQLite meets it: a
// read-only mount (in a mount namespace of the child process's own) and a folder of mode 0500
// (for a child that runs as another user than root, since root writes anywhere). Such a store
// could not be read at all ("The storage folder is missing (unable to open database file)"):
// SQLite needs the index of a log beside a library in write-ahead mode and cannot make it there.
// The work is done by storage_read_only_child (ReadOnlyFolderChild.cpp); the test waits for its
// lines, never for time.

#include "FolderTestSupport.h"

#include "Await.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#ifndef OSTREL_READ_ONLY_CHILD
#error "OSTREL_READ_ONLY_CHILD must name the child executable"
#endif

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The child's status when its sandbox could not be made here (no right to make a mount
// namespace or to become another user): the test is skipped, not failed.
constexpr int noSandbox = 77;
constexpr uid_t nobody = 65534;

QString systemText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

class ChildRun {
public:
    ChildRun(const QString &parent, const QStringList &actions, std::function<void()> sandbox)
    {
        process_.setChildProcessModifier(std::move(sandbox));
        process_.start(QStringLiteral(OSTREL_READ_ONLY_CHILD), QStringList{parent} + actions);
    }
    ~ChildRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The child's next line; empty once it has ended without one.
    QString next()
    {
        const bool arrived = bool(waitUntil(
            [&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }));
        if (!arrived || !process_.canReadLine()) {
            return {};
        }
        return QString::fromUtf8(process_.readLine()).chopped(1);
    }
    void goOn() { process_.write("\n"); }
    // The child's status once it has ended.
    int finish()
    {
        if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; })) {
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
};

struct ReadOnlyFolderTest : FolderTest {
    void SetUp() override
    {
        FolderTest::SetUp();
        // The library as the program leaves it when it quits: in write-ahead mode, with no log
        // or index beside it, the state in which SQLite cannot read it from a read-only folder.
        writeDatabase(paths.database, {QStringLiteral("Desk"), QStringLiteral("Sofa")});
        open().store.reset();
        ASSERT_EQ(journalModeOf(paths.database), "wal");
        ASSERT_FALSE(QFile::exists(paths.database + "-shm"));
    }

    // The child sees the storage folder as a read-only mount of its own.
    std::function<void()> readOnlyMount() const
    {
        return [folder = QFile::encodeName(paths.directory)] {
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr)
                    != 0) {
                ::_exit(noSandbox);
            }
        };
    }

    // The child is a user who owns the store but whose folder is 0500 (as root the child
    // becomes nobody, and the files are given to nobody first).
    std::function<void()> otherUser()
    {
        if (::geteuid() != 0) {
            return [] {};
        }
        QDirIterator everything(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDirIterator::Subdirectories);
        const auto giveAway = [](const QString &path) {
            return ::lchown(QFile::encodeName(path).constData(), nobody, nobody) == 0;
        };
        EXPECT_TRUE(giveAway(root.path()));
        while (everything.hasNext()) {
            EXPECT_TRUE(giveAway(everything.next()));
        }
        return [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(noSandbox);
            }
        };
    }

    void setFolderMode(mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(paths.directory).constData(), mode), 0);
    }
};

#define SKIP_WITHOUT_SANDBOX(line, run)                                                            \
    if ((line).isEmpty() && (run).finish() == noSandbox) {                                         \
        GTEST_SKIP() << "no sandbox can be made here";                                             \
    }

TEST_F(ReadOnlyFolderTest, AStoreOnAReadOnlyDiskShowsItsLayoutsAndWritesOnceItMay)
{
    const QStringList before = snapshotOf(paths.directory);
    ChildRun child(root.path(),
                   {"open", "layouts", "rename", "backup", "wait", "remount-rw", "rename",
                    "layouts", "backup"},
                   readOnlyMount());
    const QString opened = child.next();
    SKIP_WITHOUT_SANDBOX(opened, child);
    const QString detail =
        QStringLiteral("The disk is read-only (%1). Make “%2” writable, then try again.")
            .arg(systemText(EROFS), paths.directory);
    EXPECT_EQ(opened, QStringLiteral("open read-only: ") + detail) << child.errors().toStdString();
    EXPECT_EQ(child.next(), "layouts: Desk, Sofa");
    EXPECT_EQ(child.next(), QStringLiteral("rename: Couldn’t save changes. ") + detail);
    EXPECT_EQ(child.next(), QStringLiteral("backup: Couldn’t create a backup. ") + detail);
    EXPECT_EQ(child.next(), "waiting");
    EXPECT_EQ(snapshotOf(paths.directory), before);
    child.goOn();
    EXPECT_EQ(child.next(), "remounted");
    EXPECT_EQ(child.next(), "rename: done");
    EXPECT_EQ(child.next(), "layouts: Renamed, Sofa");
    EXPECT_EQ(child.next(), "backup: done");
    EXPECT_EQ(child.finish(), 0) << child.errors().toStdString();
    EXPECT_EQ(layoutNamesIn(paths.database), (QStringList{"Renamed", "Sofa"}));
    EXPECT_EQ(layoutNamesIn(paths.backup), (QStringList{"Renamed", "Sofa"}));
}

// A program killed after a commit leaves it in the log; a read-only disk then has the log and
// its index beside the library. What the log holds is shown, never the older file alone.
TEST_F(ReadOnlyFolderTest, ALogLeftBesideTheStoreIsReadToo)
{
    {
        // The file is in write-ahead mode already; this connection leaves its log unmerged.
        SQLiteDatabase writer(paths.database, SQLiteOpenMode::readWrite,
                              SQLiteJournalPolicy::unchanged, 2000);
        ASSERT_EQ(sqlite3_db_config(writer.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
                  SQLITE_OK);
        writer.execute("UPDATE layouts SET name = 'Desk (in the log)' WHERE name = 'Desk';");
    }
    ASSERT_GT(QFileInfo(paths.database + "-wal").size(), 0);
    ChildRun child(root.path(), {"open", "layouts"}, readOnlyMount());
    const QString opened = child.next();
    SKIP_WITHOUT_SANDBOX(opened, child);
    EXPECT_TRUE(opened.startsWith("open read-only: ")) << opened.toStdString();
    EXPECT_EQ(child.next(), "layouts: Desk (in the log), Sofa");
    EXPECT_EQ(child.finish(), 0) << child.errors().toStdString();
}

TEST_F(ReadOnlyFolderTest, AStoreInAFolderOfMode0500ShowsItsLayoutsAndWritesOnceItMay)
{
    const std::function<void()> sandbox = otherUser();
    setFolderMode(0500);
    const QStringList before = snapshotOf(paths.directory);
    ChildRun child(root.path(), {"open", "layouts", "rename", "wait", "rename", "layouts"},
                   sandbox);
    const QString opened = child.next();
    SKIP_WITHOUT_SANDBOX(opened, child);
    const QString detail =
        QStringLiteral("The storage folder is read-only or cannot be written (%1). Make “%2” "
                       "writable, then try again.")
            .arg(systemText(EACCES), paths.directory);
    EXPECT_EQ(opened, QStringLiteral("open read-only: ") + detail) << child.errors().toStdString();
    EXPECT_EQ(child.next(), "layouts: Desk, Sofa");
    EXPECT_EQ(child.next(), QStringLiteral("rename: Couldn’t save changes. ") + detail);
    EXPECT_EQ(child.next(), "waiting");
    EXPECT_EQ(snapshotOf(paths.directory), before);
    setFolderMode(0700);
    child.goOn();
    EXPECT_EQ(child.next(), "rename: done");
    EXPECT_EQ(child.next(), "layouts: Renamed, Sofa");
    EXPECT_EQ(child.finish(), 0) << child.errors().toStdString();
}

// A folder that stops being writable while the store is open: its backup, a new file, cannot be
// made there. SQLite's last try opened it read-only and found nothing, which read "missing".
TEST_F(ReadOnlyFolderTest, ABackupIntoAFolderOfMode0500NamesTheCause)
{
    const std::function<void()> sandbox = otherUser();
    ChildRun child(root.path(), {"open", "wait", "backup"}, sandbox);
    const QString opened = child.next();
    SKIP_WITHOUT_SANDBOX(opened, child);
    EXPECT_EQ(opened, "open writable") << child.errors().toStdString();
    EXPECT_EQ(child.next(), "waiting");
    setFolderMode(0500);
    child.goOn();
    EXPECT_EQ(child.next(),
              QStringLiteral("backup: Couldn’t create a backup. The storage folder is "
                             "read-only or cannot be written (unable to open "
                             "database file)."))
        << child.errors().toStdString();
    EXPECT_EQ(child.finish(), 0);
    setFolderMode(0700);
}

} // namespace
