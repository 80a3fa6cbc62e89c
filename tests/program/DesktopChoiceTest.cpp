// Which backend the program stands on, from what the session tells.

#include "program/DesktopChoice.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(DesktopChoiceTest, AWaylandSessionIsNeverTakenForAnX11One)
{
    const QString kwin = QStringLiteral("org.kde.KWin");
    const QString gnomeShell = QStringLiteral("org.gnome.Shell");
    struct Case {
        DesktopFacts facts;
        QString chosen;
    };
    const Case cases[] = {
        {{false, true, {}, {}}, QStringLiteral("x11")},
        {{false, false, {}, {}}, noDesktop},
        // Xwayland answers on DISPLAY: still the compositor's session.
        {{true, true, {kwin}, {}}, QStringLiteral("kwin")},
        {{true, true, {gnomeShell}, {}}, QStringLiteral("gnome")},
        {{true, true, {kwin, gnomeShell}, {}}, QStringLiteral("kwin")},
        {{true, true, {}, {}}, otherWaylandDesktop},
        {{true, false, {}, {}}, otherWaylandDesktop},
        // A compositor's name on the bus of an X11 session does not make it the compositor's.
        {{false, true, {kwin}, {}}, QStringLiteral("x11")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(chooseDesktop(c.facts), c.chosen)
            << c.facts.waylandSession << c.facts.hasDisplay
            << c.facts.busNames.values().join(QLatin1Char(',')).toStdString();
    }
}

TEST(DesktopChoiceTest, EveryDesktopIsBuiltInOnceByItsOwnName)
{
    QStringList names;
    for (const DesktopKind &kind : desktopKinds()) {
        EXPECT_FALSE(names.contains(kind.name)) << kind.name.toStdString();
        names.append(kind.name);
    }
    for (const char *name : {"x11", "kwin", "gnome"}) {
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    }
}

TEST(DesktopChoiceTest, TheSessionTypeOrAWaylandSocketMakeItAWaylandSession)
{
    const QDBusConnection noBus(QStringLiteral("none"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":1"));
    EXPECT_FALSE(desktopFacts(environment, noBus).waylandSession);
    EXPECT_TRUE(desktopFacts(environment, noBus).hasDisplay);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    EXPECT_TRUE(desktopFacts(environment, noBus).waylandSession);
    environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    const DesktopFacts facts = desktopFacts(environment, noBus);
    EXPECT_TRUE(facts.waylandSession);
    // Without a bus to ask, no compositor is known.
    EXPECT_TRUE(facts.busNames.isEmpty());
}

} // namespace
} // namespace ostrel
