#include "program/DesktopChoice.h"

#include "program/NoDesktopAssembly.h"
#include "program/ProgramLog.h"

#include <QDBusConnectionInterface>

namespace ostrel {

QString chooseDesktop(const DesktopFacts &facts)
{
    for (const DesktopKind &kind : desktopKinds()) {
        if (kind.recognises(facts)) {
            return kind.name;
        }
    }
    return facts.waylandSession ? otherWaylandDesktop : noDesktop;
}

bool isWaylandSession(const QProcessEnvironment &environment)
{
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
}

DesktopFacts desktopFacts(const QProcessEnvironment &environment, QDBusConnection sessionBus)
{
    DesktopFacts facts;
    facts.environment = environment;
    facts.waylandSession = isWaylandSession(environment);
    facts.hasDisplay = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    if (facts.waylandSession && sessionBus.isConnected()) {
        if (QDBusConnectionInterface *bus = sessionBus.interface()) {
            const QStringList names = bus->registeredServiceNames().value();
            facts.busNames = QSet<QString>(names.begin(), names.end());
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

std::unique_ptr<DesktopAssembly> assembleDesktop(const QString &desktop, const DesktopSetup &setup)
{
    for (const DesktopKind &kind : desktopKinds()) {
        if (kind.name == desktop) {
            if (std::unique_ptr<DesktopAssembly> assembly = kind.assemble(setup)) {
                return assembly;
            }
            break;
        }
    }
    if (desktop == otherWaylandDesktop) {
        qCWarning(programLog).noquote() << supportedDesktopsText();
        return std::make_unique<NoDesktopAssembly>(AccessTexts::unsupportedDesktop(), setup);
    }
    // Without a desktop to speak of, the program speaks of X11, where it looked for a window
    // manager and found no server.
    return std::make_unique<NoDesktopAssembly>(AccessTexts::ewmh(), setup);
}

} // namespace ostrel
