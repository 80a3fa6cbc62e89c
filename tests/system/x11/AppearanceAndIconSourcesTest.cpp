// The desktop's appearance and animation switch from its portal, and icons from desktop entries:
// no X server needed.
#include "Await.h"
#include "PortalOnPrivateBus.h"
#include "TestApplication.h"

#include "system/x11/X11Appearance.h"
#include "system/x11/X11ApplicationIcons.h"
#include "system/xdg/PortalReduceMotion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::x11;

namespace {

// Keys the private portal publishes: the appearance namespace carries color-scheme and
// reduced-motion, and the GNOME interface namespace carries enable-animations.
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");
const QString reducedMotion = QStringLiteral("reduced-motion");
const QString gnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimations = QStringLiteral("enable-animations");

class AppearanceFromPortal : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureApplication(); }
    // Every test talks to its own portal, so a portal that failed to start stops the test here
    // rather than through a wait that times out.
    void SetUp() override { ASSERT_TRUE(portal.started()); }

    test::PortalOnPrivateBus portal;
};

} // namespace

TEST_F(AppearanceFromPortal, FollowsTheColorSchemeAndItsChanges)
{
    // Color scheme 1 reads as dark, 2 as light and 0 as no preference; the value must be an
    // unsigned integer.
    portal.set(appearance, colorScheme, QVariant::fromValue(1u));
    ASSERT_TRUE(portal.publish());
    X11Appearance desktop(portal.client());
    int changes = 0;
    QObject context;
    // The handler is connected before the first answer arrives, so the initial read counts as a
    // change too.
    desktop.onChanged(&context, [&] { ++changes; });
    ASSERT_TRUE(test::waitUntil([&] { return desktop.prefersDark() == true; }));

    portal.change(appearance, colorScheme, QVariant::fromValue(2u));
    ASSERT_TRUE(test::waitUntil([&] { return desktop.prefersDark() == false; }));
    portal.change(appearance, colorScheme, QVariant::fromValue(0u));
    ASSERT_TRUE(test::waitUntil([&] { return !desktop.prefersDark().has_value(); }));
    // Three changes: the first read (dark), then light, then no preference.
    EXPECT_EQ(changes, 3);

    // Other settings and values of the wrong kind state nothing.
    portal.change(gnomeInterface, colorScheme, QVariant::fromValue(1u));
    portal.change(appearance, colorScheme, QStringLiteral("dark"));
    portal.change(appearance, QStringLiteral("accent-color"), QVariant::fromValue(1u));
    // Nothing signals that something did not happen, so the loop runs a fixed while to let any
    // stray change arrive.
    test::keepRunning(std::chrono::milliseconds(200));
    EXPECT_FALSE(desktop.prefersDark().has_value());
    EXPECT_EQ(changes, 3);
}

TEST_F(AppearanceFromPortal, NoPortalOrNoBusStatesNoPreferenceAndAllowsMotion)
{
    // A connection under a name never opened has no bus, so both readers give their defaults at
    // once.
    const QDBusConnection nothing(QStringLiteral("nothing"));
    X11Appearance detached{nothing};
    PortalReduceMotion detachedMotion{nothing};
    EXPECT_FALSE(detached.prefersDark().has_value());
    EXPECT_FALSE(detachedMotion.reduceMotion());
    // The portal is started but nothing is published, so no reply ever comes and the defaults
    // stay.
    X11Appearance unanswered{portal.client()};
    PortalReduceMotion unansweredMotion{portal.client()};
    test::keepRunning(std::chrono::milliseconds(200));
    EXPECT_FALSE(unanswered.prefersDark().has_value());
    EXPECT_FALSE(unansweredMotion.reduceMotion());
}

TEST_F(AppearanceFromPortal, ReducedMotionFollowsTheDesktopSetting)
{
    // Animations switched off on the GNOME side read as reduced motion.
    portal.set(gnomeInterface, enableAnimations, false);
    ASSERT_TRUE(portal.publish());
    PortalReduceMotion reduce{portal.client()};
    QList<bool> seen;
    QObject context;
    // The handler sees each value it is sent, the first read included, so the expected list below
    // starts with true.
    reduce.onChanged(&context, [&](bool value) { seen.push_back(value); });
    ASSERT_TRUE(test::waitUntil([&] { return reduce.reduceMotion(); }));

    portal.change(gnomeInterface, enableAnimations, true);
    ASSERT_TRUE(test::waitUntil([&] { return !reduce.reduceMotion(); }));

    // The portal's own preference wins over GNOME's animation switch.
    portal.change(appearance, reducedMotion, QVariant::fromValue(1u));
    ASSERT_TRUE(test::waitUntil([&] { return reduce.reduceMotion(); }));
    portal.change(gnomeInterface, enableAnimations, true);
    portal.change(appearance, reducedMotion, QVariant::fromValue(0u));
    ASSERT_TRUE(test::waitUntil([&] { return !reduce.reduceMotion(); }));
    // True from the first read, false when animations are enabled, true from reduced-motion 1 and
    // false from 0; resending enable-animations true adds no entry.
    EXPECT_EQ(seen, (QList<bool>{true, false, true, false}));

    // Values of the wrong kind change nothing.
    portal.change(gnomeInterface, enableAnimations, QStringLiteral("no"));
    test::keepRunning(std::chrono::milliseconds(100));
    EXPECT_FALSE(reduce.reduceMotion());
}

TEST(IconsFromDesktopEntries, AnInstalledApplicationNamesItsIconByItsId)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The temporary folder stands as a data folder, with the entries under its applications
    // folder.
    QDir(data.path()).mkpath("applications/vendor");
    auto write = [&](const QString &file, const QString &text) {
        QFile out(data.filePath("applications/" + file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    };
    write("org.example.Editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\nIcon=accessories-text-editor\n");
    // An entry in a subfolder gets its path as its id with the slash turned into a dash,
    // vendor-viewer; the Icon inside the action section is not the application's icon.
    write("vendor/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nIcon=/opt/viewer/icon.png\n"
          "[Desktop Action New]\nIcon=other\n");
    write("plain.desktop", "[Desktop Entry]\nType=Application\nName=Plain\n");
    write("gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nIcon=gone\n");

    // The lookup has three outcomes: a name or path, an empty string for an installed entry
    // without an icon, and no value for an unknown or hidden one.
    X11ApplicationIcons icons({data.path()});
    EXPECT_EQ(icons.icon("org.example.Editor"), "accessories-text-editor");
    EXPECT_EQ(icons.icon("vendor-viewer"), "/opt/viewer/icon.png");
    EXPECT_EQ(icons.icon("plain"), QString()) << "installed, but without an icon of its own";
    EXPECT_EQ(icons.icon("gone"), std::nullopt);
    EXPECT_EQ(icons.icon("org.example.editor"), std::nullopt) << "ids match exactly";
    EXPECT_EQ(icons.icon(QString()), std::nullopt);
}
