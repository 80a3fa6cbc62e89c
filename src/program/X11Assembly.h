#pragma once

#include "program/DesktopAssembly.h"

namespace ostrel {

// An X11 session: the X11 backend on one connection to the X server of DISPLAY, with its
// display and application events; hot keys as root grabs on that connection; the login session
// and sleep from the system bus.
class X11Assembly final : public DesktopAssembly {
public:
    // None when the X server does not answer.
    static std::unique_ptr<X11Assembly> connect(const DesktopSetup &setup);
    ~X11Assembly() override;

private:
    X11Assembly() = default;
    struct Own;
    std::unique_ptr<Own> own_;
};

} // namespace ostrel
