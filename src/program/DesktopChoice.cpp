#include "program/DesktopChoice.h"

#include "program/GnomeAssembly.h"
#include "program/KWinAssembly.h"
#include "program/NoDesktopAssembly.h"
#include "program/ProgramLog.h"
#include "program/X11Assembly.h"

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

bool isWaylandSession(const QProcessEnvironment &environment)
{
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
}

DesktopFacts desktopFacts(const QProcessEnvironment &environment, QDBusConnection sessionBus)
{
    DesktopFacts facts;
    facts.waylandSession = isWaylandSession(environment);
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
    return QStringLiteral("Ostrel arranges windows on X11 desktops with an EWMH window manager, "
                          "on KDE Plasma on Wayland and on GNOME on Wayland; this Wayland desktop "
                          "is not one of them.");
}

std::unique_ptr<DesktopAssembly> assembleDesktop(Desktop desktop, const DesktopSetup &setup)
{
    switch (desktop) {
    case Desktop::x11:
        if (std::unique_ptr<DesktopAssembly> x11 = X11Assembly::connect(setup)) {
            return x11;
        }
        break;
    case Desktop::kwin:
        return std::make_unique<KWinAssembly>(setup);
    case Desktop::gnome:
        return std::make_unique<GnomeAssembly>(setup);
    case Desktop::otherWayland:
        qCWarning(programLog).noquote() << supportedDesktopsText();
        return std::make_unique<NoDesktopAssembly>(AccessTexts::unsupportedDesktop(), setup);
    case Desktop::none:
        break;
    }
    // Without a desktop to speak of, the program speaks of X11, where it looked for a window
    // manager and found no server.
    return std::make_unique<NoDesktopAssembly>(AccessTexts::ewmh(), setup);
}

} // namespace ostrel
