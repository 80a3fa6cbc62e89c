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

TEST(DesktopChoiceTest, TheSupportedDesktopsAreListedInTheirOwnWords)
{
    const QString text = supportedDesktopsText();
    for (const DesktopKind &kind : desktopKinds()) {
        EXPECT_FALSE(kind.description.isEmpty()) << kind.name.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("on ") + kind.description)) << text.toStdString();
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("Ostrel arranges windows on ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" and on ") + desktopKinds().last().description
                              + QStringLiteral("; this Wayland desktop is not one of them.")))
        << text.toStdString();
    EXPECT_TRUE(supportedDesktops(QStringLiteral("or")).contains(QStringLiteral(", on ")));
}

// On a Wayland desktop the program does not know, its texts name every desktop it does know, in
// that desktop's own words: a desktop added later is named with the others.
TEST(DesktopChoiceTest, AnUnknownDesktopsTextsNameEveryKnownDesktop)
{
    const AccessTexts texts = unsupportedDesktopTexts();
    EXPECT_EQ(texts.title, QStringLiteral("Desktop Not Supported"));
    for (const DesktopKind &kind : desktopKinds()) {
        SCOPED_TRACE(kind.name.toStdString());
        EXPECT_FALSE(kind.loginName.isEmpty());
        for (const QString &text :
             {texts.recheck, texts.chooseRecheck, texts.retry, texts.desktop}) {
            EXPECT_TRUE(text.contains(kind.loginName)) << text.toStdString();
        }
        EXPECT_TRUE(texts.meaning.contains(QStringLiteral("on ") + kind.description))
            << texts.meaning.toStdString();
    }
    // "Log in to A, B or C, then …"; "Access works on A, on B and on C."
    const QString last = desktopKinds().last().loginName;
    EXPECT_TRUE(texts.recheck.startsWith(QStringLiteral("Log in to ")));
    EXPECT_TRUE(
        texts.recheck.endsWith(QStringLiteral(" or ") + last + QStringLiteral(", then Recheck.")))
        << texts.recheck.toStdString();
    EXPECT_TRUE(texts.chooseRecheck.endsWith(QStringLiteral(" or ") + last
                                             + QStringLiteral(", then choose Recheck.")));
    EXPECT_TRUE(
        texts.retry.endsWith(QStringLiteral(" or ") + last + QStringLiteral(", then retry.")));
    EXPECT_EQ(texts.meaning,
              QStringLiteral("Access works ") + supportedDesktops(QStringLiteral("and")) + u'.');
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
