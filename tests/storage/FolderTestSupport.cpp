/*
 * Support for storage tests: a file layer that reports calls and fails chosen ones, a forked
 * process that holds record locks, a fixture that puts both into the store's environment, and
 * helpers that build sound, damaged or half-written SQLite files and read them back.
 * FailingFileSystem keeps the rules from fail() and a descriptor-to-path map filled by open(), so
 * fsync can be matched by path and close can report one. LockHolder's constructor blocks until its
 * child reports, and its destructor releases and reaps that child. Each database writer except
 * writeDatabaseFromSql and writeGarbage starts from writeDatabase, and the reader helpers and
 * snapshotOf inspect the results.
 */
#include "FolderTestSupport.h"

#include "Await.h"
#include "TestApplication.h"
#include "storage/SQLiteStatement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ostrel::test {

// --- FailingFileSystem --------------------------------------------------------------------

void FailingFileSystem::fail(Call call, const QString &pathPattern, int error)
{
    // Rules are appended and guarded() stops at the first match, so when two rules for one call
    // match a path, the earlier rule's error is returned.
    rules_.append({call, QRegularExpression(pathPattern), error});
}

void FailingFileSystem::stopFailing(Call call)
{
    // Drops every rule of this call whatever its pattern; rules of other calls stay.
    rules_.removeIf([call](const Rule &rule) { return rule.call == call; });
}

int FailingFileSystem::writeRefusal(const QString &path)
{
    return guarded(Call::writeAccess, "writeRefusal", path,
                   [&] { return FileSystem::writeRefusal(path); });
}

int FailingFileSystem::open(const QString &path, int flags, int &descriptor)
{
    // open and close are never failed; they only notify the observer and keep the descriptor map.
    if (observer) {
        observer(QStringLiteral("open"), path);
    }
    const int error = FileSystem::open(path, flags, descriptor);
    if (error == 0) {
        // Only successful opens are recorded, so fsync and close can later turn the descriptor
        // back into the path it was opened with.
        openFiles_.insert(descriptor, path);
    }
    return error;
}

int FailingFileSystem::close(int descriptor)
{
    if (observer) {
        // A descriptor not in the map reports an empty path, since value() returns a default
        // QString.
        observer(QStringLiteral("close"), openFiles_.value(descriptor));
    }
    // The entry is removed before the real close, so a descriptor number reused by a later open is
    // mapped to its new path.
    openFiles_.remove(descriptor);
    return FileSystem::close(descriptor);
}

int FailingFileSystem::fsync(int descriptor)
{
    // fsync is matched by the path recorded at open; a descriptor not opened through this class
    // gives an empty path.
    return guarded(Call::fsync, "fsync", openFiles_.value(descriptor),
                   [&] { return FileSystem::fsync(descriptor); });
}

int FailingFileSystem::link(const QString &from, const QString &to)
{
    // link, rename and copy are matched by their destination, never by their source.
    return guarded(Call::link, "link", to, [&] { return FileSystem::link(from, to); });
}

int FailingFileSystem::unlink(const QString &path)
{
    return guarded(Call::unlink, "unlink", path, [&] { return FileSystem::unlink(path); });
}

int FailingFileSystem::rename(const QString &from, const QString &to)
{
    return guarded(Call::rename, "rename", to, [&] { return FileSystem::rename(from, to); });
}

int FailingFileSystem::copy(const QString &from, const QString &to)
{
    return guarded(
        Call::copy, "copy", to, [&] { return FileSystem::copy(from, to); },
        [&] {
            // Before the error is returned, the first half of the source is written to the
            // destination: 4096 bytes leave 2048, and integer division drops the odd byte of an
            // odd size.
            const QByteArray contents = bytesOf(from);
            writeBytes(to, contents.left(contents.size() / 2));
        });
}

// --- LockHolder ---------------------------------------------------------------------------

LockHolder::LockHolder(const QList<Range> &ranges)
{
    // Everything the child needs is prepared here: after fork it may only make plain system
    // calls.
    std::vector<std::string> paths;
    // Paths are encoded to 8-bit file names before fork, so the child needs no Qt string work.
    for (const Range &range : ranges) {
        paths.push_back(QFile::encodeName(range.path).toStdString());
    }
    int ready[2];
    int release[2];
    // On this early return holding_ stays false and child_ and release_ stay -1, so the destructor
    // does nothing.
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
        ADD_FAILURE() << "no pipe";
        return;
    }
    // If fork fails, child is -1: the parent closes the only write end of ready, its read sees end
    // of file, holding_ is false, and the destructor waits for no process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // Every range is tried even after one fails, and a single verdict is sent: '1' only if
        // each open and F_SETLK succeeded. F_SETLK does not wait, so a lock held elsewhere fails
        // at once.
        char verdict = '1';
        for (size_t i = 0; i < paths.size(); ++i) {
            const int descriptor = ::open(paths[i].c_str(), O_RDWR);
            struct flock lock {};
            // The child reads the ranges from its forked copy of the parent's memory.
            lock.l_type = ranges[static_cast<qsizetype>(i)].type;
            lock.l_whence = SEEK_SET;
            lock.l_start = static_cast<off_t>(ranges[static_cast<qsizetype>(i)].start);
            lock.l_len = static_cast<off_t>(ranges[static_cast<qsizetype>(i)].length);
            if (descriptor == -1 || ::fcntl(descriptor, F_SETLK, &lock) != 0) {
                verdict = '0';
            }
        }
        // If the verdict cannot be sent the child exits, the parent's read gets end of file, and
        // holding_ stays false.
        if (::write(ready[1], &verdict, 1) != 1) {
            ::_exit(1);
        }
        char ignored;
        // Blocks until the parent closes its write end; read then returns 0, the child exits, and
        // its locks go with it.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    child_ = child;
    release_ = release[1];
    char verdict = '0';
    // Blocks until the child reports; a child that ends without writing closes the pipe and gives
    // a short read, so holding_ stays false.
    holding_ = ::read(ready[0], &verdict, 1) == 1 && verdict == '1';
    ::close(ready[0]);
}

LockHolder::~LockHolder()
{
    // Closing the write end is what ends the child's read loop.
    if (release_ != -1) {
        ::close(release_);
    }
    // Waiting reaps the child, so once the destructor returns its locks are gone.
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
}

// --- FolderTest ---------------------------------------------------------------------------

void FolderTest::SetUp()
{
    ensureApplication();
    ASSERT_TRUE(root.isValid());
    // The store shares this fixture's FailingFileSystem, so rules a test sets apply to the store's
    // own file calls.
    environment.files = files;
    // A fixed clock makes names derived from the time predictable; stamp() and keptName() spell
    // them out.
    environment.clock = [] {
        return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone::utc());
    };
}

StorageOpenResult FolderTest::open()
{
    // Each call opens a new store over the same paths and environment.
    return LayoutStore::open(paths, environment);
}

QStringList FolderTest::folderFiles() const
{
    // Hidden entries and subfolders are listed too, so dot files and folders count.
    QStringList names =
        QDir(paths.directory)
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QString FolderTest::inFolder(const QString &name) const
{
    return QDir(paths.directory).filePath(name);
}

QString FolderTest::inPrevious(const QString &name) const
{
    return QDir(previousFolder).filePath(name);
}

// --- Database files -----------------------------------------------------------------------

void writeDatabase(const QString &path, const QStringList &layoutNames, int windowsPerLayout)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto database = std::make_unique<SQLiteDatabase>(path, SQLiteOpenMode::readWriteCreate,
                                                     SQLiteJournalPolicy::unchanged, 2000);
    // The schema is migrated on the raw database before it is moved into the LayoutStore.
    LayoutStore::migrate(*database, 0);
    LayoutStore store(StorePaths::inFolder(QFileInfo(path).absolutePath()), std::nullopt,
                      std::move(database));
    const DisplaySnapshot display = sampleDisplay(0, 1, true);
    for (const QString &name : layoutNames) {
        QList<WindowEntry> entries;
        for (int i = 0; i < windowsPerLayout; ++i) {
            // Windows differ only in the last argument, 0.1 * i: three windows get 0, 0.1 and 0.2.
            entries << sampleEntry(display, QStringLiteral("Editor"), 0.1 * i);
        }
        // await lets each createLayout finish before the next starts, so every layout is in the
        // file on return.
        await(store.createLayout(name, {display}, entries, std::nullopt));
    }
}

void writeDatabaseWithDamagedIndex(const QString &path, const QStringList &layoutNames,
                                   int windowsPerLayout)
{
    writeDatabase(path, layoutNames, windowsPerLayout);
    QByteArray lastLayout;
    {
        SQLiteDatabase database(path, SQLiteOpenMode::readOnly, SQLiteJournalPolicy::unchanged,
                                100);
        // The scoped database is closed before damageIndexEntry touches the file; max(layout_id)
        // picks the layout whose identifier sorts last.
        lastLayout = scalar(database, "SELECT max(layout_id) FROM windows").toLatin1();
    }
    damageIndexEntry(path, "windows_layout_idx", lastLayout);
}

void writeDatabaseFromSql(const QString &path, const QString &sql)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    SQLiteDatabase database(path, SQLiteOpenMode::readWriteCreate, SQLiteJournalPolicy::unchanged,
                            2000);
    database.execute(sql);
}

void writeDamagedDatabase(const QString &path)
{
    writeDatabase(path, {QStringLiteral("Desk")});
    QByteArray bytes = bytesOf(path);
    // A 4096-byte page size is assumed; requiring three pages means the overwrite covers more than
    // one page.
    const qsizetype pageSize = 4096;
    ASSERT_GE(bytes.size(), 3 * pageSize);
    // The table pages after the schema page: every b-tree header there becomes nonsense.
    for (qsizetype i = pageSize; i < bytes.size(); ++i) {
        // Every byte from the second page on is overwritten, while the first page keeps the file
        // header, so the file still opens.
        bytes[i] = static_cast<char>(0xA5);
    }
    writeBytes(path, bytes);
}

void writeGarbage(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // One hundred copies of the text make a file that is non-empty and longer than a database
    // header.
    writeBytes(
        path,
        QByteArray("This is not a database, only a note that took its name.\n").repeated(100));
}

void writeDatabaseWithHotJournal(const QString &path)
{
    QTemporaryDir scratch;
    const QString source = scratch.filePath(QStringLiteral("source.sqlite"));
    writeDatabase(source, {QStringLiteral("Desk"), QStringLiteral("Sofa")});
    SQLiteDatabase writer(source, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged, 2000);
    // 2000 rows of 200 random bytes, about 400 KB, are far more than a one-page cache holds, so
    // the later updates must spill.
    writer.execute(QStringLiteral(
        "CREATE TABLE filler (x BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
        "  INSERT INTO filler SELECT randomblob(200) FROM n;"));
    // A tiny cache makes the writer spill changed pages into the file before it commits, so
    // only the journal can bring the file back.
    writer.execute(QStringLiteral("PRAGMA cache_size = 1; BEGIN;"
                                  "UPDATE layouts SET name = name || ' (unsaved)';"
                                  "UPDATE filler SET x = randomblob(200);"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file and its journal are copied while the transaction is still open, so the copy holds
    // spilled pages and the journal that undoes them.
    ASSERT_TRUE(QFile::copy(source, path));
    ASSERT_TRUE(
        QFile::copy(source + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
    // The rollback restores only the source; the copies keep the state from the middle of the
    // transaction.
    writer.execute(QStringLiteral("ROLLBACK;"));
    writer.close();

    // Shows that the copy really needs its journal: a read-only reader cannot read it.
    sqlite3 *reader = nullptr;
    // A read-only connection cannot roll back a hot journal, so the query is expected to fail with
    // SQLITE_READONLY_ROLLBACK.
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    EXPECT_NE(sqlite3_exec(reader, "PRAGMA user_version;", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_extended_errcode(reader), SQLITE_READONLY_ROLLBACK);
    sqlite3_close(reader);
}

// A read-only reader of a file in write-ahead mode would leave its log and index behind; a
// writable one that changes nothing removes them again when it closes.
SQLiteDatabase reader(const QString &path)
{
    return SQLiteDatabase(path, SQLiteOpenMode::readWrite, SQLiteJournalPolicy::unchanged, 2000);
}

QStringList layoutNamesIn(const QString &path)
{
    SQLiteDatabase database = reader(path);
    return rows(database, "SELECT name FROM layouts ORDER BY name");
}

QString userVersionOf(const QString &path)
{
    SQLiteDatabase database = reader(path);
    return scalar(database, "PRAGMA user_version;");
}

QString journalModeOf(const QString &path)
{
    SQLiteDatabase database = reader(path);
    return scalar(database, "PRAGMA journal_mode;");
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // The failure is recorded but an empty array is returned, so callers carry on.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void setByte(const QString &path, qint64 offset, char value)
{
    QByteArray bytes = bytesOf(path);
    // A failed assertion returns early, leaving the file untouched when the offset is past its
    // end.
    ASSERT_GT(bytes.size(), offset);
    bytes[offset] = value;
    writeBytes(path, bytes);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate makes a shorter array shrink the file rather than leave old bytes behind.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList snapshotOf(const QString &folder)
{
    QStringList result;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo info(dir.filePath(name));
        // Each line is the name and either "folder" or the SHA-1 of the contents in hex, so any
        // changed byte changes the line.
        result << name + QLatin1Char(' ')
                + (info.isDir()
                       ? QStringLiteral("folder")
                       : QString::fromLatin1(QCryptographicHash::hash(bytesOf(info.filePath()),
                                                                      QCryptographicHash::Sha1)
                                                 .toHex()));
    }
    // Sorting makes two snapshots comparable whatever order the directory lists.
    result.sort();
    return result;
}

} // namespace ostrel::test
