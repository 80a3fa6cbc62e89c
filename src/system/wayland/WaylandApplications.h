#pragma once

#include "system/RunningApplications.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WindowHandles.h"
#include "system/xdg/DesktopEntries.h"

#include <mutex>

namespace ostrel::wayland {

// The compositor's windows grouped by process (`WindowHandles::processOf`: a window whose
// process nobody knows is an application of its own). The bundle id is the desktop-entry id
// found from the GTK application id, the Wayland app id, or an entry whose StartupWMClass or
// file name is the class, as on X11; else the Wayland app id or the GTK application id as the
// compositor gives it, letter case and all (the id the application itself chose); else the
// class lower-cased, as on X11. An application is regular when it has a normal window that a
// taskbar would show; "hidden" does not exist here either.
class WaylandApplications : public RunningApplications {
public:
    // The folders holding "applications"; the XDG defaults when empty.
    WaylandApplications(CompositorBridge &bridge, WindowHandles &handles,
                        QStringList desktopEntryDirs = {})
        : bridge_(bridge)
        , handles_(handles)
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
    WindowHandles &handles_;
    xdg::DesktopEntries entries_;
    std::mutex mutex_;
    std::optional<quint64> listedFor_;
    QList<RunningApplication> listed_;
};

} // namespace ostrel::wayland
