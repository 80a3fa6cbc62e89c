/*
 * Answers every accessibility, application, window, screen and pointer query with nothing or a
 * refusal, and accepts hot keys without ever firing them. The assembly builds that desktop
 * together with logind session and power watchers on the buses and points the program's parts at
 * them; all of it lives in Own, so the parts stay valid until the destructor clears them.
 */
#include "program/NoDesktopAssembly.h"

#include "system/x11/X11ApplicationIcons.h"
#include "system/xdg/LogindPowerEvents.h"
#include "system/xdg/LogindSessionEvents.h"

#include <QCoreApplication>

namespace ostrel {

SystemBackend UnavailableDesktop::backend()
{
    return SystemBackend{this, this, this, this, this, this, &clock_};
}

AXElement UnavailableDesktop::applicationElement(qint32 pid)
{
    // Cast through quint32 first so a negative pid does not sign-extend: -1 becomes 0xFFFFFFFF,
    // not a 64-bit all-ones value.
    return AXElement{static_cast<quint64>(static_cast<quint32>(pid))};
}

AXAttributeResult UnavailableDesktop::copyAttributeValue(AXElement, const QString &)
{
    return AXAttributeResult{AXError::apiDisabled, {}};
}

AXError UnavailableDesktop::setAttributeValue(AXElement, const QString &, const AXValue &)
{
    return AXError::apiDisabled;
}

qint32 UnavailableDesktop::ownProcessIdentifier()
{
    return static_cast<qint32>(QCoreApplication::applicationPid());
}

std::optional<QString> UnavailableDesktop::ownBundleIdentifier()
{
    return QStringLiteral("local.ostrel.app");
}

HotKeyRegistry::Installation UnavailableDesktop::installHandler(Pressed)
{
    // Handlers and hot keys draw from one counter starting at 1, so each reference handed out
    // differs from the others.
    return Installation{HotKeyStatus::success, nextReference_++};
}

HotKeyRegistry::Registration UnavailableDesktop::registerHotKey(quint32, quint32, HotKeyID)
{
    return Registration{HotKeyStatus::success, nextReference_++};
}

struct NoDesktopAssembly::Own {
    explicit Own(AccessTexts texts)
        : unavailable(std::move(texts))
    {
    }
    UnavailableDesktop unavailable;
    std::unique_ptr<xdg::LogindSessionEvents> session;
    std::unique_ptr<xdg::LogindPowerEvents> power;
    x11::X11ApplicationIcons icons;
};

NoDesktopAssembly::NoDesktopAssembly(AccessTexts texts, const DesktopSetup &setup)
    : own_(std::make_unique<Own>(std::move(texts)))
{
    Own &own = *own_;
    own.session = std::make_unique<xdg::LogindSessionEvents>(setup.systemBus);
    own.power = std::make_unique<xdg::LogindPowerEvents>(setup.systemBus, setup.sessionBus);
    parts_.system = own.unavailable.backend();
    parts_.hotKeys = &own.unavailable;
    parts_.session = own.session.get();
    parts_.power = own.power.get();
    parts_.displayEvents = &own.unavailable.displayEvents();
    parts_.applicationEvents = &own.unavailable.applicationEvents();
    parts_.icons = &own.icons;
}

NoDesktopAssembly::~NoDesktopAssembly()
{
    // The parts are cleared first, so none still points at the watchers while they are destroyed.
    parts_ = {};
    own_->power.reset();
    own_->session.reset();
}

} // namespace ostrel
