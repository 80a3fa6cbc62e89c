#include "storage/DatabaseFileLock.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

QMutex registryMutex;
std::map<FileKey, std::weak_ptr<DatabaseFileLock>> &registry()
{
    static std::map<FileKey, std::weak_ptr<DatabaseFileLock>> locks;
    return locks;
}

std::vector<int> &parked()
{
    static std::vector<int> descriptors;
    return descriptors;
}

std::shared_ptr<DatabaseFileLock> heldOn(const FileKey &key)
{
    const auto found = registry().find(key);
    return found == registry().end() ? nullptr : found->second.lock();
}

} // namespace

DatabaseFileLock::DatabaseFileLock(int descriptor, dev_t device, ino_t inode)
    : descriptor_(descriptor)
    , device_(device)
    , inode_(inode)
{
}

DatabaseFileLock::~DatabaseFileLock()
{
    const QMutexLocker locker(&registryMutex);
    const auto found = registry().find({device_, inode_});
    if (found != registry().end() && found->second.expired()) {
        registry().erase(found);
    }
    ::close(descriptor_);
}

bool DatabaseFileLock::isOn(const QString &path) const
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_dev == device_
        && status.st_ino == inode_;
}

DatabaseFileLock::Taken DatabaseFileLock::take(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const QMutexLocker locker(&registryMutex);
    // A file this process holds already is not opened again: closing that second descriptor
    // would drop the record locks of SQLite's connections to it.
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) {
        return {nullptr, errno};
    }
    if (std::shared_ptr<DatabaseFileLock> held = heldOn({status.st_dev, status.st_ino})) {
        return {held, 0};
    }
    // No links followed; non-blocking, so that a FIFO in the file's place does not hold the
    // start up.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int descriptor = ::open(name.constData(), O_RDWR | flags);
    if (descriptor < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        descriptor = ::open(name.constData(), O_RDONLY | flags);
    }
    if (descriptor < 0) {
        return {nullptr, errno};
    }
    const auto fail = [descriptor](int error) {
        // Never closed: closing a descriptor of the file would drop the record locks of this
        // process's SQLite connections to it. A refusal is rare, and its descriptor small.
        parked().push_back(descriptor);
        return Taken{nullptr, error};
    };
    if (::fstat(descriptor, &status) != 0) {
        return fail(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return fail(EINVAL);
    }
    // The file at the path changed between the two looks: only this process's own store
    // replaces it, and it holds what it put there.
    if (std::shared_ptr<DatabaseFileLock> held = heldOn({status.st_dev, status.st_ino})) {
        fail(0);
        return {held, 0};
    }
    struct flock lock {};
    const int access = ::fcntl(descriptor, F_GETFL) & O_ACCMODE;
    lock.l_type = access == O_RDONLY ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = lockedByte;
    lock.l_len = 1;
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        return fail(error == EACCES ? EAGAIN : error);
    }
    auto taken = std::make_shared<DatabaseFileLock>(descriptor, status.st_dev, status.st_ino);
    registry()[{status.st_dev, status.st_ino}] = taken;
    return {taken, 0};
}

} // namespace ostrel
