/*
 * Lists running applications by gathering the desktop's windows by process id. The result is
 * cached against the snapshot's generation and structure counters, so an unchanged pair returns
 * the stored list without identifying windows again.
 */
#include "system/x11/X11Applications.h"

#include <unistd.h>

namespace ostrel::x11 {

QList<RunningApplication> X11Applications::runningApplications()
{
    QList<RunningApplication> apps;
    const auto snapshot = desktop_.structure(deadlineIn(1.0));
    if (!snapshot) {
        return apps;
    }
    const std::pair<quint64, quint64> version{snapshot->generation, snapshot->structure};
    {
        std::lock_guard lock(mutex_);
        // A matching generation and structure pair returns the cached list, read under the mutex.
        if (listedFor_ == version) {
            return listed_;
        }
    }
    ApplicationsOfWindows gathered;
    const X11Connection &connection = desktop_.connection();
    for (const X11WindowInfo &info : snapshot->windows) {
        if (!info.pid) {
            continue; // a client whose process nobody knows cannot be addressed as an application
        }
        const WindowKind kind = windowKind(info, connection);
        // Only normal windows without the skip-taskbar state count as regular. identify is handed
        // over as a callback rather than called here.
        const bool regularWindow = kind == WindowKind::normal
            && !info.hasState(connection.atom(Atom::NetWmStateSkipTaskbar));
        gathered.add(*info.pid, regularWindow, [&] { return desktop_.identify(info); });
    }
    apps = gathered.applications();
    // The mutex is not held while gathering, so concurrent callers may each gather, and the last
    // one to store sets the cache.
    std::lock_guard lock(mutex_);
    listedFor_ = version;
    listed_ = apps;
    return apps;
}

qint32 X11Applications::ownProcessIdentifier()
{
    return static_cast<qint32>(getpid());
}

std::optional<QString> X11Applications::ownBundleIdentifier()
{
    return QStringLiteral("local.ostrel.app");
}

} // namespace ostrel::x11
