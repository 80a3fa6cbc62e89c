#include "program/GnomeAssembly.h"

#include "program/DesktopChoice.h"
#include "system/gnome/ExtensionSetup.h"
#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeHotKeys.h"

namespace ostrel {

struct GnomeAssembly::Own {
    std::unique_ptr<gnome::GnomeBridge> bridge;
    std::unique_ptr<gnome::ExtensionSetup> extension;
    std::unique_ptr<gnome::GnomeHotKeys> hotKeys;
};

GnomeAssembly::GnomeAssembly(const DesktopSetup &setup)
    : own_(std::make_unique<Own>())
{
    Own &own = *own_;
    own.bridge = std::make_unique<gnome::GnomeBridge>(setup.sessionBus, setup.waylandSocket);
    // The extension goes in place first where this program has none: the Shell loads it at the
    // next login, and until then the access texts say so.
    const auto *places = std::any_cast<gnome::ExtensionPlaces>(&setup.desktopOptions);
    own.extension = std::make_unique<gnome::ExtensionSetup>(
        *own.bridge, setup.sessionBus, places ? *places : gnome::ExtensionPlaces::ofThisSession());
    own.extension->prepare();
    own.bridge->setAccessTexts(
        [extension = own.extension.get()] { return extension->accessTexts(); });
    // Without an answer the program starts without access and follows the extension's coming on
    // the bus.
    own.bridge->start();
    own.hotKeys = std::make_unique<gnome::GnomeHotKeys>(setup.sessionBus, *own.bridge);
    standOn(*own.bridge, *own.hotKeys, setup);
}

GnomeAssembly::~GnomeAssembly()
{
    // Giving up the key bindings: another program may take the keys at once.
    own_->hotKeys.reset();
    leaveBridge();
    own_->extension.reset();
    own_->bridge.reset();
}

// GNOME on Wayland: GNOME Shell on the session bus.
DesktopKind gnomeDesktop()
{
    return {
        .name = QStringLiteral("gnome"),
        .description = QStringLiteral("GNOME on Wayland"),
        .loginName = QStringLiteral("GNOME"),
        .rank = 10,
        .recognises =
            [](const DesktopFacts &facts) {
                return facts.waylandSession
                    && facts.busNames.contains(QStringLiteral("org.gnome.Shell"));
            },
        .assemble = [](const DesktopSetup &setup) -> std::unique_ptr<DesktopAssembly> {
            return std::make_unique<GnomeAssembly>(setup);
        },
    };
}

} // namespace ostrel
