// Which backend the program stands on, from what the session tells.

#include "program/DesktopChoice.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(DesktopChoiceTest, AWaylandSessionIsNeverTakenForAnX11One)
{
    struct Case {
        DesktopFacts facts;
        Desktop chosen;
    };
    const Case cases[] = {
        {{false, true, false, false}, Desktop::x11},
        {{false, false, false, false}, Desktop::none},
        // Xwayland answers on DISPLAY: still the compositor's session.
        {{true, true, true, false}, Desktop::kwin},
        {{true, true, false, true}, Desktop::gnome},
        {{true, true, false, false}, Desktop::otherWayland},
        {{true, false, false, false}, Desktop::otherWayland},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(chooseDesktop(c.facts), c.chosen) << c.facts.waylandSession << c.facts.hasDisplay
                                                    << c.facts.kwinOnBus << c.facts.gnomeShellOnBus;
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
    EXPECT_FALSE(facts.kwinOnBus);
    EXPECT_FALSE(facts.gnomeShellOnBus);
}

} // namespace
} // namespace ostrel
