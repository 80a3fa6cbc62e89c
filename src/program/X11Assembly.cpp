#include "program/X11Assembly.h"

#include "program/DesktopChoice.h"
#include "system/x11/X11ApplicationIcons.h"
#include "system/x11/X11Backend.h"
#include "system/x11/X11HotKeys.h"
#include "system/x11/X11SystemEvents.h"

namespace ostrel {

struct X11Assembly::Own {
    std::unique_ptr<x11::X11Backend> backend;
    std::unique_ptr<x11::X11SystemEvents> events;
    std::unique_ptr<x11::X11HotKeys> hotKeys;
    std::unique_ptr<x11::X11ApplicationIcons> icons;
};

std::unique_ptr<X11Assembly> X11Assembly::connect(const DesktopSetup &setup)
{
    std::unique_ptr<x11::X11Backend> backend =
        x11::X11Backend::connect(setup.display, {}, setup.sessionBus);
    if (!backend) {
        return nullptr;
    }
    std::unique_ptr<X11Assembly> assembly(new X11Assembly);
    assembly->own_ = std::make_unique<Own>();
    Own &own = *assembly->own_;
    own.backend = std::move(backend);
    own.events =
        std::make_unique<x11::X11SystemEvents>(*own.backend, setup.systemBus, setup.sessionBus);
    own.hotKeys = std::make_unique<x11::X11HotKeys>(own.backend->sharedConnection());
    own.icons = std::make_unique<x11::X11ApplicationIcons>(QStringList(), &own.backend->desktop());

    DesktopParts &parts = assembly->parts_;
    parts.system = own.backend->backend();
    parts.hotKeys = own.hotKeys.get();
    parts.hearFrom(*own.events);
    parts.icons = own.icons.get();
    parts.ownWindows = own.backend->sharedConnection();
    parts.reachesWindows = true;
    return assembly;
}

X11Assembly::~X11Assembly()
{
    parts_ = {};
    own_->icons.reset();
    // Giving up the grabs: another program may take the keys at once.
    own_->hotKeys.reset();
    own_->events.reset();
    own_->backend.reset();
}

// An X11 session: a display, outside a Wayland session.
DesktopKind x11Desktop()
{
    return {
        .name = QStringLiteral("x11"),
        .description = QStringLiteral("X11 desktops with an EWMH window manager"),
        .loginName = QStringLiteral("an X11 desktop"),
        .rank = 0,
        .recognises =
            [](const DesktopFacts &facts) { return !facts.waylandSession && facts.hasDisplay; },
        .assemble = [](const DesktopSetup &setup) -> std::unique_ptr<DesktopAssembly> {
            return X11Assembly::connect(setup);
        },
    };
}

} // namespace ostrel
