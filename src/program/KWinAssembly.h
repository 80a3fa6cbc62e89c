#pragma once

#include "program/WaylandAssembly.h"

namespace ostrel {

// KDE Plasma on Wayland: the Wayland backend on the bridge into KWin (the program's script,
// loaded over D-Bus), hot keys through kglobalaccel.
class KWinAssembly final : public WaylandAssembly {
public:
    explicit KWinAssembly(const DesktopSetup &setup);
    ~KWinAssembly() override;

private:
    struct Own;
    std::unique_ptr<Own> own_;
};

} // namespace ostrel
