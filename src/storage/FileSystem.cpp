/*
 * Real POSIX implementations behind the FileSystem interface, and free helpers the store uses to
 * check its folder. native() turns a Qt path into the platform's file name encoding, and outcome()
 * turns a -1 result into the errno it left. What this code creates is narrowed afterwards with an
 * explicit chmod or fchmod, because the umask applies to mkdir and open. Files get 0600 and
 * folders 0700. Most calls pass straight through to the system. Every interface method is virtual
 * so a test double can fail any step.
 */
#include "storage/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ostrel {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The call's result: 0, or the error number it left behind.
int outcome(int result)
{
    // errno is read as soon as the call returns. Callers pass the call itself as the argument, so
    // nothing runs in between to overwrite it.
    return result == -1 ? errno : 0;
}

// The error is evaluated as an argument before close() runs, so a close failure cannot replace it.
int closeKeepingError(int descriptor, int error)
{
    ::close(descriptor);
    return error;
}

// Loops because write() may take fewer bytes than asked. EINTR retries the same remaining span.
// Any other error returns its errno, leaving the bytes written so far in place.
int writeAll(int descriptor, const char *data, qsizetype size)
{
    qsizetype written = 0;
    while (written < size) {
        const ssize_t result =
            ::write(descriptor, data + written, static_cast<size_t>(size - written));
        if (result == -1) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += result;
    }
    return 0;
}

} // namespace

FileSystem::~FileSystem() = default;

std::shared_ptr<FileSystem> FileSystem::system()
{
    // A function-local static, built once with thread-safe initialization and shared by every
    // caller.
    static const std::shared_ptr<FileSystem> real = std::make_shared<FileSystem>();
    return real;
}

bool FileSystem::exists(const QString &path)
{
    struct stat status {};
    // Uses lstat, so a dangling symbolic link still counts as existing.
    return ::lstat(native(path).constData(), &status) == 0;
}

int FileSystem::writeRefusal(const QString &path)
{
    struct stat status {};
    // A path whose stat fails for any reason, missing included, reports no refusal.
    if (::stat(native(path).constData(), &status) == -1) {
        return 0;
    }
    // Making, renaming or removing entries in a folder needs search rights as well as write
    // rights. AT_EACCESS checks against the effective IDs.
    const int wanted = S_ISDIR(status.st_mode) ? W_OK | X_OK : W_OK;
    return outcome(::faccessat(AT_FDCWD, native(path).constData(), wanted, AT_EACCESS));
}

QStringList FileSystem::entries(const QString &folder)
{
    // Hidden and System bring in dot files, broken links and special files too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

int FileSystem::makeDirectories(const QString &path)
{
    // For example, "data/x" from /home/u becomes /home/u/data/x. Splitting it gives "", "home",
    // "u", "data", "x". The empty first component only leaves partial at "/", and then "/home/",
    // "/home/u/" and so on are each made or found.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QString partial;
    for (const QString &component : absolute.split(QLatin1Char('/'))) {
        partial += component + QLatin1Char('/');
        if (component.isEmpty()) {
            continue;
        }
        // Only the owner may look into a folder this program makes for its data.
        if (::mkdir(native(partial).constData(), 0700) == 0) {
            // The umask may have taken some of the owner's rights.
            ::chmod(native(partial).constData(), 0700);
        } else if (errno != EEXIST) {
            // EEXIST is accepted for any kind of entry. A non-folder in the middle makes the next
            // mkdir fail with ENOTDIR, and the stat below catches one at the end.
            return errno;
        }
    }
    struct stat status {};
    if (::stat(native(absolute).constData(), &status) == -1) {
        return errno;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

int FileSystem::open(const QString &path, int flags, int &descriptor)
{
    // The 0600 mode only matters when O_CREAT is given. O_CLOEXEC is always added.
    descriptor = ::open(native(path).constData(), flags | O_CLOEXEC, 0600);
    if (descriptor == -1) {
        return errno;
    }
    // The umask may have taken the owner's own rights; a file this call made is the owner's
    // alone, whatever the umask.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
        ::fchmod(descriptor, 0600);
    }
    return 0;
}

int FileSystem::close(int descriptor)
{
    return outcome(::close(descriptor));
}

int FileSystem::write(int descriptor, const QByteArray &data)
{
    return writeAll(descriptor, data.constData(), data.size());
}

int FileSystem::fsync(int descriptor)
{
    return outcome(::fsync(descriptor));
}

int FileSystem::lockForWriting(int descriptor, qint64 start, qint64 length)
{
    struct flock lock {};
    // Uses F_SETLK rather than F_SETLKW: a range held elsewhere fails at once with EACCES or
    // EAGAIN instead of waiting.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    return outcome(::fcntl(descriptor, F_SETLK, &lock));
}

int FileSystem::restrictToOwner(const QString &path)
{
    struct stat status {};
    if (::lstat(native(path).constData(), &status) == -1) {
        return errno;
    }
    // Only what can be the program's own is narrowed: a folder or a file of this user's, never
    // what a link points at, and never a file that another name shares (a hard link to some
    // other file of the user's would lose its rights there too).
    const bool ownFolder = S_ISDIR(status.st_mode);
    const bool ownFile = S_ISREG(status.st_mode) && status.st_nlink == 1;
    if ((!ownFolder && !ownFile) || status.st_uid != ::geteuid()) {
        return 0;
    }
    // Only ever narrowed: a folder or file that its owner made read-only stays so.
    const mode_t mode = status.st_mode & 07700;
    // A mode of 0755 masks to 0700 and is changed. A mode of 0500 masks to 0500, equal to itself,
    // so it is left as it is. The setuid, setgid and sticky bits (07000) are kept.
    if ((status.st_mode & 07777) == mode) {
        return 0;
    }
    return outcome(::chmod(native(path).constData(), mode));
}

int FileSystem::link(const QString &from, const QString &to)
{
    return outcome(::link(native(from).constData(), native(to).constData()));
}

int FileSystem::unlink(const QString &path)
{
    return outcome(::unlink(native(path).constData()));
}

int FileSystem::rename(const QString &from, const QString &to)
{
    // rename() replaces an existing destination in one step.
    return outcome(::rename(native(from).constData(), native(to).constData()));
}

int FileSystem::copy(const QString &from, const QString &to)
{
    // Only a regular file of its own name is read: never through a link, and never a FIFO, which
    // would block the copy until someone writes to it.
    const int source =
        ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (source == -1) {
        return errno;
    }
    struct stat status {};
    if (::fstat(source, &status) == -1 || !S_ISREG(status.st_mode)) {
        return closeKeepingError(source, EINVAL);
    }
    const int destination =
        ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (destination == -1) {
        return closeKeepingError(source, errno);
    }
    ::fchmod(destination, 0600);
    char buffer[64 * 1024];
    int error = 0;
    for (;;) {
        const ssize_t count = ::read(source, buffer, sizeof buffer);
        // A read of 0 bytes is the end of the file.
        if (count == 0) {
            break;
        }
        if (count == -1) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        error = writeAll(destination, buffer, static_cast<qsizetype>(count));
        if (error != 0) {
            break;
        }
    }
    ::close(source);
    // A close of the destination can report a write that failed late, so its error is kept unless
    // an earlier one was. On any error the partial destination file is left on disk.
    if (::close(destination) == -1 && error == 0) {
        error = errno;
    }
    return error;
}

QString errorText(int error)
{
    // generic_category() gives the system's text for any errno value.
    const QString system = QString::fromStdString(std::generic_category().message(error));
    QString lead;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        lead = QStringLiteral("The disk is full");
        break;
    case EROFS:
        lead = QStringLiteral("The disk is read-only");
        break;
    case EACCES:
    case EPERM:
        lead = QStringLiteral("The storage folder is read-only or cannot be written");
        break;
    case EBUSY:
    case ETXTBSY:
        lead = QStringLiteral("The file is in use");
        break;
    case EIO:
        lead = QStringLiteral("The disk reported an I/O error");
        break;
    case ENOLCK:
        lead = QStringLiteral("The storage folder’s file system does not support file locks");
        break;
    case ELOOP:
        lead = QStringLiteral("The file is a symbolic link");
        break;
    default:
        // Errors with no plain cause get the system text alone, without parentheses.
        return system;
    }
    return lead + QStringLiteral(" (") + system + QLatin1Char(')');
}

int folderWriteRefusal(const QString &folder)
{
    return outcome(::faccessat(AT_FDCWD, native(folder).constData(), W_OK | X_OK, AT_EACCESS));
}

QString lockProbePrefix()
{
    return QStringLiteral(".ostrel-lock-probe-");
}

int lockingRefusal(const QString &folder)
{
    // A random 128-bit UUID in the name keeps the O_EXCL create clear of any other file, including
    // a probe left by an earlier kill.
    const QByteArray probe = native(
        QDir(folder).filePath(lockProbePrefix() + QUuid::createUuid().toString(QUuid::Id128)));
    const int descriptor =
        ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor == -1) {
        // A folder that cannot take the probe cannot be told about, so this returns 0.
        return 0;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    // Locks byte 0, since l_start is zero-initialized, for one byte.
    int error = outcome(::fcntl(descriptor, F_SETLK, &lock));
    // Held by someone else is no refusal: nobody else knows this file.
    if (error == EAGAIN || error == EACCES || error == EINTR) {
        error = 0;
    }
    ::close(descriptor);
    ::unlink(probe.constData());
    return error;
}

std::optional<QString> foreignFileProblem(const QString &path)
{
    struct stat status {};
    if (::lstat(native(path).constData(), &status) == -1) {
        // A missing path is no problem. Any other lstat failure becomes its error text.
        return errno == ENOENT ? std::nullopt : std::optional<QString>(errorText(errno));
    }
    if (S_ISLNK(status.st_mode)) {
        return QStringLiteral("it is a symbolic link");
    }
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("it is not a regular file");
    }
    return std::nullopt;
}

std::optional<QString> foreignDatabaseProblem(const QString &path, const QString &keptPrefix)
{
    if (std::optional<QString> problem = foreignFileProblem(path)) {
        return problem;
    }
    struct stat status {};
    // A file with a single name, or one gone since the check above, is fine.
    if (::lstat(native(path).constData(), &status) == -1 || status.st_nlink <= 1) {
        return std::nullopt;
    }
    // Recovery keeps a damaged file under names of its own beside it, as hard links; those
    // lead nowhere else.
    nlink_t ownNames = 1;
    const QDir folder = QFileInfo(path).dir();
    // QDir::Files leaves out folders. Hidden is needed when the kept prefix begins with a dot.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat kept {};
        if (name.startsWith(keptPrefix)
            && ::lstat(native(folder.filePath(name)).constData(), &kept) == 0
            && kept.st_dev == status.st_dev && kept.st_ino == status.st_ino) {
            // For example, a file with st_nlink 3 and two kept links beside it ends with ownNames
            // 3 and passes.
            ++ownNames;
        }
    }
    if (status.st_nlink > ownNames) {
        return QStringLiteral("it has more than one name (a hard link), so another folder may "
                              "reach it");
    }
    return std::nullopt;
}

void flush(FileSystem &files, const QString &path)
{
    int descriptor = -1;
    // Goes through `files`, so tests can fail the open. O_RDONLY also opens a folder, so its list
    // of names can be synchronized.
    if (files.open(path, O_RDONLY, descriptor) != 0) {
        return;
    }
    // The results of fsync and close are ignored, as flush() is best effort.
    files.fsync(descriptor);
    files.close(descriptor);
}

} // namespace ostrel
