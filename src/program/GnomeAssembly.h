#pragma once

#include "program/WaylandAssembly.h"

namespace ostrel {

// GNOME on Wayland: the Wayland backend on the bridge into GNOME Shell (the program's
// extension, put in place for the next login where it is missing), hot keys as the extension's
// key bindings. Where its extensions are is a `gnome::ExtensionPlaces` in the setup's
// `desktopOptions` (this session's where it holds none).
class GnomeAssembly final : public WaylandAssembly {
public:
    explicit GnomeAssembly(const DesktopSetup &setup);
    ~GnomeAssembly() override;

private:
    struct Own;
    std::unique_ptr<Own> own_;
};

} // namespace ostrel
