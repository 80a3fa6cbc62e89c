#include "program/KWinAssembly.h"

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

} // namespace ostrel
