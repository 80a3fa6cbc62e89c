/*
 * Turns the compositor's windows into the list of running applications and names each one.
 * `runningApplications` takes one bridge snapshot and, while its revision matches the last one
 * listed, returns the cached list. Otherwise it groups every window by the process that the shared
 * `WindowHandles` gives, passing `identify` as the naming callback, and caches the result under
 * the mutex.
 */
#include "system/wayland/WaylandApplications.h"

#include <unistd.h>

namespace ostrel::wayland {

WaylandApplications::Identity WaylandApplications::identify(const BridgeWindow &window)
{
    if (const auto match = entries_.find(window.gtkApplicationId, window.appId, window.instance,
                                         window.windowClass)) {
        return {match->id, match->name};
    }
    // The class falls back to the instance, then the app id, then the GTK id. Only the first
    // non-empty one is kept, so an empty class with instance "foo" gives "foo".
    QString className = window.windowClass;
    for (const QString &other : {window.instance, window.appId, window.gtkApplicationId}) {
        if (className.isEmpty()) {
            className = other;
        }
    }
    // The id the application gave itself stands as it was given: a layout that holds it finds
    // the same application again only by the same text.
    for (const QString &id : {window.appId, window.gtkApplicationId}) {
        if (!id.isEmpty()) {
            return {id, className};
        }
    }
    // With neither id given, the bundle id is the class lower-cased, so "Foo" gives "foo" with the
    // name "Foo".
    return {className.toLower(), className};
}

QList<RunningApplication> WaylandApplications::runningApplications()
{
    // Waits at most one second for the compositor's report; without one, the list is empty.
    const auto snapshot =
        bridge_.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (!snapshot) {
        return {};
    }
    {
        // The lock covers only the cache check and the store, so two callers may both gather the
        // same revision; the second store writes an equal list.
        std::lock_guard lock(mutex_);
        if (listedFor_ == snapshot->revision) {
            return listed_;
        }
    }
    ApplicationsOfWindows gathered;
    for (const BridgeWindow &window : snapshot->windows) {
        const bool regularWindow = window.type == BridgeWindowType::normal && !window.skipTaskbar;
        gathered.add(handles_.processOf(window), regularWindow, [&] { return identify(window); });
    }
    const QList<RunningApplication> &apps = gathered.applications();
    std::lock_guard lock(mutex_);
    listedFor_ = snapshot->revision;
    listed_ = apps;
    return apps;
}

qint32 WaylandApplications::ownProcessIdentifier()
{
    return static_cast<qint32>(getpid());
}

std::optional<QString> WaylandApplications::ownBundleIdentifier()
{
    return QStringLiteral("local.ostrel.app");
}

} // namespace ostrel::wayland
