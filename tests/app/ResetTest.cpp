/*
 * Tests the program's backup and its reset of saved data, each starting from a model with one
 * stored layout, "Work". A backup or a reset is refused while a capture runs, while a change is
 * being written, or while the store has a problem. A backup or reset that fails leaves layouts,
 * settings and hot keys as they were. A reset that succeeds takes back the stored data, settings,
 * hot keys, open windows, markers and automation state, leaves a backup and a notice, and keeps
 * the store open. The seam sets pending mutations, busy state and storage problems directly, and
 * the `afterOpen` and `openFailure` hooks act while the store is being opened.
 */
#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"

#include "app/AutomationService.h"
#include "model/Preferences.h"
#include "storage/SQLiteDatabase.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSettings>

#include <atomic>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Two different shortcuts, one set as the global shortcut and one as a layout's, so a reset has
// each kind to take back.
const Shortcut commandOptionK{40, Shortcut::command | Shortcut::option};
const Shortcut controlOptionP{35, Shortcut::control | Shortcut::option};

// Every key the settings hold under the program's organization and application names; after a
// reset this must be empty, which shows the stored preferences went too and not only the model's
// copies.
QStringList storedSettingKeys()
{
    return QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel")).allKeys();
}

} // namespace

// Each test starts with one layout, "Work", in the store and in the model, so a reset or backup
// always has something to remove or copy.
class BackupAndReset : public EditorModelTest {
protected:
    void SetUp() override
    {
        EditorModelTest::SetUp();
        start();
        work = saveCurrentWindows("Work");
    }
};

TEST_F(BackupAndReset, ABackupIsRefusedWhileAnythingElseRuns)
{
    // A held capture makes the program busy; releasing it before the next step makes the pending
    // mutation the only reason left for the second refusal.
    const std::function<void()> releaseCapture = holdCapture();
    EXPECT_EQ(await(storage().backupNow()), "Wait for the current operation before backing up.");
    releaseCapture();
    // A pending rename alone blocks a backup, with the same text as a running operation.
    AppModelTestSeam(model).setPendingMutations({MutationScope::rename(work.id)});
    EXPECT_EQ(await(storage().backupNow()), "Wait for the current operation before backing up.");
    AppModelTestSeam(model).setPendingMutations({});
    EXPECT_EQ(model->storageStatus().lastBackupURL, std::nullopt);

    // A backup failure changes nothing.
    QFile::remove(paths.backup);
    // A folder where the backup file should be makes writing the backup fail, so the refusal text
    // and the unchanged `lastBackupURL` can be checked.
    QDir().mkpath(paths.backup);
    const std::optional<Refusal> failure = await(storage().backupNow());
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->text.startsWith("Couldn’t create a backup."))
        << failure->text.toStdString();
    EXPECT_EQ(model->storageStatus().lastBackupURL, std::nullopt);
    // The folder is removed so the next backup can write its file.
    QDir(paths.backup).removeRecursively();

    EXPECT_EQ(await(storage().backupNow()), std::nullopt);
    EXPECT_EQ(model->storageStatus().lastBackupURL, paths.backup);
    // The backup is opened read-only with its journal left as it is, and it must hold the one
    // saved layout.
    SQLiteDatabase backup(paths.backup, SQLiteOpenMode::readOnly, SQLiteJournalPolicy::unchanged,
                          2000);
    EXPECT_EQ(LayoutStore::loadLayouts(backup).size(), 1);
}

TEST_F(BackupAndReset, NoBackupOfADatabaseThatDidNotLoadNorOfOneThatIsReopening)
{
    // A good backup first; its bytes are kept to prove that the refusals below never overwrite it.
    ASSERT_EQ(await(storage().backupNow()), std::nullopt);
    const QByteArray goodBackup = [&] {
        QFile file(paths.backup);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    // Ending the model lets `start` open the store anew, this time with the hook below.
    model.reset();

    // The stored shortcut gets a negative key code, so loading reports a storage problem while the
    // store itself stays open, as `hasStore` confirms.
    afterOpen = [this] {
        execute("UPDATE layouts SET shortcut_key_code = -5, shortcut_modifiers = 256");
    };
    start();
    // Cleared so that later openings, such as the retry, load the data unchanged.
    afterOpen = {};
    ASSERT_TRUE(model->storageStatus().storageProblem.has_value());
    ASSERT_TRUE(test::AppModelTestSeam(model).hasStore());
    // A store whose data did not load refuses a backup, and the earlier backup file keeps its
    // exact bytes.
    EXPECT_EQ(await(storage().backupNow()), "Storage is unavailable.");
    QFile file(paths.backup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), goodBackup);

    // While the retry opens the store again, neither a backup nor an edit reaches it.
    execute("UPDATE layouts SET shortcut_key_code = NULL, shortcut_modifiers = NULL");
    // Clearing the shortcut columns makes the data loadable, so the retry below can succeed; the
    // hook then holds the retry's opening on a semaphore, and the atomic flag tells the test the
    // opening has reached it.
    auto opening = std::make_shared<QSemaphore>(0);
    std::atomic<bool> reached = false;
    openFailure = [&, opening] {
        reached = true;
        opening->acquire();
    };
    // While the hook holds the retry, a backup, a rename and a reset are each refused as if the
    // store were unavailable.
    storage().retryStorage();
    ASSERT_TRUE(waitUntil([&] { return bool(reached); }));
    EXPECT_EQ(await(storage().backupNow()), "Storage is unavailable.");
    EXPECT_EQ(await(edits().renameLayout(work.id, "Other")), "Storage is unavailable.");
    EXPECT_EQ(await(storage().resetDatabase()),
              DatabaseResetOutcome::failed("Storage is unavailable."));
    // The hook is cleared before the release so no later opening blocks; the retry then finishes
    // and its bootstrap ends without a problem.
    openFailure = {};
    opening->release();
    ASSERT_TRUE(waitUntil([&] { return !model->storageStatus().isBootstrapping; }));
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    EXPECT_EQ(await(storage().backupNow()), std::nullopt);
}

// A reset is refused for a running capture, then for a write in flight, then for a storage
// problem, each with its own text.
TEST_F(BackupAndReset, AResetIsRefusedWhileWorkIsPending)
{
    const std::function<void()> releaseCapture = holdCapture();
    EXPECT_EQ(await(storage().resetDatabase()),
              DatabaseResetOutcome::failed("Wait for the current operation before resetting."));
    releaseCapture();

    // Holding the store keeps the rename's write in flight, which gives the "A change is being
    // saved" refusal rather than the busy one.
    const std::function<void()> release = holdStore();
    QCoro::Task<std::optional<Refusal>> renaming = edits().renameLayout(work.id, "Deep Work");
    EXPECT_EQ(await(storage().resetDatabase()),
              DatabaseResetOutcome::failed("A change is being saved. Wait before resetting."));
    release();
    // The refused reset did not stop the rename: it still completes once the store is released.
    EXPECT_EQ(await(std::move(renaming)), std::nullopt);

    // Only the presence of a storage problem matters here, not its fields.
    AppModelTestSeam(model).setStorageProblem(
        StorageProblem{QUuid::createUuid(), "t", "m", "", {}, true, {}});
    EXPECT_EQ(await(storage().resetDatabase()),
              DatabaseResetOutcome::failed("Storage is unavailable."));
    AppModelTestSeam(model).setStorageProblem(std::nullopt);

    // None of the refused resets left data removed, a mutation pending or the model busy.
    EXPECT_EQ(model->savedData().layouts.size(), 1);
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
}

TEST_F(BackupAndReset, AResetThatCannotStartChangesNothing)
{
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    model->setHighlightColor(HighlightColor::teal);
    // A folder with content at the reset marker's path keeps the reset from starting, so the test
    // can check that nothing at all was removed.
    QDir().mkpath(paths.resetMarker + "/blocked");

    const DatabaseResetOutcome outcome = await(storage().resetDatabase());
    EXPECT_EQ(outcome.kind, DatabaseResetOutcome::Kind::failed);
    EXPECT_TRUE(outcome.text.startsWith("Reset failed. No saved data removed."))
        << outcome.text.toStdString();
    // The layout is still in both the model and the table, the color is still teal, and the one
    // hot key, the global shortcut, is still registered.
    EXPECT_EQ(model->savedData().layouts.size(), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM layouts").first(), "1");
    EXPECT_EQ(model->settings().highlightColor, HighlightColor::teal);
    EXPECT_EQ(hotKeys.registered().size(), 1);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
    EXPECT_EQ(model->storageStatus().storageNotice, std::nullopt);
}

// Sets every kind of state a reset has to undo, then checks each one went back to how a first
// launch has it.
TEST_F(BackupAndReset, AResetReturnsTheProgramToItsFirstLaunch)
{
    // Everything a reset has to take back: data, settings, hot keys, decisions, windows.
    ASSERT_EQ(await(edits().excludeApp("com.example.mail", "Mail")), std::nullopt);
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)), std::nullopt);
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    ASSERT_EQ(await(edits().associateAutomation(work.id)), std::nullopt);
    model->setAutomationEnabled(true);
    model->setRestoreFlashEnabled(false);
    model->setHighlightColor(HighlightColor::red);
    model->setAppearance(AppearancePreference::dark);
    model->setManageLayoutID(work.id);
    // Moving a window away and restoring gives the model undo info to clear.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    restores().restoreSelectedLayout();
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    ASSERT_TRUE(model->restoreStatus().undoInfo.has_value());
    // The capture stays pending, so `pendingCapture` has a value to clear.
    ASSERT_TRUE(await(capture().beginSave()));
    // An accepted automation trigger sets the signature and time the reset must forget.
    test::AppModelTestSeam(model).automationService().didAcceptTrigger("a setup");
    // Opens each of the program's own windows so the reset can be seen to close all of them.
    for (const QLatin1StringView id :
         {WindowID::saveLayout, WindowID::layoutDetails, WindowID::chooser,
          WindowID::missingDisplays, WindowID::resolution}) {
        presenter->show(QString(id), "Window", {400, 400}, {});
    }
    markers->show(
        {NumberedCandidate{1, test::AppModelTestSeam(model).sessionReferences().begin().value()}});
    // A key written straight to the settings, outside the model, so the empty key list later shows
    // the reset cleared the settings store itself.
    QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel"))
        .setValue(Preferences::didPromptForAccessibilityKey, QStringLiteral("true"));

    EXPECT_EQ(await(storage().resetDatabase()), DatabaseResetOutcome::cleared());

    EXPECT_TRUE(model->savedData().layouts.isEmpty());
    EXPECT_TRUE(model->savedData().exclusions.isEmpty());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM layouts").first(), "0");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM exclusions").first(), "0");
    EXPECT_EQ(model->settings().selectedLayoutID, std::nullopt);
    EXPECT_EQ(model->windowRequests().manageLayoutID, std::nullopt);
    EXPECT_EQ(model->windowRequests().pendingCapture, std::nullopt);
    EXPECT_EQ(model->restoreStatus().lastResult, std::nullopt);
    EXPECT_EQ(model->restoreStatus().undoInfo, std::nullopt);
    // A refresh after the reset still finds no undo info, so nothing left behind brings the undo
    // back.
    await(sessionUpkeep().refresh());
    EXPECT_EQ(model->restoreStatus().undoInfo, std::nullopt);
    EXPECT_EQ(model->settings().globalShortcut, std::nullopt);
    EXPECT_EQ(model->shortcutStatus().activeGlobalShortcut, std::nullopt);
    EXPECT_FALSE(model->settings().automationEnabled);
    // The defaults: restore flash on, blue highlight, system appearance, automation off.
    EXPECT_TRUE(model->settings().restoreFlashEnabled);
    EXPECT_EQ(model->settings().highlightColor, HighlightColor::blue);
    EXPECT_EQ(model->settings().appearance, AppearancePreference::system);
    EXPECT_TRUE(storedSettingKeys().isEmpty()) << storedSettingKeys().join(",").toStdString();
    EXPECT_TRUE(hotKeys.registered().isEmpty());
    EXPECT_TRUE(test::AppModelTestSeam(model).sessionReferences().isEmpty());
    EXPECT_TRUE(markers->panels().isEmpty());
    EXPECT_TRUE(flash->panels().isEmpty());
    for (const QLatin1StringView id :
         {WindowID::saveLayout, WindowID::layoutDetails, WindowID::chooser,
          WindowID::missingDisplays, WindowID::resolution}) {
        EXPECT_FALSE(isOpen(id)) << QString(id).toStdString();
    }
    EXPECT_EQ(test::AppModelTestSeam(model).automationService().lastAcceptedSignature(),
              std::nullopt);
    EXPECT_EQ(test::AppModelTestSeam(model).automationService().lastAcceptedAt(), std::nullopt);
    EXPECT_FALSE(test::AppModelTestSeam(model).automationService().inFlight());
    // The reset made a backup first and records its path.
    EXPECT_EQ(model->storageStatus().lastBackupURL, paths.backup);
    ASSERT_TRUE(model->storageStatus().storageNotice.has_value());
    EXPECT_EQ(model->storageStatus().storageNotice->title, "Saved Data Cleared");
    EXPECT_EQ(model->storageStatus().storageNotice->message,
              "Your layouts and settings are back to a clean slate. Save a new layout whenever "
              "you’re ready.");
    EXPECT_EQ(model->storageStatus().storageNotice->details, std::nullopt);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
    // The store stays open: the program goes on saving.
    EXPECT_TRUE(test::AppModelTestSeam(model).hasStore());
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    // Saving a new layout after the reset proves the store still accepts writes.
    saveCurrentWindows("Fresh");
}

TEST_F(BackupAndReset, AResetWhoseFreshBackupFailsWarns)
{
    QFile::remove(paths.backup);
    // A folder with content at the backup path makes the reset's own backup fail; the reset still
    // clears the data but reports a warning.
    QDir().mkpath(paths.backup + "/blocked");
    const DatabaseResetOutcome outcome = await(storage().resetDatabase());
    ASSERT_EQ(outcome.kind, DatabaseResetOutcome::Kind::clearedWithWarning);
    EXPECT_FALSE(outcome.text.isEmpty());
    EXPECT_TRUE(model->savedData().layouts.isEmpty());
    // No backup was written, so no backup path is recorded.
    EXPECT_EQ(model->storageStatus().lastBackupURL, std::nullopt);
    ASSERT_TRUE(model->storageStatus().storageNotice.has_value());
    EXPECT_EQ(model->storageStatus().storageNotice->title, "Saved Data Cleared");
    EXPECT_EQ(model->storageStatus().storageNotice->message,
              "Your layouts and settings were cleared, but one cleanup step didn’t finish. You can "
              "keep using Ostrel.");
    // The notice carries the outcome's text as its details, next to its fixed title and message.
    EXPECT_EQ(model->storageStatus().storageNotice->details, outcome.text);
}
