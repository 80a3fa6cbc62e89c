#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ostrel {

// The file calls the store makes on its own folder, gathered behind one narrow interface so
// that tests can make any of them fail and check that every rollback path leaves the folder
// sound. Each call is the plain POSIX call: it returns 0 or the system's error number and never
// throws. Record locks are classic process-associated fcntl locks, so closing any descriptor of
// a file drops all of this process's locks on it: never open a file here while a SQLite
// connection of this process holds locks on it.
class FileSystem {
public:
    virtual ~FileSystem();

    // The real calls, shared by everyone who does not inject failures.
    static std::shared_ptr<FileSystem> system();

    virtual bool exists(const QString &path);
    // Why this process may not change the file, or make, rename and remove files in the folder,
    // at `path` (EACCES, EROFS, …); 0 when it may, or when nothing is there.
    virtual int writeRefusal(const QString &path);
    // The names in a folder (not "." and ".."); empty when it cannot be listed.
    virtual QStringList entries(const QString &folder);
    // Creates the folder and its missing parents, each readable by its owner alone (0700); an
    // existing folder is fine and keeps its mode.
    virtual int makeDirectories(const QString &path);
    // Takes the rights of everyone but the owner, and only those: a folder of mode 0755
    // becomes 0700, one of 0500 stays 0500; the owner's own rights are never added. Only a
    // folder or a regular file of this user's with no other name is changed: a symbolic link,
    // a hard link and another user's file are left as they are.
    virtual int restrictToOwner(const QString &path);

    // On success `descriptor` holds the new descriptor. A file made here (O_CREAT with O_EXCL)
    // is 0600 whatever the umask.
    virtual int open(const QString &path, int flags, int &descriptor);
    virtual int close(int descriptor);
    // Writes all of `data`, however many calls that takes.
    virtual int write(int descriptor, const QByteArray &data);
    virtual int fsync(int descriptor);
    // An exclusive record lock on the byte range, without waiting.
    virtual int lockForWriting(int descriptor, qint64 start, qint64 length);

    virtual int link(const QString &from, const QString &to);
    virtual int unlink(const QString &path);
    virtual int rename(const QString &from, const QString &to);
    // Copies the contents of `from` into a new file `to`, which must not exist yet and is made
    // 0600. `from` must be a regular file: a link there fails with ELOOP, anything else with
    // EINVAL.
    virtual int copy(const QString &from, const QString &to);
};

// The text for an error number: what the user can act on (the disk is full, the folder is
// read-only, the file is in use, the file system takes no locks) with the system's own text in
// parentheses; the system's text alone for other errors.
QString errorText(int error);

// Why this process may not make, rename or remove files in the folder (EACCES, EROFS, ENOENT,
// …), or 0 when it may.
int folderWriteRefusal(const QString &folder);

// Whether the file system of the folder takes record locks at all: 0 when it does, or when that
// cannot be told (the folder cannot be written); else the system's refusal (ENOLCK, …). Tried on
// a scratch file of its own, made and removed at once: a lock tried on a file that a SQLite
// connection of this process has open would drop that connection's locks when it is closed.
int lockingRefusal(const QString &folder);
// The name of that scratch file begins with this; a kill may leave one behind.
QString lockProbePrefix();

// Why the store must not open or write the file at `path`: a symbolic link may point anywhere,
// and anything but a regular file (a folder, a FIFO that blocks whoever opens it, a device) is
// not the store's own. Nothing when the path is a regular file or does not exist.
std::optional<QString> foreignFileProblem(const QString &path);
// As foreignFileProblem(), for a database file and its side files, and also a file with more
// than one name: through its other name another folder, and another program, reach the same
// file. Names beside it that begin with `keptPrefix` are the store's own links to a damaged file
// it keeps, and do not count.
std::optional<QString> foreignDatabaseProblem(const QString &path, const QString &keptPrefix);

// Asks the disk to hold what was written to a file or to a folder's list of names. Best effort:
// a file that cannot be opened or synchronized is left as it is.
void flush(FileSystem &files, const QString &path);

} // namespace ostrel
