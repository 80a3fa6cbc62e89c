/*
 * Decides which desktop backend the program starts on, builds it, and phrases the texts that name
 * the supported desktops. `desktopFacts` gathers the environment and, in a Wayland session, the
 * session bus's service names. `chooseDesktop` offers these facts to each built-in kind in list
 * order. `assembleDesktop` builds the chosen kind, or falls back to an assembly that offers
 * nothing, with texts saying why.
 */
#include "program/DesktopChoice.h"

#include "program/NoDesktopAssembly.h"
#include "program/ProgramLog.h"

#include <QDBusConnectionInterface>

namespace ostrel {

QString chooseDesktop(const DesktopFacts &facts)
{
    // The first kind that recognises the facts wins, so the list's order settles a session that
    // several kinds would claim.
    for (const DesktopKind &kind : desktopKinds()) {
        if (kind.recognises(facts)) {
            return kind.name;
        }
    }
    // A session no kind takes is named "otherWayland" in a Wayland session, else "none", whether
    // or not DISPLAY is set.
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
    // Asked only in a Wayland session with a connected bus; a failed reply's value is an empty
    // list, which leaves busNames empty.
    if (facts.waylandSession && sessionBus.isConnected()) {
        if (QDBusConnectionInterface *bus = sessionBus.interface()) {
            const QStringList names = bus->registeredServiceNames().value();
            facts.busNames = QSet<QString>(names.begin(), names.end());
        }
    }
    return facts;
}

namespace {

// "A, B and C".
QString joined(QStringList each, const QString &lastJoin)
{
    // ["A", "B", "C"] with "and" gives "A, B and C"; a single name comes back alone, and an empty
    // list as an empty string.
    const QString last = each.isEmpty() ? QString() : each.takeLast();
    return each.isEmpty() ? last : each.join(QStringLiteral(", ")) + u' ' + lastJoin + u' ' + last;
}

} // namespace

QString supportedDesktops(const QString &lastJoin)
{
    QStringList each;
    for (const DesktopKind &kind : desktopKinds()) {
        each.append(QStringLiteral("on ") + kind.description);
    }
    return joined(each, lastJoin);
}

QString supportedDesktopsText()
{
    return QStringLiteral("Ostrel arranges windows %1; this Wayland desktop is not one of them.")
        .arg(supportedDesktops(QStringLiteral("and")));
}

AccessTexts unsupportedDesktopTexts()
{
    QStringList logins;
    for (const DesktopKind &kind : desktopKinds()) {
        logins.append(kind.loginName);
    }
    return AccessTexts::unsupportedDesktop(joined(logins, QStringLiteral("or")),
                                           supportedDesktops(QStringLiteral("and")));
}

std::unique_ptr<DesktopAssembly> assembleDesktop(const QString &desktop, const DesktopSetup &setup)
{
    for (const DesktopKind &kind : desktopKinds()) {
        if (kind.name == desktop) {
            if (std::unique_ptr<DesktopAssembly> assembly = kind.assemble(setup)) {
                return assembly;
            }
            // A kind whose assembly returns null ends the search and falls through to the
            // fallbacks below, as an unknown name does.
            break;
        }
    }
    if (desktop == otherWaylandDesktop) {
        qCWarning(programLog).noquote() << supportedDesktopsText();
        return std::make_unique<NoDesktopAssembly>(unsupportedDesktopTexts(), setup);
    }
    // Without a desktop to speak of, the program speaks of X11, where it looked for a window
    // manager and found no server.
    return std::make_unique<NoDesktopAssembly>(AccessTexts::ewmh(), setup);
}

} // namespace ostrel
