#include "program/KWinAssembly.h"

#include "program/DesktopChoice.h"
#include "system/kwin/KGlobalAccelHotKeys.h"
#include "system/kwin/KWinBridge.h"

namespace ostrel {

struct KWinAssembly::Own {
    std::unique_ptr<kwin::KWinBridge> bridge;
    std::unique_ptr<kwin::KGlobalAccelHotKeys> hotKeys;
};

KWinAssembly::KWinAssembly(const DesktopSetup &setup)
    : own_(std::make_unique<Own>())
{
    kwin::KWinBridge::Options options;
    options.waylandSocket = setup.waylandSocket;
    own_->bridge = std::make_unique<kwin::KWinBridge>(setup.sessionBus, options);
    // Without an answer the program starts without access and follows the script's coming.
    own_->bridge->start();
    own_->hotKeys = std::make_unique<kwin::KGlobalAccelHotKeys>(setup.sessionBus);
    standOn(*own_->bridge, *own_->hotKeys, setup);
}

KWinAssembly::~KWinAssembly()
{
    // Giving up the shortcuts: another program may take the keys at once.
    own_->hotKeys.reset();
    leaveBridge();
    // Unloads the script from KWin.
    own_->bridge.reset();
}

// KDE Plasma on Wayland: KWin on the session bus. It goes first where GNOME Shell is there too.
DesktopKind kwinDesktop()
{
    return {
        .name = QStringLiteral("kwin"),
        .description = QStringLiteral("KDE Plasma on Wayland"),
        .loginName = QStringLiteral("KDE Plasma"),
        .rank = 20,
        .recognises =
            [](const DesktopFacts &facts) {
                return facts.waylandSession
                    && facts.busNames.contains(QStringLiteral("org.kde.KWin"));
            },
        .assemble = [](const DesktopSetup &setup) -> std::unique_ptr<DesktopAssembly> {
            return std::make_unique<KWinAssembly>(setup);
        },
    };
}

} // namespace ostrel
