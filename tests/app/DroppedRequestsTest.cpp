// A request that goes no further on its way from a trigger to the restore pass (a shortcut
// press, a click in the panel or the chooser, settled displays) leaves one debug line under
// ostrel.app that says which request and why, so that a shortcut that did nothing can be
// explained from the log.

#include "AppModelFixture.h"
#include "AppModelTestSeam.h"
#include "LogRecorder.h"

#include "app/AutomationService.h"
#include "model/Topology.h"
#include "platform/ShortcutRecordingSession.h"

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The same key and modifiers are registered as the global shortcut and pressed through the fake
// hot keys, so each press reaches the handler as a registered shortcut.
const Shortcut controlOptionP{35, Shortcut::control | Shortcut::option};

// Ids appear in the log without braces, so expected lines format them the same way and can be
// compared whole.
QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

// Each test starts the model and saves the current windows as “Work”, so every case has one real
// layout whose name or id the expected lines can quote.
class DroppedRequests : public EditorModelTest {
protected:
    void SetUp() override
    {
        EditorModelTest::SetUp();
        start();
        work = saveCurrentWindows("Work");
    }

    // The model's debug lines while `request` runs, with the event loop given its turn.
    QStringList linesOf(const std::function<void()> &request)
    {
        // The recorder exists before the request runs so none of its lines are missed, and
        // settling before reading lets work the request queued on the event loop log too;
        // comparing with a one-item list also proves nothing else was said.
        const LogRecorder log{"ostrel.app"};
        request();
        settle();
        return log.messages(QtDebugMsg, "ostrel.app");
    }
};

TEST_F(DroppedRequests, AShortcutPressThatRestoresNothingSaysWhy)
{
    // Without a registered shortcut the presses below would not reach the handler, and the cases
    // that use them would test nothing.
    ASSERT_EQ(shortcuts().setGlobalShortcut(controlOptionP), std::nullopt);
    // A fresh id that names no saved layout, standing for a layout deleted before its press was
    // handled.
    const QUuid gone = QUuid::createUuid();
    const auto press = [&] { hotKeys.press(controlOptionP.keyCode, controlOptionP.modifiers); };
    struct Case {
        const char *state;
        std::function<void()> prepare;
        std::function<void()> request;
        QString line;
    };
    // Each case is prepared, run and then undone at the end of the loop, so the state one case
    // sets never carries into the next.
    const Case cases[] = {
        {"a press for a layout deleted meanwhile", [] {},
         [&] { shortcuts().handleShortcut(ShortcutTarget::layout(gone)); },
         "Shortcut of layout " + idText(gone) + " pressed, dropped: the layout no longer exists."},
        {"a storage problem",
         [&] {
             AppModelTestSeam(model).setStorageProblem(
                 StorageProblem{QUuid::createUuid(), "t", "m", "", {}, true, {}});
         },
         press, "Global shortcut pressed, refused: a storage problem is shown."},
        {"no window manager", [&] { setTrust(false); }, press,
         "Global shortcut pressed, refused: window access is not granted."},
    };
    for (const Case &c : cases) {
        c.prepare();
        EXPECT_EQ(linesOf(c.request), QStringList{c.line}) << c.state;
        // The storage problem shows an alert, which is answered here so it is not still open for
        // the next case; every reset runs each round, even where the case changed nothing.
        presenter->answerAlert("OK");
        AppModelTestSeam(model).setStorageProblem(std::nullopt);
        setTrust(true);
    }

    // A press that was on its way when the recording began.
    {
        // The session lives only inside this block, so recording ends when the block closes and
        // later tests are unaffected.
        ShortcutRecordingSession recording(shortcutRecordings, nullptr);
        recording.begin([](std::optional<Shortcut>) {});
        EXPECT_EQ(linesOf([&] { shortcuts().handleShortcut(ShortcutTarget::selectedLayout()); }),
                  QStringList{"Global shortcut pressed, ignored: a shortcut is being recorded."});
    }
    // None of the dropped, refused or ignored requests may have left a restore result behind.
    EXPECT_EQ(model->restoreStatus().lastResult, std::nullopt);
}

TEST_F(DroppedRequests, ARestoreThatDoesNotStartSaysWhich)
{
    const QUuid gone = QUuid::createUuid();
    const auto restoreSelected = [&] { restores().restoreSelectedLayout(); };
    // Returns a request instead of running one, so the case list can hold passes for both the work
    // layout and the gone id; the id and the flag are copied because the request runs after this
    // call returns.
    const auto startPass = [&](const QUuid &id, bool isAutomation) {
        return [&, id, isAutomation] {
            restores().startRestore(ManualRestoreContext::fresh(id), model->currentDisplays(),
                                    isAutomation);
        };
    };
    const auto busy = [&] { AppModelTestSeam(model).setBusy(OperationKind::capturing); };
    struct Case {
        const char *state;
        std::function<void()> prepare;
        std::function<void()> request;
        QString line;
    };
    const Case cases[] = {
        {"nothing selected", [&] { AppModelTestSeam(model).setSelectedLayoutID(std::nullopt); },
         restoreSelected, "Restore dropped: no layout is selected."},
        {"busy, which refuses without an alert", busy, restoreSelected,
         "Restore of “Work” refused: another operation runs."},
        {"no displays", [&] { desktop.setScreens({}, std::nullopt); }, restoreSelected,
         "Restore of “Work” refused: no display could be read."},
        {"a layout deleted before the row's click arrived", [] {},
         [&] { restores().restoreLayout(gone); },
         "Restore of layout " + idText(gone) + " dropped: the layout no longer exists."},
        {"a pass about to start finds the model busy", busy, startPass(work.id, false),
         "Restore of layout " + idText(work.id) + " dropped: another operation runs."},
        {"an automatic pass finds an exclusion being saved",
         [&] { AppModelTestSeam(model).setPendingMutations({MutationScope::exclusion("x")}); },
         startPass(work.id, true),
         "Automatic restore of layout " + idText(work.id)
             + " refused: an exclusion change is being saved."},
        {"a pass for a layout deleted meanwhile", [] {}, startPass(gone, false),
         "Restore of layout " + idText(gone) + " dropped: the layout no longer exists."},
        {"displays chosen after the prompt went away", [] {},
         [&] { restores().confirmMissingDisplays({}); },
         "Restore with the chosen displays dropped: the layout no longer exists."},
    };
    // The work layout is selected again every round because the first case clears the selection.
    for (const Case &c : cases) {
        model->selectLayout(work.id);
        c.prepare();
        EXPECT_EQ(linesOf(c.request), QStringList{c.line}) << c.state;
        dismissError();
        AppModelTestSeam(model).setBusy(std::nullopt);
        AppModelTestSeam(model).setPendingMutations({});
        // Puts back one 1440 × 900 display after the case that removed every screen.
        desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
    }
    EXPECT_EQ(model->restoreStatus().lastResult, std::nullopt);
}

TEST_F(DroppedRequests, SettledDisplaysThatRestoreNothingSayWhy)
{
    // Ties automation to the work layout, so settled displays have a layout that an automatic
    // restore could bring back.
    ASSERT_EQ(await(edits().associateAutomation(work.id)), std::nullopt);
    // Taken before any change, as the lines below name the setup by this signature once it is
    // back.
    const QString signature = Topology::signature(model->currentDisplays());
    const auto changeAndSettle = [&] {
        displayEvents.changeScreenParameters();
        // Three seconds with no further change lets the displays count as settled, as the first
        // expectation shows.
        advance(3.0);
    };

    EXPECT_EQ(linesOf(changeAndSettle),
              QStringList{"Settled displays dropped: automatic restore is off."});

    // A setup that never settles is reported as a deferral, which automation that is off drops.
    const QStringList unsettled = linesOf([&] {
        displayEvents.changeScreenParameters();
        // The width flips between 1280 and 1440 every 0.4 s for 30 rounds, about 12 s, so the
        // setup never stays still long enough to settle.
        for (int i = 0; i < 30; ++i) {
            desktop.setScreens({screen(1, {0, 0, i % 2 ? 1280.0 : 1440.0, 900}, 1)}, 1);
            advance(0.4);
        }
    });
    EXPECT_EQ(unsettled,
              QStringList{"Automation's deferral (Displays haven’t settled. Choose "
                          "Restore to retry.) dropped: automatic restore is off."});
    // Brings back the original width and lets it settle, so later lines report the same signature.
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
    advance(3.0);

    model->setAutomationEnabled(true);
    // Marks an automatic restore as already under way, so the settled setup is dropped rather than
    // starting a second one.
    AppModelTestSeam(model).automationService().setInFlight(true);
    EXPECT_EQ(linesOf(changeAndSettle),
              QStringList{"Settled displays " + signature
                          + " dropped: an automatic restore is still on its way."});
    AppModelTestSeam(model).automationService().setInFlight(false);

    // Moving an editor window away gives the automatic restore that follows the settle something
    // to put back, so it ends with a result.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    changeAndSettle();
    ASSERT_TRUE(waitUntil([&] {
        return model->restoreStatus().lastResult.has_value() && !model->restoreStatus().busy;
    }));
    // Settling the same setup again right after that restore is dropped because it was restored
    // less than 30 s before.
    EXPECT_EQ(linesOf(changeAndSettle),
              QStringList{"Settled displays " + signature
                          + " dropped: that setup was restored less than 30 s ago."});
}
