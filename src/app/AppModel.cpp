/*
 * Builds the one model object and runs the part of its work that is not handed to a coordinator.
 * The constructor reads the stored settings and then builds the services and coordinators in
 * dependency order. It then sets the starting session eligibility, installs the shortcut and
 * automation callbacks, subscribes to system events and finally starts opening the store. The
 * setters write a `Published` group and the settings file, and every write's outcome lands in the
 * storage status. `guard` gathers the obstacles that the `can…` checks test, and most host calls
 * are forwarded to the coordinator that does the work.
 */
#include "app/AppModel.h"

#include "app/AppLog.h"
#include "app/AutomationService.h"
#include "app/CaptureCoordinator.h"
#include "app/EditCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "app/SessionEligibility.h"
#include "app/SessionUpkeep.h"
#include "app/ShortcutCoordinator.h"
#include "app/StorageUpkeep.h"
#include "model/Preferences.h"
#include "platform/ShortcutRecordingSession.h"
#include "platform/ShortcutService.h"
#include "system/ApplicationEvents.h"
#include "system/DisplayEvents.h"
#include "system/PowerEvents.h"
#include "system/SessionEvents.h"
#include "system/TrustEvents.h"

#include <utility>

namespace ostrel {

namespace {

// The settings go straight into the group: nothing is written back at start-up.
AppSettings storedSettings()
{
    AppSettings settings;
    settings.selectedLayoutID = Preferences::selectedLayoutID();
    settings.automationEnabled = Preferences::automationEnabled();
    settings.restoreFlashEnabled = Preferences::restoreFlashEnabled();
    settings.highlightColor = Preferences::highlightColor();
    settings.globalShortcut = Preferences::decodeShortcut(Preferences::globalShortcutKey);
    settings.appearance = Preferences::appearance();
    return settings;
}

// Until the store opens, it is looked for where it lives by default.
StorageStatus startingStorage(const StorePaths &paths)
{
    StorageStatus status;
    status.storePaths = paths;
    return status;
}

} // namespace

// Members are built in declaration order, so `environment_` is moved in before `displayService_`
// reads its screens. Each `Published` group is given a callback that emits its own change signal.
AppModel::AppModel(AppEnvironment environment, QObject *parent)
    : QObject(parent)
    , environment_(std::move(environment))
    , displayService_(*environment_.system.screens)
    , restoreStatus_([this] { emit restoreStatusChanged(); })
    , storageStatus_([this] { emit storageStatusChanged(); },
                     startingStorage(environment_.defaultStorePaths))
    , settings_([this] { emit settingsChanged(); }, storedSettings())
    , shortcutStatus_([this] { emit shortcutStatusChanged(); })
    , session_([this] { emit sessionChanged(); })
    , savedData_([this] { emit savedDataChanged(); })
    , windowRequests_([this] { emit windowRequestsChanged(); })
{
    // Creating the shortcut service installs its hot-key handler at once.
    shortcutService_ =
        std::make_unique<ShortcutService>(*environment_.hotKeys, environment_.keyLabels);
    // The display callback reads `displayService_`, which already exists at this point.
    automationService_ = std::make_unique<AutomationService>(
        *environment_.system.clock, [this] { return currentDisplays(); }, *environment_.power,
        *environment_.displayEvents);
    // The gate is shared: the restore coordinator and the session upkeep both hold it.
    eligibilityGate_ = std::make_shared<SessionEligibilityGate>();
    // The window service must exist before the restore and capture coordinators, which keep
    // references to it.
    windowService_ = std::make_unique<WindowService>(environment_.system);
    // Each coordinator is handed what is made before it; what it needs of one made later, it
    // asks the model for through its host.
    restores_ = std::make_unique<RestoreCoordinator>(
        RestoreCoordinator::Links{*this, restoreStatus_, sessionWindows_, environment_,
                                  *windowService_, *automationService_, eligibilityGate_});
    // Storage upkeep comes before the edit, shortcut and capture coordinators because they take
    // `*storage_`. The shortcut coordinator also needs `*restores_`.
    storage_ = std::make_unique<StorageUpkeep>(
        StorageUpkeep::Links{*this, storageStatus_, savedData_, environment_});
    edits_ = std::make_unique<EditCoordinator>(
        EditCoordinator::Links{*this, savedData_, windowRequests_, *storage_});
    shortcuts_ = std::make_unique<ShortcutCoordinator>(
        ShortcutCoordinator::Links{*this, shortcutStatus_, savedData_, environment_,
                                   *shortcutService_, *storage_, *restores_});
    capture_ = std::make_unique<CaptureCoordinator>(
        CaptureCoordinator::Links{*this, windowRequests_, savedData_, *windowService_, *storage_});
    // Session upkeep is built last because it is handed the restore coordinator and the shared
    // gate.
    sessionUpkeep_ = std::make_unique<SessionUpkeep>(
        SessionUpkeep::Links{*this, session_, sessionWindows_, environment_, *windowService_,
                             *automationService_, eligibilityGate_, *restores_});

    // Trust is read first, and only then is the starting eligibility taken from session upkeep.
    sessionUpkeep_->readTrust();
    const SessionEligibility session = sessionUpkeep_->currentSessionEligibility();
    session_.set(&SessionStatus::sessionEligible, session.eligible);
    // The published flag and the gate get the same eligibility. A reason goes to the gate only
    // when the session is ineligible: eligible true gives a reason of nullopt.
    eligibilityGate_->set(session.eligible, session.eligible ? std::nullopt : session.reason);

    // A press comes from the event loop already, once the hot keys have done with it (it may
    // register them again); the service goes with the model.
    shortcutService_->onTrigger = [this](const ShortcutTarget &target) {
        // `shortcuts_` is already built when this callback is installed, so the dereference is
        // valid on any press.
        shortcuts_->handleShortcut(target);
    };
    // Automation's reports reach the model through the event loop, and only while it exists.
    automationService_->onStableDisplays = [this](const QList<CurrentDisplay> &displays) {
        // The displays are copied into the queued lambda, so the list survives after the
        // callback's reference argument is gone.
        QMetaObject::invokeMethod(
            this, [this, displays] { handleAutomation(displays); }, Qt::QueuedConnection);
    };
    automationService_->onDeferred = [this](AutomationDeferral deferral) {
        QMetaObject::invokeMethod(
            this, [this, deferral] { handleDeferral(deferral); }, Qt::QueuedConnection);
    };
    // Both callbacks are installed before `start`, so any report from then on has a handler.
    automationService_->start();
    automationService_->setEligible(session.eligible);
    // An ineligible session also cancels any settling, on top of clearing the eligible flag.
    if (!session.eligible) {
        automationService_->cancelSettling();
    }
    observeSystemEvents();
    configureShortcuts();
    // Hot keys are held off while a shortcut is being recorded, so the keys reach the recorder.
    notifications_.add(
        connect(environment_.shortcutRecordings, &ShortcutRecordings::recordingStateChanged, this,
                [this](bool recording) { shortcuts_->recordingChanged(recording); }));

    // The store starts opening only after every coordinator, callback and subscription is in
    // place.
    storage_->startBootstrap();
}

AppModel::~AppModel()
{
    // Restores are stopped and awaited before any member is destroyed, so no restore work is still
    // running against the coordinators and services it uses.
    restores_->stopAndWait();
}

AppCoordinators AppModel::coordinators()
{
    // These references point into objects the model owns, so they stay valid only while the model
    // lives.
    return AppCoordinators{*capture_, *edits_, *shortcuts_, *restores_, *storage_, *sessionUpkeep_};
}

// --- Published state ----------------------------------------------------------------------------

void AppModel::setManageLayoutID(std::optional<QUuid> value)
{
    windowRequests_.set(&WindowRequests::manageLayoutID, value);
}

void AppModel::dismissActiveError(const QUuid &id)
{
    // The alert is cleared only on an id match. For example, if the active error has id A,
    // dismissing B leaves A shown.
    if (windowRequests_->activeError && windowRequests_->activeError->id == id) {
        windowRequests_.set(&WindowRequests::activeError, std::nullopt);
    }
}

void AppModel::setSelectedLayoutID(std::optional<QUuid> value)
{
    // The comparison is made before the assignment, because the old value is gone once the group
    // is set.
    const bool changed = value != settings_->selectedLayoutID;
    settings_.set(&AppSettings::selectedLayoutID, value);
    if (changed) {
        // The settings write returns a problem text or nullopt, and `noteSettingsWrite` publishes
        // either one.
        noteSettingsWrite(Preferences::setSelectedLayoutID(value));
    }
}

// The other settings are written on every assignment, the same value too.

void AppModel::setAutomationEnabled(bool value)
{
    settings_.set(&AppSettings::automationEnabled, value);
    noteSettingsWrite(Preferences::setAutomationEnabled(value));
}

void AppModel::setRestoreFlashEnabled(bool value)
{
    settings_.set(&AppSettings::restoreFlashEnabled, value);
    noteSettingsWrite(Preferences::setRestoreFlashEnabled(value));
}

void AppModel::setHighlightColor(HighlightColor value)
{
    settings_.set(&AppSettings::highlightColor, value);
    noteSettingsWrite(Preferences::setHighlightColor(value));
}

void AppModel::assignGlobalShortcut(std::optional<Shortcut> value)
{
    settings_.set(&AppSettings::globalShortcut, value);
    noteSettingsWrite(Preferences::encodeShortcut(value, Preferences::globalShortcutKey));
}

void AppModel::setAppearance(AppearancePreference value)
{
    settings_.set(&AppSettings::appearance, value);
    noteSettingsWrite(Preferences::setAppearance(value));
}

void AppModel::noteSettingsWrite(const std::optional<QString> &problem)
{
    // A later write that lands means the file works again; what it holds is then what the
    // program shows, but for the settings written before it, which the next change rewrites.
    if (problem) {
        qCWarning(appLog).noquote() << "A setting was not saved:" << *problem;
    }
    // Assigning nullopt here clears a problem left by an earlier failed write.
    storageStatus_.set(&StorageStatus::settingsProblem, problem);
}

// --- Selection and what the user may do now -----------------------------------------------------

std::optional<Layout> AppModel::selectedLayout() const
{
    if (!settings_->selectedLayoutID) {
        return std::nullopt;
    }
    // This is nullopt both when nothing is selected and when the stored id no longer names a saved
    // layout.
    return savedData_->layout(*settings_->selectedLayoutID);
}

void AppModel::selectLayout(const QUuid &id)
{
    if (savedData_->layout(id)) {
        setSelectedLayoutID(id);
    }
}

OperationGuard AppModel::guard(const QList<CurrentDisplay> *displays) const
{
    OperationGuard state;
    state.storageProblem = storageStatus_->storageProblem.has_value();
    // The store counts as unavailable if there is a storage problem, no store has been opened yet,
    // or it is still opening.
    state.storeUnavailable = state.storageProblem || !storage_->store() || storage_->opening();
    state.trusted = session_->permissionTrusted;
    state.busy = restoreStatus_->busy.has_value();
    state.pendingExclusion = savedData_->hasPendingExclusionMutation();
    // A null list counts as having displays, so `guard()` called without arguments never reports
    // missing displays.
    state.hasDisplays = !displays || !displays->isEmpty();
    return state;
}

namespace {

// What stops a capture, a restore and an undo alike.
constexpr std::initializer_list<Obstacle> commandObstacles = {
    Obstacle::permission, Obstacle::busy, Obstacle::pendingExclusion, Obstacle::storageProblem};

} // namespace

bool AppModel::canCapture() const
{
    // The guard is built without displays, so capture is allowed exactly when none of the four
    // command obstacles is present.
    return !guard().first(commandObstacles);
}

bool AppModel::canRestore() const
{
    // Restore needs everything capture does, plus a selected layout that still exists in the saved
    // data.
    return canCapture() && selectedLayout();
}

bool AppModel::canChooseRestore(const Layout &chosen) const
{
    // Only the chosen layout's id is looked up, so a layout that is still saved passes even if its
    // contents have since changed.
    return canCapture() && savedData_->layout(chosen.id);
}

bool AppModel::canUndo() const
{
    // Undo also needs the undo information held in the restore status.
    return canCapture() && restoreStatus_->undoInfo;
}

// --- What the coordinators ask of the model -----------------------------------------------------

void AppModel::publishRefusal(RefusedCommand command, Obstacle obstacle)
{
    // The message is empty when there is no storage problem.
    const QString storageMessage =
        storageStatus_->storageProblem ? storageStatus_->storageProblem->message : QString();
    // `refusalAlert` may yield nothing for some command and obstacle pairs, and then no alert is
    // published.
    if (const std::optional<RefusalAlert> alert =
            refusalAlert(command, obstacle, session_->access, storageMessage)) {
        publishAlert(alert->title, alert->message);
    }
}

void AppModel::publishAlert(const QString &title, const QString &message)
{
    // Each alert gets a fresh id, so dismissing an older alert leaves this one in place.
    windowRequests_.set(&WindowRequests::activeError,
                        UserFacingError{QUuid::createUuid(), title, message});
}

void AppModel::permissionLost()
{
    sessionUpkeep_->setPermissionTrusted(false);
}

void AppModel::setBusy(std::optional<OperationKind> kind)
{
    restoreStatus_.set(&RestoreStatus::busy, kind);
}

void AppModel::deferAutomation(AutomationDeferral deferral)
{
    // The deferral and its notice are set in one update, so the views see them change together.
    session_.update([&](SessionStatus &session) {
        session.lastAutomationDeferral = deferral;
        session.automationNotice = reason(deferral);
    });
}

void AppModel::publishAutomationNotice(QString notice)
{
    session_.set(&SessionStatus::automationNotice, std::move(notice));
}

void AppModel::pruneSessionReferences()
{
    sessionUpkeep_->pruneSessionReferences();
}

void AppModel::rememberReferences(const QHash<QUuid, WindowReference> &references)
{
    sessionUpkeep_->rememberReferences(references);
}

void AppModel::configureShortcuts()
{
    shortcuts_->configureShortcuts();
}

std::optional<Refusal> AppModel::beginMutation(const MutationScope &scope)
{
    return edits_->beginMutation(scope);
}

void AppModel::endMutation(const MutationScope &scope)
{
    edits_->endMutation(scope);
}

QCoro::Task<bool> AppModel::storeLoaded()
{
    // The remembered layout is used when it still exists, then the first saved layout, and
    // otherwise no selection at all.
    const std::optional<QUuid> remembered = Preferences::selectedLayoutID();
    if (remembered && savedData_->layout(*remembered)) {
        setSelectedLayoutID(remembered);
    } else if (!savedData_->layouts.isEmpty()) {
        setSelectedLayoutID(savedData_->layouts.first().id);
    } else {
        setSelectedLayoutID(std::nullopt);
    }

    // The permission, undo info, remembered references, hot keys and eligibility are refreshed
    // once the data is in, in that order.
    sessionUpkeep_->refreshPermissionAndUndoInfo();
    pruneSessionReferences();
    configureShortcuts();
    sessionUpkeep_->updateSessionEligibility();
    // This path always reports success.
    co_return true;
}

// --- System events ------------------------------------------------------------------------------

void AppModel::observeSystemEvents()
{
    // Each signal is handled on a later turn of the event loop, and not at all once the model
    // is gone.
    const auto observe = [this](auto *sender, auto signal, auto handler) {
        // Each connection is held in `notifications_` along with the model's other connections.
        notifications_.add(QObject::connect(sender, signal, this, handler, Qt::QueuedConnection));
    };
    SessionUpkeep *upkeep = sessionUpkeep_.get();
    ApplicationEvents *applications = environment_.applicationEvents;
    SessionEvents *session = environment_.session;
    PowerEvents *power = environment_.power;
    observe(applications, &ApplicationEvents::applicationDidBecomeActive,
            [upkeep] { upkeep->refresh(); });
    observe(environment_.displayEvents, &DisplayEvents::screenParametersChanged,
            [upkeep] { upkeep->handleScreenParametersChanged(); });
    observe(session, &SessionEvents::sessionDidResignActive,
            [upkeep] { upkeep->sessionWentAway(); });
    observe(session, &SessionEvents::sessionDidBecomeActive,
            [upkeep] { upkeep->sessionCameBack(); });
    // Screen sleep, system sleep and screen lock all share the same went-away and came-back
    // handlers as the session signals.
    observe(power, &PowerEvents::screensDidSleep, [upkeep] { upkeep->sessionWentAway(); });
    observe(power, &PowerEvents::screensDidWake, [upkeep] { upkeep->sessionCameBack(); });
    observe(power, &PowerEvents::willSleep, [upkeep] { upkeep->sessionWentAway(); });
    observe(power, &PowerEvents::didWake, [upkeep] { upkeep->sessionCameBack(); });
    observe(session, &SessionEvents::screenLocked, [upkeep] { upkeep->sessionWentAway(); });
    observe(session, &SessionEvents::screenUnlocked, [upkeep] { upkeep->sessionCameBack(); });
    observe(applications, &ApplicationEvents::applicationTerminated,
            [upkeep] { upkeep->pruneSessionReferences(); });
    // Trust changes are observed only when the environment supplies a source for them.
    if (environment_.trustEvents) {
        observe(environment_.trustEvents, &TrustEvents::trustChanged,
                [upkeep] { upkeep->handleTrustChanged(); });
    }
}

} // namespace ostrel
