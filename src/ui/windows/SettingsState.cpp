/*
 * Keeps the state behind the settings pages, shortcut messages, exclusion results and backup and
 * reset reports, and emits changed after each change so the pages read it again. Long operations
 * run as QCoro coroutines that take a QPointer to the object and stop after any co_await if it is
 * gone. Flags set before an await, such as isAdding_, isBackingUp_ and isResetting_, feed the
 * can-predicates that gate further actions. The outcome of a reset clears the messages of the
 * other pages.
 */
#include "ui/windows/SettingsState.h"

#include "app/AppModel.h"
#include "app/EditCoordinator.h"
#include "app/ShortcutCoordinator.h"
#include "app/StorageUpkeep.h"
#include "model/BidiText.h"
#include "ui/panel/ViewEnvironment.h"

#include <QFileInfo>

#include <algorithm>

namespace ostrel {

namespace {

const QString leftQuote = QStringLiteral("“");

// Reads the saved exclusions fresh on each call, so every application is checked against the list
// as it stands at that moment.
bool isExcluded(const AppModel &model, const QString &bundleID)
{
    const QList<AppExclusion> &exclusions = model.savedData().exclusions;
    return std::any_of(exclusions.begin(), exclusions.end(),
                       [&](const AppExclusion &e) { return e.bundleID == bundleID; });
}

} // namespace

SettingsState::SettingsState(const ViewEnvironment &environment, QObject *parent)
    : QObject(parent)
    , model_(environment.model)
    , edits_(environment.edits)
    , shortcuts_(environment.shortcuts)
    , storage_(environment.storage)
    , installed_(environment.installedApplications)
{
}

AppModel *SettingsState::model() const
{
    return model_;
}

// --- Shortcuts ----------------------------------------------------------------------------------

std::optional<QString> SettingsState::shortcutsPageMessage() const
{
    // The message from this object's last shortcut change comes before the model's own shortcut
    // error.
    if (shortcutMessage_) {
        return shortcutMessage_;
    }
    return model_ ? model_->shortcutStatus().shortcutsError : std::nullopt;
}

void SettingsState::changeGlobalShortcut(std::optional<Shortcut> shortcut)
{
    if (!model_) {
        return;
    }
    shortcutMessage_ = textOf(shortcuts_->setGlobalShortcut(shortcut));
    emit changed();
}

void SettingsState::changeLayoutShortcut(std::optional<Shortcut> shortcut, QUuid layoutID)
{
    if (shortcuts_) {
        // The coroutine is started and not awaited: its result arrives later through
        // shortcutMessage_ and changed.
        runLayoutShortcut(this, shortcuts_, shortcut, layoutID);
    }
}

QCoro::Task<void> SettingsState::runLayoutShortcut(QPointer<SettingsState> self,
                                                   CoordinatorHandle<ShortcutCoordinator> shortcuts,
                                                   std::optional<Shortcut> shortcut, QUuid layoutID)
{
    const std::optional<Refusal> refusal =
        co_await shortcuts->setLayoutShortcut(shortcut, layoutID);
    // The object may have been destroyed while the shortcut was being set.
    if (!self) {
        co_return;
    }
    self->shortcutMessage_ = textOf(refusal);
    emit self->changed();
}

// --- Applications -------------------------------------------------------------------------------

bool SettingsState::canChangeExclusions() const
{
    // Exclusions can change only with a live model, no restore running, no batch being added and
    // no exclusion change still pending.
    return model_ && !model_->restoreStatus().busy && !isAdding_
        && !model_->savedData().hasPendingExclusionMutation();
}

void SettingsState::addApplications(const QStringList &locations)
{
    if (locations.isEmpty() || !model_) {
        return;
    }
    // Old results are cleared and announced before the batch starts, so the page drops them at
    // once.
    exclusionError_.reset();
    exclusionMessage_.reset();
    emit changed();
    runBatch(this, model_, edits_, locations);
}

QString SettingsState::applicationName(const InstalledApplication &application,
                                       const QString &location)
{
    // A blank or whitespace-only name falls back to the file's base name, so a location ending in
    // "Foo.app" gives "Foo".
    if (!application.name.trimmed().isEmpty()) {
        return application.name;
    }
    return QFileInfo(location).completeBaseName();
}

QString SettingsState::batchMessage(int added, int alreadyExcluded)
{
    // (1, any) gives "1 app added.", (0, 2) gives "These apps are already excluded.", (0, 0) gives
    // "No apps added." and (3, 0) gives "3 apps added."; alreadyExcluded only matters when nothing
    // was added.
    if (added == 1) {
        return QStringLiteral("1 app added.");
    }
    if (added == 0) {
        return alreadyExcluded > 0 ? QStringLiteral("These apps are already excluded.")
                                   : QStringLiteral("No apps added.");
    }
    return QString::number(added) + QStringLiteral(" apps added.");
}

QCoro::Task<void> SettingsState::runBatch(QPointer<SettingsState> self, QPointer<AppModel> model,
                                          CoordinatorHandle<EditCoordinator> edits,
                                          QStringList locations)
{
    self->isAdding_ = true;
    emit self->changed();
    QStringList failures;
    int added = 0;
    int alreadyExcluded = 0;
    // One after another: each addition is in the model's list before the next is looked at, so
    // the same application chosen twice is added once.
    for (const QString &location : std::as_const(locations)) {
        const std::optional<InstalledApplication> application =
            self->installed_ ? self->installed_->identify(location) : std::nullopt;
        // An application that cannot be identified and one without an app ID fail the same way.
        if (!application || application->bundleID.isEmpty()) {
            failures.append(leftQuote + QFileInfo(location).fileName()
                            + QStringLiteral("” has no app ID. Choose another app."));
            continue;
        }
        if (isExcluded(*model, application->bundleID)) {
            ++alreadyExcluded;
            continue;
        }
        const QString name = applicationName(*application, location);
        const std::optional<Refusal> refusal =
            co_await edits->excludeApp(application->bundleID, name);
        if (!self) {
            co_return;
        }
        // Once the model is gone, the remaining locations are left alone and the results so far
        // are still reported.
        if (!model) {
            break;
        }
        if (refusal) {
            failures.append(leftQuote + BidiText::isolated(name)
                            + QStringLiteral("” was not added. ") + refusal->text);
        } else {
            ++added;
        }
    }
    // Any failure replaces the success message, so counts are shown only when every location went
    // through.
    if (!failures.isEmpty()) {
        self->exclusionError_ = failures.join(QLatin1Char('\n'));
    } else {
        self->exclusionMessage_ = batchMessage(added, alreadyExcluded);
    }
    self->isAdding_ = false;
    emit self->changed();
}

void SettingsState::removeExclusion(const QString &bundleID)
{
    if (edits_) {
        runRemoval(this, edits_, bundleID);
    }
}

QCoro::Task<void> SettingsState::runRemoval(QPointer<SettingsState> self,
                                            CoordinatorHandle<EditCoordinator> edits,
                                            QString bundleID)
{
    self->exclusionError_.reset();
    self->exclusionMessage_.reset();
    emit self->changed();
    const std::optional<Refusal> refusal = co_await edits->removeExclusion(bundleID);
    // Success needs no message here.
    if (!self || !refusal) {
        // The row goes by itself: the model publishes the exclusions again.
        co_return;
    }
    self->exclusionError_ = refusal->text;
    emit self->changed();
}

// --- Storage ------------------------------------------------------------------------------------

bool SettingsState::canBackUp() const
{
    return model_ && !isBackingUp_ && !isResetting_ && !model_->restoreStatus().busy;
}

bool SettingsState::canResetDatabase() const
{
    // A reset waits for startup to end and for every pending change to settle, and storage with a
    // problem cannot be reset.
    if (!model_ || isResetting_ || isBackingUp_ || model_->restoreStatus().busy
        || model_->storageStatus().isBootstrapping
        || !model_->savedData().pendingMutations.isEmpty()) {
        return false;
    }
    return !model_->storageStatus().storageProblem;
}

void SettingsState::backUp()
{
    if (canBackUp()) {
        // runBackup itself does not check, so the gate is here.
        runBackup(this, storage_);
    }
}

QCoro::Task<void> SettingsState::runBackup(QPointer<SettingsState> self,
                                           CoordinatorHandle<StorageUpkeep> storage)
{
    self->isBackingUp_ = true;
    emit self->changed();
    const std::optional<Refusal> refusal = co_await storage->backupNow();
    if (!self) {
        co_return;
    }
    self->isBackingUp_ = false;
    self->backupIsError_ = refusal.has_value();
    if (refusal) {
        self->backupMessage_ = refusal->text;
    } else {
        self->backupMessage_ = QStringLiteral("Backup saved.");
        // A good backup answers the report of a reset that failed or did not finish; a reset
        // that went through keeps its text.
        if (self->resetIsError_) {
            self->resetMessage_.reset();
            self->resetIsError_ = false;
            self->resetWasRejected_ = false;
        }
    }
    emit self->changed();
}

void SettingsState::performReset()
{
    if (!canResetDatabase()) {
        return;
    }
    // The flag goes up before the coroutine starts, so canBackUp and canResetDatabase refuse while
    // the reset runs.
    isResetting_ = true;
    resetMessage_.reset();
    resetIsError_ = false;
    resetWasRejected_ = false;
    emit changed();
    runReset(this, storage_);
}

QCoro::Task<void> SettingsState::runReset(QPointer<SettingsState> self,
                                          CoordinatorHandle<StorageUpkeep> storage)
{
    const DatabaseResetOutcome outcome = co_await storage->resetDatabase();
    if (!self) {
        co_return;
    }
    self->isResetting_ = false;
    // A warning marks the report as an error without a rejection, a failure marks both, and a
    // clean clear marks neither; a later good backup clears only the first two kinds.
    switch (outcome.kind) {
    case DatabaseResetOutcome::Kind::clearedWithWarning:
        self->resetIsError_ = true;
        self->resetMessage_ = outcome.text;
        break;
    case DatabaseResetOutcome::Kind::failed:
        self->resetIsError_ = true;
        self->resetWasRejected_ = true;
        self->resetMessage_ = outcome.text;
        break;
    case DatabaseResetOutcome::Kind::cleared:
        self->resetMessage_ =
            QStringLiteral("Layouts and settings were cleared. Your windows stay open.");
        break;
    }
    // Whatever those pages said was about data that is gone or about to go.
    self->backupMessage_.reset();
    self->backupIsError_ = false;
    self->exclusionMessage_.reset();
    self->exclusionError_.reset();
    self->shortcutMessage_.reset();
    emit self->changed();
}

} // namespace ostrel
