/*
 * Tests how the model registers, stores and answers global and per-layout hot keys. A fixture
 * derived from EditorModelTest starts the model and saves one layout named Work. Each test then
 * drives the fake hot-key registry, fake desktop, settings file or database. It reads back the
 * registrations, stored rows, settings and alert text. The cases cover registration from stored
 * data at start, an older settings value, what a press does, re-grabbing when trust arrives late,
 * the order of refusals, keys held off while recording, and registrations kept in line with the
 * store after a failed write.
 */
#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"

#include "model/Preferences.h"
#include "model/ShortcutFormatter.h"
#include "model/StorageError.h"
#include "platform/ShortcutRecordingSession.h"

#include <QMessageBox>
#include <QSettings>
#include <QWidget>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Alt+Super+K and friends (stored as ⌥⌘K): key code 40 is the K position.
const Shortcut commandOptionK{40, Shortcut::command | Shortcut::option};
// Key codes 35 and 38 are used as they stand; each constant differs from commandOptionK in
// modifiers, so any clash in the tests comes only from deliberate reuse.
const Shortcut controlOptionP{35, Shortcut::control | Shortcut::option};
const Shortcut controlShiftJ{38, Shortcut::control | Shortcut::shift};

// Copies the fake registry's entries into Shortcut values in the registry's own order, so a test
// can check the whole registered set with one list equality; an empty registry yields an empty
// list.
QList<Shortcut> registeredShortcuts(const FakeHotKeyRegistry &registry)
{
    QList<Shortcut> shortcuts;
    for (const FakeHotKeyRegistry::Registered &r : registry.registered()) {
        shortcuts.append({r.keyCode, r.modifiers});
    }
    return shortcuts;
}

} // namespace

class Shortcuts : public EditorModelTest {
protected:
    // Starts the model and saves the current windows as Work, whose id the tests use as the target
    // of layout shortcuts.
    void startWithLayout()
    {
        start();
        work = saveCurrentWindows("Work");
    }

    QString alertText() const
    {
        // Joins the alert's text and informative text with " / " so one comparison checks both;
        // with no alert the result is an empty QString, which tests compare against to show that
        // none appeared.
        QMessageBox *alert = presenter->activeAlert();
        return alert ? alert->text() + " / " + alert->informativeText() : QString();
    }
};

TEST_F(Shortcuts, StoredShortcutsAreRegisteredAtStartAndFollowDeletions)
{
    startWithLayout();
    // Destroying the model first means the next start() reads the global shortcut from preferences
    // and the layout shortcut from the database, as a fresh launch would.
    model.reset();
    Preferences::encodeShortcut(commandOptionK, Preferences::globalShortcutKey);
    // Sets key code 35 and control|option on every layout row, which here is only Work, so it
    // reads back as controlOptionP.
    execute(QStringLiteral("UPDATE layouts SET shortcut_key_code = 35, shortcut_modifiers = %1")
                .arg(Shortcut::control | Shortcut::option));

    start();
    // The list comparison is order-sensitive: the global key is expected to be registered before
    // the layout key.
    EXPECT_EQ(registeredShortcuts(hotKeys), (QList<Shortcut>{commandOptionK, controlOptionP}));
    EXPECT_EQ(model->shortcutStatus().activeGlobalShortcut, commandOptionK);
    EXPECT_EQ(model->shortcutStatus().shortcutsError, std::nullopt);
    EXPECT_EQ(model->savedData().perLayoutShortcuts(),
              (QHash<QUuid, Shortcut>{{work.id, controlOptionP}}));

    ASSERT_EQ(await(edits().deleteLayout(work.id)), std::nullopt);
    // Deleting the layout unregisters its key and leaves the global one registered.
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{commandOptionK});
}

TEST_F(Shortcuts, AGlobalShortcutFromAnOlderSettingsFileReadsAsLinuxWritesItAndStillRestores)
{
    startWithLayout();
    model.reset();
    // ⌃⌥R, as the settings file of an earlier version holds it: the R position, control + option.
    {
        // The inner scope destroys this QSettings before start(), so the raw JSON value is written
        // out before the model reads it.
        QSettings settings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel"));
        settings.setValue(Preferences::globalShortcutKey,
                          QByteArray(R"({"keyCode":15,"modifiers":6144})"));
    }
    start();
    // The test expects the old value, key 15 with modifiers 6144, to read as control+option on the
    // R key.
    const Shortcut stored{15, Shortcut::control | Shortcut::option};
    EXPECT_EQ(model->settings().globalShortcut, stored);
    EXPECT_EQ(model->shortcutStatus().activeGlobalShortcut, stored);
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{stored});
    // The value is formatted with Linux modifier names even though it came from the older file.
    EXPECT_EQ(ShortcutFormatter::text(stored, nullptr), "Ctrl+Alt+R");

    desktop.setFrame(editor[0], {300, 300, 400, 300});
    // The press uses the raw numbers from the old file, which must match what was registered.
    ASSERT_TRUE(hotKeys.press(15, 6144));
    settle();
    // Waiting for a result with busy cleared ensures the restore has finished before the frame is
    // compared.
    ASSERT_TRUE(waitUntil([&] {
        return model->restoreStatus().lastResult.has_value() && !model->restoreStatus().busy;
    }));
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));
}

TEST_F(Shortcuts, APressRestoresItsTargetOrOpensTheChooser)
{
    startWithLayout();
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)), std::nullopt);
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);

    // The global shortcut with nothing selected opens the chooser.
    AppModelTestSeam(model).setSelectedLayoutID(std::nullopt);
    ASSERT_TRUE(hotKeys.press(commandOptionK.keyCode, commandOptionK.modifiers));
    settle();
    ASSERT_TRUE(isOpen(WindowID::chooser));
    EXPECT_EQ(presenter->window(QString(WindowID::chooser))->windowTitle(), "Restore Layout");
    EXPECT_EQ(presenter->window(QString(WindowID::chooser))->size(), QSize(440, 575));
    // An empty busy shows the chooser press started no restore.
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);

    // A layout's own shortcut selects and restores it.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    ASSERT_TRUE(hotKeys.press(controlOptionP.keyCode, controlOptionP.modifiers));
    settle();
    EXPECT_EQ(model->settings().selectedLayoutID, work.id);
    ASSERT_TRUE(waitUntil([&] {
        return model->restoreStatus().lastResult.has_value() && !model->restoreStatus().busy;
    }));
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));

    // The global one restores the selection.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    ASSERT_TRUE(hotKeys.press(commandOptionK.keyCode, commandOptionK.modifiers));
    settle();
    // Only busy is awaited here because lastResult already holds the previous restore's value and
    // would pass at once.
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));
}

TEST_F(Shortcuts, AWindowManagerArrivingAfterTheStartMakesTheFirstPressRestore)
{
    startWithLayout();
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    model.reset();

    // A login that starts the program before the window manager.
    desktop.setTrusted(false);
    start();
    ASSERT_FALSE(model->session().permissionTrusted);
    // Counting registry calls before trust arrives lets the check below prove that the change
    // caused a fresh grab.
    const int callsBefore = hotKeys.calls();

    // The fake is made trusted before the event fires, so the model finds trust on when it reacts.
    desktop.setTrusted(true);
    trustEvents.changeTrust();
    settle();
    EXPECT_TRUE(model->session().permissionTrusted);
    EXPECT_GT(hotKeys.calls(), callsBefore) << "the keys were not grabbed again";
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{commandOptionK});

    desktop.setFrame(editor[0], {300, 300, 400, 300});
    ASSERT_TRUE(hotKeys.press(commandOptionK.keyCode, commandOptionK.modifiers));
    settle();
    ASSERT_TRUE(waitUntil([&] {
        return model->restoreStatus().lastResult.has_value() && !model->restoreStatus().busy;
    }));
    // An empty alert text shows that the first press after late trust restored without any alert.
    EXPECT_EQ(alertText(), QString());
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));

    // The window manager leaves: the model follows that too.
    desktop.setTrusted(false);
    trustEvents.changeTrust();
    settle();
    EXPECT_FALSE(model->session().permissionTrusted);
}

TEST_F(Shortcuts, APressAlertsForStorageBeforeAccess)
{
    startWithLayout();
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    setTrust(false);
    // With both a storage problem and no trust, the storage alert comes first, so storage is
    // checked before access.
    AppModelTestSeam(model).setStorageProblem(
        StorageProblem{QUuid::createUuid(), "t", "The folder is gone.", "", {}, true, {}});
    hotKeys.press(commandOptionK.keyCode, commandOptionK.modifiers);
    settle();
    EXPECT_EQ(alertText(), "Ostrel Storage Is Unavailable / The folder is gone.");
    presenter->answerAlert("OK");

    // Clearing the storage problem lets the same press reach the access check and show its alert
    // instead.
    AppModelTestSeam(model).setStorageProblem(std::nullopt);
    hotKeys.press(commandOptionK.keyCode, commandOptionK.modifiers);
    settle();
    EXPECT_EQ(alertText(),
              "Window Manager Needed / Run a window manager that supports EWMH, then "
              "retry.");
    presenter->answerAlert("OK");
    // After both alerts, no restore is running and no window-request error is left behind.
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);
}

TEST_F(Shortcuts, APressWhileAShortcutIsRecordedDoesNothingAndTheKeysAreOff)
{
    startWithLayout();
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    QWidget window;
    window.show();
    window.activateWindow();
    window.setFocus();
    settle();
    // Beginning a recording is expected to unregister every hot key, as the next checks show.
    ShortcutRecordingSession recording(shortcutRecordings, nullptr);
    recording.begin([](std::optional<Shortcut>) {});
    ASSERT_EQ(shortcutRecordings.active(), &recording);
    EXPECT_TRUE(hotKeys.registered().isEmpty());
    // A press that still arrives is ignored.
    hotKeys.deliver(HotKeyID{0x6C61796F, 1});
    settle();
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    EXPECT_FALSE(isOpen(WindowID::chooser));

    // Changing a shortcut ends the recording first.
    ASSERT_EQ(shortcuts().setGlobalShortcut(controlShiftJ), std::nullopt);
    // Setting a shortcut ends the active recording and registers the new global key in place of
    // the old one.
    EXPECT_EQ(shortcutRecordings.active(), nullptr);
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{controlShiftJ});
}

TEST_F(Shortcuts, EveryModelHoldsItsKeysOffWhileRecordingAndOneGoneLeavesTheOthers)
{
    startWithLayout();
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    {
        // A second model, built later and gone again, must not take the first one's place.
        FakeHotKeyRegistry otherKeys;
        AppEnvironment other = environment();
        other.hotKeys = &otherKeys;
        // The second model's store open throws, so it never loads layouts; it is only built, left
        // to finish bootstrapping, and destroyed.
        other.openStore = []() -> StorageOpenResult {
            throw StorageError::openFailed(QStringLiteral("elsewhere"));
        };
        AppModel second(other);
        // Waiting until bootstrapping ends makes sure the second model is fully set up before the
        // scope destroys it.
        ASSERT_TRUE(waitUntil([&] { return !second.storageStatus().isBootstrapping; }));
    }
    QWidget window;
    window.show();
    window.activateWindow();
    window.setFocus();
    settle();
    ShortcutRecordingSession recording(shortcutRecordings, nullptr);
    recording.begin([](std::optional<Shortcut>) {});
    // The first model's keys still go off while recording and come back after stop, so the second
    // model's lifetime did not detach the first from recordings.
    EXPECT_TRUE(hotKeys.registered().isEmpty());
    recording.stop();
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{commandOptionK});
}

TEST_F(Shortcuts, TheGlobalShortcutIsTriedBeforeItIsKept)
{
    startWithLayout();
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)), std::nullopt);
    const QString keysP = ShortcutFormatter::text(controlOptionP, nullptr);

    // A held capture refuses the change with the general wait message.
    const std::function<void()> releaseCapture = holdCapture();
    EXPECT_EQ(shortcuts().setGlobalShortcut(commandOptionK),
              "Wait for the current operation before changing shortcuts.");
    releaseCapture();
    // These set pending mutations directly through the seam: a pending reset gets the general wait
    // message, a pending shortcut mutation its own.
    AppModelTestSeam(model).setPendingMutations({MutationScope::reset()});
    EXPECT_EQ(shortcuts().setGlobalShortcut(commandOptionK),
              "Wait for the current operation before changing shortcuts.");
    AppModelTestSeam(model).setPendingMutations({MutationScope::shortcut(QUuid::createUuid())});
    EXPECT_EQ(shortcuts().setGlobalShortcut(commandOptionK),
              "Wait for the current shortcut change to finish.");
    AppModelTestSeam(model).setPendingMutations({});

    // A clash with Work's key is refused and reported in shortcutsError, while neither the setting
    // nor the preference is written.
    EXPECT_EQ(shortcuts().setGlobalShortcut(controlOptionP),
              keysP + " is used by another layout. Choose another shortcut.");
    EXPECT_EQ(model->shortcutStatus().shortcutsError,
              keysP + " is used by another layout. Choose another shortcut.");
    EXPECT_EQ(model->settings().globalShortcut, std::nullopt);
    EXPECT_EQ(Preferences::decodeShortcut(Preferences::globalShortcutKey), std::nullopt);

    // Storage does not matter to the global shortcut.
    AppModelTestSeam(model).setStorageProblem(
        StorageProblem{QUuid::createUuid(), "t", "m", "", {}, true, {}});
    // With storage unavailable, the global shortcut is still set, since it is kept in preferences
    // rather than the database.
    EXPECT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    EXPECT_EQ(model->shortcutStatus().shortcutsError, std::nullopt);
    EXPECT_EQ(model->shortcutStatus().activeGlobalShortcut, commandOptionK);
    EXPECT_EQ(Preferences::decodeShortcut(Preferences::globalShortcutKey), commandOptionK);
    // Layout shortcuts, unlike the global one, still need storage.
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(controlShiftJ, work.id)),
              "Storage is unavailable.");
    AppModelTestSeam(model).setStorageProblem(std::nullopt);

    // A key another program holds is refused; the previous set is registered again.
    hotKeys.refuse(controlShiftJ.keyCode, controlShiftJ.modifiers);
    const std::optional<Refusal> refused = shortcuts().setGlobalShortcut(controlShiftJ);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->text.endsWith("is in use or reserved. Choose another shortcut."));
    // After the refusal, the setting keeps the old key and the previous set is registered again,
    // global first.
    EXPECT_EQ(model->settings().globalShortcut, commandOptionK);
    EXPECT_EQ(registeredShortcuts(hotKeys), (QList<Shortcut>{commandOptionK, controlOptionP}));

    // Clearing removes the preference key entirely rather than storing an empty value, and
    // unregisters only the global key.
    EXPECT_EQ(shortcuts().setGlobalShortcut(std::nullopt), std::nullopt);
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{controlOptionP});
    EXPECT_FALSE(QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel"))
                     .contains(Preferences::globalShortcutKey));
}

TEST_F(Shortcuts, ALayoutShortcutIsRegisteredThenStored)
{
    startWithLayout();
    ASSERT_EQ(shortcuts().setGlobalShortcut(commandOptionK), std::nullopt);
    const QString keysK = ShortcutFormatter::text(commandOptionK, nullptr);

    // A clash with the global key is refused before any write, so the row stays NULL and no
    // mutation is left pending.
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(commandOptionK, work.id)),
              keysK + " is used by the global shortcut. Choose another shortcut.");
    EXPECT_EQ(rows("SELECT shortcut_key_code FROM layouts"), QStringList{"NULL"});
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());

    // An unknown layout id is refused before the busy checks.
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, QUuid::createUuid())),
              "That layout is no longer available.");
    const std::function<void()> releaseCapture = holdCapture();
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)),
              "Wait for the current operation to finish.");
    releaseCapture();
    AppModelTestSeam(model).setPendingMutations({MutationScope::shortcut(QUuid::createUuid())});
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)),
              "Wait for the current shortcut change to finish.");
    AppModelTestSeam(model).setPendingMutations({});

    EXPECT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)), std::nullopt);
    // The row holds 35 and the control|option value, joined by "|" as rows() formats columns.
    EXPECT_EQ(rows("SELECT shortcut_key_code, shortcut_modifiers FROM layouts"),
              QStringList{QStringLiteral("35|%1").arg(Shortcut::control | Shortcut::option)});
    EXPECT_EQ(model->savedData().layout(work.id)->shortcut, controlOptionP);
    // The same value again is no clash with itself.
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)), std::nullopt);
    // Clearing writes NULL to both columns and unregisters only the layout key.
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(std::nullopt, work.id)), std::nullopt);
    EXPECT_EQ(rows("SELECT shortcut_key_code, shortcut_modifiers FROM layouts"),
              QStringList{"NULL|NULL"});
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{commandOptionK});
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
}

TEST_F(Shortcuts, AFailedWriteOrReloadLeavesTheHotKeysMatchingTheStore)
{
    startWithLayout();
    // The BEFORE trigger aborts any update of shortcut_key_code, so the write fails with the
    // database message appended and nothing is registered or cached.
    execute("CREATE TRIGGER refuse BEFORE UPDATE OF shortcut_key_code ON layouts "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(await(shortcuts().setLayoutShortcut(controlOptionP, work.id)),
              "Couldn’t save changes. refused");
    EXPECT_TRUE(registeredShortcuts(hotKeys).isEmpty());
    EXPECT_EQ(model->savedData().layout(work.id)->shortcut, std::nullopt);
    execute("DROP TRIGGER refuse");

    // The write is stored but the list cannot be read back: the hot keys follow what was stored.
    execute("CREATE TRIGGER damage AFTER UPDATE OF shortcut_key_code ON layouts "
            "BEGIN UPDATE layouts SET created_at = -1e300; END;");
    const std::optional<Refusal> failure =
        await(shortcuts().setLayoutShortcut(controlOptionP, work.id));
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(rows("SELECT shortcut_key_code FROM layouts"), QStringList{"35"});
    // Although a failure is reported, the registration and the cached layout follow the stored 35,
    // and no mutation stays pending.
    EXPECT_EQ(registeredShortcuts(hotKeys), QList<Shortcut>{controlOptionP});
    EXPECT_EQ(model->savedData().layout(work.id)->shortcut, controlOptionP);
    EXPECT_TRUE(model->savedData().pendingMutations.isEmpty());
}
