// The KWin backend on a private headless KWin: the contract of every bridge
// (BridgeContractTest.cpp), and what KWin alone does: an output at scale 2, a script KWin stops or
// loses with KWin itself, presses kglobalaccel hands on that take no hot key.

#include "BridgeTest.h"
#include "KWinTestDesktop.h"

#include "Await.h"
#include "LogRecorder.h"

#include "system/kwin/KGlobalAccelHotKeys.h"
#include "system/kwin/KWinBridge.h"
#include "system/wayland/WaylandBackend.h"
#include "system/wayland/WaylandEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::kwin {
namespace {

using namespace std::chrono_literals;
using test::BridgeContractTest;
using test::KWinTestDesktop;

INSTANTIATE_TEST_SUITE_P(KWin, BridgeContractTest,
                         testing::Values(test::TestDesktopFactory{
                             "KWin", [] { return std::make_unique<KWinTestDesktop>(); }}));

class KWinBackendTest : public test::BridgeTest {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<KWinTestDesktop>();
        kwin = made.get();
        ASSERT_NO_FATAL_FAILURE(start(std::move(made)));
        bus = kwin->bus();
    }

    test::KWinSession &session() { return kwin->session(); }

    KWinTestDesktop *kwin = nullptr;
    QDBusConnection bus{QStringLiteral("none")};
};

// The output at scale 2 is half as large in logical points, and as large in pixels.
TEST_F(KWinBackendTest, AnOutputAtScaleTwoIsHalfAsLargeInPoints)
{
    ScreenList &screens = *backend->backend().screens;
    ASSERT_TRUE(test::waitUntil([&] { return screens.screens().size() == 2; }));
    session().configureOutput("Virtual-1", "scale=2");
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<Screen> now = screens.screens();
        return now.size() == 2 && now[1].scale == 2.0;
    }));
    const QList<Screen> list = screens.screens();
    EXPECT_EQ(list[1].frame, (RectD{1920, 0, 960, 540}));
    EXPECT_EQ(list[1].pixelWidth, 1920);
    session().configureOutput("Virtual-1", "scale=1");
    ASSERT_TRUE(test::waitUntil([&] { return screens.screens().value(1).scale == 1.0; }));
}

// A script KWin stops (or one that never starts asking for work) leaves the bridge without
// access, and the next question whether there is access (a Recheck) loads it again.
TEST_F(KWinBackendTest, AStoppedScriptIsMissedAndARecheckLoadsItAgain)
{
    KWinBridge::Options options;
    options.scriptName = QStringLiteral("ostrel-recheck");
    options.readOutputDevices = false;
    options.pollPatience = 200ms;
    options.silence = 200ms;
    options.reloadSpacing = 0ms;
    KWinBridge watched(bus, options);
    ASSERT_TRUE(watched.start());
    // Read without asking for access, which would load the script again.
    const auto reachable = [&] {
        return watched.snapshot(std::chrono::steady_clock::now() + 1s) != nullptr;
    };
    // The script's first report may still be on its way to the bridge's thread.
    ASSERT_TRUE(test::waitUntil(reachable));

    QDBusMessage unload = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload.setArguments({options.scriptName});
    ASSERT_EQ(bus.call(unload).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::waitUntil([&] { return !reachable(); })) << "the stopped script was missed";

    EXPECT_FALSE(watched.isAvailable());
    EXPECT_TRUE(test::waitUntil(reachable)) << "the recheck did not load the script again";
    EXPECT_TRUE(watched.isAvailable());
    // Stopped in order, it stays stopped.
    watched.stop();
    EXPECT_FALSE(watched.isAvailable());
    test::keepRunning(300ms);
    EXPECT_FALSE(reachable());
}

// A press KWin hands on that triggers nothing here (one that a second set of hot keys under the
// same component holds, then one after the handler went) says why it went no further.
TEST_F(KWinBackendTest, APressNoHotKeyTakesLeavesADebugLine)
{
    KGlobalAccelHotKeys holder(bus, QStringLiteral("ostrel-test-drops"));
    QList<HotKeyID> pressed;
    ASSERT_EQ(holder.installHandler([&](HotKeyID id) { pressed.append(id); }).status,
              HotKeyStatus::success);
    // Ctrl+Alt+Shift+F9 here, Ctrl+Alt+Shift+F10 in the other set.
    ASSERT_EQ(holder.registerHotKey(101, 0x1000 | 0x800 | 0x200, HotKeyID{1, 7}).status,
              HotKeyStatus::success);
    KGlobalAccelHotKeys other(bus, QStringLiteral("ostrel-test-drops"));
    const HotKeyRegistry::Installation installed = other.installHandler([](HotKeyID) {});
    ASSERT_EQ(other.registerHotKey(109, 0x1000 | 0x800 | 0x200, HotKeyID{1, 8}).status,
              HotKeyStatus::success);

    const test::LogRecorder log{"ostrel.kwin"};
    const auto dropped = [&] {
        return log.messages(QtDebugMsg, "ostrel.kwin").filter(QStringLiteral("pressed, dropped"));
    };
    session().pressKeys({29, 56, 42, 67});
    ASSERT_TRUE(test::waitUntil([&] { return pressed.size() == 1 && dropped().size() == 1; }));
    other.removeHandler(*installed.handler);
    session().pressKeys({29, 56, 42, 67});
    ASSERT_TRUE(test::waitUntil([&] { return pressed.size() == 2 && dropped().size() == 2; }));
    const QStringList lines = dropped();
    EXPECT_TRUE(lines[0].endsWith(" pressed, dropped: it matches no registered hot key."))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" pressed, dropped: no hot-key handler is installed."))
        << lines[1].toStdString();
}

// KWin restarts under the bridge. Access goes with it and comes back once the script is loaded
// into the new KWin, each change announced, and the new KWin's windows and outputs are read as
// before.
TEST_F(KWinBackendTest, ARestartedKWinGetsTheScriptAgain)
{
    wayland::WaylandTrustEvents events(*bridge, *backend->backend().trust);
    int told = 0;
    QObject::connect(&events, &TrustEvents::trustChanged, [&] { ++told; });
    session().restartKWin();
    // KWin may drop its bus name once more while it starts; each time the script goes and
    // comes again, and the last word is that it is back.
    // Announced as lost and back again, as often as it went.
    ASSERT_TRUE(test::waitUntil([&] {
        return told >= 2 && told % 2 == 0 && backend->backend().trust->isProcessTrusted();
    })) << "trust changed "
        << told << " times";
    desktop->open({.toolkit = test::Toolkit::qt, .title = "after the restart"});
    EXPECT_TRUE(reported("after the restart"));
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<Screen> screens = backend->backend().screens->screens();
        return screens.size() == 2 && screens[0].name == QStringLiteral("Virtual-0");
    }));
}

} // namespace
} // namespace ostrel::kwin
