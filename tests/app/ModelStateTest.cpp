/*
 * Tests the state AppModel keeps and publishes: which stored settings it reads and writes, when
 * its groups signal, which commands its conditions allow, the order in which its edit gate
 * refuses, how errors and notices are dismissed, and the words of its refusals. Each test arranges
 * fake applications or stored settings, calls start() to build the model, and then drives it
 * through the fixture's coordinators (edits(), restores(), capture(), shortcuts()).
 * AppModelTestSeam sets internal state directly when a state is hard to reach. Settings are read
 * back through QSettings under the same organisation and application names, so a test sees exactly
 * what the program stored.
 */
#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"
#include "ForeignWords.h"

#include "app/OperationGuard.h"
#include "model/AutomationDeferral.h"
#include "model/Preferences.h"

#include <QFile>
#include <QSettings>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Opens a fresh QSettings on each call, so it sees whatever the program has written. A missing key
// gives an invalid QVariant, which the tests use to prove that a setting was removed.
QVariant storedSetting(const QString &key)
{
    return QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel")).value(key);
}

void storeSetting(const QString &key, const QVariant &value)
{
    // Uses the same two names as storedSetting, so a value stored here is the one a model started
    // afterwards reads.
    QSettings settings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel"));
    settings.setValue(key, value);
    // sync() writes the value to storage at once, before the test goes on to start or drive the
    // model.
    settings.sync();
}

} // namespace

class ModelState : public AppModelTest {};

// With nothing stored, the first start takes every default. The empty key list at the end shows
// that taking the defaults writes none of them back.
TEST_F(ModelState, FirstStartTakesTheDefaultsAndWritesNoSetting)
{
    start();
    EXPECT_EQ(model->settings().selectedLayoutID, std::nullopt);
    EXPECT_FALSE(model->settings().automationEnabled);
    EXPECT_TRUE(model->settings().restoreFlashEnabled);
    EXPECT_EQ(model->settings().highlightColor, HighlightColor::blue);
    EXPECT_EQ(model->settings().globalShortcut, std::nullopt);
    EXPECT_EQ(model->settings().appearance, AppearancePreference::system);
    // Trust and session eligibility come from the fixture's fake desktop, which grants both unless
    // a test calls setTrust(false).
    EXPECT_TRUE(model->session().permissionTrusted);
    EXPECT_TRUE(model->session().sessionEligible);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
    EXPECT_TRUE(QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel")).allKeys().isEmpty());
}

TEST_F(ModelState, ReadsStoredSettingsAndFallsBackOnValuesItDoesNotKnow)
{
    // One row per pair of texts stored for highlight colour and appearance, with what the model
    // must make of them.
    struct Case {
        const char *highlight;
        const char *appearance;
        HighlightColor expectedColor;
        AppearancePreference expectedAppearance;
    };
    // "magenta" is not a known colour and falls back to blue. "Dark" with a capital falls back to
    // system, so appearance texts are matched case for case.
    const Case cases[] = {
        {"teal", "dark", HighlightColor::teal, AppearancePreference::dark},
        {"magenta", "Dark", HighlightColor::blue, AppearancePreference::system},
        {"graphite", "light", HighlightColor::graphite, AppearancePreference::light},
    };
    // Every key is stored again before each start, so each row reads only its own values.
    for (const Case &c : cases) {
        storeSetting(Preferences::highlightColorKey, QString::fromUtf8(c.highlight));
        storeSetting(Preferences::appearanceKey, QString::fromUtf8(c.appearance));
        storeSetting(Preferences::automationEnabledKey, QStringLiteral("true"));
        // "maybe" is no boolean text, yet restoreFlashEnabled still reads as true, the same value
        // a first start takes.
        storeSetting(Preferences::restoreFlashEnabledKey, QStringLiteral("maybe"));
        // The shortcut is stored through Preferences' own encoding, so the test does not depend on
        // its stored format.
        Preferences::encodeShortcut(Shortcut{40, Shortcut::command | Shortcut::option},
                                    Preferences::globalShortcutKey);
        start();
        EXPECT_EQ(model->settings().highlightColor, c.expectedColor) << c.highlight;
        EXPECT_EQ(model->settings().appearance, c.expectedAppearance) << c.appearance;
        EXPECT_TRUE(model->settings().automationEnabled);
        EXPECT_TRUE(model->settings().restoreFlashEnabled);
        EXPECT_EQ(model->settings().globalShortcut,
                  (Shortcut{40, Shortcut::command | Shortcut::option}));
        // Unknown texts stay stored as they were: reading writes nothing back.
        EXPECT_EQ(storedSetting(Preferences::highlightColorKey).toString(), c.highlight);
        // Destroys the model so that the next row's start() builds a new one, which reads the
        // newly stored values.
        model.reset();
    }
}

// The selection is written only when it changes; every other setting is written on each
// assignment.
TEST_F(ModelState, SettingsAreWrittenOnAssignmentAndTheSelectionOnlyWhenItChanges)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    const Layout work = saveCurrentWindows("Work");
    const Layout play = saveCurrentWindows("Play");
    // Selecting a layout the model does not already hold writes its id at once.
    model->selectLayout(work.id);
    EXPECT_EQ(Preferences::selectedLayoutID(), work.id);

    // Something else in the file: choosing the same layout again leaves it alone.
    storeSetting(Preferences::selectedLayoutIDKey, QStringLiteral("elsewhere"));
    model->selectLayout(work.id);
    EXPECT_EQ(storedSetting(Preferences::selectedLayoutIDKey).toString(), "elsewhere");
    // Deleting the last layout leaves no selection, and no setting.
    model->selectLayout(play.id);
    EXPECT_EQ(await(edits().deleteLayout(work.id)), std::nullopt);
    EXPECT_EQ(await(edits().deleteLayout(play.id)), std::nullopt);
    EXPECT_EQ(model->settings().selectedLayoutID, std::nullopt);
    // An invalid value means the key was removed, not written with an empty id.
    EXPECT_FALSE(storedSetting(Preferences::selectedLayoutIDKey).isValid());

    // The other settings are written on every assignment, even of the value they hold.
    storeSetting(Preferences::automationEnabledKey, QStringLiteral("garbage"));
    // The model already holds false, and "garbage" becomes "false", so the write happens even
    // though the value is unchanged.
    model->setAutomationEnabled(false);
    EXPECT_EQ(storedSetting(Preferences::automationEnabledKey).toString(), "false");
    model->setRestoreFlashEnabled(false);
    EXPECT_EQ(storedSetting(Preferences::restoreFlashEnabledKey).toString(), "false");
    model->setHighlightColor(HighlightColor::pink);
    EXPECT_EQ(storedSetting(Preferences::highlightColorKey).toString(), "pink");
    model->setAppearance(AppearancePreference::dark);
    EXPECT_EQ(storedSetting(Preferences::appearanceKey).toString(), "dark");
    EXPECT_EQ(shortcuts().setGlobalShortcut(Shortcut{1, Shortcut::control | Shortcut::shift}),
              std::nullopt);
    EXPECT_EQ(Preferences::decodeShortcut(Preferences::globalShortcutKey),
              (Shortcut{1, Shortcut::control | Shortcut::shift}));
    // Clearing the shortcut removes its key instead of storing an empty shortcut.
    EXPECT_EQ(shortcuts().setGlobalShortcut(std::nullopt), std::nullopt);
    EXPECT_FALSE(storedSetting(Preferences::globalShortcutKey).isValid());
}

// Records every published RestoreStatus and counts settingsChanged signals through one restore
// pass.
TEST_F(ModelState, AGroupSignalsOnlyRealChangesAndAPassEndsInOneChange)
{
    const QList<AXElement> editor =
        addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    saveCurrentWindows("Work");
    // Seeded with the status before any signal, so the first signal is compared with the state it
    // replaced.
    QList<RestoreStatus> published{model->restoreStatus()};
    int settingsSignals = 0;
    QObject scope; // ends the connections before the locals they fill
    QObject::connect(model.get(), &AppModel::restoreStatusChanged, &scope,
                     [&] { published.append(model->restoreStatus()); });
    QObject::connect(model.get(), &AppModel::settingsChanged, &scope, [&] { ++settingsSignals; });

    // The value it already holds is written again but says nothing; a new one says it once.
    model->setAutomationEnabled(false);
    EXPECT_EQ(settingsSignals, 0);
    model->setAutomationEnabled(true);
    EXPECT_EQ(settingsSignals, 1);

    // Moving the editor away from its saved frame gives the restore a window to move.
    desktop.setFrame(editor[0], {300, 300, 600, 400});
    restores().restoreSelectedLayout();
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    ASSERT_GE(published.size(), 3); // before, running, done
    // Any two statuses that follow each other must differ; an equal pair would be a signal that
    // changed nothing.
    for (qsizetype i = 1; i < published.size(); ++i) {
        EXPECT_FALSE(published[i] == published[i - 1]) << "signal " << i << " changed nothing";
    }
    // No view ever sees the result while the pass still shows as running.
    for (const RestoreStatus &status : published) {
        // A status that carries a result must show neither busy nor progress.
        if (status.lastResult) {
            EXPECT_EQ(status.busy, std::nullopt);
            EXPECT_EQ(status.progress, std::nullopt);
        }
    }
    EXPECT_TRUE(published.last().lastResult.has_value());
}

// Checks, for each state the program can be in, which of capture, restore, choosing a restore and
// undo it allows.
TEST_F(ModelState, ConditionsOfCaptureRestoreChoiceAndUndo)
{
    const QList<AXElement> editor =
        addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    const Layout saved = saveCurrentWindows("Work");
    // A copy of Work under a new id names no stored layout, so choosing it is refused in every
    // state.
    Layout deleted = saved;
    deleted.id = QUuid::createUuid();
    // A restore that moved the window back leaves something to undo.
    desktop.setFrame(editor[0], {300, 300, 600, 400});
    restores().restoreSelectedLayout();
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    ASSERT_TRUE(model->restoreStatus().undoInfo.has_value());

    // Each state is reached the way the program reaches it, and left again.
    using Release = std::function<void()>;
    struct Case {
        const char *state;
        std::function<Release()> apply;
        bool capture, restore, choose, undo;
    };
    // A pending rename blocks nothing, while a pending exclusion blocks all four commands. With
    // nothing selected, only restore is refused.
    const Case cases[] = {
        {"idle", [] { return Release([] {}); }, true, true, true, true},
        {"not trusted",
         [&] {
             setTrust(false);
             return Release([&] { setTrust(true); });
         },
         false, false, false, false},
        {"restoring", [&] { return holdRestore(); }, false, false, false, false},
        {"capturing", [&] { return holdCapture(); }, false, false, false, false},
        {"exclusion pending",
         [&] { return holdEdit([&] { (void)edits().excludeApp("com.example.other", "Other"); }); },
         false, false, false, false},
        {"rename pending",
         [&] { return holdEdit([&] { (void)edits().renameLayout(saved.id, "Renamed"); }); }, true,
         true, true, true},
        {"storage problem", [&] { return breakStorage(); }, false, false, false, false},
        {"nothing selected",
         [&] {
             AppModelTestSeam(model).setSelectedLayoutID(std::nullopt);
             // Leaving the state selects Work again, so the cases after it still have a layout to
             // restore.
             return Release([&] { model->selectLayout(saved.id); });
         },
         true, false, true, true},
        {"no undo",
         [&] {
             const std::optional<UndoInfo> undo = model->restoreStatus().undoInfo;
             // The undo info is copied into the Release by value, because the local goes out of
             // scope before release() runs.
             AppModelTestSeam(model).setUndoInfo(std::nullopt);
             return Release([&, undo] { AppModelTestSeam(model).setUndoInfo(undo); });
         },
         true, true, true, false},
    };
    for (const Case &c : cases) {
        const Release release = c.apply();
        EXPECT_EQ(model->canCapture(), c.capture) << c.state;
        EXPECT_EQ(model->canRestore(), c.restore) << c.state;
        EXPECT_EQ(model->canChooseRestore(saved), c.choose) << c.state;
        EXPECT_FALSE(model->canChooseRestore(deleted)) << c.state;
        EXPECT_EQ(model->canUndo(), c.undo) << c.state;
        release();
        // Undo must be possible again after every release, which shows that each case put back the
        // state the next one relies on.
        ASSERT_TRUE(model->canUndo()) << c.state;
    }
}

// layoutNamed ignores surrounding white space and letter case, and a name made only of white space
// finds nothing.
TEST_F(ModelState, LookupsAndSelection)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    EXPECT_FALSE(model->canRestore());
    const Layout work = saveCurrentWindows("Work");
    EXPECT_EQ(model->savedData().layoutNamed("  wORK\n")->id, work.id);
    EXPECT_EQ(model->savedData().layoutNamed(" \t\n "), std::nullopt);
    EXPECT_EQ(model->savedData().layoutNamed("Play"), std::nullopt);

    // An id with no layout is ignored, and the selection stays on Work.
    model->selectLayout(QUuid::createUuid());
    EXPECT_EQ(model->settings().selectedLayoutID, work.id);
    EXPECT_EQ(model->selectedLayout()->name, "Work");
}

TEST_F(ModelState, TheEditGateRefusesInItsOrder)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    const Layout work = saveCurrentWindows("Work");
    const Layout play = saveCurrentWindows("Play");
    // The problem's fields are placeholders; only whether a problem is present matters to the
    // gate.
    const StorageProblem problem{QUuid::createUuid(), "t", "m", "", {}, true, {}};

    struct Case {
        const char *state;
        std::optional<StorageProblem> problem;
        QSet<MutationScope> pending;
        std::optional<OperationKind> busy;
        const char *expected;
    };
    // The rows are in the gate's order, each keeping the later obstacles in place: a storage
    // problem comes before a pending change of the same scope, that before a pending reset, and
    // that before a busy operation.
    const Case cases[] = {
        {"storage problem first",
         problem,
         {MutationScope::rename(work.id)},
         OperationKind::capturing,
         "Storage is unavailable."},
        {"same scope before reset",
         std::nullopt,
         {MutationScope::rename(work.id), MutationScope::reset()},
         OperationKind::resetting,
         "That change is already in progress."},
        {"reset before busy",
         std::nullopt,
         {MutationScope::reset()},
         OperationKind::resetting,
         "Saved layouts are being reset. Wait for it to finish."},
        {"busy",
         std::nullopt,
         {},
         OperationKind::restoring,
         "Wait for the current operation to finish."},
    };
    for (const Case &c : cases) {
        AppModelTestSeam(model).setStorageProblem(c.problem);
        AppModelTestSeam(model).setPendingMutations(c.pending);
        AppModelTestSeam(model).setBusy(c.busy);
        EXPECT_EQ(await(edits().renameLayout(work.id, "Other")), QString(c.expected)) << c.state;
        // A refused rename adds no scope to the pending set and removes none from it.
        EXPECT_EQ(model->savedData().pendingMutations, c.pending) << c.state;
    }
    AppModelTestSeam(model).setStorageProblem(std::nullopt);
    AppModelTestSeam(model).setBusy(std::nullopt);
    // A rename of one layout does not hold back a rename of another.
    AppModelTestSeam(model).setPendingMutations({MutationScope::rename(work.id)});
    EXPECT_EQ(await(edits().renameLayout(play.id, "Games")), std::nullopt);
    EXPECT_EQ(model->savedData().pendingMutations,
              QSet<MutationScope>{MutationScope::rename(work.id)});
    // Work keeps its name because the pending scope was only set through the seam.
    EXPECT_EQ(model->savedData().layout(work.id)->name, "Work");
}

TEST_F(ModelState, DismissingAnErrorClearsOnlyTheOneShownAndNoticesGoAtOnce)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    saveCurrentWindows("Work");
    // Without trust a restore is refused and raises an error that carries its own id.
    setTrust(false);
    restores().restoreSelectedLayout();
    ASSERT_TRUE(model->windowRequests().activeError.has_value());
    const QUuid shown = model->windowRequests().activeError->id;
    // A second refusal while the first alert is up replaces it; dismissing the first keeps it.
    restores().restoreSelectedLayout();
    ASSERT_TRUE(model->windowRequests().activeError.has_value());
    const QUuid newer = model->windowRequests().activeError->id;
    ASSERT_NE(newer, shown);
    // Dismissing by id clears an error only while it is the one shown, so the stale id leaves the
    // newer error in place.
    model->dismissActiveError(shown);
    EXPECT_EQ(model->windowRequests().activeError->id, newer);
    model->dismissActiveError(newer);
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);

    AppModelTestSeam(model).setStorageNotice(StorageNotice{"Recovered", "Kept a copy.", {}});
    AppModelTestSeam(model).setAutomationNotice(QStringLiteral("No layout is linked."));
    // Each notice has its own dismissal, and dismissing the storage notice leaves the automation
    // notice in place.
    storage().dismissStorageNotice();
    EXPECT_EQ(model->storageStatus().storageNotice, std::nullopt);
    EXPECT_EQ(model->session().automationNotice, QStringLiteral("No layout is linked."));
    sessionUpkeep().dismissAutomationNotice();
    EXPECT_EQ(model->session().automationNotice, std::nullopt);
}

// Gathers every alert text and every deferral reason so that each one can be checked for words
// foreignWords reports.
TEST(ModelTexts, RefusalsAndDeferralsSpeakOfThisDesktop)
{
    // Every alert a refused command can show, and every reason an automatic restore waits.
    QStringList texts;
    for (const RefusedCommand command :
         {RefusedCommand::capture, RefusedCommand::restore, RefusedCommand::chooseDisplays,
          RefusedCommand::undo, RefusedCommand::shortcutPress}) {
        for (const Obstacle obstacle :
             {Obstacle::storageProblem, Obstacle::storeUnavailable, Obstacle::permission,
              Obstacle::busy, Obstacle::pendingExclusion, Obstacle::noDisplays}) {
            // refusalAlert gives no alert for some pairs of command and obstacle, and those pairs
            // are skipped.
            if (const auto alert = refusalAlert(command, obstacle, AccessTexts::ewmh(),
                                                QStringLiteral("Stored."))) {
                texts << alert->title << alert->message;
            }
        }
    }
    // Casts each integer from 0 up to busy into a deferral, covering every deferral whose value
    // lies in that range.
    for (int i = 0; i <= int(AutomationDeferral::busy); ++i) {
        texts << reason(AutomationDeferral(i));
    }
    for (const QString &text : std::as_const(texts)) {
        EXPECT_EQ(foreignWords(text), QStringList()) << text.toStdString();
    }
    // Where access is missing, the alerts say what access is on X11.
    EXPECT_EQ(
        refusalAlert(RefusedCommand::capture, Obstacle::permission, AccessTexts::ewmh())->message,
        "Run a window manager that supports EWMH, then Recheck.");
}

// Each desktop says in its own words what access is there and what to do without it: the model
// publishes the words its backend gives with the trust, and every refusal for want of access
// speaks them.
TEST_F(ModelState, MissingAccessIsToldInTheWordsTheDesktopGives)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    const Layout layout = saveCurrentWindows("Work");
    model->selectLayout(layout.id);
    // The fixture's desktop starts with the EWMH texts.
    EXPECT_EQ(model->session().access, AccessTexts::ewmh());
    const AccessTexts own{.title = "Bridge Needed",
                          .recheck = "Start the bridge, then Recheck.",
                          .chooseRecheck = "Start the bridge, then choose Recheck.",
                          .retry = "Start the bridge, then retry.",
                          .restoreHelp = "Start the bridge to restore this layout",
                          .captureHelp = "Start the bridge to save windows",
                          .readWindows = "The bridge is needed to read open windows.",
                          .meaning = "Access means the bridge answers.",
                          .desktop = "A desktop with a bridge"};
    // The new texts are published together with the change of trust that follows.
    desktop.setAccessTexts(own);
    setTrust(false);
    EXPECT_EQ(model->session().access, own);

    // Formats the active error as "title / message", or gives an empty text when no error is
    // shown.
    const auto alert = [&] {
        const std::optional<UserFacingError> &error = model->windowRequests().activeError;
        return error ? error->title + " / " + error->message : QString();
    };
    // A refused capture and a refused restore use different lines of the same texts: recheck for
    // the first, chooseRecheck for the second.
    EXPECT_FALSE(await(capture().beginSave()));
    EXPECT_EQ(alert(), "Bridge Needed / Start the bridge, then Recheck.");
    // The first alert is dismissed so that the restore's alert is the one read next.
    dismissError();
    restores().restoreSelectedLayout();
    EXPECT_EQ(alert(), "Bridge Needed / Start the bridge, then choose Recheck.");
}
