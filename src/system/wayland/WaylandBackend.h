#pragma once

#include "system/SystemBackend.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WaylandApplications.h"
#include "system/wayland/WaylandElements.h"
#include "system/wayland/WaylandEvents.h"
#include "system/wayland/WaylandScreens.h"
#include "system/wayland/WaylandTrust.h"
#include "system/wayland/WaylandWindowServerList.h"
#include "system/xdg/LogindPowerEvents.h"
#include "system/xdg/LogindSessionEvents.h"
#include "system/xdg/SteadyClock.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <memory>

namespace ostrel::wayland {

// Every system interface the services use, on one compositor bridge, whichever compositor it
// speaks to. The bridge must outlive the backend.
class WaylandBackend {
public:
    struct Options {
        // The folders holding "applications"; the XDG defaults when empty.
        QStringList desktopEntryDirs;
        // Where the kernel lists its display connectors.
        QString drmFolder = QStringLiteral("/sys/class/drm");
    };

    explicit WaylandBackend(CompositorBridge &bridge)
        : WaylandBackend(bridge, Options())
    {
    }
    WaylandBackend(CompositorBridge &bridge, Options options);

    SystemBackend backend();
    CompositorBridge &bridge() { return bridge_; }
    WindowHandles &handles() { return handles_; }
    WaylandApplications &applications() { return applications_; }

private:
    CompositorBridge &bridge_;
    WindowHandles handles_;
    xdg::SteadyClock clock_;
    WaylandTrust trust_;
    WaylandElements elements_;
    WaylandApplications applications_;
    WaylandWindowServerList windowServer_;
    WaylandScreens screens_;
    WaylandPointerButtons pointer_;
};

// Every outside signal the model follows on a Wayland desktop: displays, applications and the
// bridge (the trust) from the bridge, the login session and sleep from the system bus, the
// screen saver from the session bus, and activation from the Qt application. Main thread only;
// the backend must outlive this object.
class WaylandSystemEvents {
public:
    WaylandSystemEvents(WaylandBackend &backend, QDBusConnection systemBus,
                        QDBusConnection sessionBus,
                        QObject *application = QCoreApplication::instance());

    WaylandDisplayEvents &displays() { return displays_; }
    WaylandApplicationEvents &applications() { return applications_; }
    WaylandTrustEvents &trust() { return trust_; }
    xdg::LogindSessionEvents &session() { return session_; }
    xdg::LogindPowerEvents &power() { return power_; }

private:
    WaylandDisplayEvents displays_;
    WaylandApplicationEvents applications_;
    WaylandTrustEvents trust_;
    xdg::LogindSessionEvents session_;
    xdg::LogindPowerEvents power_;
};

} // namespace ostrel::wayland
