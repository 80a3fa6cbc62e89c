#include "program/DesktopChoice.h"

#include <QDBusConnectionInterface>

namespace ostrel {

Desktop chooseDesktop(const DesktopFacts &facts)
{
    if (facts.waylandSession) {
        if (facts.kwinOnBus) {
            return Desktop::kwin;
        }
        if (facts.gnomeShellOnBus) {
            return Desktop::gnome;
        }
        return Desktop::otherWayland;
    }
    return facts.hasDisplay ? Desktop::x11 : Desktop::none;
}

DesktopFacts desktopFacts(const QProcessEnvironment &environment, QDBusConnection sessionBus)
{
    DesktopFacts facts;
    facts.waylandSession = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
    facts.hasDisplay = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    if (facts.waylandSession && sessionBus.isConnected()) {
        if (QDBusConnectionInterface *bus = sessionBus.interface()) {
            facts.kwinOnBus = bus->isServiceRegistered(QStringLiteral("org.kde.KWin"));
            facts.gnomeShellOnBus = bus->isServiceRegistered(QStringLiteral("org.gnome.Shell"));
        }
    }
    return facts;
}

QString supportedDesktopsText()
{
    return QStringLiteral("Ostrel arranges windows on X11 desktops with an EWMH window manager and "
                          "on KDE Plasma on Wayland; this Wayland desktop is not one of them.");
}

} // namespace ostrel
