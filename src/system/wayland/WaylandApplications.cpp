#include "system/wayland/WaylandApplications.h"

#include <unistd.h>

namespace ostrel::wayland {

WaylandApplications::Identity WaylandApplications::identify(const BridgeWindow &window)
{
    if (const auto match = entries_.find(window.gtkApplicationId, window.appId, window.instance,
                                         window.windowClass)) {
        return {match->id, match->name};
    }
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
    return {className.toLower(), className};
}

QList<RunningApplication> WaylandApplications::runningApplications()
{
    const auto snapshot =
        bridge_.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    if (!snapshot) {
        return {};
    }
    {
        std::lock_guard lock(mutex_);
        if (listedFor_ == snapshot->revision) {
            return listed_;
        }
    }
    QList<RunningApplication> apps;
    QHash<qint32, int> byPid;
    for (const BridgeWindow &window : snapshot->windows) {
        const qint32 process = handles_.processOf(window);
        const bool regularWindow = window.type == BridgeWindowType::normal && !window.skipTaskbar;
        const auto it = byPid.constFind(process);
        if (it == byPid.constEnd()) {
            // The first window of a process names it.
            RunningApplication app;
            app.pid = process;
            const Identity identity = identify(window);
            if (!identity.bundleID.isEmpty()) {
                app.bundleIdentifier = identity.bundleID;
            }
            if (!identity.name.isEmpty()) {
                app.localizedName = identity.name;
            }
            app.activationPolicy =
                regularWindow ? ActivationPolicy::regular : ActivationPolicy::accessory;
            byPid.insert(app.pid, int(apps.size()));
            apps.append(app);
        } else if (regularWindow) {
            apps[*it].activationPolicy = ActivationPolicy::regular;
        }
    }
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
