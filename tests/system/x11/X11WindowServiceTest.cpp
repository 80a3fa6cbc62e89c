// The window and display services on the real X11 backend: what a capture and a restore see and
// do on a desktop with openbox, two monitors and real clients.
#include "ConnectedX11Test.h"

#include "Await.h"
#include "TestApplication.h"

#include "model/CaptureError.h"
#include "platform/DisplayService.h"
#include "platform/WindowService.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel {
namespace {

using test::TestClient;
using test::TestWindowPlan;

// Each test gets the connected X11 session from the base fixture and a new WindowService over its
// system, so no state carries from one test into the next.
class X11WindowServiceTest : public test::ConnectedX11Test {
protected:
    void SetUp() override
    {
        test::ensureApplication();
        // ASSERT_NO_FATAL_FAILURE ends this SetUp too when the base SetUp fails fatally, so the
        // service is never built on a session that did not come up.
        ASSERT_NO_FATAL_FAILURE(ConnectedX11Test::SetUp());
        service = std::make_unique<WindowService>(system);
    }

    // Windows are 400 by 300 unless a test asks for another size.
    static TestWindowPlan window(const std::string &className, int x, int y, int w = 400,
                                 int h = 300)
    {
        return test::windowOf(className, x, y, w, h);
    }

    // The displays are read again on each call, so a test sees the monitors and their visible
    // frames as they are when it asks, after any dock it opened.
    QList<CurrentDisplay> displays() { return DisplayService(*system.screens).currentDisplays(); }

    ScanOutput scan()
    {
        // test::await runs the scan's coroutine to its end and hands back its result.
        return test::await(service->scan(displays(), {}, nullptr, std::nullopt, true));
    }

    std::unique_ptr<WindowService> service;
};

TEST_F(X11WindowServiceTest, ScanReportsExactlyTheEligibleWindows)
{
    // Alpha is the only regular window of its process; the four plans below reuse its pid so they
    // are judged as Alpha's windows rather than as other applications.
    const TestClient alpha = x.openWindow(window("Alpha", 1400, 100));
    // Windows that claim Alpha's process: each is examined and skipped for its own reason.
    TestWindowPlan dialog = window("Alpha", 2000, 100);
    dialog.type = "dialog";
    TestWindowPlan small = window("Alpha", 2600, 100, 60, 200);
    TestWindowPlan minimized = window("Alpha", 1400, 600);
    minimized.iconic = true;
    TestWindowPlan elsewhere = window("Alpha", 2000, 600);
    elsewhere.desktop = 1;
    for (TestWindowPlan *windowPlan : {&dialog, &small, &minimized, &elsewhere}) {
        windowPlan->claimedPid = alpha.pid;
        x.openWindow(*windowPlan);
    }
    const TestClient delta = x.openWindow(window("Delta", 100, 100));
    TestWindowPlan popup = window("Popup", 2200, 400);
    popup.type = "utility"; // an application with no normal window is not regular
    x.openWindow(popup);

    const ScanOutput out = scan();
    EXPECT_FALSE(out.permissionDenied);
    EXPECT_FALSE(out.timedOut);
    // The order asserted is Alpha, then Delta, the order they were opened, although Delta lies
    // further left.
    ASSERT_EQ(out.windows.size(), 2);
    const WindowReference &a = out.windows[0];
    EXPECT_EQ(a.appName, QStringLiteral("Alpha"));
    EXPECT_EQ(a.bundleID, QStringLiteral("alpha"));
    EXPECT_EQ(a.role, QStringLiteral("AXWindow"));
    EXPECT_EQ(a.subrole, QStringLiteral("AXStandardWindow"));
    EXPECT_EQ(a.element, AXElement{alpha.window()});
    EXPECT_EQ(a.windowID, std::optional<quint32>(alpha.window()));
    EXPECT_EQ(a.pid, alpha.pid);
    const WindowReference &d = out.windows[1];
    EXPECT_EQ(d.bundleID, QStringLiteral("delta"));
    EXPECT_EQ(d.element, AXElement{delta.window()});
    // Delta sits at root x 100 on the left monitor. The primary's origin is 0 here, so the left
    // monitor lies at negative x: with the primary at root 1280, Delta reads about 100 - 1280 =
    // -1180.
    EXPECT_LT(d.frame.x, 0);
    EXPECT_EQ(out.skippedCount, 4); // dialog, too small, minimized, on another desktop
    // Popup's application is not counted: it has no normal window, so only Alpha's and Delta's are
    // scanned.
    EXPECT_EQ(out.scannedApplications, 2);
    EXPECT_EQ(out.completedBundleIDs, (QSet<QString>{"alpha", "delta"}));
    EXPECT_TRUE(out.incompleteBundleIDs.isEmpty());
}

TEST_F(X11WindowServiceTest, CaptureIsRelativeToEachMonitorsVisibleFrame)
{
    TestWindowPlan dock = window("Panel", 1280, 0, 1920, 40);
    dock.type = "dock";
    // In the _NET_WM_STRUT_PARTIAL order this reserves the top 40 pixels over root x 1280 to 3199,
    // which is the primary alone. The primary's 1080-pixel height then leaves 1040 visible from y
    // 40, and the left monitor keeps its whole frame.
    dock.strutPartial = {0, 0, 40, 0, 0, 0, 0, 0, 1280, 3199, 0, 0};
    x.openWindow(dock);
    x.openWindow(window("Alpha", 1500, 300, 600, 400));
    x.openWindow(window("Delta", 200, 200, 500, 300));

    const QList<CurrentDisplay> current = displays();
    ASSERT_EQ(current.size(), 2);
    const CurrentDisplay &left = current[0]; // ordered left to right
    const CurrentDisplay &primary = current[1];
    ASSERT_TRUE(primary.isPrimary);
    EXPECT_EQ(primary.visibleFrame, (RectD{0, 40, 1920, 1040}));
    EXPECT_EQ(left.visibleFrame, left.frame);

    const CapturePreview preview = test::await(service->capture(current, {}, nullptr));
    ASSERT_EQ(preview.entries.size(), 2);
    for (const WindowEntry &entry : preview.entries) {
        // Alpha, opened at root x 1500, is on the primary; Delta, at root x 200, is on the left
        // monitor.
        const CurrentDisplay &display = entry.appName == "Alpha" ? primary : left;
        const RectD frame = preview.references.value(entry.id).frame;
        EXPECT_EQ(entry.displayKey, display.identity.key());
        // For a frame at x 220, y 300 on the primary, relative x is 220 / 1920 and relative y is
        // (300 - 40) / 1040 = 0.25. The origin is the visible frame, not the monitor's frame.
        EXPECT_DOUBLE_EQ(entry.relativeFrame.x,
                         (frame.x - display.visibleFrame.x) / display.visibleFrame.width);
        EXPECT_DOUBLE_EQ(entry.relativeFrame.y,
                         (frame.y - display.visibleFrame.y) / display.visibleFrame.height);
        EXPECT_DOUBLE_EQ(entry.relativeFrame.width, frame.width / display.visibleFrame.width);
    }
}

TEST_F(X11WindowServiceTest, SetFrameMovesARealWindowAndReadsItBack)
{
    x.openWindow(window("Alpha", 1400, 100));
    const ScanOutput out = scan();
    ASSERT_EQ(out.windows.size(), 1);
    // The second target has a negative x, so the same window is also moved across to the left
    // monitor. Each result may be off by up to 4 pixels.
    for (const RectD target : {RectD{300, 200, 700, 500}, RectD{-1100, 50, 640, 480}}) {
        const FrameApplyResult result =
            test::await(service->setFrame(target, out.windows[0], nullptr, nullptr));
        ASSERT_TRUE(result.after);
        EXPECT_TRUE(result.after->isApproximatelyEqual(target, 4.0)) << target.x;
        EXPECT_TRUE(result.allFailures().isEmpty());
        EXPECT_FALSE(result.retrySizeFailure);
    }
}

TEST_F(X11WindowServiceTest, FixedSizeWindowMovesButKeepsItsSize)
{
    TestWindowPlan fixed = window("Alpha", 1400, 100, 300, 200);
    fixed.fixedSize = true;
    x.openWindow(fixed);
    const ScanOutput out = scan();
    ASSERT_EQ(out.windows.size(), 1);
    const RectD target{500, 400, 800, 600};
    const FrameApplyResult result =
        test::await(service->setFrame(target, out.windows[0], nullptr, nullptr));
    ASSERT_TRUE(result.after && result.before);
    // Its hints fix its size, so only the position follows the target.
    EXPECT_EQ(result.after->width, result.before->width);
    EXPECT_NEAR(result.after->x, target.x, 4.0);
    EXPECT_TRUE(result.changed()); // so the restore engine reports it adjusted
    // Its size is the one its hints allow: nothing failed, and nothing is asked again.
    EXPECT_TRUE(result.allFailures().isEmpty());
}

// A window that grows in steps (a terminal's character cells) cannot stand between two of them:
// it is asked once, and where its steps hold it the write ends, with nothing to repeat or wait
// for.
TEST_F(X11WindowServiceTest, AWindowWithSizeIncrementsIsWrittenOnce)
{
    // Width 4 + 7 * 60 = 424 and height 4 + 13 * 20 = 264 are exactly the base size plus whole
    // steps.
    TestWindowPlan cells = window("Cells", 1400, 100, 4 + 7 * 60, 4 + 13 * 20);
    cells.baseSize = std::pair{4, 4};
    cells.increments = std::pair{7, 13};
    const TestClient client = x.openWindow(cells);
    const ScanOutput out = scan();
    ASSERT_EQ(out.windows.size(), 1);
    const RectD before = out.windows[0].frame;
    // 5 and 11 pixels past a step.
    const RectD target{300, 200, before.width + 7 * 10 + 5, before.height + 13 * 5 + 11};
    // This records the client messages sent to the root window during the write, so the count
    // below shows that exactly one move-resize request went out.
    test::RootMessages requests(x.display());
    const FrameApplyResult result =
        test::await(service->setFrame(target, out.windows[0], nullptr, nullptr));
    EXPECT_EQ(requests.count(client.window(), "_NET_MOVERESIZE_WINDOW"), 1);
    // Width 424 + 75 becomes 494 = 4 + 7 * 70, and height 264 + 76 becomes 329 = 4 + 13 * 25. The
    // window rests on the step below, so the frame read back is the one expected.
    EXPECT_EQ(result.after, (RectD{target.x, target.y, target.width - 5, target.height - 11}));
    EXPECT_TRUE(result.allFailures().isEmpty());
    EXPECT_FALSE(result.takenBack);
}

TEST_F(X11WindowServiceTest, WindowDestroyedMidWriteIsNoLongerAvailable)
{
    const TestClient alpha = x.openWindow(window("Alpha", 1400, 100));
    const ScanOutput out = scan();
    ASSERT_EQ(out.windows.size(), 1);
    // The gate is the last moment before the first write: the window goes away right there.
    WriteGate gate = [&]() -> QCoro::Task<bool> {
        x.stop(alpha);
        co_return true;
    };
    const FrameApplyResult result =
        test::await(service->setFrame(RectD{100, 100, 500, 400}, out.windows[0], nullptr, gate));
    // The gate answered true, so the write counts as attempted even though the window was already
    // gone.
    EXPECT_TRUE(result.attemptedWrite);
    ASSERT_TRUE(result.sizeFailure);
    EXPECT_EQ(result.sizeFailure->kind, AXWriteFailure::Kind::invalidElement);
    EXPECT_FALSE(result.after);
}

TEST_F(X11WindowServiceTest, NoWindowManagerMeansNoTrust)
{
    x.openWindow(window("Alpha", 1400, 100));
    // With the window manager gone, trust is refused. The scan reports this in its output, while
    // the capture throws.
    x.stopWindowManager();
    EXPECT_FALSE(system.trust->isProcessTrusted());
    EXPECT_TRUE(scan().permissionDenied);
    EXPECT_THROW(test::await(service->capture(displays(), {}, nullptr)), CaptureError);
}

} // namespace
} // namespace ostrel
