// A saved layout of real windows on a real X server with two monitors, under each common window
// manager (one run each): restored, then undone, with every frame checked from X itself.
#include "ConnectedX11Test.h"

#include "Await.h"
#include "Printing.h"
#include "TestApplication.h"

#include "model/Layout.h"
#include "platform/DisplayService.h"
#include "platform/WindowService.h"
#include "restore/RestoreService.h"
#include "system/AXAttribute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace ostrel {
namespace {

class X11RestoreTest : public test::ConnectedX11Test {
protected:
    void SetUp() override
    {
        test::ensureApplication();
        ASSERT_NO_FATAL_FAILURE(ConnectedX11Test::SetUp());
        windows = std::make_unique<WindowService>(system);
        displayService = std::make_unique<DisplayService>(*system.screens);
        service = std::make_unique<RestoreService>(
            *windows, system, [this]() { return displayService->currentDisplays(); });
    }

    bool isMaximized(uint32_t window)
    {
        const std::vector<uint32_t> states = x.property32(window, "_NET_WM_STATE");
        return std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_MAXIMIZED_VERT"))
            != states.end();
    }

    // The layout restored as the shortcut or the panel does, onto the displays of now.
    RestoreResult restoreManually(const Layout &layout)
    {
        return test::await(startRestore(layout));
    }
    QCoro::Task<RestoreResult> startRestore(const Layout &layout)
    {
        RestoreOptions options;
        options.operationID = QUuid::createUuid();
        options.layoutID = layout.id;
        return service->restore(layout, displayService->currentDisplays(), {}, options,
                                std::make_shared<CancellationFlag>(),
                                [](const RestoreProgress &) {});
    }

    // A window of the test's, once the window manager lists it in its stacking order, where the
    // program finds windows (xfwm4 lists a new window there only once something else changes
    // in it).
    test::TestClient openListed(const test::TestWindowPlan &plan)
    {
        const test::TestClient client = x.openWindow(plan);
        const auto listed = [&] {
            const std::vector<uint32_t> stacking =
                x.property32(x.root(), "_NET_CLIENT_LIST_STACKING");
            return std::find(stacking.begin(), stacking.end(), client.window()) != stacking.end();
        };
        if (!listed()) {
            const test::TestClient nudge = x.openWindow(test::windowOf("Nudge", 50, 50, 200, 150));
            EXPECT_TRUE(x.waitUntil(listed));
            x.stop(nudge);
        }
        return client;
    }

    // The windows of the named applications as they stand now, saved as a layout.
    Layout layoutOf(const QStringList &appNames)
    {
        const CapturePreview preview =
            test::await(windows->capture(displayService->currentDisplays(), {}, nullptr));
        Layout layout;
        layout.id = QUuid::createUuid();
        layout.name = appNames.join(QStringLiteral(", "));
        layout.displays = preview.displays;
        for (const WindowEntry &entry : preview.entries) {
            if (appNames.contains(entry.appName)) {
                layout.entries.append(entry);
            }
        }
        return layout;
    }

    // The frame a person sees, as X reports it: the outer frame less the shadow its client
    // declares.
    RectD visibleFromX(uint32_t window)
    {
        std::vector<uint32_t> shadow = x.property32(window, "_GTK_FRAME_EXTENTS");
        shadow.resize(4, 0);
        const RectD outer = frameFromX(window);
        return RectD{outer.x + shadow[0], outer.y + shadow[2], outer.width - shadow[0] - shadow[1],
                     outer.height - shadow[2] - shadow[3]};
    }

    // What the result says of the window agrees with where X shows it: "restored" exactly when
    // it stands within 4 points of the frame saved, and then the frame reported is that one.
    void expectTheResultTellsWhereItStands(const EntryResult &entry, uint32_t window,
                                           const RectD &saved)
    {
        const RectD stands = visibleFromX(window);
        const bool inPlace = stands.isApproximatelyEqual(saved, 4.0);
        EXPECT_EQ(entry.outcome == EntryOutcome::restored, inPlace)
            << rawValue(entry.outcome).toStdString() << " ("
            << entry.detail.value_or(QString()).toStdString() << "), the window stands at "
            << stands.x << "," << stands.y << " " << stands.width << "x" << stands.height
            << ", saved " << saved.x << "," << saved.y << " " << saved.width << "x" << saved.height;
        if (entry.outcome == EntryOutcome::restored) {
            ASSERT_TRUE(entry.frame);
            EXPECT_TRUE(entry.frame->isApproximatelyEqual(stands, 4.0));
        }
    }

    std::unique_ptr<WindowService> windows;
    std::unique_ptr<DisplayService> displayService;
    std::unique_ptr<RestoreService> service;
};

TEST_F(X11RestoreTest, RestoresASavedLayoutAcrossTwoMonitorsAndUndoesIt)
{
    const uint32_t alpha = x.openWindow(test::windowOf("Alpha", 1500, 300, 600, 400)).window();
    const uint32_t delta = x.openWindow(test::windowOf("Delta", 200, 200, 500, 300)).window();
    // Placed by its client's own frame (Static gravity, as Qt windows ask), which a move that
    // leaves the gravity to the window would get wrong by the frame's extents.
    test::TestWindowPlan staticPlan = test::windowOf("Gamma", 2300, 500, 450, 350);
    staticPlan.gravity = 10;
    const uint32_t gamma = x.openWindow(staticPlan).window();
    const std::map<uint32_t, QString> names{{alpha, "Alpha"}, {delta, "Delta"}, {gamma, "Gamma"}};

    // Save: capture the arrangement as the program does.
    const QList<CurrentDisplay> displays = displayService->currentDisplays();
    ASSERT_EQ(displays.size(), 2);
    const CapturePreview preview = test::await(windows->capture(displays, {}, nullptr));
    ASSERT_EQ(preview.entries.size(), 3);
    Layout layout;
    layout.id = QUuid::createUuid();
    layout.name = QStringLiteral("Two monitors");
    layout.displays = preview.displays;
    layout.entries = preview.entries;
    std::map<uint32_t, RectD> saved;
    for (const auto &[window, name] : names) {
        saved[window] = frameFromX(window);
    }
    // X and the program agree on where the windows are.
    for (const WindowEntry &entry : preview.entries) {
        const RectD captured = preview.references.value(entry.id).frame;
        const uint32_t window = preview.references.value(entry.id).windowID.value_or(0);
        ASSERT_EQ(names.count(window), 1u) << entry.appName.toStdString();
        EXPECT_TRUE(captured.isApproximatelyEqual(saved[window], 1.0))
            << entry.appName.toStdString();
    }

    // The user rearranges: two windows go to the other monitor at another size, and one is
    // maximized (a maximized window ignores moves until it is given back its own frame). The
    // window manager maximizes into what the program takes for the monitor's visible frame.
    x.moveResize(alpha, 100, 500, 700, 450);
    x.moveResize(delta, 2200, 150, 640, 360);
    x.moveResize(gamma, 1600, 250, 500, 400);
    x.maximize(gamma);
    const QList<CurrentDisplay> now = displayService->currentDisplays();
    const auto primary =
        std::find_if(now.begin(), now.end(), [](const CurrentDisplay &d) { return d.isPrimary; });
    ASSERT_NE(primary, now.end());
    // Some window managers (icewm) push a maximized window's borders past the work area's
    // edges, so each edge may lie out by the border's width there.
    std::vector<uint32_t> borders = x.property32(gamma, "_NET_FRAME_EXTENTS");
    borders.resize(4, 0);
    const RectD maximized = frameFromX(gamma);
    const RectD &visible = primary->visibleFrame;
    EXPECT_TRUE(std::abs(maximized.x - visible.x) <= borders[0]
                && std::abs(maximized.x + maximized.width - visible.x - visible.width) <= borders[1]
                && std::abs(maximized.y - visible.y) <= borders[2]
                && std::abs(maximized.y + maximized.height - visible.y - visible.height)
                    <= borders[3])
        << "maximized to " << maximized.x << "," << maximized.y << " " << maximized.width << "x"
        << maximized.height << ", visible frame " << primary->visibleFrame.x << ","
        << primary->visibleFrame.y << " " << primary->visibleFrame.width << "x"
        << primary->visibleFrame.height;
    std::map<uint32_t, RectD> moved;
    for (const auto &[window, name] : names) {
        moved[window] = frameFromX(window);
        ASSERT_FALSE(moved[window].isApproximatelyEqual(saved[window], 4.0)) << name.toStdString();
    }

    const RestoreResult restored = restoreManually(layout);
    EXPECT_EQ(restored.summary, QStringLiteral("3 restored"));
    EXPECT_EQ(restored.movedWindowCount, 3);
    for (const EntryResult &entry : restored.entries) {
        EXPECT_TRUE(entry.detail->startsWith(QStringLiteral("Placed on ")))
            << entry.appName.toStdString() << ": " << entry.detail->toStdString();
    }
    expectFrames(saved);
    EXPECT_LT(frameFromX(delta).x, 0); // back on the monitor left of the primary
    EXPECT_FALSE(isMaximized(gamma));

    const std::optional<UndoInfo> info = service->undoInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->entryCount, 3);

    const std::optional<RestoreResult> undone = test::await(
        service->undo(displayService->currentDisplays(), {}, std::make_shared<CancellationFlag>(),
                      [](const RestoreProgress &) {}));
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->summary, QStringLiteral("3 restored"));
    expectFrames(moved);
    EXPECT_FALSE(service->undoInfo());
}

// A maximized window whose client draws its own decoration and its invisible shadow: while
// maximized it declares no shadow (GTK declares zeros, Chromium deletes the property), and it
// declares its shadow again only a frame after it has seen the state go. The restore plans and
// reads back with the shadow of the restored window, so the visible frame lands where it was
// saved instead of short of it by the shadow on every side, and is reported where it stands.
TEST_F(X11RestoreTest, AMaximizedWindowWithItsOwnShadowLandsWhereItWasSaved)
{
    // Long enough for the client's shadow, a frame after it saw the state go, on any load.
    backend->frameWriter().timing().relayout = std::chrono::milliseconds(1000);
    struct Case {
        const char *name;
        bool deletedWhileMaximized;
    };
    for (const Case &c : {Case{"zeros while maximized, as GTK", false},
                          Case{"no property while maximized, as Chromium", true}}) {
        SCOPED_TRACE(c.name);
        test::TestWindowPlan plan = test::windowOf("Shadowed", 1700, 200, 760, 560);
        plan.clientSideShadow = {26, 26, 23, 29};
        plan.shadowDeletedWhileMaximized = c.deletedWhileMaximized;
        const test::TestClient client = openListed(plan);
        const uint32_t window = client.window();
        const Layout layout = layoutOf({QStringLiteral("Shadowed")});
        ASSERT_EQ(layout.entries.size(), 1);
        const RectD saved = visibleFromX(window);

        x.maximize(window);
        const std::vector<uint32_t> whileMaximized =
            c.deletedWhileMaximized ? std::vector<uint32_t>{} : std::vector<uint32_t>(4, 0);
        ASSERT_TRUE(x.waitUntil(
            [&] { return x.property32(window, "_GTK_FRAME_EXTENTS") == whileMaximized; }));
        ASSERT_FALSE(visibleFromX(window).isApproximatelyEqual(saved, 4.0));

        const RestoreResult restored = restoreManually(layout);
        ASSERT_EQ(restored.entries.size(), 1);
        EXPECT_EQ(restored.summary, QStringLiteral("1 restored"));
        EXPECT_TRUE(restored.entries[0].detail->startsWith(QStringLiteral("Placed on ")))
            << restored.entries[0].detail->toStdString();
        EXPECT_FALSE(isMaximized(window));
        // Once the client has declared its shadow (before the restore ended, or a frame after it
        // saw the state go), the window shows where it was saved.
        ASSERT_TRUE(x.waitUntil([&] {
            return x.property32(window, "_GTK_FRAME_EXTENTS")
                == std::vector<uint32_t>{26, 26, 23, 29};
        }));
        expectTheResultTellsWhereItStands(restored.entries[0], window, saved);
        x.stop(client);
    }
}

// Applications that take a change of their window back: they ask for the size they had again,
// or move back to where they stood, at once, a while later, or after a busy spell. Whatever the
// window manager does with their answer, the result reports the window where it stands once the
// client has had its say: "restored" only when it is where the layout says.
TEST_F(X11RestoreTest, AWindowItsClientTakesBackIsReportedWhereItStands)
{
    // A client that takes no part in pings gives no sign that it is done: the restore waits the
    // whole time it gives such a client, here long enough for an answer 150 ms late on any load.
    backend->frameWriter().timing().clientSay = std::chrono::milliseconds(1500);
    // A window manager that cannot be asked (fluxbox) carries the client's answer out within
    // this on any load.
    backend->frameWriter().timing().unaskedCatchUp = std::chrono::milliseconds(1000);
    struct Case {
        const char *name;
        bool keepsSize;
        bool keepsPlace;
        int lagMs;
        int busyMs;
        bool answersPing;
    };
    const Case cases[] = {
        {"puts its size back at once", true, false, 0, 0, true},
        {"moves back at once", false, true, 0, 0, true},
        {"puts its size back after a busy 150 ms", true, false, 0, 150, true},
        {"moves back 150 ms later, taking no part in pings", false, true, 150, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWindowPlan plan = test::windowOf("Stubborn", 1500, 300, 720, 480);
        plan.keepsSize = c.keepsSize;
        plan.keepsPlace = c.keepsPlace;
        plan.answerLagMs = c.lagMs;
        plan.answerBusyMs = c.busyMs;
        plan.answersPing = c.answersPing;
        const test::TestClient client = openListed(plan);
        const uint32_t window = client.window();
        const Layout layout = layoutOf({QStringLiteral("Stubborn")});
        ASSERT_EQ(layout.entries.size(), 1);
        const RectD saved = visibleFromX(window);
        x.moveResize(window, 200, 250, 400, 300);
        x.hold(client);

        const RestoreResult restored = restoreManually(layout);
        // The client had its way with the window manager (once at least, before the restore
        // ended or after).
        ASSERT_TRUE(x.waitForAnswer(client));
        ASSERT_EQ(restored.entries.size(), 1);
        expectTheResultTellsWhereItStands(restored.entries[0], window, saved);
        x.stop(client);
    }
}

// A window in full screen (_NET_WM_STATE_FULLSCREEN) is open on the active desktop: the restore
// says so and leaves it as it is.
TEST_F(X11RestoreTest, AWindowInFullScreenIsSaidToBeAndLeftAlone)
{
    const test::TestClient first = openListed(test::windowOf("Alpha", 300, 200, 600, 400));
    const Layout layout = layoutOf({QStringLiteral("Alpha")});
    ASSERT_EQ(layout.entries.size(), 1);
    x.stop(first);

    test::TestWindowPlan plan = test::windowOf("Alpha", 300, 200, 600, 400);
    plan.fullscreen = true;
    // Mutter gives a window in full screen no frame extents, which the harness waits for.
    plan.waitUntilManaged = false;
    const test::TestClient client = openListed(plan);
    // It fills a monitor (the smaller one is 1280 wide) once the window manager has it so.
    ASSERT_TRUE(x.waitUntil([&] { return frameFromX(client.window()).width >= 1280; }));
    const RectD fullscreen = frameFromX(client.window());
    // The window manager sets the frame, the frame extents and its stacking list one after the
    // other; until the last of them the program's window list and the window's own frame can
    // disagree, and the window reads as not shown. A pass that finds it so moves nothing, so the
    // restore is asked again until the window manager has finished.
    RestoreResult restored;
    ASSERT_TRUE(x.waitUntil([&] {
        restored = restoreManually(layout);
        return restored.entries.size() == 1 && restored.entries[0].outcome != EntryOutcome::notOpen;
    }));
    ASSERT_EQ(restored.entries.size(), 1);
    EXPECT_EQ(restored.entries[0].outcome, EntryOutcome::skipped);
    EXPECT_EQ(restored.entries[0].detail,
              QStringLiteral("In full screen. Leave full screen, then try Restore again."));
    EXPECT_EQ(frameFromX(client.window()), fullscreen);
    x.stop(client);
}

// Applications that have the last word after the restore's move, with the program's own timing:
// one that answers its ping at once and moves back 100 ms later, one that takes no part in pings
// and moves back 300 ms later, one that minimizes its window, one that sends it to another
// desktop. The result says what happened to each, never "restored".
TEST_F(X11RestoreTest, WhatTheApplicationDidAfterTheMoveIsWhatTheResultSays)
{
    struct Case {
        const char *name;
        int lagMs;
        bool answersPing;
        bool minimizes;
        std::optional<uint32_t> leavesFor;
        const char *detail;
    };
    const Case cases[] = {
        {"answers its ping, moves back 100 ms later", 100, true, false, std::nullopt,
         "The app put the window back"},
        {"moves back 300 ms later, taking no part in pings", 300, false, false, std::nullopt,
         "The app put the window back"},
        {"minimizes the window", 0, true, true, std::nullopt, "The window was minimized"},
        {"sends the window to the second desktop", 0, true, false, 1,
         "The window is no longer on the active desktop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWindowPlan plan = test::windowOf("Stubborn", 1500, 300, 720, 480);
        plan.keepsSize = plan.keepsPlace = !c.minimizes && !c.leavesFor;
        plan.answers = plan.keepsPlace ? -1 : 1;
        plan.answerLagMs = c.lagMs;
        plan.answersPing = c.answersPing;
        plan.minimizes = c.minimizes;
        plan.leavesFor = c.leavesFor;
        const test::TestClient client = openListed(plan);
        const uint32_t window = client.window();
        const Layout layout = layoutOf({QStringLiteral("Stubborn")});
        ASSERT_EQ(layout.entries.size(), 1);
        x.moveResize(window, 200, 250, 400, 300);
        const RectD moved = visibleFromX(window);
        x.hold(client);

        const RestoreResult restored = restoreManually(layout);
        ASSERT_EQ(restored.entries.size(), 1);
        EXPECT_EQ(restored.entries[0].outcome, EntryOutcome::failed);
        EXPECT_EQ(restored.entries[0].detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(restored.summary, QStringLiteral("1 failed"));
        if (plan.keepsPlace) {
            EXPECT_TRUE(visibleFromX(window).isApproximatelyEqual(moved, 4.0));
        }
        x.stop(client);
    }
}

// An application that answers its first restore late: it was busy, and then asks for the size it
// had before it was maximized (GTK 4 does on its first restore after it starts). The restore
// sees the answer and writes the frame once more, and this time the window stays.
TEST_F(X11RestoreTest, AClientThatAnswersItsFirstRestoreLateIsWrittenAgain)
{
    // Its answer to the ping ends its say; the say's limit only must not come first on any load.
    backend->frameWriter().timing().clientSay = std::chrono::milliseconds(3000);
    backend->frameWriter().timing().unaskedCatchUp = std::chrono::milliseconds(1000);
    test::TestWindowPlan plan = test::windowOf("Late", 1500, 300, 900, 600);
    plan.keepsSize = true;
    plan.answers = 1;
    plan.answerBusyMs = 150;
    const test::TestClient client = openListed(plan);
    const uint32_t window = client.window();
    const Layout layout = layoutOf({QStringLiteral("Late")});
    ASSERT_EQ(layout.entries.size(), 1);
    const RectD saved = visibleFromX(window);
    x.moveResize(window, 300, 200, 600, 400);
    x.hold(client);
    x.maximize(window);

    const RestoreResult restored = restoreManually(layout);
    // Its one answer was carried out (before the restore ended, or after).
    ASSERT_TRUE(x.waitForAnswer(client));
    ASSERT_EQ(restored.entries.size(), 1);
    EXPECT_EQ(restored.summary, QStringLiteral("1 restored"));
    expectTheResultTellsWhereItStands(restored.entries[0], window, saved);
}

// A window whose smallest size is wider than the monitor it was saved on reached past that
// monitor's edge. The restore keeps it on the monitor, so it cannot stand where the layout says;
// it is reported adjusted, unless the window manager put it at its saved frame after all.
TEST_F(X11RestoreTest, AWindowWiderThanItsMonitorIsReportedAsItStands)
{
    // The left monitor is 1280 wide (root 0 to 1280); the window reaches 160 past its edge.
    test::TestWindowPlan plan = test::windowOf("Wide", 74, 100, 1366, 700);
    plan.minSize = std::pair{1366, 700};
    const uint32_t window = openListed(plan).window();
    const Layout layout = layoutOf({QStringLiteral("Wide")});
    ASSERT_EQ(layout.entries.size(), 1);
    const RectD saved = visibleFromX(window);
    x.moveResize(window, 1400, 250, 1366, 700);

    const RestoreResult restored = restoreManually(layout);
    ASSERT_EQ(restored.entries.size(), 1);
    expectTheResultTellsWhereItStands(restored.entries[0], window, saved);
    if (restored.entries[0].outcome == EntryOutcome::adjusted) {
        EXPECT_EQ(restored.entries[0].detail, QStringLiteral("Adjusted to fit this display."));
    }
}

// A window that grows in steps (a terminal's character cells), saved at a size between two of
// them (on another monitor, by another window manager), stands as near it as its steps let it:
// asked once, reported adjusted as soon as it is there.
TEST_F(X11RestoreTest, AWindowThatGrowsInStepsIsAdjustedAtOnce)
{
    test::TestWindowPlan plan = test::windowOf("Cells", 1500, 300, 4 + 7 * 80, 4 + 13 * 24);
    plan.baseSize = std::pair{4, 4};
    plan.increments = std::pair{7, 13};
    const uint32_t window = openListed(plan).window();
    Layout layout = layoutOf({QStringLiteral("Cells")});
    ASSERT_EQ(layout.entries.size(), 1);
    const RectD saved = visibleFromX(window);
    WindowEntry &entry = layout.entries[0];
    const auto display =
        std::find_if(layout.displays.begin(), layout.displays.end(),
                     [&entry](const DisplaySnapshot &d) { return d.id() == entry.displayKey; });
    ASSERT_NE(display, layout.displays.end());
    RectD between = entry.relativeFrame.absolute(display->visibleFrame);
    between.width += 5;
    between.height += 11;
    entry.relativeFrame = RelativeFrame::fromFrame(between, display->visibleFrame);
    x.moveResize(window, 300, 200, 4 + 7 * 60, 4 + 13 * 20);

    test::RootMessages requests(x.display());
    const RestoreResult restored = restoreManually(layout);
    EXPECT_EQ(requests.count(window, "_NET_MOVERESIZE_WINDOW"), 1);
    ASSERT_EQ(restored.entries.size(), 1);
    EXPECT_EQ(restored.entries[0].outcome, EntryOutcome::adjusted);
    EXPECT_EQ(restored.entries[0].detail, QStringLiteral("The app adjusted the position or size."));
    EXPECT_EQ(visibleFromX(window), saved);
}

// A window manager that has stopped answering (stopped, or hung) is named as the cause, not the
// application; a maximized window, whose state it never takes away, too.
TEST_F(X11RestoreTest, AStoppedWindowManagerIsNamedAsSuch)
{
    windows->setFrameWriteTimeout(0.3);
    backend->frameWriter().timing().stillWorking = std::chrono::milliseconds(200);
    const uint32_t plain = openListed(test::windowOf("Plain", 1500, 300, 700, 450)).window();
    const uint32_t tall = openListed(test::windowOf("Tall", 200, 150, 500, 600)).window();
    const Layout layout = layoutOf({QStringLiteral("Plain"), QStringLiteral("Tall")});
    ASSERT_EQ(layout.entries.size(), 2);
    x.moveResize(plain, 300, 200, 600, 400);
    x.moveResize(tall, 1700, 200, 500, 600);
    x.maximize(tall);

    x.pauseWindowManager();
    const RestoreResult restored = restoreManually(layout);
    x.resumeWindowManager();
    ASSERT_EQ(restored.entries.size(), 2);
    for (const EntryResult &entry : restored.entries) {
        EXPECT_EQ(entry.outcome, EntryOutcome::failed) << entry.appName.toStdString();
        EXPECT_EQ(entry.detail, QStringLiteral("The window manager did not answer"))
            << entry.appName.toStdString();
    }
}

// A window manager that resumes while the restore still waits carries the moves out, and the
// window that lands after all is reported restored, not failed.
TEST_F(X11RestoreTest, AWindowThatLandsLateIsReportedRestored)
{
    // The request made again waits long enough for the test to resume the window manager on
    // any load.
    windows->setFrameWriteTimeout(0.3);
    backend->frameWriter().timing().stillWorking = std::chrono::milliseconds(1500);
    const uint32_t window = openListed(test::windowOf("Late", 1500, 300, 700, 450)).window();
    const Layout layout = layoutOf({QStringLiteral("Late")});
    ASSERT_EQ(layout.entries.size(), 1);
    const RectD saved = visibleFromX(window);
    x.moveResize(window, 300, 200, 600, 400);

    test::RootMessages requests(x.display());
    x.pauseWindowManager();
    std::optional<RestoreResult> restored;
    auto run = [](QCoro::Task<RestoreResult> task,
                  std::optional<RestoreResult> &out) -> QCoro::Task<void> {
        out = co_await std::move(task);
    };
    QCoro::Task<void> running = run(startRestore(layout), restored);
    // The first request went unanswered and the restore asked again: the window manager
    // resumes with both on its queue.
    int asked = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        while (requests.waitFor(window, "_NET_MOVERESIZE_WINDOW", std::chrono::milliseconds(0))) {
            ++asked;
        }
        return asked >= 2 || restored;
    }));
    x.resumeWindowManager();
    ASSERT_TRUE(test::waitUntil([&] { return restored.has_value(); }));
    ASSERT_EQ(restored->entries.size(), 1);
    EXPECT_EQ(restored->summary, QStringLiteral("1 restored"));
    expectTheResultTellsWhereItStands(restored->entries[0], window, saved);
}

// A move alone keeps the window's size, time after time (fluxbox grew a window by its title
// bar's height at every move that gave no size: an automatic restore, which writes the size
// and the place apart, then left the windows taller than saved).
TEST_F(X11RestoreTest, AMoveAloneKeepsTheSize)
{
    const uint32_t window = x.openWindow(test::windowOf("Moved", 300, 300, 400, 300)).window();
    const RectD before = frameFromX(window);
    system.elements->setMessagingTimeout(AXElement{window}, 2.0);
    for (int i = 1; i <= 3; ++i) {
        const AXPoint place{before.x + 30.0 * i, before.y + 20.0 * i};
        EXPECT_EQ(
            system.elements->setAttributeValue(AXElement{window}, AXAttribute::position, place),
            AXError::success);
        const RectD after = frameFromX(window);
        EXPECT_TRUE(
            after.isApproximatelyEqual(RectD{place.x, place.y, before.width, before.height}, 1.0))
            << i << ": " << after.x << "," << after.y << " " << after.width << "x" << after.height;
    }
}

} // namespace
} // namespace ostrel
