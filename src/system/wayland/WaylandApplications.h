#pragma once

#include "system/RunningApplications.h"
#include "system/wayland/CompositorBridge.h"
#include "system/xdg/DesktopEntries.h"

#include <mutex>

namespace ostrel::wayland {

// The compositor's windows grouped by process. The bundle id follows the X11 backend's rules,
// so that an application keeps its id whichever session it runs in: the desktop-entry id found
// from the GTK application id, the Wayland app id, or an entry whose StartupWMClass or file
// name is the class; else the class lower-cased. An application is regular when it has a
// normal window that a taskbar would show; "hidden" does not exist here either.
class WaylandApplications : public RunningApplications {
public:
    // The folders holding "applications"; the XDG defaults when empty.
    explicit WaylandApplications(CompositorBridge &bridge, QStringList desktopEntryDirs = {})
        : bridge_(bridge)
        , entries_(std::move(desktopEntryDirs))
    {
    }

    QList<RunningApplication> runningApplications() override;
    qint32 ownProcessIdentifier() override;
    std::optional<QString> ownBundleIdentifier() override;

    struct Identity {
        QString bundleID;
        QString name;
    };
    Identity identify(const BridgeWindow &window);

private:
    CompositorBridge &bridge_;
    xdg::DesktopEntries entries_;
    std::mutex mutex_;
    std::optional<quint64> listedFor_;
    QList<RunningApplication> listed_;
};

} // namespace ostrel::wayland
