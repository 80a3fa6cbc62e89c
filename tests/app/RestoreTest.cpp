/*
 * Tests restoring and undoing saved layouts through the app model against a fake desktop. The
 * `Restore` fixture adds Editor and Mail with one window each; a test saves them as "Work", moves
 * them away, restores, and checks the window frames, the recorded busy and progress values, flash
 * panels, undo info, alerts and refusals. `MissingDisplays` replaces a saved display with one of
 * another make to bring up the missing-display prompt, and `WindowChoices` gives a saved entry two
 * matching windows to bring up the window-choice request. `holdNextWrite` and `ReadOnlyFolder`
 * hold a frame write or refuse store writes so a test can look at the model while a pass runs or
 * while the store cannot be written.
 */
#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"
#include "LogRecorder.h"

#include "platform/SystemColors.h"
#include "system/AXAttribute.h"

#include <QSemaphore>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <system_error>

using namespace ostrel;
using namespace ostrel::test;

// Fixture for restores: Editor and Mail each have one window, and `work` is the layout saved from
// those windows.
class Restore : public AppModelTest {
protected:
    // The windows of each application, in the order they were added; index 0 is the only window.
    QList<AXElement> editor;
    QList<AXElement> mail;
    Layout work;

    // The applications are added before `start`, so the model's first view of the desktop already
    // has their windows.
    void SetUp() override
    {
        AppModelTest::SetUp();
        editor = addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
        mail = addApplication("com.example.mail", "Mail", {{700, 200, 500, 500}});
    }

    // Starts the model and saves the current windows, so "Work" holds Editor at 100,100 600×400
    // and Mail at 700,200 500×500.
    void startWithLayout()
    {
        start();
        work = saveCurrentWindows("Work");
    }

    // Frames that differ from the saved ones, so a restore has two windows to move and an undo has
    // these frames to return to.
    void moveWindowsAway()
    {
        desktop.setFrame(editor[0], {300, 300, 400, 300});
        desktop.setFrame(mail[0], {50, 60, 400, 300});
    }

    // The busy kind is cleared once a pass has ended, so this waits for its result.
    void waitForIdle()
    {
        ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    }

    // Holds the next frame write on the window service's thread: `reached` waits until the
    // write is being held, `release` lets it go on.
    struct HeldWrite {
        std::function<void()> reached;
        std::function<void()> release;
    };
    // The shared pointers keep the semaphore and the flag alive for the hook, which may outlive
    // this call.
    HeldWrite holdNextWrite()
    {
        auto gate = std::make_shared<QSemaphore>(0);
        auto held = std::make_shared<std::atomic<bool>>(false);
        desktop.setHook([gate, held](const FakeCall &call) {
            // `exchange` lets only the first write set the flag and block; any later write finds
            // it set and passes at once.
            if (call.kind == FakeCall::Kind::write && !held->exchange(true)) {
                gate->acquire();
            }
        });
        return {[held] { ASSERT_TRUE(waitUntil([&] { return bool(*held); })); },
                [this, gate] {
                    // The hook is removed before the semaphore is released, so no later call
                    // reaches the old hook.
                    desktop.setHook({});
                    gate->release();
                }};
    }

    // An empty string stands for "no alert", which lets the table tests compare a silent refusal
    // as "".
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

namespace {

// The store's file calls with its folder on a read-only disk for as long as the test says; the
// test itself, and SQLite, may still write there.
class ReadOnlyFolder : public FileSystem {
public:
    // The folder path is compared exactly, so files inside the folder are still written normally.
    explicit ReadOnlyFolder(QString folder)
        : folder_(std::move(folder))
    {
    }
    // Atomic because the test flips it while the store may be asking from its own thread; it
    // starts read-only.
    std::atomic<bool> readOnly = true;

    // EROFS only for the store's folder while `readOnly` is set; every other path, and this one
    // afterwards, goes to the base class.
    int writeRefusal(const QString &path) override
    {
        return readOnly && path == folder_ ? EROFS : FileSystem::writeRefusal(path);
    }

private:
    QString folder_;
};

} // namespace

// A store that could be read but not written showed only "Storage Unavailable": its layouts were
// hidden and could not be restored. They are shown and restored now; a change is refused with
// the cause, and goes through once the folder can be written again, which also takes the notice
// back.
TEST_F(Restore, AStoreThatCanOnlyBeReadShowsAndRestoresItsLayouts)
{
    // The layout is saved with a writable folder, then the model ends and starts again with the
    // folder read-only, so the existing store is opened but cannot be written.
    startWithLayout();
    model.reset();
    const auto folder = std::make_shared<ReadOnlyFolder>(paths.directory);
    storeEnvironment.files = folder;
    start();
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    ASSERT_EQ(model->savedData().layouts.size(), 1);
    EXPECT_EQ(model->savedData().layouts.first().name, "Work");
    ASSERT_TRUE(model->storageStatus().storageNotice);
    EXPECT_EQ(model->storageStatus().storageNotice->title, "Saved layouts are read-only");

    moveWindowsAway();
    restores().restoreSelectedLayout();
    waitForIdle();
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));
    EXPECT_EQ(desktop.frame(mail[0]), (RectD{700, 200, 500, 500}));
    ASSERT_TRUE(model->restoreStatus().lastResult);
    EXPECT_EQ(model->restoreStatus().lastResult->movedWindowCount, 2);

    // The expected cause is built from the platform's own text for EROFS, so the check does not
    // depend on how the system words it.
    const QString cause =
        QStringLiteral("The disk is read-only (%1). Make “%2” writable, then "
                       "try again.")
            .arg(QString::fromStdString(std::generic_category().message(EROFS)), paths.directory);
    // A rename and a backup are each refused with the same cause, after their own opening words.
    EXPECT_EQ(await(edits().renameLayout(work.id, "Home")),
              QStringLiteral("Couldn’t save changes. ") + cause);
    EXPECT_EQ(await(storage().backupNow()), QStringLiteral("Couldn’t create a backup. ") + cause);
    EXPECT_EQ(model->savedData().layouts.first().name, "Work");
    EXPECT_TRUE(model->storageStatus().storageNotice);

    // Once the folder is writable the same rename goes through, and the read-only notice is taken
    // back.
    folder->readOnly = false;
    EXPECT_EQ(await(edits().renameLayout(work.id, "Home")), std::nullopt);
    EXPECT_EQ(model->savedData().layouts.first().name, "Home");
    EXPECT_EQ(model->storageStatus().storageNotice, std::nullopt);
    EXPECT_EQ(rows("SELECT name FROM layouts"), QStringList{"Home"});
}

TEST_F(Restore, ARestorePutsTheWindowsBackFlashesThemAndOffersUndo)
{
    startWithLayout();
    moveWindowsAway();
    // Orange, so the flash panels' accent can be checked against the chosen color.
    model->setHighlightColor(HighlightColor::orange);
    // Markers left from an earlier choice go when a restore starts.
    markers->show(
        {NumberedCandidate{1, test::AppModelTestSeam(model).sessionReferences().begin().value()}});
    ASSERT_EQ(markers->panels().size(), 1);
    // Cleared so the histories hold only what this restore records.
    busyHistory.clear();
    progressHistory.clear();
    restores().restoreSelectedLayout();
    waitForIdle();
    EXPECT_EQ(busyHistory,
              (QList<std::optional<OperationKind>>{OperationKind::restoring, std::nullopt}));
    // The first progress shows 0 of the 2 saved entries done, under the layout's name.
    ASSERT_TRUE(progressHistory.first().has_value());
    EXPECT_EQ(progressHistory.first()->completed, 0);
    EXPECT_EQ(progressHistory.first()->total, 2);
    EXPECT_EQ(progressHistory.first()->layoutName, "Work");

    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));
    EXPECT_EQ(desktop.frame(mail[0]), (RectD{700, 200, 500, 500}));
    ASSERT_TRUE(model->restoreStatus().lastResult.has_value());
    EXPECT_EQ(model->restoreStatus().lastResult->movedWindowCount, 2);
    EXPECT_EQ(model->restoreStatus().lastResult->layoutID, work.id);
    EXPECT_EQ(model->restoreStatus().progress, std::nullopt);
    // When the pass ends its cancellation token and manual operation are both gone.
    EXPECT_EQ(test::AppModelTestSeam(model).cancellation(), nullptr);
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);
    ASSERT_TRUE(model->restoreStatus().undoInfo.has_value());
    EXPECT_EQ(model->restoreStatus().undoInfo->entryCount, 2);
    EXPECT_EQ(model->restoreStatus().undoInfo->layoutName, "Work");
    // One flash for the restore, with a panel for each of the two moved windows.
    EXPECT_EQ(flash->generation(), 1);
    ASSERT_EQ(flash->panels().size(), 2);
    EXPECT_EQ(flash->panels().first().panel->accent(), SystemColors::color(HighlightColor::orange));
    EXPECT_TRUE(markers->panels().isEmpty());

    busyHistory.clear();
    progressHistory.clear();
    // The undo records `undoing` then idle in the busy history, like the restore did with
    // `restoring`.
    restores().undoLastRestore();
    waitForIdle();
    EXPECT_EQ(busyHistory,
              (QList<std::optional<OperationKind>>{OperationKind::undoing, std::nullopt}));
    // The undo keeps the count it started with until its result arrives, then clears it.
    ASSERT_EQ(progressHistory.size(), 2);
    ASSERT_TRUE(progressHistory.first().has_value());
    EXPECT_EQ(progressHistory.first()->completed, 0);
    EXPECT_EQ(progressHistory.first()->total, 2);
    EXPECT_EQ(progressHistory.last(), std::nullopt);
    // The undo returns each window to the frame it had before the restore, not to the saved one.
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{300, 300, 400, 300}));
    EXPECT_EQ(desktop.frame(mail[0]), (RectD{50, 60, 400, 300}));
    EXPECT_EQ(model->restoreStatus().lastResult->kind, ResultKind::undo);
    EXPECT_EQ(model->restoreStatus().undoInfo, std::nullopt);
    EXPECT_FALSE(model->canUndo());
    // No flash follows an undo.
    EXPECT_EQ(flash->generation(), 1);
}

// Each case sets two conditions at once; the alert shows which check comes first. Nothing selected
// wins silently over not trusted; not trusted wins over busy with the trust alert; busy and a
// storage problem each win silently over a pending exclusion; a pending exclusion wins over no
// displays with "Saving Exclusions".
TEST_F(Restore, TheRestoreRoadRefusesInItsOrder)
{
    startWithLayout();
    // Only the presence of a storage problem matters here, not its fields.
    const StorageProblem problem{QUuid::createUuid(), "t", "m", "", {}, true, {}};
    struct Case {
        const char *state;
        std::function<void()> apply;
        const char *title;
        const char *message;
    };
    const Case cases[] = {
        {"nothing selected and not trusted",
         [&] {
             AppModelTestSeam(model).setSelectedLayoutID(std::nullopt);
             setTrust(false);
         },
         "", ""},
        {"not trusted and busy",
         [&] {
             setTrust(false);
             AppModelTestSeam(model).setBusy(OperationKind::capturing);
         },
         "Window Manager Needed", "Run a window manager that supports EWMH, then choose Recheck."},
        {"busy and exclusion pending",
         [&] {
             AppModelTestSeam(model).setBusy(OperationKind::capturing);
             AppModelTestSeam(model).setPendingMutations({MutationScope::exclusion("x")});
         },
         "", ""},
        {"storage problem and exclusion pending",
         [&] {
             AppModelTestSeam(model).setStorageProblem(problem);
             AppModelTestSeam(model).setPendingMutations({MutationScope::exclusion("x")});
         },
         "", ""},
        {"exclusion pending and no displays",
         [&] {
             AppModelTestSeam(model).setPendingMutations({MutationScope::exclusion("x")});
             desktop.setScreens({}, std::nullopt);
         },
         "Saving Exclusions", "Try again shortly."},
        {"no displays", [&] { desktop.setScreens({}, std::nullopt); }, "No Displays Available",
         "Ostrel could not read any connected displays."},
    };
    // The earlier case's alert is dismissed first, so an empty title means this case refused
    // silently.
    for (const Case &c : cases) {
        dismissError();
        c.apply();
        // The busy kind from before the call must be unchanged: a refused restore neither starts
        // nor clears anything.
        const std::optional<OperationKind> busy = model->restoreStatus().busy;
        restores().restoreSelectedLayout();
        EXPECT_EQ(alertTitle(), c.title) << c.state;
        EXPECT_EQ(alertMessage(), c.message) << c.state;
        EXPECT_EQ(model->restoreStatus().busy, busy) << c.state;
        EXPECT_EQ(model->restoreStatus().lastResult, std::nullopt) << c.state;
        // Every condition any case sets is reset here, so each case starts from a selected layout,
        // trust, idle, no problem and one display.
        model->selectLayout(work.id);
        setTrust(true);
        AppModelTestSeam(model).setBusy(std::nullopt);
        AppModelTestSeam(model).setPendingMutations({});
        AppModelTestSeam(model).setStorageProblem(std::nullopt);
        desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
    }

    const std::optional<QUuid> selection = model->settings().selectedLayoutID;
    // An unknown layout id starts nothing and leaves the selection as it was.
    restores().restoreLayout(QUuid::createUuid());
    EXPECT_EQ(model->settings().selectedLayoutID, selection);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
}

TEST_F(Restore, CancellingRelabelsTheProgressAndThePassEndsByItself)
{
    startWithLayout();
    // Cancelling with nothing running does nothing and leaves no progress.
    restores().cancelRestore();
    EXPECT_EQ(model->restoreStatus().progress, std::nullopt);

    moveWindowsAway();
    // The first frame write is held, so the pass is still running when it is cancelled.
    const HeldWrite write = holdNextWrite();
    model->setRestoreFlashEnabled(false);
    restores().restoreSelectedLayout();
    write.reached();
    restores().cancelRestore();
    // Cancelling flags the token and relabels the progress at once, but the model stays busy
    // restoring until the held write is let go and the pass ends.
    EXPECT_TRUE(test::AppModelTestSeam(model).cancellation()->isCancelled());
    EXPECT_EQ(model->restoreStatus().progress->currentLabel, "Cancelling…");
    EXPECT_EQ(model->restoreStatus().busy, OperationKind::restoring);
    write.release();
    waitForIdle();
    ASSERT_TRUE(model->restoreStatus().lastResult.has_value());
    // The result is marked cancelled, and no flash followed it.
    EXPECT_TRUE(model->restoreStatus().lastResult->wasCancelled);
    EXPECT_EQ(flash->generation(), 0);

    // An undo is refused silently while a restore runs, and cancelled like one.
    model->setRestoreFlashEnabled(true);
    moveWindowsAway();
    restores().restoreSelectedLayout();
    waitForIdle();
    ASSERT_TRUE(model->restoreStatus().undoInfo.has_value());
    const HeldWrite undoWrite = holdNextWrite();
    restores().undoLastRestore();
    undoWrite.reached();
    // A restore asked for while the undo runs is refused silently: the busy kind stays `undoing`.
    restores().restoreSelectedLayout();
    EXPECT_EQ(model->restoreStatus().busy, OperationKind::undoing);
    restores().cancelRestore();
    // For an undo the cancelling label is "Cancelling undo…".
    EXPECT_EQ(model->restoreStatus().progress->currentLabel, "Cancelling undo…");
    undoWrite.release();
    waitForIdle();
    EXPECT_EQ(model->restoreStatus().lastResult->kind, ResultKind::undo);
    EXPECT_TRUE(model->restoreStatus().lastResult->wasCancelled);
}

// A pass that throws while the model ends and waits for it has nobody left to show the error to:
// it is logged, not dropped.
TEST_F(Restore, APassThatFailsWhileTheModelEndsIsLogged)
{
    startWithLayout();
    moveWindowsAway();
    // The restore starts, and its first service call fails with the given text once `fail` is
    // called.
    const std::function<void()> fail = failFirstServiceCall(
        [this] { restores().restoreSelectedLayout(); }, QStringLiteral("the desktop went away"));

    const LogRecorder log;
    // Let go once the model waits for the pass, from the event loop its wait runs.
    QTimer::singleShot(0, fail);
    // Ending the model waits for the pass; the timer then lets the call fail inside that wait.
    model.reset();
    // The desktop hook is cleared only after the model has ended.
    desktop.setHook({});
    EXPECT_EQ(log.messages(QtWarningMsg, "ostrel.app"),
              QStringList{"A restore stopped as the model ended failed: the desktop went away"});
}

TEST_F(Restore, UndoIsRefusedWithAnAlertOnlyForAPendingExclusion)
{
    startWithLayout();
    moveWindowsAway();
    restores().restoreSelectedLayout();
    waitForIdle();
    // An exclusion held in flight refuses the undo with the "Saving Exclusions" alert, and nothing
    // starts.
    const std::function<void()> releaseExclusion =
        holdEdit([&] { (void)edits().excludeApp("com.example.other", "Other"); });
    restores().undoLastRestore();
    EXPECT_EQ(alertTitle(), "Saving Exclusions");
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    releaseExclusion();
    dismissError();
    // Without trust the undo is refused with no alert at all.
    setTrust(false);
    restores().undoLastRestore();
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);

    // With no windows journaled the progress still counts one.
    setTrust(true);
    // Undo info with no windows journaled; the progress total is still 1.
    AppModelTestSeam(model).setUndoInfo(UndoInfo{"Work", 0, {}, false});
    progressHistory.clear();
    restores().undoLastRestore();
    waitForIdle();
    ASSERT_FALSE(progressHistory.isEmpty());
    EXPECT_EQ(progressHistory.first()->total, 1);
}

// Fixture with two displays and a third window, Viewer, at x 1600, which is on the second display
// (it starts at x 1440). "Wide" saves all three windows; then the second display is replaced by
// one of another make and size, so a restore finds a saved display missing.
class MissingDisplays : public Restore {
protected:
    Layout wide;
    QList<Screen> connectedNow;

    void SetUp() override
    {
        Restore::SetUp();
        desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1), screen(2, {1440, 0, 1920, 1080}, 2)},
                           1);
        addApplication("com.example.viewer", "Viewer", {{1600, 100, 800, 600}});
        start();
        wide = saveCurrentWindows("Wide");
        // The second display goes; a third, of another make and size, takes its place.
        Screen other = screen(3, {1440, 0, 2560, 1440}, 3);
        // This identity gives the connected display the key "99-7-3" that the tests choose as the
        // replacement.
        other.identity = {99, 7, 0, 3};
        connectedNow = {screen(1, {0, 0, 1440, 900}, 1), other};
        desktop.setScreens(connectedNow, 1);
    }
};

TEST_F(MissingDisplays, AskForAReplacementAndRestoreWithIt)
{
    restores().restoreSelectedLayout();
    ASSERT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());
    const MissingDisplayPrompt prompt = *model->restoreStatus().missingDisplayPrompt;
    EXPECT_EQ(prompt.layoutID, wide.id);
    ASSERT_EQ(prompt.missing.size(), 1);
    // The key expected for the saved second display, and a description with its number and its
    // saved size, 1920 × 1080.
    EXPECT_EQ(prompt.missing.first().savedDisplayKey, "16-32-2");
    EXPECT_EQ(prompt.missing.first().description, "Display 2 · 1920 × 1080");
    EXPECT_EQ(prompt.available.size(), 2);
    EXPECT_TRUE(isOpen(WindowID::missingDisplays));
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    ASSERT_TRUE(test::AppModelTestSeam(model).activeManualOperation().has_value());
    // The prompt's manual operation; its id is later found on the result of the restore that the
    // prompt starts.
    const QUuid operation = test::AppModelTestSeam(model).activeManualOperation()->operationID;

    // An empty choice leaves a missing display without a replacement: an alert, and the prompt
    // stays.
    restores().confirmMissingDisplays({});
    EXPECT_EQ(alertTitle(), "Choose a Display");
    EXPECT_EQ(alertMessage(), "Select a connected display for each missing one.");
    EXPECT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());

    // With no display connected at all the prompt stays too, for when one is back.
    desktop.setScreens({}, std::nullopt);
    // With no displays connected the choice is refused but the prompt and its operation are kept.
    restores().confirmMissingDisplays({{"16-32-2", "99-7-3"}});
    EXPECT_EQ(alertTitle(), "No Displays Available");
    EXPECT_EQ(alertMessage(), "Connect a display before restoring this layout.");
    EXPECT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation()->operationID, operation);
    desktop.setScreens(connectedNow, 1);

    // While something else runs the prompt stays, choices and all.
    const std::function<void()> releaseCapture = holdCapture();
    // While a capture runs, a valid choice is set aside without closing the prompt.
    restores().confirmMissingDisplays({{"16-32-2", "99-7-3"}});
    EXPECT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());
    EXPECT_TRUE(isOpen(WindowID::missingDisplays));
    releaseCapture();

    busyHistory.clear();
    // The prompt closes at once and the restore runs under the same operation, covering all three
    // saved entries.
    restores().confirmMissingDisplays({{"16-32-2", "99-7-3"}});
    EXPECT_EQ(model->restoreStatus().missingDisplayPrompt, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::missingDisplays));
    waitForIdle();
    EXPECT_EQ(busyHistory.first(), OperationKind::restoring);
    EXPECT_EQ(model->restoreStatus().lastResult->operationID, operation);
    EXPECT_EQ(model->restoreStatus().lastResult->entries.size(), 3);
}

// Displays chosen that start no restore leave a debug line saying why; while another operation
// runs, that line is all there is.
TEST_F(MissingDisplays, AChoiceThatStartsNoRestoreSaysWhy)
{
    // The prompt is brought up first; then the busy kind and an empty choice each refuse a
    // confirmation, and the log records why.
    restores().restoreSelectedLayout();
    ASSERT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());
    // Records only messages from the "ostrel.app" category.
    const LogRecorder log{"ostrel.app"};
    AppModelTestSeam(model).setBusy(OperationKind::capturing);
    restores().confirmMissingDisplays({{"16-32-2", "99-7-3"}});
    EXPECT_EQ(alertTitle(), "");
    AppModelTestSeam(model).setBusy(std::nullopt);
    // An empty choice gives the "no replacement" line; the prompt stays through both refusals.
    restores().confirmMissingDisplays({});
    EXPECT_EQ(log.messages(QtDebugMsg, "ostrel.app"),
              (QStringList{"Restore of “Wide” with the chosen displays refused: another operation "
                           "runs.",
                           "Restore of “Wide” with the chosen displays refused: a missing display "
                           "has no replacement."}));
    EXPECT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());
}

TEST_F(MissingDisplays, CancellingOrClosingThePromptDropsTheRequest)
{
    restores().restoreSelectedLayout();
    ASSERT_TRUE(isOpen(WindowID::missingDisplays));
    // Closing the prompt's window drops the prompt and its operation once pending events are
    // handled.
    presenter->window(QString(WindowID::missingDisplays))->close();
    settle();
    EXPECT_EQ(model->restoreStatus().missingDisplayPrompt, std::nullopt);
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);

    restores().restoreSelectedLayout();
    // Cancelling from the model does the same, and shows no alert.
    restores().cancelMissingDisplays();
    EXPECT_EQ(model->restoreStatus().missingDisplayPrompt, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::missingDisplays));
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);

    // Confirming after the layout went away closes the prompt without a word.
    restores().restoreSelectedLayout();
    // With the layout deleted, confirming closes the prompt silently and starts nothing.
    ASSERT_EQ(await(edits().deleteLayout(wide.id)), std::nullopt);
    restores().confirmMissingDisplays({{"16-32-2", "99-7-3"}});
    EXPECT_EQ(model->restoreStatus().missingDisplayPrompt, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::missingDisplays));
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
}

// Description numbers follow frame position, then key. Upper is at y -900, lower and twin at y 0
// with the same x, so upper is Display 1; lower and twin tie on frame, and key "16-32-1" comes
// before "16-32-10", so twin is 2 and lower 3. A key not in the list gives "Saved display".
TEST_F(MissingDisplays, DisplaysAreNumberedLeftToRightThenTopToBottomThenByKey)
{
    // Copies of a saved display, so only frame and identity differ between them.
    DisplaySnapshot upper = wide.displays.first();
    upper.frame = {0, -900, 1440, 900};
    upper.identity = {16, 32, 0, 9};
    DisplaySnapshot lower = upper;
    lower.frame = {0, 0, 1440, 900};
    lower.identity = {16, 32, 0, 10};
    DisplaySnapshot twin = lower;
    twin.identity = {16, 32, 0, 1};
    const QList<DisplaySnapshot> displays{lower, upper, twin};
    EXPECT_EQ(displayDescription("16-32-9", displays), "Display 1");
    EXPECT_EQ(displayDescription("16-32-1", displays), "Display 2");
    EXPECT_EQ(displayDescription("16-32-10", displays), "Display 3");
    EXPECT_EQ(displayDescription("1-2-3", displays), "Saved display");
}

// Fixture where the Notes entry of "Work" matches two windows: it is saved with one Notes window,
// then a new session with a second Notes window cannot tell which one was saved.
class WindowChoices : public Restore {
protected:
    void SetUp() override
    {
        Restore::SetUp();
        // Notes gets its window before the model starts, so "Work" saves three entries.
        const qint32 notes = desktop.addApplication("com.example.notes", "Notes");
        desktop.addWindow(notes, {120, 500, 300, 200});
        start();
        work = saveCurrentWindows("Work");
        // A new session knows none of the captured windows; a second Notes window makes the
        // saved Notes entry ambiguous.
        model.reset();
        // The second Notes window comes before the new start, so the new session sees both.
        desktop.addWindow(notes, {800, 600, 300, 200});
        start();
    }

    // The tests leave exactly one ambiguous entry, the Notes one.
    const AmbiguousEntry &onlyAmbiguous() const
    {
        return model->restoreStatus().resolutionRequest->ambiguous.first();
    }
};

TEST_F(WindowChoices, AnAmbiguousEntryIsOfferedAndTheChoiceRunsASecondMergedPass)
{
    moveWindowsAway();
    restores().restoreSelectedLayout();
    waitForIdle();
    ASSERT_TRUE(model->restoreStatus().resolutionRequest.has_value());
    EXPECT_TRUE(isOpen(WindowID::resolution));
    ASSERT_EQ(model->restoreStatus().resolutionRequest->ambiguous.size(), 1);
    EXPECT_EQ(onlyAmbiguous().candidates.size(), 2);
    const QUuid operation = test::AppModelTestSeam(model).activeManualOperation()->operationID;
    // The first pass's journaled count, so the second pass can be seen to add to the same undo.
    const qint64 journaledFirst = model->restoreStatus().undoInfo->entryCount;

    const QUuid entry = onlyAmbiguous().entryID;
    const WindowReference first = onlyAmbiguous().candidates[0];
    const WindowReference second = onlyAmbiguous().candidates[1];
    // Each case gives an answer and a state to refuse it in; `apply` returns what undoes the
    // state, so the next case starts clean.
    struct Case {
        const char *state;
        QHash<QUuid, WindowReference> choices;
        QSet<QUuid> skipped;
        // Puts the model in the state and returns what takes it out again.
        std::function<std::function<void()>()> apply;
        const char *expected;
    };
    // An entry id the request never asked about.
    const QUuid stranger = QUuid::createUuid();
    // For cases that need no state, `apply` returns an empty release.
    const auto idle = [] { return std::function<void()>([] {}); };
    const Case cases[] = {
        {"exclusion pending",
         {{entry, first}},
         {},
         [&] { return holdEdit([&] { (void)edits().excludeApp("com.example.other", "Other"); }); },
         "Wait for the exclusion change before choosing windows."},
        {"busy",
         {{entry, first}},
         {},
         [&] { return holdCapture(); },
         "Wait for the current operation to finish."},
        {"same window twice",
         {{entry, first}, {stranger, first}},
         {},
         idle,
         "Choose a different window for each entry."},
        {"chosen and skipped",
         {{entry, first}},
         {entry},
         idle,
         "A saved entry cannot be both chosen and skipped."},
        {"an entry not asked about",
         {{entry, first}, {stranger, second}},
         {},
         idle,
         "Choose a window or Skip for each entry."},
        {"nothing answered", {}, {}, idle, "Choose a window or Skip for each entry."},
    };
    // Every refusal keeps the request and its window open for another answer.
    for (const Case &c : cases) {
        const std::function<void()> release = c.apply();
        EXPECT_EQ(restores().applyResolutions(c.choices, c.skipped), QString(c.expected))
            << c.state;
        EXPECT_TRUE(model->restoreStatus().resolutionRequest.has_value()) << c.state;
        EXPECT_TRUE(isOpen(WindowID::resolution)) << c.state;
        release();
    }

    // Both candidates are still open, so both come back.
    const QList<WindowReference> refreshed =
        await(restores().refreshCandidates(onlyAmbiguous().candidates));
    EXPECT_EQ(refreshed.size(), 2);

    // A valid answer closes the request at once, records the choice for the session, and starts a
    // second pass under the same operation.
    EXPECT_EQ(restores().applyResolutions({{entry, second}}, {}), std::nullopt);
    EXPECT_EQ(model->restoreStatus().resolutionRequest, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::resolution));
    EXPECT_EQ(test::AppModelTestSeam(model).sessionResolutions().value(entry).element,
              second.element);
    waitForIdle();
    EXPECT_EQ(model->restoreStatus().lastResult->entries.size(), 3);
    EXPECT_EQ(model->restoreStatus().lastResult->operationID, operation);
    EXPECT_EQ(model->restoreStatus().resolutionRequest, std::nullopt);
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);
    // The chosen window went to the saved place, and the undo covers both passes.
    EXPECT_EQ(desktop.frame(second.element), (RectD{120, 500, 300, 200}));
    // The Notes window chosen went to the saved Notes frame, and the second pass added one entry
    // to the first pass's undo, so one undo puts back both Editor and the chosen Notes window.
    EXPECT_EQ(model->restoreStatus().undoInfo->entryCount, journaledFirst + 1);
    restores().undoLastRestore();
    waitForIdle();
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{300, 300, 400, 300}));
    EXPECT_EQ(desktop.frame(second.element), (RectD{800, 600, 300, 200}));
}

// Cancelling drops the request; reopening it brings back the last result's operation, and skipping
// the only entry is a valid answer.
TEST_F(WindowChoices, SkippingEveryEntryIsAnAnswerAndCancellingKeepsThePicks)
{
    restores().restoreSelectedLayout();
    waitForIdle();
    ASSERT_TRUE(model->restoreStatus().resolutionRequest.has_value());
    const QUuid entry = onlyAmbiguous().entryID;

    // Cancelling closes the request and its window, and ends the manual operation.
    restores().cancelResolution();
    EXPECT_EQ(model->restoreStatus().resolutionRequest, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::resolution));
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);

    // Reopened from the last result, with that pass's operation.
    const QUuid operation = *model->restoreStatus().lastResult->operationID;
    // The request is rebuilt from the last result, under that result's operation id.
    restores().presentResolution();
    ASSERT_TRUE(model->restoreStatus().resolutionRequest.has_value());
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation()->operationID, operation);
    EXPECT_TRUE(isOpen(WindowID::resolution));

    // Skipping stores no session choice, and the entry's result is marked skipped.
    EXPECT_EQ(restores().applyResolutions({}, {entry}), std::nullopt);
    waitForIdle();
    EXPECT_TRUE(test::AppModelTestSeam(model).sessionResolutions().isEmpty());
    const EntryResult skipped =
        *std::find_if(model->restoreStatus().lastResult->entries.begin(),
                      model->restoreStatus().lastResult->entries.end(),
                      [&](const EntryResult &e) { return e.entryID == entry; });
    EXPECT_EQ(skipped.outcome, EntryOutcome::skipped);
}

TEST_F(WindowChoices, ApplyingAfterTheLayoutWentAwayCancelsTheRequest)
{
    restores().restoreSelectedLayout();
    waitForIdle();
    const QUuid entry = onlyAmbiguous().entryID;
    const WindowReference first = onlyAmbiguous().candidates[0];
    // Deleting the layout while the request is open makes the next answer cancel the request.
    ASSERT_EQ(await(edits().deleteLayout(work.id)), std::nullopt);
    EXPECT_EQ(restores().applyResolutions({{entry, first}}, {}),
              "That layout is no longer available.");
    EXPECT_EQ(model->restoreStatus().resolutionRequest, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::resolution));
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);
    // After that the request is gone, so a second answer gets a different refusal.
    EXPECT_EQ(restores().applyResolutions({{entry, first}}, {}),
              "The window choices are no longer available.");
}

TEST_F(WindowChoices, ApplyingWithASavedDisplayGoneAsksForItAndKeepsTheChoices)
{
    restores().restoreSelectedLayout();
    waitForIdle();
    ASSERT_TRUE(model->restoreStatus().resolutionRequest.has_value());
    const QUuid operation = test::AppModelTestSeam(model).activeManualOperation()->operationID;
    const QUuid entry = onlyAmbiguous().entryID;
    const WindowReference second = onlyAmbiguous().candidates[1];
    // The display the layout was saved on goes; a larger one of another make takes its place.
    Screen other = screen(3, {0, 0, 2560, 1440}, 3);
    // This identity gives the new display the key "99-7-3" used in the confirmation below.
    other.identity = {99, 7, 0, 3};
    desktop.setScreens({other}, 3);

    // The answer is accepted, but the missing display turns the request into a display prompt
    // instead of starting a pass.
    EXPECT_EQ(restores().applyResolutions({{entry, second}}, {}), std::nullopt);
    EXPECT_EQ(model->restoreStatus().resolutionRequest, std::nullopt);
    ASSERT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());
    EXPECT_TRUE(isOpen(WindowID::missingDisplays));
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    ASSERT_TRUE(test::AppModelTestSeam(model).activeManualOperation().has_value());
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation()->operationID, operation);
    // The kept operation remembers the chosen entry and that its undo merges with the first
    // pass's, and the choice stays in the session.
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation()->explicitEntryIDs,
              QSet<QUuid>{entry});
    EXPECT_TRUE(test::AppModelTestSeam(model).activeManualOperation()->mergeUndo);
    EXPECT_EQ(test::AppModelTestSeam(model).sessionResolutions().value(entry).element,
              second.element);

    // Confirming runs the second pass with that choice, so nothing is left to ask.
    const QString saved =
        model->restoreStatus().missingDisplayPrompt->missing.first().savedDisplayKey;
    // Confirming the replacement runs the pass with the kept choice, so no window request comes
    // back.
    restores().confirmMissingDisplays({{saved, "99-7-3"}});
    waitForIdle();
    EXPECT_EQ(model->restoreStatus().lastResult->operationID, operation);
    EXPECT_EQ(model->restoreStatus().resolutionRequest, std::nullopt);
    EXPECT_EQ(test::AppModelTestSeam(model).activeManualOperation(), std::nullopt);
}

TEST_F(WindowChoices, ClosedCandidatesAreLeftOutWhenTheyAreRefreshed)
{
    restores().restoreSelectedLayout();
    waitForIdle();
    QList<WindowReference> candidates = onlyAmbiguous().candidates;
    // Removing one candidate's window leaves only the other in the refreshed list.
    desktop.removeElement(candidates[0].element);
    const QList<WindowReference> refreshed = await(restores().refreshCandidates(candidates));
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed.first().element, candidates[1].element);
    // An empty list refreshes to an empty list.
    EXPECT_TRUE(await(restores().refreshCandidates({})).isEmpty());
}
