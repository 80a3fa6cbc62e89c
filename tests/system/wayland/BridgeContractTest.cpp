// What every compositor bridge keeps on its desktop, with the Wayland backend on it: every
// window, native and Xwayland, listed and moved to the pixel; honest answers for windows that do
// not take the frame asked; the monitors with their identity and changes; the word of the
// compositor's side alone, of its current load, within the bounds of a report; global shortcuts
// pressed through the desktop. Each bridge's tests instantiate it with their desktop (see
// BridgeTest.h).

#include "BridgeTest.h"

#include "Await.h"
#include "LogRecorder.h"

#include "system/AXAttribute.h"
#include "system/DisplayEvents.h"
#include "system/wayland/WaylandEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <variant>

namespace ostrel::test {
namespace {

using namespace std::chrono_literals;
using wayland::BridgeWindow;

TEST_P(BridgeContractTest, NativeAndXwaylandWindowsAreListedAndMovedToThePixel)
{
    // The bundle id is the desktop entry's where one is installed, else the app id as the
    // application gave it, else (an X client) the class in lower case.
    struct Case {
        WindowPlan plan;
        QString bundleID;
        RectD target;
    };
    const std::vector<Case> cases = {
        {{.toolkit = Toolkit::gtk3, .title = "gtk3 window", .appId = "local.ostrel.tests.Notes"},
         QStringLiteral("local.ostrel.tests.Notes"),
         {10, 40, 640, 400}},
        {{.toolkit = Toolkit::gtk4, .title = "gtk4 window", .appId = "local.ostrel.tests.Four"},
         QStringLiteral("local.ostrel.tests.Four"),
         {700, 40, 500, 380}},
        {{.toolkit = Toolkit::qt, .title = "qt window"}, QString(), {1930, 50, 600, 420}},
        {{.toolkit = Toolkit::x11, .title = "xwayland window", .wmClass = "XClient"},
         QStringLiteral("xclient"),
         {2300, 500, 700, 450}},
    };
    // The notes window's application has a desktop entry, as an installed one has.
    QFile entry(desktop->dataFolder()
                + QStringLiteral("/applications/local.ostrel.tests.Notes.desktop"));
    ASSERT_TRUE(QDir().mkpath(desktop->dataFolder() + QStringLiteral("/applications")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test Notes\nExec=notes\n");
    entry.close();
    std::vector<pid_t> pids;
    for (const Case &c : cases) {
        pids.push_back(desktop->open(c.plan));
    }

    QList<std::shared_ptr<AXPendingFrameWrite>> writes;
    QList<AXElement> moved;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.plan.title);
        const std::optional<BridgeWindow> window = reported(c.plan.title);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->pid, pids[i]);
        const AXElement e = element(*window);
        EXPECT_TRUE(desktop->standAt({{c.plan.title, frameOf(e)}}));
        EXPECT_EQ(std::get<QString>(elements().copyAttributeValue(e, AXAttribute::subrole).value),
                  QString(AXRoleValue::standardWindow));
        const auto app = backend->backend().applications->application(window->pid);
        ASSERT_TRUE(app);
        if (!c.bundleID.isEmpty()) {
            EXPECT_EQ(app->bundleIdentifier, c.bundleID);
        }
        EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);
        const auto windows = elements().copyAttributeValue(
            elements().applicationElement(window->pid), AXAttribute::windows);
        EXPECT_TRUE(std::get<QList<AXElement>>(windows.value).contains(e));
        // All moves on their way together, as a restore sends them.
        writes.append(elements().beginSizeAndPosition(e, AXSize{c.target.width, c.target.height},
                                                      AXPoint{c.target.x, c.target.y}));
        moved.append(e);
    }
    EXPECT_EQ(backend->backend().applications->application(pids[0])->localizedName,
              QStringLiteral("Test Notes"));

    elements().awaitSizesAndPositions(writes, writes.size());
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const Case &c = cases[size_t(i)];
        SCOPED_TRACE(c.plan.title);
        ASSERT_TRUE(writes[i]->answer);
        AXFrameWriteResult answer = *writes[i]->answer;
        // Where the answer says the window stands, when it tells, is where it stands.
        if (answer.frame) {
            EXPECT_EQ(*answer.frame, c.target);
            answer.frame.reset();
        }
        EXPECT_EQ(answer, (AXFrameWriteResult{AXError::success, AXError::success}));
        // What the program reads right after the answer is where the desktop has the window.
        EXPECT_EQ(frameOf(moved[i]), c.target);
        EXPECT_TRUE(desktop->standAt({{c.plan.title, c.target}}));
    }

    // The window list shows them all, front to back, with the frames the desktop gives.
    std::vector<RectD> targets;
    for (const Case &c : cases) {
        targets.push_back(c.target);
    }
    EXPECT_TRUE(listedAt(moved, targets));

    // A window a person moves is read where it stands.
    desktop->moveByHand(cases[1].plan.title, {300, 500, 420, 300});
    EXPECT_TRUE(waitUntil([&] { return frameOf(moved[1]) == RectD{300, 500, 420, 300}; }));

    // A closed window is gone for every read.
    desktop->close(cases.back().plan.title);
    EXPECT_TRUE(awaitGone(moved.last()));
}

TEST_P(BridgeContractTest, MaximizedWindowsAreRestoredAndTooSmallFramesSettleElsewhere)
{
    desktop->open({.toolkit = Toolkit::x11, .title = "maximized window", .maximized = true});
    desktop->open({.toolkit = Toolkit::gtk3,
                   .title = "small window",
                   .width = 320,
                   .height = 240,
                   .minSize = std::pair(300, 200)});
    const auto maximized = reported("maximized window");
    const auto fixed = reported("small window");
    ASSERT_TRUE(maximized && fixed);
    ASSERT_TRUE(awaitMaximized(maximized->id));

    const RectD target{100, 100, 800, 500};
    auto move = bridge->beginMove(maximized->id, target, 5s);
    bridge->awaitMoves({move}, 1);
    ASSERT_TRUE(move->answer());
    EXPECT_TRUE(move->answer()->outcome == wayland::MoveOutcome::reached
                || (desktop->movesAgainAfterUnmaximizing()
                    && move->answer()->outcome == wayland::MoveOutcome::settled));
    EXPECT_EQ(frameOf(element(*maximized)), target);
    EXPECT_TRUE(waitUntil([&] {
        const auto after = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
        return !after->find(maximized->id)->maximized;
    }));

    // A window that takes another size than asked (GTK keeps its minimum) is never "reached":
    // its frame settles elsewhere, at the place asked, and the answer comes once it has.
    const RectD tiny{600, 100, 40, 30};
    auto refused = bridge->beginMove(fixed->id, tiny, 5s);
    bridge->awaitMoves({refused}, 1);
    ASSERT_TRUE(refused->answer());
    EXPECT_EQ(refused->answer()->outcome, wayland::MoveOutcome::settled);
    const RectD landed = frameOf(element(*fixed));
    EXPECT_NE(landed, tiny);
    EXPECT_EQ(landed.x, tiny.x);
    EXPECT_EQ(landed.y, tiny.y);
    EXPECT_EQ(refused->answer()->frame, landed);
}

TEST_P(BridgeContractTest, MonitorsTheirIdentityAndChanges)
{
    ScreenList &screens = *backend->backend().screens;
    const std::vector<ExpectedScreen> expected = desktop->firstScreens();
    // The monitors come with the bridge's first report, which may still be on its way.
    ASSERT_TRUE(waitUntil([&] { return screens.screens().size() == qsizetype(expected.size()); }));
    const QList<Screen> list = screens.screens();
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        const Screen &screen = list[qsizetype(i)];
        EXPECT_EQ(screen.name, expected[i].name);
        EXPECT_EQ(screen.frame, expected[i].frame);
        // Panels take their height from the work area.
        EXPECT_EQ(screen.visibleFrame, expected[i].visibleFrame);
        EXPECT_EQ(screen.pixelWidth, expected[i].pixelWidth);
        // Virtual monitors have no EDID: 0-0 with their place in the list.
        EXPECT_EQ(screen.identity, (DisplayIdentity{0, 0, 0, quint32(i)}));
    }
    EXPECT_EQ(screens.mainDisplayNumber(), list[0].displayNumber);

    wayland::WaylandDisplayEvents events(*bridge, screens);
    QSignalSpy changed(&events, &DisplayEvents::screenParametersChanged);
    const auto settle = [&](int count) {
        return waitUntil([&] { return changed.count() >= count; });
    };
    desktop->connectSecondMonitor(false);
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(screens.screens().size(), 1);
    desktop->connectSecondMonitor(true);
    ASSERT_TRUE(settle(2));
    ASSERT_TRUE(waitUntil([&] { return screens.screens().size() == 2; }));
    // The same monitor, by what it is, and by its display number where the desktop keeps it.
    EXPECT_EQ(screens.screens()[1].identity, list[1].identity);
    EXPECT_EQ(screens.screens()[1].frame, list[1].frame);
    if (desktop->keepsDisplayNumbers()) {
        EXPECT_EQ(screens.screens()[1].displayNumber, list[1].displayNumber);
    }
}

// Any program on the session bus may speak to the bridge as the compositor's side does, naming
// windows it knows and the current generation where it can learn it: nothing it says is taken,
// and the bridge goes on as before.
TEST_P(BridgeContractTest, StrangersOnTheBusChangeNothing)
{
    desktop->open({.toolkit = Toolkit::qt, .title = "held window"});
    const std::optional<BridgeWindow> held = reported("held window");
    ASSERT_TRUE(held);
    // Where the bridge moved it, rather than where the desktop first placed it: a new window may
    // still be placed a moment after it is first shown.
    const auto movesTo = [&](const RectD &target) {
        auto move = bridge->beginMove(held->id, target, 5s);
        bridge->awaitMoves({move}, 1);
        return move->answer() && move->answer()->outcome == wayland::MoveOutcome::reached;
    };
    ASSERT_TRUE(movesTo({200, 150, 500, 350}));
    ASSERT_TRUE(desktop->standAt({{"held window", {200, 150, 500, 350}}}));
    const auto before = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(before && before->find(held->id));

    desktop->sendAsStranger(*bridge, held->id);
    keepRunning(300ms);
    EXPECT_TRUE(bridge->isAvailable());
    const auto after = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(after && after->find(held->id));
    EXPECT_EQ(after->find(held->id)->frame, before->find(held->id)->frame);
    EXPECT_EQ(after->outputs, before->outputs);
    EXPECT_TRUE(movesTo({300, 200, 420, 320}));
    EXPECT_TRUE(desktop->standAt({{"held window", {300, 200, 420, 320}}}));
}

// The compositor's side taken away and loaded again is a new generation: the bridge says it lost
// access and got it back, and reads afresh what happened meanwhile rather than keeping the old
// view.
TEST_P(BridgeContractTest, ACompositorSideLoadedAgainIsReadAfresh)
{
    desktop->open({.toolkit = Toolkit::qt, .title = "window moved meanwhile"});
    const std::optional<BridgeWindow> away = reported("window moved meanwhile");
    ASSERT_TRUE(away);
    // What the bridge says at each change it announces (one announced as the test began may
    // still come first).
    QList<bool> said;
    const QObject listening;
    QObject::connect(bridge.get(), &wayland::CompositorBridge::availabilityChanged, &listening,
                     [&] { said.append(bridge->isAvailable()); });

    desktop->takeCompositorSideAway();
    ASSERT_TRUE(waitUntil([&] { return said.contains(false); })) << "the loss was missed";
    const RectD meanwhile{900, 500, 400, 300};
    desktop->moveByHand("window moved meanwhile", meanwhile);
    desktop->bringCompositorSideBack();
    ASSERT_TRUE(waitUntil([&] {
        return bridge->isAvailable() && said.lastIndexOf(true) > said.indexOf(false);
    })) << "the return was not announced";
    const auto snapshot = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(snapshot && snapshot->find(away->id));
    EXPECT_EQ(snapshot->find(away->id)->frame, meanwhile);
}

// The compositor's side itself, as believed as it gets, may still say more than a report may hold
// or say it in another shape (a fault, or a side another program changed): each such report is
// refused whole with a warning, the view stays as it was, and the bridge goes on as before.
TEST_P(BridgeContractTest, ReportsPastTheBoundsOrOfAnotherShapeAreRefusedWhole)
{
    desktop->open({.toolkit = Toolkit::qt, .title = "kept window"});
    const std::optional<BridgeWindow> kept = reported("kept window");
    ASSERT_TRUE(kept);
    // Where the bridge moved it, so that nothing of the desktop's own placing is still on its way.
    const auto movesTo = [&](const RectD &target) {
        auto move = bridge->beginMove(kept->id, target, 5s);
        bridge->awaitMoves({move}, 1);
        return move->answer() && move->answer()->outcome == wayland::MoveOutcome::reached;
    };
    ASSERT_TRUE(movesTo({150, 120, 480, 340}));
    ASSERT_TRUE(desktop->standAt({{"kept window", {150, 120, 480, 340}}}));
    ASSERT_TRUE(waitUntil([&] {
        const auto first = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
        return first && first->outputs.size() == qsizetype(desktop->firstScreens().size());
    }));
    const auto before = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(before && before->find(kept->id));

    const LogRecorder log;
    const auto warnings = [&] { return log.messages(QtWarningMsg, desktop->bridgeLog()); };
    for (const RawReport report : {RawReport::tooManyWindows, RawReport::tooManyOutputs,
                                   RawReport::tooLong, RawReport::wrongShape}) {
        SCOPED_TRACE(nameOf(report));
        const qsizetype warned = warnings().size();
        desktop->sendRawReport(*bridge, report);
        ASSERT_TRUE(waitUntil([&] { return warnings().size() > warned; }))
            << "the report was not refused";
        EXPECT_TRUE(bridge->isAvailable());
        const auto after = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->windows, before->windows);
        EXPECT_EQ(after->outputs, before->outputs);
    }

    // Moves are answered, and what the desktop reports next is taken.
    EXPECT_TRUE(movesTo({320, 240, 420, 300}));
    EXPECT_TRUE(desktop->standAt({{"kept window", {320, 240, 420, 300}}}));
    desktop->moveByHand("kept window", {600, 300, 400, 280});
    EXPECT_TRUE(waitUntil([&] {
        const auto now = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
        return now && now->find(kept->id)
            && now->find(kept->id)->frame == RectD{600, 300, 400, 280};
    }));
}

TEST_P(BridgeContractTest, GlobalShortcutsArePressedThroughTheDesktopAndRefusedWhenHeld)
{
    const std::unique_ptr<HotKeyRegistry> hotKeys = desktop->hotKeys(*bridge);
    QList<HotKeyID> pressed;
    ASSERT_EQ(hotKeys->installHandler([&](HotKeyID id) { pressed.append(id); }).status,
              HotKeyStatus::success);
    // Ctrl+Alt+Shift+F9, and the desktop's own Alt+F4 and Alt+Tab.
    const quint32 modifiers = 0x1000 | 0x800 | 0x200;
    const auto mine = hotKeys->registerHotKey(101, modifiers, HotKeyID{1, 7});
    ASSERT_EQ(mine.status, HotKeyStatus::success);
    EXPECT_EQ(hotKeys->registerHotKey(118, 0x800, HotKeyID{1, 8}).status, HotKeyStatus::inUse);
    EXPECT_EQ(hotKeys->registerHotKey(48, 0x800, HotKeyID{1, 8}).status, HotKeyStatus::inUse);
    // A key with no place on a Linux keyboard.
    EXPECT_EQ(hotKeys->registerHotKey(0xFFFF, 0x1000, HotKeyID{1, 9}).status,
              HotKeyStatus::invalidArgument);

    ASSERT_TRUE(desktop->awaitHeld(101, modifiers));
    desktop->pressKeys({29, 56, 42, 67});
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
    EXPECT_EQ(pressed, (QList<HotKeyID>{{1, 7}}));

    // Given up, the key is free again.
    EXPECT_EQ(hotKeys->unregisterHotKey(*mine.hotKey), HotKeyStatus::success);
    EXPECT_TRUE(desktop->isFree(101, modifiers));
}

} // namespace
} // namespace ostrel::test
