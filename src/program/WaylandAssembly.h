#pragma once

#include "program/DesktopAssembly.h"

namespace ostrel {

namespace wayland {
class CompositorBridge;
}

// What the Wayland desktops share: the Wayland backend on the bridge into their compositor,
// its display, application and trust events, the login session and sleep from the system bus;
// the program's own windows and their key labels on Xwayland, where a client can place its
// windows. Each desktop makes its bridge and hot keys and stands this on them.
class WaylandAssembly : public DesktopAssembly {
public:
    // The program's own windows' connection goes last.
    ~WaylandAssembly() override;

protected:
    WaylandAssembly();
    // Made once, after the bridge and the hot keys, which outlive it.
    void standOn(wayland::CompositorBridge &bridge, HotKeyRegistry &hotKeys,
                 const DesktopSetup &setup);
    // Takes down what stands on the bridge; a desktop calls it before its bridge goes.
    void leaveBridge();

private:
    struct Own;
    std::unique_ptr<Own> own_;
};

} // namespace ostrel
