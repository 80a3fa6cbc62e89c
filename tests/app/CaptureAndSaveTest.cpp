/*
 * Tests capturing the current windows into a preview, trimming it, saving it as a layout, and
 * replacing a saved layout with the current windows. It also covers the order in which refusals
 * are chosen and what each failure leaves in the model and the SQLite database. Before each test,
 * the fixture adds two applications with three windows in total. alertTitle and alertMessage read
 * the model's active error, returning empty strings when none is shown. Results are checked both
 * in the model's published state and in rows queried from the database; AppModelTestSeam forces
 * busy, trust, pending-change and storage states directly.
 */
#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"
#include "LogRecorder.h"

#include "app/OperationGuard.h"
#include "model/Preferences.h"
#include "model/AccessTexts.h"
#include "system/gnome/ExtensionTexts.h"
#include "model/Topology.h"

#include <QSemaphore>

#include <stdexcept>

using namespace ostrel;
using namespace ostrel::test;

class CaptureAndSave : public AppModelTest {
protected:
    // Two editor windows and one mail window give a three-entry preview. The tests drop entries
    // from it and count what is left.
    void SetUp() override
    {
        AppModelTest::SetUp();
        addApplication("com.example.editor", "Editor",
                       {{100, 100, 600, 400}, {200, 150, 500, 300}});
        addApplication("com.example.mail", "Mail", {{700, 200, 500, 500}});
    }

    // Returns an empty string when no alert is shown, so a case that expects no alert compares
    // against "".
    QString alertTitle() const
    {
        return model->windowRequests().activeError ? model->windowRequests().activeError->title
                                                   : "";
    }
    QString alertMessage() const
    {
        return model->windowRequests().activeError ? model->windowRequests().activeError->message
                                                   : "";
    }
};

// Each case sets two obstacles at once, and the alert must name the one checked first. A pending
// exclusion comes before missing trust, and missing trust before a busy operation. A storage
// problem alone refuses without any alert.
TEST_F(CaptureAndSave, BeginSaveRefusesWithTheFirstAlertThatApplies)
{
    start();
    struct Case {
        const char *state;
        std::function<void()> apply;
        const char *title;
        const char *message;
    };
    const StorageProblem problem{QUuid::createUuid(), "t", "Problem text.", "", {}, true, {}};
    const Case cases[] = {
        {"exclusion pending and not trusted",
         [&] {
             AppModelTestSeam(model).setPendingMutations(
                 {MutationScope::exclusion("com.example.x")});
             setTrust(false);
         },
         "Saving Exclusions", "Try again shortly."},
        {"not trusted and busy",
         [&] {
             setTrust(false);
             AppModelTestSeam(model).setBusy(OperationKind::undoing);
         },
         "Window Manager Needed", "Run a window manager that supports EWMH, then Recheck."},
        {"busy", [&] { AppModelTestSeam(model).setBusy(OperationKind::saving); },
         "Operation in Progress", "Wait for the current operation, then capture again."},
        {"storage problem only", [&] { AppModelTestSeam(model).setStorageProblem(problem); }, "",
         ""},
    };
    for (const Case &c : cases) {
        dismissError();
        c.apply();
        // Recorded so the check below can confirm that a refusal does not change the busy state.
        const std::optional<OperationKind> busy = model->restoreStatus().busy;
        EXPECT_FALSE(await(capture().beginSave())) << c.state;
        EXPECT_EQ(alertTitle(), c.title) << c.state;
        EXPECT_EQ(alertMessage(), c.message) << c.state;
        EXPECT_EQ(model->restoreStatus().busy, busy) << c.state;
        EXPECT_EQ(model->windowRequests().pendingCapture.has_value(), false) << c.state;
        // Every forced state is cleared, so each case starts from a trusted, idle model with no
        // pending changes and no storage problem.
        setTrust(true);
        AppModelTestSeam(model).setBusy(std::nullopt);
        AppModelTestSeam(model).setPendingMutations({});
        AppModelTestSeam(model).setStorageProblem(std::nullopt);
    }
}

TEST_F(CaptureAndSave, BeginSaveWithoutAStoreWhileItOpens)
{
    auto opening = std::make_shared<QSemaphore>(0);
    // Parks the opening so that the capture runs with no store yet open.
    openFailure = [opening] { opening->acquire(); };
    startWithoutWaiting();
    EXPECT_FALSE(await(capture().beginSave()));
    EXPECT_EQ(alertTitle(), "Storage Unavailable");
    EXPECT_EQ(alertMessage(), "Saved layouts are not available.");
    // Lets the opening finish so the test ends with a settled model.
    opening->release();
    ASSERT_TRUE(waitUntil([&] { return !model->storageStatus().isBootstrapping; }));
}

TEST_F(CaptureAndSave, AFailedCaptureAlertsAndLeavesTheEarlierPreview)
{
    start();
    ASSERT_TRUE(await(capture().beginSave()));
    // Kept to show that a failed capture leaves the earlier preview in place.
    const QUuid earlier = model->windowRequests().pendingCapture->id;

    // Only the desktop loses access. The capture learns this, and the model then stops counting as
    // trusted.
    desktop.setTrusted(false);
    EXPECT_FALSE(await(capture().beginSave()));
    EXPECT_EQ(alertTitle(), "Couldn’t Capture Windows");
    EXPECT_EQ(alertMessage(),
              "A window manager that supports EWMH is needed to read open windows.");
    EXPECT_FALSE(model->session().permissionTrusted);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    EXPECT_EQ(model->windowRequests().pendingCapture->id, earlier);

    desktop.setTrusted(true);
    setTrust(true);
    // With no screens there is nothing to capture. Trust was restored above, so the model stays
    // trusted.
    desktop.setScreens({}, std::nullopt);
    EXPECT_FALSE(await(capture().beginSave()));
    EXPECT_EQ(alertMessage(), "No supported windows found. Show a window and retry.");
    EXPECT_TRUE(model->session().permissionTrusted);
}

// A failure the capture has no words for gets the general alert, and its own words go to the log.
TEST_F(CaptureAndSave, AnUnforeseenCaptureFailureAlertsInGeneralAndIsLogged)
{
    start();
    // Any window-list read throws an error that carries no capture wording.
    desktop.setHook([](const FakeCall &call) {
        if (call.kind == FakeCall::Kind::windowList) {
            throw std::runtime_error("the window list broke");
        }
    });
    // Collects log messages for as long as it lives, so it must exist before the capture runs.
    const LogRecorder log;
    EXPECT_FALSE(await(capture().beginSave()));
    desktop.setHook({});
    EXPECT_EQ(alertTitle(), "Couldn’t Capture Windows");
    EXPECT_EQ(alertMessage(),
              "Ostrel couldn’t read the open windows. Try again, and check Window Access in "
              "Settings if it keeps happening.");
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    // The thrown text reaches the application's warning log behind a fixed lead-in, while the
    // alert keeps the general wording.
    EXPECT_EQ(log.messages(QtWarningMsg, "ostrel.app"),
              QStringList{"Reading the open windows failed unexpectedly: the window list broke"});
}

TEST_F(CaptureAndSave, CaptureTrimSaveRenameRemoveAndDeleteReachTheDatabase)
{
    start();
    ASSERT_TRUE(await(capture().beginSave()));
    CapturePreview preview = *model->windowRequests().pendingCapture;
    ASSERT_EQ(preview.entries.size(), 3);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);

    // Removes the middle entry. Its reference goes with it, while the count of unsupported windows
    // stays as captured.
    const WindowEntry dropped = preview.entries[1];
    capture().removePendingEntry(dropped.id);
    EXPECT_EQ(model->windowRequests().pendingCapture->entries.size(), 2);
    EXPECT_FALSE(model->windowRequests().pendingCapture->references.contains(dropped.id));
    EXPECT_EQ(model->windowRequests().pendingCapture->unsupportedWindowCount,
              preview.unsupportedWindowCount);

    // The name is trimmed before saving: "  Work\n" becomes "Work".
    EXPECT_EQ(await(capture().savePendingLayout("  Work\n", false)), std::nullopt);
    ASSERT_EQ(model->savedData().layouts.size(), 1);
    const Layout work = model->savedData().layouts.first();
    EXPECT_EQ(work.name, "Work");
    EXPECT_EQ(model->settings().selectedLayoutID, work.id);
    EXPECT_EQ(Preferences::selectedLayoutID(), work.id);
    EXPECT_EQ(model->windowRequests().pendingCapture, std::nullopt);
    // One session reference remains for each of the two saved entries.
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 2);
    EXPECT_EQ(rows("SELECT name FROM layouts"), QStringList{"Work"});
    EXPECT_EQ(rows("SELECT COUNT(*) FROM windows").first(), "2");
    // The removed entry's ID, in the stored uppercase brace-free form, must have no row.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM windows WHERE id = '"
                   + dropped.id.toString(QUuid::WithoutBraces).toUpper() + "'")
                  .first(),
              "0");

    // Renaming trims in the same way and keeps the selection on the layout.
    EXPECT_EQ(await(edits().renameLayout(work.id, " Deep Work ")), std::nullopt);
    EXPECT_EQ(rows("SELECT name FROM layouts"), QStringList{"Deep Work"});
    EXPECT_EQ(model->savedData().layout(work.id)->name, "Deep Work");
    EXPECT_EQ(model->settings().selectedLayoutID, work.id);

    const QUuid removed = work.entries.first().id;
    EXPECT_EQ(await(edits().removeEntry(work.id, removed)), std::nullopt);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM windows").first(), "1");
    EXPECT_EQ(model->savedData().layout(work.id)->entries.size(), 1);
    EXPECT_FALSE(test::AppModelTestSeam(model).sessionReferences().contains(removed));
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 1);

    // A layout's last window cannot be removed, so the row count stays at 1.
    EXPECT_EQ(
        await(edits().removeEntry(work.id, model->savedData().layout(work.id)->entries.first().id)),
        "Keep one window, or delete the layout.");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM windows").first(), "1");

    // A layout open in the manage view is cleared from it when that layout is deleted.
    model->setManageLayoutID(work.id);
    EXPECT_EQ(await(edits().deleteLayout(work.id)), std::nullopt);
    EXPECT_TRUE(rows("SELECT id FROM layouts").isEmpty());
    EXPECT_TRUE(rows("SELECT layout_id FROM displays").isEmpty());
    EXPECT_TRUE(rows("SELECT id FROM windows").isEmpty());
    // Deleting the layout removes its displays and windows rows, its references and the selection
    // along with it.
    EXPECT_TRUE(model->savedData().layouts.isEmpty());
    EXPECT_EQ(model->settings().selectedLayoutID, std::nullopt);
    EXPECT_EQ(model->windowRequests().manageLayoutID, std::nullopt);
    EXPECT_TRUE(test::AppModelTestSeam(model).sessionReferences().isEmpty());
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
}

TEST_F(CaptureAndSave, DiscardingForgetsOnlyThePreviewItNames)
{
    start();
    ASSERT_TRUE(await(capture().beginSave()));
    const QUuid older = model->windowRequests().pendingCapture->id;
    ASSERT_TRUE(await(capture().beginSave()));
    const QUuid newer = model->windowRequests().pendingCapture->id;
    // Only one preview is held. Discarding the older ID leaves the newer preview alone, and
    // discarding the newer one empties it.
    capture().discardPendingCapture(older);
    EXPECT_EQ(model->windowRequests().pendingCapture->id, newer);
    capture().discardPendingCapture(newer);
    EXPECT_EQ(model->windowRequests().pendingCapture, std::nullopt);
}

TEST_F(CaptureAndSave, SaveChecksInItsOrder)
{
    start();
    // Without a preview the save is refused before anything else is checked.
    EXPECT_EQ(await(capture().savePendingLayout("Work", false)),
              "No captured windows are available.");
    ASSERT_TRUE(await(capture().beginSave()));
    ASSERT_EQ(await(capture().savePendingLayout("work", false)), std::nullopt);

    ASSERT_TRUE(await(capture().beginSave()));
    // Busy is checked before the name: the blank name would be refused as well, but the busy text
    // wins.
    AppModelTestSeam(model).setBusy(OperationKind::restoring);
    EXPECT_EQ(await(capture().savePendingLayout(" ", false)),
              "Wait for the current operation to finish.");
    AppModelTestSeam(model).setBusy(std::nullopt);
    // After trimming, "Work" matches the saved "work", so names are compared without regard to
    // case.
    EXPECT_EQ(await(capture().savePendingLayout("  Work\n", false)),
              "“Work” already exists. Replace it or choose another name.");

    CapturePreview empty = *model->windowRequests().pendingCapture;
    for (const WindowEntry &entry : model->windowRequests().pendingCapture->entries) {
        capture().removePendingEntry(entry.id);
    }
    // An empty name is refused before an empty preview is.
    EXPECT_EQ(await(capture().savePendingLayout(" \n", false)), "Enter a layout name.");
    EXPECT_EQ(await(capture().savePendingLayout("Play", false)),
              "A layout needs at least one window.");
    // No refused save stores anything, and the preview stays for another try.
    EXPECT_EQ(model->savedData().layouts.size(), 1);
    EXPECT_TRUE(model->windowRequests().pendingCapture.has_value());
}

TEST_F(CaptureAndSave, SavingUnderAnExistingNameReplacesThatLayoutsWindows)
{
    start();
    ASSERT_TRUE(await(capture().beginSave()));
    ASSERT_EQ(await(capture().savePendingLayout("work", false)), std::nullopt);
    const Layout before = model->savedData().layouts.first();
    ASSERT_TRUE(await(capture().beginSave()));
    const WindowEntry dropped = model->windowRequests().pendingCapture->entries.first();
    capture().removePendingEntry(dropped.id);
    const QList<WindowEntry> kept = model->windowRequests().pendingCapture->entries;
    // Clearing the selection shows that the replacement selects the layout again.
    AppModelTestSeam(model).setSelectedLayoutID(std::nullopt);

    // Replacing keeps the layout's ID, creation time and stored name "work", whatever name is
    // typed. Only the entries become the trimmed preview's.
    EXPECT_EQ(await(capture().savePendingLayout("  Work\n", true)), std::nullopt);
    ASSERT_EQ(model->savedData().layouts.size(), 1);
    const Layout after = model->savedData().layouts.first();
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.name, "work");
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.entries, kept);
    EXPECT_EQ(model->settings().selectedLayoutID, before.id);
    // The former entries' windows are no longer remembered.
    for (const WindowEntry &entry : before.entries) {
        EXPECT_FALSE(test::AppModelTestSeam(model).sessionReferences().contains(entry.id));
    }
    // Session references are held only for the kept entries.
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), kept.size());
    EXPECT_EQ(model->session().automationNotice, std::nullopt);
}

TEST_F(CaptureAndSave, ALongNameCutByTheStoreIsStillSelected)
{
    start();
    // The name is 130 characters long; the store keeps the first 120, and the selection still
    // follows the stored layout's ID.
    const QString longName = QString(130, QLatin1Char('x'));
    ASSERT_TRUE(await(capture().beginSave()));
    EXPECT_EQ(await(capture().savePendingLayout(longName, false)), std::nullopt);
    ASSERT_EQ(model->savedData().layouts.size(), 1);
    EXPECT_EQ(model->savedData().layouts.first().name, QString(120, QLatin1Char('x')));
    EXPECT_EQ(model->settings().selectedLayoutID, model->savedData().layouts.first().id);
}

TEST_F(CaptureAndSave, AFailedCreateLeavesNothingBehindAndKeepsThePreview)
{
    start();
    ASSERT_TRUE(await(capture().beginSave()));
    // Refusing every window insert makes the create fail partway. Nothing written before that
    // point may remain.
    execute("CREATE TRIGGER refuse_windows BEFORE INSERT ON windows "
            "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END;");
    const std::optional<Refusal> failure = await(capture().savePendingLayout("Work", false));
    // The store's own text follows the general prefix.
    EXPECT_EQ(failure, "Couldn’t save changes. refused for the test");
    EXPECT_TRUE(rows("SELECT id FROM layouts").isEmpty());
    EXPECT_TRUE(rows("SELECT layout_id FROM displays").isEmpty());
    EXPECT_TRUE(model->savedData().layouts.isEmpty());
    EXPECT_TRUE(model->windowRequests().pendingCapture.has_value());
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);

    // With the trigger gone, the same kept preview saves.
    execute("DROP TRIGGER refuse_windows");
    EXPECT_EQ(await(capture().savePendingLayout("Work", false)), std::nullopt);
    EXPECT_EQ(model->savedData().layouts.size(), 1);
}

TEST_F(CaptureAndSave, ReplacingRefusesInItsOrder)
{
    start();
    const Layout work = saveCurrentWindows("Work");
    struct Case {
        const char *state;
        QUuid id;
        std::function<void()> apply;
        const char *expected;
    };
    // The refusal order is tested from the first check downward. An unknown layout is refused
    // before trust is looked at, missing trust before busy, busy before a pending exclusion, and a
    // pending exclusion before a pending replacement of the same layout.
    const Case cases[] = {
        {"unknown layout", QUuid::createUuid(), [&] { setTrust(false); },
         "That layout is no longer available."},
        {"not trusted", work.id,
         [&] {
             setTrust(false);
             AppModelTestSeam(model).setBusy(OperationKind::restoring);
         },
         "A window manager that supports EWMH is needed to read open windows."},
        {"busy", work.id,
         [&] {
             AppModelTestSeam(model).setBusy(OperationKind::restoring);
             AppModelTestSeam(model).setPendingMutations({MutationScope::exclusion("x")});
         },
         "Wait for the current operation to finish."},
        {"exclusion pending", work.id,
         [&] {
             AppModelTestSeam(model).setPendingMutations(
                 {MutationScope::exclusion("x"), MutationScope::replace(work.id)});
         },
         "Wait for the exclusion change before replacing."},
        {"same replacement pending", work.id,
         [&] { AppModelTestSeam(model).setPendingMutations({MutationScope::replace(work.id)}); },
         "That replacement is already in progress."},
    };
    for (const Case &c : cases) {
        c.apply();
        // A refused replacement must leave the pending changes exactly as they were set.
        const QSet<MutationScope> pending = model->savedData().pendingMutations;
        EXPECT_EQ(await(capture().replaceLayoutWithCurrentWindows(c.id)), QString(c.expected))
            << c.state;
        EXPECT_EQ(model->savedData().pendingMutations, pending) << c.state;
        setTrust(true);
        AppModelTestSeam(model).setBusy(std::nullopt);
        AppModelTestSeam(model).setPendingMutations({});
    }
}

TEST_F(CaptureAndSave, AFailedReplacementReturnsItsTextAndReleasesTheEditAndTheBusyState)
{
    start();
    const Layout work = saveCurrentWindows("Work");
    struct Case {
        const char *state;
        std::function<void()> apply;
        std::function<void()> undo;
        const char *expected;
    };
    // Each failure strikes at a different step: the capture finding nothing, the capture denied,
    // and the store refusing the write.
    const Case cases[] = {
        {"nothing to capture", [&] { desktop.setScreens({}, std::nullopt); },
         [&] {
             desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
         },
         "No supported windows found. Show a window and retry."},
        // The model still counts as trusted: only the capture learns that access is gone, and
        // a replacement leaves the trust for the next check to change.
        {"capture denied", [&] { desktop.setTrusted(false); }, [&] { desktop.setTrusted(true); },
         "A window manager that supports EWMH is needed to read open windows."},
        {"store refuses",
         [&] {
             execute("CREATE TRIGGER refuse_windows BEFORE INSERT ON windows "
                     "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END;");
         },
         [&] { execute("DROP TRIGGER refuse_windows"); },
         "Couldn’t save changes. refused for the test"},
    };
    for (const Case &c : cases) {
        c.apply();
        EXPECT_EQ(await(capture().replaceLayoutWithCurrentWindows(work.id)), QString(c.expected))
            << c.state;
        // A failed replacement leaves trust, the busy state, the pending changes and the layout as
        // they were. It returns its text without raising an alert.
        EXPECT_TRUE(model->session().permissionTrusted) << c.state;
        EXPECT_EQ(model->restoreStatus().busy, std::nullopt) << c.state;
        EXPECT_TRUE(model->savedData().pendingMutations.isEmpty()) << c.state;
        EXPECT_EQ(model->savedData().layout(work.id), work) << c.state;
        EXPECT_EQ(model->windowRequests().activeError, std::nullopt) << c.state;
        c.undo();
    }
    // Once every obstacle is undone, the same replacement succeeds.
    EXPECT_EQ(await(capture().replaceLayoutWithCurrentWindows(work.id)), std::nullopt);
}

TEST_F(CaptureAndSave, ReplacingKeepsOrDropsTheAutomationLinkByTheNewSetup)
{
    start();
    const Layout linked = saveCurrentWindows("Linked");
    const Layout plain = saveCurrentWindows("Plain");
    ASSERT_EQ(await(edits().associateAutomation(linked.id)), std::nullopt);
    const QString signature = *model->savedData().layout(linked.id)->automationTopologySignature;

    // Replacing on the same displays keeps the link and its signature, and posts no notice.
    EXPECT_EQ(await(capture().replaceLayoutWithCurrentWindows(linked.id)), std::nullopt);
    EXPECT_EQ(model->savedData().layout(linked.id)->automationTopologySignature, signature);
    EXPECT_EQ(model->session().automationNotice, std::nullopt);
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);

    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1), screen(2, {1440, 0, 1920, 1080}, 2)}, 1);
    // The plain layout is not linked, so saving it on two screens changes only its displays and
    // posts no notice.
    EXPECT_EQ(await(capture().replaceLayoutWithCurrentWindows(plain.id)), std::nullopt);
    EXPECT_EQ(model->session().automationNotice, std::nullopt);
    EXPECT_EQ(model->savedData().layout(plain.id)->displays.size(), 2);

    // The linked layout now captures a different setup, so its link is dropped and a notice says
    // how to link it again.
    EXPECT_EQ(await(capture().replaceLayoutWithCurrentWindows(linked.id)), std::nullopt);
    EXPECT_FALSE(model->savedData().layout(linked.id)->automationEnabled);
    EXPECT_EQ(model->savedData().layout(linked.id)->automationTopologySignature, std::nullopt);
    EXPECT_EQ(model->session().automationNotice,
              "The display setup changed. Link this layout again in "
              "Layout details to use automation.");
}

TEST_F(CaptureAndSave, ASecondReplacementWhileTheFirstWritesIsRefusedAsBusy)
{
    start();
    const Layout work = saveCurrentWindows("Work");
    // Holding the store stalls the first replacement's write while it counts as saving and holds
    // its replacement scope.
    const std::function<void()> release = holdStore();
    QCoro::Task<std::optional<Refusal>> first = capture().replaceLayoutWithCurrentWindows(work.id);
    ASSERT_TRUE(waitUntil([&] { return model->restoreStatus().busy == OperationKind::saving; }));
    EXPECT_EQ(await(capture().replaceLayoutWithCurrentWindows(work.id)),
              "Wait for the current operation to finish.");
    EXPECT_TRUE(model->savedData().pendingMutations.contains(MutationScope::replace(work.id)));
    release();
    // After release, the first replacement completes and frees its pending change.
    EXPECT_EQ(await(std::move(first)), std::nullopt);
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
}

// Where access is an extension the desktop runs (GNOME's), what a person does changes from step
// to step: the refusals speak the words of the step the model last read, and Recheck reads them
// again.
TEST_F(CaptureAndSave, MissingAccessFollowsTheDesktopsNextStep)
{
    using Step = gnome::ExtensionProblem;
    // The fake desktop reports the turned-off step, and the model reads it at start.
    desktop.setAccessTexts(gnome::extensionAccessTexts(Step::turnedOff));
    desktop.setTrusted(false);
    start();
    EXPECT_FALSE(model->session().permissionTrusted);

    EXPECT_FALSE(await(capture().beginSave()));
    EXPECT_EQ(alertTitle(), "GNOME Extension Turned Off");
    EXPECT_EQ(alertMessage(), "Turn on Ostrel in the Extensions app, then Recheck.");

    // The person turned it on, and the next step is another: Recheck tells the new one.
    dismissError();
    desktop.setAccessTexts(gnome::extensionAccessTexts(Step::notLoaded));
    // Recheck reads the desktop's access texts again, so the next refusal speaks of the new step.
    sessionUpkeep().refreshPermission(false);
    EXPECT_FALSE(await(capture().beginSave()));
    EXPECT_EQ(alertTitle(), "GNOME Extension Not Loaded");
    EXPECT_EQ(alertMessage(),
              "GNOME Shell loads the Ostrel extension at the next login. Log out "
              "and back in, then Recheck.");
    // The same obstacle refused for a shortcut press ends with "then retry" rather than "then
    // Recheck".
    EXPECT_EQ(
        refusalAlert(RefusedCommand::shortcutPress, Obstacle::permission, model->session().access)
            ->message,
        "GNOME Shell loads the Ostrel extension at the next login. Log out and back in, "
        "then retry.");
}
