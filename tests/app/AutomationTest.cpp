/*
 * Tests how the model handles display changes while automation is on. Each case arranges the fake
 * desktop, fires a screen-parameter change, and advances virtual time so the change settles. It
 * then checks the session's notice and recorded deferral, the restore status, and the automation
 * service's accepted signature and time. The fixture saves the current windows as "Work", links it
 * to the connected displays, turns automation on and clears the selection, so a successful
 * automatic restore shows up as "Work" becoming selected. Refusals are read from deferral and
 * notice pairs; success is read from the restored window frame.
 */
#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"

#include "app/AutomationService.h"
#include "model/Topology.h"

using namespace ostrel;
using namespace ostrel::test;

// The model's side of automatic restores, driven through the automation service on virtual
// time: a display change, then enough time for it to settle.
class Automation : public EditorModelTest {
protected:
    // The order matters here. The model must be started before windows can be saved, and the
    // layout must exist before it can be linked. Automation is enabled only once the link is in
    // place.
    void SetUp() override
    {
        EditorModelTest::SetUp();
        start();
        work = saveCurrentWindows("Work");
        // The link records the signature of the displays connected now. A later change reaching
        // the same setup therefore matches "Work".
        ASSERT_EQ(await(edits().associateAutomation(work.id)), std::nullopt);
        model->setAutomationEnabled(true);
        // With no selection, the check that "Work" is selected afterwards can only pass if the
        // automatic restore selected it.
        AppModelTestSeam(model).setSelectedLayoutID(std::nullopt);
    }

    // A display change that settles: reported about 2.4 s after it.
    void changeAndSettle()
    {
        displayEvents.changeScreenParameters();
        // Three seconds of virtual time is 0.6 s past the 2.4 s report point, so the pass has
        // begun before this call returns.
        advance(3.0);
    }
};

TEST_F(Automation, ASettledSetupRestoresTheOneLinkedLayout)
{
    // Moves the editor window off its saved frame {100, 100, 600, 400}. Only a real restore brings
    // it back, which the frame check below observes.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    // The pass takes five seconds: the repeat suppression counts from its end.
    desktop.setHook([this, once = std::make_shared<bool>(false)](const FakeCall &call) {
        if (call.kind == FakeCall::Kind::write && !*once) {
            *once = true;
            desktop.clock().advance(std::chrono::seconds(5));
        }
    });
    // Taken before the change. Acceptance comes at the pass's end, at least about 2.4 s of
    // settling plus the 5 s pass, so 7.4 s is at least 7 s.
    const Clock::TimePoint changed = desktop.clock().now();
    changeAndSettle();
    // The pass runs asynchronously past the virtual-time advance, so the test polls until a result
    // exists and the busy state has cleared.
    ASSERT_TRUE(waitUntil([&] {
        return model->restoreStatus().lastResult.has_value() && !model->restoreStatus().busy;
    }));
    // Clearing the hook keeps later writes in this test from advancing the clock again.
    desktop.setHook({});
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));
    EXPECT_EQ(model->settings().selectedLayoutID, work.id);
    EXPECT_EQ(model->session().lastAutomationDeferral, std::nullopt);
    EXPECT_EQ(model->session().automationNotice, model->restoreStatus().lastResult->summary);
    EXPECT_FALSE(test::AppModelTestSeam(model).automationService().inFlight());
    EXPECT_EQ(test::AppModelTestSeam(model).automationService().lastAcceptedSignature(),
              Topology::signature(model->currentDisplays()));
    ASSERT_TRUE(test::AppModelTestSeam(model).automationService().lastAcceptedAt().has_value());
    EXPECT_GE(*test::AppModelTestSeam(model).automationService().lastAcceptedAt(),
              changed + seconds(7.0));
    // An automatic restore outlines nothing and leaves no decision behind.
    EXPECT_EQ(flash->generation(), 0);
    // An automatic restore must not leave an operation that a manual choice would continue.
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);

    // The same setup again within 30 s is not even reported.
    sessionUpkeep().dismissAutomationNotice();
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    // Only about 3 s of virtual time have passed since acceptance, well inside the suppression
    // window. The moved frame at {300, 300} therefore stays as it is.
    changeAndSettle();
    EXPECT_EQ(model->session().automationNotice, std::nullopt);
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{300, 300, 400, 300}));
}

// Each case blocks the automatic pass in one way, checks what was recorded, and then undoes
// itself. The cases run in sequence on one model, so every undo must return the fixture to a
// linked, trusted, idle state.
TEST_F(Automation, RefusalsAreRecordedWithTheirNotices)
{
    Layout second = saveCurrentWindows("Second");
    // Here apply creates the obstacle and undo removes it. A deferral of nullopt means none is
    // recorded. A notice equal to "kept" means the notice set before the change is left untouched.
    struct Case {
        const char *state;
        std::function<void()> apply;
        std::function<void()> undo;
        std::optional<AutomationDeferral> deferral;
        QString notice;
    };
    const QString kept = "kept";
    // Shared between a case's apply and its undo. holdCapture and holdEdit return the call that
    // lets the held work finish.
    std::function<void()> release;
    const Case cases[] = {
        {"automation off", [&] { model->setAutomationEnabled(false); },
         [&] { model->setAutomationEnabled(true); }, std::nullopt, kept},
        {"storage problem",
         [&] {
             AppModelTestSeam(model).setStorageProblem(
                 StorageProblem{QUuid::createUuid(), "t", "m", "", {}, true, {}});
         },
         [&] { AppModelTestSeam(model).setStorageProblem(std::nullopt); }, std::nullopt, kept},
        {"a capture runs", [&] { release = holdCapture(); }, [&] { release(); },
         AutomationDeferral::busy, "Busy. Automation will retry on the next event."},
        {"an exclusion is saved",
         [&] {
             // Saving an exclusion is held open, so the model sees an edit in progress when the
             // displays settle.
             release = holdEdit([&] { (void)edits().excludeApp("com.example.other", "Other"); });
         },
         [&] { release(); }, AutomationDeferral::busy,
         "Busy. Automation will retry on the next event."},
        // The display change itself re-reads the trust.
        {"not trusted", [&] { desktop.setTrusted(false); },
         [&] {
             // Both sides must be restored: the desktop grants access again, and setTrust brings
             // the model's own trust back for the next case.
             desktop.setTrusted(true);
             setTrust(true);
         },
         AutomationDeferral::permissionMissing, "Automation is waiting for window access."},
        {"a mouse button is held", [&] { desktop.setPressedMouseButtons(1); },
         [&] { desktop.setPressedMouseButtons(0); }, AutomationDeferral::activeGesture,
         "A window is being moved. Finish, then choose Restore."},
        {"no layout linked",
         [&] {
             // A 1280x800 screen gives a signature that no layout is linked to. The undo returns
             // to 1440x900, the setup "Work" is linked to.
             desktop.setScreens({screen(1, {0, 0, 1280, 800}, 1)}, 1);
         },
         [&] {
             desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
         },
         AutomationDeferral::noAssociation,
         "The displays changed, but no layout is linked to this setup."},
        {"two layouts linked",
         [&] {
             // Copies the signature of "Work" onto every layout and enables each link, so "Work"
             // and "Second" both match the same displays. The bootstrap then reloads the model
             // from the edited rows.
             execute("UPDATE layouts SET automation_enabled = 1, automation_topology_signature = "
                     "(SELECT automation_topology_signature FROM layouts WHERE name = 'Work')");
             await(storage().bootstrap());
         },
         [&] { ASSERT_EQ(await(edits().clearAutomation(second.id)), std::nullopt); },
         AutomationDeferral::multipleAssociations,
         "More than one layout is linked to these displays."},
    };
    // Each pass presets the notice, so a case that neither defers nor speaks can be told apart
    // from one that clears the notice.
    for (const Case &c : cases) {
        AppModelTestSeam(model).setAutomationNotice(kept);
        c.apply();
        changeAndSettle();
        EXPECT_EQ(model->session().lastAutomationDeferral, c.deferral) << c.state;
        EXPECT_EQ(model->session().automationNotice, c.notice) << c.state;
        EXPECT_FALSE(test::AppModelTestSeam(model).automationService().inFlight()) << c.state;
        // No refusal may start a restore, so no result is published.
        EXPECT_EQ(model->restoreStatus().lastResult, std::nullopt) << c.state;
        // A refused setup is not remembered: the same one settling again is reported again.
        EXPECT_EQ(test::AppModelTestSeam(model).automationService().lastAcceptedSignature(),
                  std::nullopt)
            << c.state;
        c.undo();
    }
}

TEST_F(Automation, ALinkedLayoutWithAMissingDisplayIsDeferredWithoutAPrompt)
{
    // Linked on one display; now a second one of the same setup's make is missing from its
    // saved displays: link a two-display layout and take one display away.
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1), screen(2, {1440, 0, 1920, 1080}, 2)}, 1);
    // Saved while two screens are connected, so this layout's displays include screen 2.
    const Layout wide = saveCurrentWindows("Wide");
    // The link moves from "Work" to "Wide", so exactly one layout is linked again.
    ASSERT_EQ(await(edits().clearAutomation(work.id)), std::nullopt);
    ASSERT_EQ(await(edits().associateAutomation(wide.id)), std::nullopt);
    // The signature matches again, but one saved display is not among the connected ones.
    execute("UPDATE layouts SET automation_topology_signature = '"
            + Topology::signature(QList<CurrentDisplay>{model->currentDisplays().first()})
            + "' WHERE name = 'Wide'");
    // Reloads the model so the hand-edited signature takes effect.
    await(storage().bootstrap());
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
    changeAndSettle();
    EXPECT_EQ(model->session().lastAutomationDeferral, AutomationDeferral::missingDisplay);
    EXPECT_EQ(model->session().automationNotice,
              "A saved display is missing. Restore manually to choose another.");
    // An automatic pass only records the deferral. It raises no prompt and opens no window for
    // choosing another display.
    EXPECT_EQ(model->restoreStatus().missingDisplayPrompt, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::missingDisplays));
}

TEST_F(Automation, ASetupThatNeverSettlesIsReportedOnlyWhileAutomationIsOn)
{
    // Thirty looks 0.4 s apart span 12 s of virtual time. The width toggles between 1280 and 1440
    // on odd and even steps, so no two consecutive looks agree and the setup never settles.
    const auto alternate = [&] {
        // A different arrangement on every look for longer than the give-up time.
        for (int i = 0; i < 30; ++i) {
            desktop.setScreens({screen(1, {0, 0, i % 2 ? 1280.0 : 1440.0, 900}, 1)}, 1);
            advance(0.4);
        }
    };
    // With automation off, the same endless change must leave neither a notice nor a deferral.
    model->setAutomationEnabled(false);
    sessionUpkeep().dismissAutomationNotice();
    displayEvents.changeScreenParameters();
    alternate();
    EXPECT_EQ(model->session().automationNotice, std::nullopt);
    EXPECT_EQ(model->session().lastAutomationDeferral, std::nullopt);

    // Only after automation is turned back on does the give-up show as displaysUnsettled.
    model->setAutomationEnabled(true);
    displayEvents.changeScreenParameters();
    alternate();
    EXPECT_EQ(model->session().automationNotice,
              "Displays haven’t settled. Choose Restore to retry.");
    EXPECT_EQ(model->session().lastAutomationDeferral, AutomationDeferral::displaysUnsettled);
}

TEST_F(Automation, AnAutomaticPassWithUndecidedWindowsOnlyLeavesANotice)
{
    // A new session with a second Editor window: the saved entry has two candidates.
    model.reset();
    // The added window belongs to the first running application's process. The saved entry for
    // that application now has two candidate windows.
    desktop.addWindow(desktop.runningApplications().first().pid, {700, 300, 400, 300});
    start();
    changeAndSettle();
    ASSERT_TRUE(waitUntil([&] {
        return model->restoreStatus().lastResult.has_value() && !model->restoreStatus().busy;
    }));
    // The pass must have found at least one entry it could not decide, or the notice below would
    // not include the choice hint.
    ASSERT_FALSE(model->restoreStatus().lastResult->ambiguous.isEmpty());
    EXPECT_EQ(model->session().automationNotice,
              model->restoreStatus().lastResult->summary
                  + ". Open Ostrel to choose matching windows.");
    // An automatic pass only describes the undecided windows. It creates no resolution request and
    // opens no panel.
    EXPECT_EQ(model->restoreStatus().resolutionRequest, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::resolution));

    // The panel can still offer the choice, continuing that pass's operation.
    restores().presentResolution();
    ASSERT_TRUE(model->restoreStatus().resolutionRequest.has_value());
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation()->operationID,
              model->restoreStatus().lastResult->operationID);
}
