#pragma once

#include <QString>

#include <memory>

#include <sys/types.h>

namespace ostrel {

// One program per database file, whatever path reaches it: another folder, a hard link, a bind
// mount. The lock is held on the file itself, as a lock of the open file description
// (F_OFD_SETLK), which every path to the file meets, and which SQLite's own locks of this process
// neither take nor drop. The kernel lets go of it when the process ends in any way.
//
// Within one process there is one lock per file, shared by whoever takes it: the start of the
// program and its store hold the same one. Closing a descriptor of a file drops every classic
// record lock the process holds on it, SQLite's included, so the lock's descriptor is closed only
// when its last holder lets go, which must come after the last SQLite connection of the process
// to that file has closed; the descriptor of a refused lock is never closed.
class DatabaseFileLock {
public:
    struct Taken {
        // The lock, held; none when `error` says why not.
        std::shared_ptr<DatabaseFileLock> lock;
        // 0 when held; EAGAIN when another process holds it; ENOENT when there is no file;
        // any other error when the file cannot be opened or its file system takes no such lock.
        int error = 0;
    };

    // Takes the lock on the regular file at `path` without waiting: for writing where this
    // process may write the file, else for reading, which shuts out every writer.
    static Taken take(const QString &path);

    ~DatabaseFileLock();
    DatabaseFileLock(const DatabaseFileLock &) = delete;
    DatabaseFileLock &operator=(const DatabaseFileLock &) = delete;

    // The one byte locked; far beyond the bytes that SQLite locks in a database file (its
    // pending byte at 1 GiB, the reserved byte and the shared range right after it) and those
    // that recovery locks (the first eight bytes and that same range), so that none of their
    // locks ever meets this one.
    static constexpr off_t lockedByte = off_t(0x7ffffff0) * 16;

    // Whether `path` names the file this lock is held on.
    bool isOn(const QString &path) const;

    DatabaseFileLock(int descriptor, dev_t device, ino_t inode);

private:
    int descriptor_;
    dev_t device_;
    ino_t inode_;
};

} // namespace ostrel
