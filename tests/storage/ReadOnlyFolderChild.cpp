// The process that ReadOnlyFolderTest starts on a store its parent has made read-only in a way
// that needs a process of its own: on a read-only mount in a mount namespace of its own, or as
// another user than root. It runs the actions it is given in order and says on standard output
// what each gave, one line each:
//
//   storage_read_only_child <storage parent folder> <action>...
//
//   open       "open read-only: <cause>", "open writable" or "open failed: <text>"
//   layouts    "layouts: <name>, <name>, ..."
//   rename     "rename: done" or "rename: <text>" (the first layout becomes "Renamed")
//   backup     "backup: done" or "backup: <text>"
//   wait       "waiting", then reads one line from standard input
//   remount-rw / remount-ro
//              makes the storage folder's mount writable or read-only again ("remounted")

#include "Await.h"

#include "model/StorageError.h"
#include "storage/ErrorDescription.h"
#include "storage/LayoutStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <iostream>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

using namespace ostrel;

namespace {

void say(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (::write(STDOUT_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()))
        != bytes.size()) {
        ::_exit(3);
    }
}

template <class Work>
QString outcomeOf(Work &&work)
{
    try {
        work();
        return QStringLiteral("done");
    } catch (...) {
        return descriptionOf(std::current_exception());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const StorePaths paths = StorePaths::inFolder(QFile::decodeName(argv[1]));
    std::unique_ptr<LayoutStore> store;
    for (int i = 2; i < argc; ++i) {
        const std::string action = argv[i];
        if (action == "open") {
            try {
                store = LayoutStore::open(paths, StoreEnvironment{}).store;
                const std::optional<QString> cause = store->readOnlyCause();
                say(cause ? QStringLiteral("open read-only: ") + *cause
                          : QStringLiteral("open writable"));
            } catch (...) {
                say(QStringLiteral("open failed: ") + descriptionOf(std::current_exception()));
            }
        } else if (action == "layouts") {
            QStringList names;
            for (const Layout &layout : test::await(store->loadLayouts())) {
                names << layout.name;
            }
            say(QStringLiteral("layouts: ") + names.join(QStringLiteral(", ")));
        } else if (action == "rename") {
            say(QStringLiteral("rename: ") + outcomeOf([&] {
                    const QList<Layout> layouts = test::await(store->loadLayouts());
                    test::await(store->renameLayout(layouts.first().id, QStringLiteral("Renamed")));
                }));
        } else if (action == "backup") {
            say(QStringLiteral("backup: ") + outcomeOf([&] { test::await(store->backupNow()); }));
        } else if (action == "wait") {
            say(QStringLiteral("waiting"));
            std::string line;
            std::getline(std::cin, line);
        } else if (action == "remount-rw" || action == "remount-ro") {
            const QByteArray folder = QFile::encodeName(paths.directory);
            // Newer C libraries declare the MS_ flags as enumerators.
            const unsigned long readOnly =
                action == "remount-ro" ? static_cast<unsigned long>(MS_RDONLY) : 0UL;
            const unsigned long flags = MS_REMOUNT | MS_BIND | readOnly;
            say(::mount(nullptr, folder.constData(), nullptr, flags, nullptr) == 0
                    ? QStringLiteral("remounted")
                    : QStringLiteral("remount failed"));
        } else {
            say(QStringLiteral("unknown action"));
            return 2;
        }
    }
    store.reset();
    return 0;
}
