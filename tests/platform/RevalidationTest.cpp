/*
 * Checks that revalidating a stored WindowReference against the fake desktop returns either a
 * refreshed reference or nothing, and how visibility on the active desktop is decided with and
 * without a window number. RevalidationBase gives each test one editor application and window. Its
 * reference() builds a reference whose frame and host name differ from the live window, so a test
 * can see what revalidation reads again. cases() pairs each change to the application or window
 * with the expected outcome. One test runs those cases one reference at a time through `direct`,
 * another runs them as a batch through `service.revalidateEach` and compares the two.
 */
#include "DesktopFixture.h"

#include "Await.h"
#include "TestApplication.h"

#include "system/AXAttribute.h"
#include "system/WindowServerList.h"

using namespace ostrel;

class RevalidationBase : public test::DesktopFixture {
protected:
    // The live window's frame. It differs from the {0, 0, 500, 500} stored by reference(), which
    // the tests rely on when they check what was read back.
    static constexpr RectD frame{100, 100, 800, 600};

    // Members are initialized after the base fixture and in declaration order, so `desktop` exists
    // here and `pid` is set before the window is added. The loops below reassign both so that each
    // case starts from a fresh application.
    qint32 pid = desktop.addApplication("com.example.editor", "Editor");
    AXElement window = desktop.addWindow(pid, frame);

    // Without a window number, the window can only be matched to window-list rows by pairing the
    // application's windows. Passing a number lets visibility come straight from the list, as the
    // visibility tests below show.
    WindowReference reference(std::optional<quint32> windowID = std::nullopt)
    {
        WindowReference r =
            DesktopFixture::reference(window, pid, QStringLiteral("com.example.editor"),
                                      QStringLiteral("Editor"), {0, 0, 500, 500}, windowID);
        // Every reference carries a host name. Tests can then see revalidation either clear it
        // (the editor is not a browser) or replace it with a freshly read one.
        r.hostname = QStringLiteral("stale.example");
        return r;
    }
};

// One qualification rule. `change` is applied to a fresh application and window, and `revalidated`
// says whether revalidateNow should still return a reference afterwards. `name` labels failures.
struct QualificationCase {
    const char *name;
    std::function<void()> change;
    bool revalidated;
};

// Ways a window stops (or does not stop) qualifying; each change acts on `pid` and `window` as
// they are when it runs.
class Revalidation : public RevalidationBase {
protected:
    std::vector<QualificationCase> cases()
    {
        // Every lambda captures `this`, so the list must be used while the fixture lives. Most
        // unreadable attributes disqualify the window, but an unreadable minimized state still
        // revalidates.
        return {
            {"unchanged", [] {}, true},
            {"no trust", [&] { desktop.setTrusted(false); }, false},
            {"application hidden",
             [&] {
                 desktop.updateApplication(pid, [](RunningApplication &a) { a.isHidden = true; });
             },
             false},
            {"application terminated",
             [&] {
                 desktop.updateApplication(pid,
                                           [](RunningApplication &a) { a.isTerminated = true; });
             },
             false},
            {"process number reused by another application",
             [&] {
                 desktop.updateApplication(
                     pid, [](RunningApplication &a) { a.bundleIdentifier = "com.example.other"; });
             },
             false},
            {"application without bundle identifier",
             [&] {
                 desktop.updateApplication(
                     pid, [](RunningApplication &a) { a.bundleIdentifier.reset(); });
             },
             false},
            {"role changed",
             [&] { desktop.setAttribute(window, AXAttribute::role, QStringLiteral("AXSheet")); },
             false},
            {"subrole unreadable",
             [&] { desktop.failReads(window, AXAttribute::subrole, AXError::cannotComplete); },
             false},
            {"became a dialog",
             [&] {
                 desktop.setAttribute(window, AXAttribute::subrole, QStringLiteral("AXDialog"));
             },
             false},
            {"minimized", [&] { desktop.setAttribute(window, AXAttribute::minimized, 1.0); },
             false},
            {"minimized state unreadable",
             [&] { desktop.failReads(window, AXAttribute::minimized, AXError::cannotComplete); },
             true},
            {"frame unreadable",
             [&] { desktop.failReads(window, AXAttribute::position, AXError::cannotComplete); },
             false},
            {"frame unusable",
             [&] {
                 // A zero width makes the frame unusable even though its position and height are
                 // fine.
                 desktop.setFrame(window, {100, 100, 0, 600});
             },
             false},
            {"fullscreen within 3 points",
             [&] {
                 // The display here is 1440 × 900 (see the next case). This frame's edges land at
                 // 1, −2, 1443 and 901, each within 3 points of 0, 0, 1440 and 900, so it counts
                 // as fullscreen.
                 desktop.setFrame(window, {1, -2, 1442, 903});
             },
             false},
            // Where the platform says whether a window is fullscreen, its word wins over the frame:
            // a window maximized on a display without panels covers it, and is still ordinary.
            {"covers the display but says it is not fullscreen",
             [&] {
                 desktop.setFrame(window, {0, 0, 1440, 900});
                 desktop.setAttribute(window, AXAttribute::fullScreen, 0.0);
             },
             true},
            {"says it is fullscreen",
             [&] { desktop.setAttribute(window, AXAttribute::fullScreen, 1.0); }, false},
            {"moved to another desktop", [&] { desktop.setOnScreen(window, false); }, false},
            {"closed", [&] { desktop.removeElement(window); }, false},
        };
    }
};

TEST_F(Revalidation, RefreshesTheFrameKeepsIdentityAndClearsAStaleHostName)
{
    const WindowReference before = reference(desktop.windowNumber(window));
    desktop.setFrame(window, {120, 130, 700, 500});
    // The number was read from the live window, so identity matches exactly. The frame is read
    // again (the stored one is {0, 0, 500, 500}), while id, element and window number carry over.
    const std::optional<WindowReference> after = direct.revalidateNow(before, displays);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->id, before.id);
    EXPECT_EQ(after->element, window);
    EXPECT_EQ(after->windowID, before.windowID);
    EXPECT_EQ(after->frame, (RectD{120, 130, 700, 500}));
    EXPECT_EQ(after->hostname, std::nullopt);
    // Revalidation leaves a 0.35 s messaging timeout on the window element.
    EXPECT_EQ(desktop.messagingTimeout(window), 0.35);
}

TEST_F(Revalidation, BrowserWindowsGetTheirHostNameReadAgain)
{
    const qint32 browser = desktop.addApplication("firefox-esr", "Firefox ESR");
    const AXElement page = desktop.addWindow(browser, {200, 100, 800, 600});
    desktop.setAttribute(page, AXAttribute::url, QUrl("https://www.fresh.example/path"));
    // The base reference is re-pointed at the browser's window; its stale host name is what must
    // be replaced.
    WindowReference r = reference();
    r.element = page;
    r.pid = browser;
    r.bundleID = QStringLiteral("firefox-esr");
    EXPECT_EQ(direct.revalidateNow(r, displays)->hostname, "fresh.example");

    // A host name that cannot be read leaves the reference without one.
    desktop.setReadLatency(page, AXAttribute::url, 1.0);
    // Revalidation itself still succeeds, since the result is dereferenced; only the host name is
    // dropped.
    desktop.removeAttribute(page, AXAttribute::url);
    EXPECT_EQ(direct.revalidateNow(r, displays)->hostname, std::nullopt);
}

TEST_F(Revalidation, AWindowThatNoLongerQualifiesIsNotRevalidated)
{
    for (const QualificationCase &c : cases()) {
        // Each case with an application and window of its own, so that no change leaks on.
        desktop.setTrusted(true);
        pid = desktop.addApplication("com.example.editor", "Editor");
        window = desktop.addWindow(pid, frame);
        c.change();
        // The reference is built after the change and has no window number, so every case goes
        // through pairing rather than the window list.
        EXPECT_EQ(direct.revalidateNow(reference(), displays).has_value(), c.revalidated) << c.name;
    }
}

// Several references checked as one job answer each as it would be answered alone, whatever
// happened to the others' windows and applications since they were scanned.
TEST_F(Revalidation, ManyReferencesAreRevalidatedTogetherAsEachAlone)
{
    test::ensureApplication();
    // Covers both ways of finding a window: by pairing (no number) and by its window-list row.
    for (const bool withNumbers : {false, true}) {
        QList<WindowReference> references;
        QList<const char *> names;
        QList<bool> expected;
        for (const QualificationCase &c : cases()) {
            if (QByteArray(c.name) == "no trust") {
                continue; // it holds for every window at once: below
            }
            pid = desktop.addApplication("com.example.editor", "Editor");
            window = desktop.addWindow(pid, frame);
            // Unlike the one-at-a-time test, the reference and its number are taken before the
            // change, as a scan would have taken them. So "closed" still carries the number of a
            // window that is gone.
            references.append(reference(withNumbers ? desktop.windowNumber(window) : std::nullopt));
            c.change();
            names.append(c.name);
            expected.append(c.revalidated);
        }
        // One answer per entry, in the order of `references`, as the size check and the index
        // pairing below require.
        const QList<std::optional<WindowReference>> together =
            test::await(service.revalidateEach(references, displays));
        ASSERT_EQ(together.size(), references.size());
        for (qsizetype i = 0; i < references.size(); ++i) {
            const std::optional<WindowReference> alone =
                direct.revalidateNow(references[i], displays);
            EXPECT_EQ(together[i].has_value(), expected[i])
                << names[i] << (withNumbers ? " (with window number)" : "");
            // This check is fatal, so the dereferences below run only when both answers hold a
            // reference.
            ASSERT_EQ(together[i].has_value(), alone.has_value()) << names[i];
            if (alone) {
                // Element and window number come back as stored, while the frame must match what a
                // lone revalidation reads now.
                EXPECT_EQ(together[i]->element, references[i].element) << names[i];
                EXPECT_EQ(together[i]->frame, alone->frame) << names[i];
                EXPECT_EQ(together[i]->windowID, references[i].windowID) << names[i];
            }
        }

        // Trust is global, so with it off every reference fails at once. It is turned back on so
        // that the next pass starts trusted.
        desktop.setTrusted(false);
        for (const std::optional<WindowReference> &fresh :
             test::await(service.revalidateEach(references, displays))) {
            EXPECT_EQ(fresh, std::nullopt);
        }
        desktop.setTrusted(true);
    }
    // An empty batch answers with an empty list.
    EXPECT_TRUE(test::await(service.revalidateEach({}, displays)).isEmpty());
}

TEST_F(Revalidation, AKnownWindowNumberAnswersVisibilityFromTheWindowList)
{
    const quint32 number = *desktop.windowNumber(window);
    EXPECT_TRUE(direct.isOnActiveDesktopNow(reference(number)));
    desktop.clearCalls();
    // A number with no row answers false without any attribute read, as the loop over recorded
    // calls checks. The offset of 1000 only has to miss every existing number.
    EXPECT_FALSE(direct.isOnActiveDesktopNow(reference(number + 1000)));
    for (const FakeCall &call : desktop.calls()) {
        EXPECT_NE(call.kind, FakeCall::Kind::read);
    }
    // The same number under another process does not count.
    const qint32 other = desktop.addApplication("com.example.other", "Other");
    // The reference keeps the live number but claims another process, so the row's owner no longer
    // matches.
    WindowReference foreign = reference(number);
    foreign.pid = other;
    EXPECT_FALSE(direct.isOnActiveDesktopNow(foreign));
}

TEST_F(Revalidation, WithoutAWindowNumberVisibilityPairsTheApplicationsWindows)
{
    // A second window of the same application, so pairing must match two windows to two rows.
    const AXElement sibling = desktop.addWindow(pid, {300, 300, 400, 300});
    EXPECT_TRUE(direct.isOnActiveDesktopNow(reference()));
    // Pairing leaves a 0.2 s timeout on the application element and 0.1 s on each sibling window.
    EXPECT_EQ(desktop.messagingTimeout(desktop.applicationElement(pid)), 0.2);
    EXPECT_EQ(desktop.messagingTimeout(sibling), 0.1);

    // One unreadable sibling makes the answer false for the window too.
    desktop.failReads(sibling, AXAttribute::role, AXError::cannotComplete);
    EXPECT_FALSE(direct.isOnActiveDesktopNow(reference()));
    // Failing with AXError::success lifts the failure. A zero-size sibling then makes the answer
    // false as well.
    desktop.failReads(sibling, AXAttribute::role, AXError::success);
    desktop.setAttribute(sibling, AXAttribute::size, AXSize{0, 0});
    EXPECT_FALSE(direct.isOnActiveDesktopNow(reference()));
    // A sibling that is no window or is minimized is left out.
    desktop.setAttribute(sibling, AXAttribute::role, QStringLiteral("AXSheet"));
    // With the sibling's role set to a sheet, it is no longer paired, and the window answers true
    // on its own.
    EXPECT_TRUE(direct.isOnActiveDesktopNow(reference()));

    // When the application's window list itself cannot be read, nothing can be paired, so the
    // answer is false.
    desktop.failReads(desktop.applicationElement(pid), AXAttribute::windows,
                      AXError::cannotComplete);
    EXPECT_FALSE(direct.isOnActiveDesktopNow(reference()));
}

// The fake's list, with a revision that stays the same while windows move, as the real window
// servers give one.
class SteadyRevisionList : public WindowServerList {
public:
    explicit SteadyRevisionList(WindowServerList &list)
        : list_(list)
    {
    }
    // Rows come from the wrapped fake list as it stands at each call, but revision() answers 1
    // every time. A moved window therefore shows up in the rows with no change of revision.
    std::optional<QList<WindowServerRow>> windowList() override { return list_.windowList(); }
    std::optional<quint64> revision() override { return 1; }

private:
    WindowServerList &list_;
};

TEST_F(Revalidation, AWindowWithoutANumberIsPairedWhereItStandsAfterAMove)
{
    // A service of its own, over a copy of the backend whose window server is the steady list.
    // `seam` exposes its revalidateNow.
    SystemBackend backend = desktop.backend();
    SteadyRevisionList steady(*backend.windowServer);
    backend.windowServer = &steady;
    WindowService keptList{backend};
    test::WindowServiceTestSeam seam{keptList};
    const AXElement sibling = desktop.addWindow(pid, {300, 300, 400, 300});
    const quint32 siblingNumber = *desktop.windowNumber(sibling);
    WindowReference siblingReference = reference(siblingNumber);
    siblingReference.element = sibling;
    // Revalidating the sibling by number first makes this service read the window list at revision
    // 1, before anything moves.
    ASSERT_TRUE(seam.revalidateNow(siblingReference, displays));

    // An undo moved both windows since the list was last read.
    desktop.setFrame(sibling, {600, 400, 400, 300});
    desktop.setFrame(window, {150, 120, 800, 600});
    // This reference has no number and stores {0, 0, 500, 500}, so the window must be paired by
    // where the rows show it now.
    const std::optional<WindowReference> moved = seam.revalidateNow(reference(), displays);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->frame, (RectD{150, 120, 800, 600}));
    // The sibling still revalidates by its number after its own move.
    EXPECT_TRUE(seam.revalidateNow(siblingReference, displays));
}

TEST_F(Revalidation, LookAlikeWindowsAreVisibleOnlyWhenEachHasARow)
{
    // Same application and same frame: only their rows tell the two windows apart.
    const AXElement twin = desktop.addWindow(pid, frame);
    EXPECT_TRUE(direct.isOnActiveDesktopNow(reference()));
    // With the twin off screen, one row remains for two look-alike windows, and the answer becomes
    // false.
    desktop.setOnScreen(twin, false);
    EXPECT_FALSE(direct.isOnActiveDesktopNow(reference()));
}

TEST_F(Revalidation, AnApplicationWithoutWindowsShowsNothing)
{
    desktop.removeElement(window);
    // With no windows left in the application, pairing has nothing to match and answers false.
    EXPECT_FALSE(direct.isOnActiveDesktopNow(reference()));
}

TEST_F(Revalidation, ReadFrameAndActiveDesktopReads)
{
    test::ensureApplication();
    // readFrame resolves to the live frame and leaves the same 0.35 s timeout as revalidation.
    EXPECT_EQ(test::await(service.readFrame(reference())), frame);
    EXPECT_EQ(desktop.messagingTimeout(window), 0.35);
    // A negative width makes the frame unusable, so readFrame answers nothing rather than the raw
    // value.
    desktop.setFrame(window, {100, 100, -5, 600});
    EXPECT_EQ(test::await(service.readFrame(reference())), std::nullopt);

    desktop.setFrame(window, frame);
    EXPECT_TRUE(test::await(service.isOnActiveDesktop(reference())));
    // An unreadable frame falls back to the reference's (which shows nowhere here).
    desktop.failReads(window, AXAttribute::size, AXError::cannotComplete);
    EXPECT_FALSE(direct.isOnActiveDesktopNow(reference()));
    WindowReference known = reference();
    known.frame = frame;
    EXPECT_TRUE(direct.isOnActiveDesktopNow(known));

    // Even with a known frame, revalidation fails while the size is unreadable, just as the "frame
    // unreadable" case does for position.
    EXPECT_TRUE(test::await(service.revalidate(known, displays)) == std::nullopt);
}
