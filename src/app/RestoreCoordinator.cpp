#include "app/RestoreCoordinator.h"

#include "app/AppEnvironment.h"
#include "app/AppLog.h"
#include "app/AutomationService.h"
#include "app/RestoreHost.h"
#include "app/WindowPresenter.h"
#include "model/Topology.h"
#include "platform/MarkerOverlayService.h"
#include "platform/RestoredWindowFlashService.h"
#include "platform/ShortcutRecordingSession.h"
#include "platform/WindowService.h"
#include "platform/WriteGate.h"
#include "restore/DisplayMapper.h"
#include "restore/MatchingService.h"
#include "storage/ErrorDescription.h"

#include <QPointer>

namespace ostrel {

namespace {

// Which restore a debug line speaks of: by name while the layout is known, else by its id.
QString describe(const Layout &layout, bool isAutomation = false)
{
    return (isAutomation ? QStringLiteral("Automatic restore of “")
                         : QStringLiteral("Restore of “"))
        + layout.name + u'”';
}

QString describe(const QUuid &layoutID, bool isAutomation = false)
{
    return (isAutomation ? QStringLiteral("Automatic restore of layout ")
                         : QStringLiteral("Restore of layout "))
        + layoutID.toString(QUuid::WithoutBraces);
}

} // namespace

RestoreCoordinator::RestoreCoordinator(Links links)
    : host_(links.host)
    , status_(links.status)
    , sessionWindows_(links.sessionWindows)
    , environment_(links.environment)
    , windows_(links.windows)
    , automation_(links.automation)
    , eligibility_(std::move(links.eligibility))
    , restoreService_(
          std::make_unique<RestoreService>(links.windows, links.environment.system,
                                           [&host = links.host] { return host.currentDisplays(); }))
{
}

RestoreCoordinator::~RestoreCoordinator() = default;

void RestoreCoordinator::stopAndWait()
{
    if (!restoreTask_ || restoreTask_->isReady()) {
        return;
    }
    if (cancellation_) {
        cancellation_->cancel();
    }
    QCoro::Task<void> running = std::move(*restoreTask_);
    restoreTask_.reset();
    // QCoro's blocking wait never returns for a task that throws: catch it in between. Nobody
    // is left to show what it threw, so it is only logged.
    auto settled = [](QCoro::Task<void> pass) -> QCoro::Task<void> {
        try {
            co_await std::move(pass);
        } catch (...) {
            qCWarning(appLog).noquote() << "A restore stopped as the model ended failed:"
                                        << descriptionOf(std::current_exception());
        }
    };
    QCoro::waitFor(settled(std::move(running)));
}

// --- One way in for a restore ------------------------------------------------------------------

// What a request is checked for before anything changes, each answered from the model's state at
// that moment; the first that fails ends the request.
enum class RestoreCoordinator::Check {
    notRecording,     // no shortcut is being recorded, which a press gives way to
    storageProblem,   // no storage problem is shown
    permission,       // the window access is granted
    layout,           // the given layout exists (a press of its shortcut or a click selects it)
    selection,        // a layout is selected
    prompt,           // the missing-display prompt is still open and its layout still exists
    busy,             // no other operation runs
    pendingExclusion, // no exclusion change is being saved
    displays,         // a display could be read
    mapped,           // every saved display has a connected one to go to
};

// A request on its way: what it has looked up so far, each once.
struct RestoreCoordinator::Walk {
    RestoreRequest request;
    // The model's state as the request found it, read once for all of its checks.
    OperationGuard guard;
    std::optional<Layout> layout;
    std::optional<QList<CurrentDisplay>> displays;
    std::optional<DisplayMapping> mapping;

    bool automatic() const
    {
        return request.trigger == RestoreTrigger::automation
            || request.trigger == RestoreTrigger::automaticPass;
    }
    bool isPress() const
    {
        return request.trigger == RestoreTrigger::globalShortcut
            || request.trigger == RestoreTrigger::layoutShortcut;
    }
};

// The checks of each way in, in its own order. The orders differ on purpose:
// - A press checks storage before access and alerts for either, since the panel may be hidden
//   then; after them it goes on as the panel's Restore does, without the two checks it made.
// - The panel's Restore, a row's and the chooser's ask for access first and pass over a busy
//   model and a storage problem without a word, since the panel shows both.
// - Confirmed displays look at a running operation first, so that the prompt stays for a later
//   try instead of being lost to a refusal, and check the choices against the displays
//   connected now.
// - A pass for an operation in hand only looks at what may have changed since its request was
//   checked: another operation, an exclusion change, its layout.
// - Automation has decided everything else, in its own order, before it asks
//   (`AppModel::handleAutomation`, which does not suspend between its checks and this request):
//   only the saved displays are left, mapped without guessing from the arrangement, and a
//   missing one defers the restore instead of asking.
// - Window choices come checked by `applyResolutions`, which answers with texts of its own.
std::span<const RestoreCoordinator::Check> RestoreCoordinator::checksOf(RestoreTrigger trigger)
{
    using enum Check;
    // clang-format off
    static constexpr Check globalShortcut[] =    {notRecording, storageProblem, permission,
                                                  selection, busy, pendingExclusion, displays};
    static constexpr Check layoutShortcut[] =    {notRecording, storageProblem, permission,
                                                  layout, busy, pendingExclusion, displays};
    static constexpr Check panel[] =             {selection, permission, busy, storageProblem,
                                                  pendingExclusion, displays};
    static constexpr Check chooser[] =           {layout, permission, busy, storageProblem,
                                                  pendingExclusion, displays};
    static constexpr Check displaysConfirmed[] = {prompt, busy, displays, pendingExclusion,
                                                  mapped};
    static constexpr Check automation[] =        {mapped};
    static constexpr Check pass[] =              {busy, pendingExclusion, layout};
    // clang-format on
    switch (trigger) {
    case RestoreTrigger::globalShortcut:
        return globalShortcut;
    case RestoreTrigger::layoutShortcut:
        return layoutShortcut;
    case RestoreTrigger::panel:
        return panel;
    case RestoreTrigger::chooser:
        return chooser;
    case RestoreTrigger::automation:
        return automation;
    case RestoreTrigger::displaysConfirmed:
        return displaysConfirmed;
    case RestoreTrigger::choicesApplied:
        return {};
    case RestoreTrigger::pass:
    case RestoreTrigger::automaticPass:
        return pass;
    }
    return {};
}

void RestoreCoordinator::request(RestoreRequest request)
{
    Walk walk{std::move(request), host_.guard(), std::nullopt, std::nullopt, std::nullopt};
    walk.layout = walk.request.layout;
    walk.displays = walk.request.displays;
    for (const Check check : checksOf(walk.request.trigger)) {
        if (!passes(walk, check)) {
            refuse(walk, check);
            return;
        }
    }
    proceed(walk);
}

bool RestoreCoordinator::passes(Walk &walk, Check check)
{
    const auto clear = [&walk](Obstacle obstacle) { return !walk.guard.blocks(obstacle); };
    switch (check) {
    case Check::notRecording:
        return !environment_.shortcutRecordings->active();
    case Check::storageProblem:
        return clear(Obstacle::storageProblem);
    case Check::permission:
        return clear(Obstacle::permission);
    case Check::busy:
        return clear(Obstacle::busy);
    case Check::pendingExclusion:
        return clear(Obstacle::pendingExclusion);
    case Check::layout:
        if (!walk.layout) {
            walk.layout = host_.savedData().layout(walk.request.layoutID);
        }
        if (walk.layout && walk.request.trigger != RestoreTrigger::pass
            && walk.request.trigger != RestoreTrigger::automaticPass) {
            host_.selectLayout(walk.layout->id);
        }
        return walk.layout.has_value();
    case Check::selection:
        walk.layout = host_.selectedLayout();
        return walk.layout.has_value();
    case Check::prompt: {
        const std::optional<MissingDisplayPrompt> &prompt = status_->missingDisplayPrompt;
        walk.layout = prompt ? host_.savedData().layout(prompt->layoutID) : std::nullopt;
        return walk.layout.has_value();
    }
    case Check::displays:
        walk.displays = host_.currentDisplays();
        return !walk.displays->isEmpty();
    case Check::mapped: {
        if (!walk.displays) {
            walk.displays = host_.currentDisplays();
        }
        walk.mapping = DisplayMapper::map(walk.layout->displays, *walk.displays,
                                          walk.request.fallbacks, !walk.automatic());
        return DisplayMapper::missingDisplays(walk.layout->displays, *walk.mapping).isEmpty();
    }
    }
    return true;
}

// What stops a request, for the checks that are the model's state.
std::optional<Obstacle> RestoreCoordinator::obstacleOf(Check check)
{
    switch (check) {
    case Check::storageProblem:
        return Obstacle::storageProblem;
    case Check::permission:
        return Obstacle::permission;
    case Check::busy:
        return Obstacle::busy;
    case Check::pendingExclusion:
        return Obstacle::pendingExclusion;
    case Check::displays:
        return Obstacle::noDisplays;
    default:
        return std::nullopt;
    }
}

void RestoreCoordinator::refuse(const Walk &walk, Check check)
{
    switch (walk.request.trigger) {
    case RestoreTrigger::pass:
    case RestoreTrigger::automaticPass:
        refusePass(walk, check);
        return;
    case RestoreTrigger::automation:
        qCDebug(appLog).noquote() << "Automation did not restore:"
                                  << reason(AutomationDeferral::missingDisplay);
        host_.deferAutomation(AutomationDeferral::missingDisplay);
        return;
    case RestoreTrigger::displaysConfirmed:
        refuseChosenDisplays(walk, check);
        return;
    default:
        refuseUsersRequest(walk, check);
        return;
    }
}

// A pass asked for by an operation already under way: only a pending exclusion change is the
// user's to hear of (or automation's to wait for); the rest drop it with a debug line.
void RestoreCoordinator::refusePass(const Walk &walk, Check check)
{
    const QUuid &id = walk.request.layoutID;
    const bool automatic = walk.automatic();
    const std::optional<Obstacle> obstacle = obstacleOf(check);
    const QString why = obstacle ? logText(*obstacle) + u'.' : QString();
    if (check == Check::pendingExclusion) {
        qCDebug(appLog).noquote() << describe(id, automatic) << "refused:" << why;
        if (automatic) {
            host_.deferAutomation(AutomationDeferral::busy);
        } else {
            host_.publishRefusal(RefusedCommand::restore, *obstacle);
        }
    } else if (check == Check::layout) {
        qCDebug(appLog).noquote() << describe(id, automatic)
                                  << "dropped: the layout no longer exists.";
    } else {
        qCDebug(appLog).noquote() << describe(id, automatic) << "dropped:" << why;
    }
}

// The displays the user chose for the missing ones: the prompt's layout is gone, a missing
// display still has no replacement, or the model's state refuses.
void RestoreCoordinator::refuseChosenDisplays(const Walk &walk, Check check)
{
    if (check == Check::prompt) {
        qCDebug(appLog) << "Restore with the chosen displays dropped: the layout no longer exists.";
        cancelMissingDisplays();
    } else if (check == Check::mapped) {
        qCDebug(appLog).noquote() << describe(*walk.layout)
                                  << "with the chosen displays refused: a missing display has "
                                     "no replacement.";
        host_.publishAlert(QStringLiteral("Choose a Display"),
                           QStringLiteral("Select a connected display for each missing one."));
    } else {
        const Obstacle obstacle = *obstacleOf(check);
        qCDebug(appLog).noquote() << describe(*walk.layout) << "with the chosen displays refused:"
                                  << logText(obstacle) + u'.';
        host_.publishRefusal(RefusedCommand::chooseDisplays, obstacle);
    }
}

// The panel's Restore, the chooser's and the shortcuts' presses.
void RestoreCoordinator::refuseUsersRequest(const Walk &walk, Check check)
{
    const QUuid &id = walk.request.layoutID;
    // A press speaks of its shortcut until it has found its layout, then of the restore.
    const QString press = walk.request.trigger == RestoreTrigger::layoutShortcut
        ? QStringLiteral("Shortcut of layout ") + id.toString(QUuid::WithoutBraces)
        : QStringLiteral("Global shortcut");
    switch (check) {
    case Check::notRecording:
        qCDebug(appLog).noquote() << press << "pressed, ignored: a shortcut is being recorded.";
        return;
    case Check::layout:
        if (walk.isPress()) {
            qCDebug(appLog).noquote() << press << "pressed, dropped: the layout no longer exists.";
        } else {
            qCDebug(appLog).noquote() << describe(id) << "dropped: the layout no longer exists.";
        }
        return;
    case Check::selection:
        if (walk.isPress()) {
            environment_.presenter->showChooser();
        } else {
            qCDebug(appLog) << "Restore dropped: no layout is selected.";
        }
        return;
    default:
        break;
    }
    const Obstacle obstacle = *obstacleOf(check);
    const QString why = logText(obstacle) + u'.';
    if (walk.isPress() && !walk.layout) {
        qCDebug(appLog).noquote() << press << "pressed, refused:" << why;
        const StorageStatus &storage = host_.storageStatus();
        const std::optional<RefusalAlert> alert =
            refusalAlert(RefusedCommand::shortcutPress, obstacle, host_.session().access,
                         storage.storageProblem ? storage.storageProblem->message : QString());
        if (alert) {
            environment_.presenter->presentAlert(alert->title, alert->message);
        }
        return;
    }
    // A busy model or a storage problem refuses without a word.
    qCDebug(appLog).noquote() << describe(*walk.layout) << "refused:" << why;
    host_.publishRefusal(RefusedCommand::restore, obstacle);
}

void RestoreCoordinator::proceed(Walk &walk)
{
    const Layout &layout = *walk.layout;
    if (!walk.displays) {
        walk.displays = host_.currentDisplays();
    }
    switch (walk.request.trigger) {
    case RestoreTrigger::automation: {
        const QString signature = Topology::signature(*walk.displays);
        qCDebug(appLog).noquote() << "Automation restores" << layout.name << "for the displays"
                                  << signature;
        host_.selectLayout(layout.id);
        automation_.didAcceptTrigger(signature);
        restoreTask_.emplace(runRestore(layout, ManualRestoreContext::fresh(layout.id),
                                        *walk.displays, *walk.mapping, true));
        return;
    }
    case RestoreTrigger::displaysConfirmed: {
        ManualRestoreContext context =
            activeManualOperation_.value_or(ManualRestoreContext::fresh(layout.id));
        context.layoutID = layout.id;
        context.fallbacks = walk.request.fallbacks;
        activeManualOperation_ = context;
        closeMissingDisplays();
        host_.selectLayout(layout.id);
        restoreTask_.emplace(runRestore(layout, context, *walk.displays, *walk.mapping, false));
        return;
    }
    case RestoreTrigger::pass:
    case RestoreTrigger::automaticPass: {
        const ManualRestoreContext &context = *walk.request.context;
        restoreTask_.emplace(runRestore(layout, context, *walk.displays,
                                        DisplayMapper::map(layout.displays, *walk.displays,
                                                           context.fallbacks, !walk.automatic()),
                                        walk.automatic()));
        return;
    }
    default:
        break;
    }
    // A request of the user's: its saved displays are mapped as the pass will map them, and a
    // missing one asks first. A new request is a new operation; the window choices go on with
    // theirs.
    const ManualRestoreContext context =
        walk.request.context.value_or(ManualRestoreContext::fresh(layout.id));
    DisplayMapping mapping =
        DisplayMapper::map(layout.displays, *walk.displays, context.fallbacks, true);
    const QList<MissingDisplay> missing = DisplayMapper::missingDisplays(layout.displays, mapping);
    activeManualOperation_ = context;
    if (missing.isEmpty()) {
        restoreTask_.emplace(
            runRestore(layout, context, *walk.displays, std::move(mapping), false));
    } else {
        requestMissingDisplays(layout, missing, *walk.displays);
    }
}

void RestoreCoordinator::restoreSelectedLayout()
{
    request({.trigger = RestoreTrigger::panel});
}

void RestoreCoordinator::restoreLayout(const QUuid &id)
{
    request({.trigger = RestoreTrigger::chooser, .layoutID = id});
}

void RestoreCoordinator::startRestore(ManualRestoreContext context, QList<CurrentDisplay> displays,
                                      bool isAutomation)
{
    const QUuid layoutID = context.layoutID;
    request({.trigger = isAutomation ? RestoreTrigger::automaticPass : RestoreTrigger::pass,
             .layoutID = layoutID,
             .context = std::move(context),
             .displays = std::move(displays)});
}

RestoreService::Progress RestoreCoordinator::progressPublisher()
{
    QPointer<QObject> weak(&host_.lifetime());
    // The coordinator lives as long as the model: while the model is there, so is its status.
    Published<RestoreStatus> *status = &status_;
    // Progress may be reported from another thread than the one that ends the pass, so it can
    // arrive after the pass's result: only the pass still running (its own cancellation flag
    // still the current one) publishes it, never over a result or the next operation.
    std::weak_ptr<CancellationFlag> pass = cancellation_;
    const std::shared_ptr<CancellationFlag> *current = &cancellation_;
    return [weak, status, pass, current](const RestoreProgress &progress) {
        if (!weak) {
            return;
        }
        QMetaObject::invokeMethod(
            weak.data(),
            [weak, status, pass, current, progress] {
                const std::shared_ptr<CancellationFlag> running = pass.lock();
                if (weak && running && running == *current) {
                    status->set(&RestoreStatus::progress, progress);
                }
            },
            Qt::AutoConnection);
    };
}

QCoro::Task<void> RestoreCoordinator::runRestore(Layout restored, ManualRestoreContext context,
                                                 QList<CurrentDisplay> displays,
                                                 DisplayMapping mapping, bool isAutomation)
{
    closeMissingDisplays();
    status_.set(&RestoreStatus::resolutionRequest, std::nullopt);
    environment_.presenter->close(QString(WindowID::resolution));
    clearMarkers();

    status_.update([&](RestoreStatus &status) {
        status.busy = OperationKind::restoring;
        status.progress =
            RestoreProgress{0, restored.entries.isEmpty() ? 1 : restored.entries.size(),
                            std::nullopt, restored.name};
    });
    cancellation_ = std::make_shared<CancellationFlag>();

    QSet<QUuid> entryIDs;
    for (const WindowEntry &entry : restored.entries) {
        entryIDs.insert(entry.id);
    }
    // The windows captured with the layout, then the user's own picks for the entries this
    // operation resolved by hand, which win.
    QHash<QUuid, WindowReference> preferred;
    const QHash<QUuid, WindowReference> &references = sessionWindows_.references;
    for (auto it = references.begin(); it != references.end(); ++it) {
        if (entryIDs.contains(it.key()) && !context.skippedEntryIDs.contains(it.key())) {
            preferred.insert(it.key(), it.value());
        }
    }
    const QHash<QUuid, WindowReference> &resolutions = sessionWindows_.resolutions;
    for (auto it = resolutions.begin(); it != resolutions.end(); ++it) {
        if (entryIDs.contains(it.key()) && context.explicitEntryIDs.contains(it.key())
            && !context.skippedEntryIDs.contains(it.key())) {
            preferred.insert(it.key(), it.value());
        }
    }

    RestoreOptions options;
    options.operationID = context.operationID;
    options.layoutID = restored.id;
    options.fallbackDisplays = context.fallbacks;
    options.preferredWindows = preferred;
    options.explicitEntryIDs = context.explicitEntryIDs;
    options.skippedEntryIDs = context.skippedEntryIDs;
    options.mergeUndo = context.mergeUndo;
    options.isAutomation = isAutomation;
    if (isAutomation) {
        options.eligibility = eligibility_;
        options.writeGate = mouseButtonWriteGate(*environment_.system.pointer);
    }

    QPointer<QObject> self(&host_.lifetime());
    QCoro::Task<RestoreResult> restoring =
        restoreService_->restore(std::move(restored), std::move(displays), std::move(mapping),
                                 host_.savedData().excludedBundleIDs(), std::move(options),
                                 cancellation_, progressPublisher());
    RestoreResult result = co_await restoring;
    if (!self) {
        co_return;
    }
    finishRestore(std::move(result), isAutomation);
}

void RestoreCoordinator::finishRestore(RestoreResult result, bool isAutomation)
{
    publishUndoInfo();
    if (result.permissionLost) {
        host_.permissionLost();
    }
    host_.pruneSessionReferences();
    restoreTask_.reset();
    cancellation_.reset();
    // The result and the end of the pass are one change: no view sees the one without the other.
    status_.update([&](RestoreStatus &status) {
        status.lastResult = result;
        status.progress.reset();
        status.busy.reset();
    });

    if (isAutomation) {
        // The repeat suppression counts from the end of the pass.
        automation_.setLastAcceptedAt(environment_.system.clock->now());
        if (result.ambiguous.isEmpty()) {
            host_.publishAutomationNotice(result.deferredReason.value_or(result.summary));
        } else {
            host_.publishAutomationNotice(result.summary
                                          + QStringLiteral(". Open Ostrel to choose matching "
                                                           "windows."));
        }
        activeManualOperation_.reset();
        return;
    }
    if (result.ambiguous.isEmpty() || !result.layoutID) {
        activeManualOperation_.reset();
    } else {
        status_.set(&RestoreStatus::resolutionRequest,
                    ResolutionRequest{QUuid::createUuid(), *result.layoutID, result.layoutName,
                                      result.ambiguous, host_.currentDisplays()});
        showResolutionWindow();
    }
    if (host_.settings().restoreFlashEnabled) {
        // Only windows put exactly where they were saved; an empty list still ends an earlier
        // flash.
        QList<RestoredWindowFlashTarget> targets;
        for (const EntryResult &entry : result.entries) {
            if (entry.outcome == EntryOutcome::restored && entry.frame) {
                targets.append({*entry.frame, entry.windowID});
            }
        }
        flashRestoredWindows(targets);
    }
}

void RestoreCoordinator::cancelRestore(CancelledBy by)
{
    const std::optional<OperationKind> busy = status_->busy;
    if (busy != OperationKind::restoring && busy != OperationKind::undoing) {
        return;
    }
    if (cancellation_) {
        cancellation_->cancel();
    }
    if (by == CancelledBy::user && status_->progress) {
        RestoreProgress relabelled = *status_->progress;
        relabelled.currentLabel = busy == OperationKind::undoing
            ? QStringLiteral("Cancelling undo…")
            : QStringLiteral("Cancelling…");
        status_.set(&RestoreStatus::progress, std::move(relabelled));
    }
}

// --- Missing displays ------------------------------------------------------------------------

void RestoreCoordinator::requestMissingDisplays(const Layout &requested,
                                                const QList<MissingDisplay> &missing,
                                                const QList<CurrentDisplay> &displays)
{
    if (host_.guard(&displays).blocks(Obstacle::noDisplays)) {
        qCDebug(appLog).noquote() << describe(requested)
                                  << "refused:" << logText(Obstacle::noDisplays) + u'.';
        host_.publishRefusal(RefusedCommand::chooseDisplays, Obstacle::noDisplays);
        activeManualOperation_.reset();
        return;
    }
    if (!activeManualOperation_ || activeManualOperation_->layoutID != requested.id) {
        activeManualOperation_ = ManualRestoreContext::fresh(requested.id);
    }
    status_.set(
        &RestoreStatus::missingDisplayPrompt,
        MissingDisplayPrompt{QUuid::createUuid(), requested.id, requested.name, missing, displays});
    QPointer<QObject> weak(&host_.lifetime());
    environment_.presenter->showMissingDisplays([this, weak] {
        if (weak) {
            cancelMissingDisplays();
        }
    });
}

void RestoreCoordinator::confirmMissingDisplays(const QHash<QString, QString> &fallbacks)
{
    request({.trigger = RestoreTrigger::displaysConfirmed, .fallbacks = fallbacks});
}

void RestoreCoordinator::cancelMissingDisplays()
{
    closeMissingDisplays();
    activeManualOperation_.reset();
}

QString displayDescription(const QString &displayKey, const QList<DisplaySnapshot> &displays)
{
    const QList<DisplaySnapshot> ordered = Topology::sorted(displays);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (ordered[i].identity.key() == displayKey) {
            return QStringLiteral("Display ") + QString::number(i + 1);
        }
    }
    return QStringLiteral("Saved display");
}

void RestoreCoordinator::closeMissingDisplays()
{
    status_.set(&RestoreStatus::missingDisplayPrompt, std::nullopt);
    environment_.presenter->close(QString(WindowID::missingDisplays));
}

// --- Window choices --------------------------------------------------------------------------

void RestoreCoordinator::showResolutionWindow()
{
    QPointer<QObject> weak(&host_.lifetime());
    environment_.presenter->showResolution([this, weak] {
        if (weak) {
            cancelResolution();
        }
    });
}

void RestoreCoordinator::presentResolution()
{
    const std::optional<RestoreResult> &last = status_->lastResult;
    if (!last || last->ambiguous.isEmpty() || !last->layoutID) {
        return;
    }
    if (!activeManualOperation_) {
        activeManualOperation_ = ManualRestoreContext{
            last->operationID.value_or(QUuid::createUuid()), *last->layoutID, {}, {}, {}, false};
    }
    status_.set(&RestoreStatus::resolutionRequest,
                ResolutionRequest{QUuid::createUuid(), *last->layoutID, last->layoutName,
                                  last->ambiguous, host_.currentDisplays()});
    showResolutionWindow();
}

std::optional<Refusal>
RestoreCoordinator::applyResolutions(const QHash<QUuid, WindowReference> &choices,
                                     const QSet<QUuid> &skipped)
{
    if (!status_->resolutionRequest) {
        return QStringLiteral("The window choices are no longer available.");
    }
    if (const std::optional<Obstacle> obstacle =
            host_.guard().first({Obstacle::pendingExclusion, Obstacle::busy})) {
        return *obstacle == Obstacle::pendingExclusion
            ? QStringLiteral("Wait for the exclusion change before choosing windows.")
            : refusalText::waitForCurrentOperation();
    }
    if (!MatchingService::duplicateExplicitEntryIDs(choices).isEmpty()) {
        return QStringLiteral("Choose a different window for each entry.");
    }
    const QList<QUuid> chosen = choices.keys();
    const QSet<QUuid> chosenIDs(chosen.begin(), chosen.end());
    if (chosenIDs.intersects(skipped)) {
        return QStringLiteral("A saved entry cannot be both chosen and skipped.");
    }
    const ResolutionRequest asked = *status_->resolutionRequest;
    const std::optional<Layout> resolved = host_.savedData().layout(asked.layoutID);
    if (!resolved) {
        cancelResolution();
        return refusalText::layoutUnavailable();
    }
    QSet<QUuid> requested;
    for (const AmbiguousEntry &entry : asked.ambiguous) {
        requested.insert(entry.entryID);
    }
    if ((chosenIDs | skipped) != requested) {
        return QStringLiteral("Choose a window or Skip for each entry.");
    }

    QHash<QUuid, WindowReference> &resolutions = sessionWindows_.resolutions;
    for (const QUuid &entryID : requested) {
        resolutions.remove(entryID);
    }
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        resolutions.insert(it.key(), it.value());
    }
    const std::optional<RestoreResult> &last = status_->lastResult;
    ManualRestoreContext context = activeManualOperation_.value_or(
        ManualRestoreContext{last && last->operationID ? *last->operationID : QUuid::createUuid(),
                             asked.layoutID,
                             {},
                             {},
                             {},
                             false});
    context.layoutID = asked.layoutID;
    context.explicitEntryIDs |= requested;
    context.skippedEntryIDs -= requested;
    context.skippedEntryIDs |= skipped;
    context.mergeUndo = true;
    activeManualOperation_ = context;

    closeResolution();
    host_.selectLayout(asked.layoutID);
    request({.trigger = RestoreTrigger::choicesApplied,
             .layoutID = asked.layoutID,
             .layout = *resolved,
             .context = std::move(context)});
    return std::nullopt;
}

void RestoreCoordinator::cancelResolution()
{
    closeResolution();
    activeManualOperation_.reset();
}

void RestoreCoordinator::closeResolution()
{
    status_.set(&RestoreStatus::resolutionRequest, std::nullopt);
    environment_.presenter->close(QString(WindowID::resolution));
    clearMarkers();
}

QCoro::Task<QList<WindowReference>>
RestoreCoordinator::refreshCandidates(QList<WindowReference> candidates)
{
    QList<WindowReference> kept;
    if (candidates.isEmpty()) {
        co_return kept;
    }
    QPointer<QObject> self(&host_.lifetime());
    const QList<CurrentDisplay> displays = host_.currentDisplays();
    for (const WindowReference &candidate : candidates) {
        QCoro::Task<std::optional<WindowReference>> checking =
            windows_.revalidate(candidate, displays);
        std::optional<WindowReference> refreshed = co_await checking;
        if (!self) {
            co_return kept;
        }
        if (refreshed) {
            kept.append(std::move(*refreshed));
        }
    }
    co_return kept;
}

// --- Undo ------------------------------------------------------------------------------------

void RestoreCoordinator::undoLastRestore()
{
    if (!host_.canUndo()) {
        if (host_.guard().blocks(Obstacle::pendingExclusion)) {
            host_.publishRefusal(RefusedCommand::undo, Obstacle::pendingExclusion);
        }
        return;
    }
    cancellation_ = std::make_shared<CancellationFlag>();
    status_.update([](RestoreStatus &status) {
        const UndoInfo &undo = *status.undoInfo;
        status.busy = OperationKind::undoing;
        status.progress =
            RestoreProgress{0, std::max<qint64>(undo.entryCount, 1), std::nullopt, undo.layoutName};
    });
    restoreTask_.emplace(runUndo(host_.savedData().excludedBundleIDs(), cancellation_));
}

QCoro::Task<void> RestoreCoordinator::runUndo(QSet<QString> exclusions,
                                              std::shared_ptr<CancellationFlag> flag)
{
    QPointer<QObject> self(&host_.lifetime());
    // An undo publishes no progress of its own: the count it started with (and "Cancelling
    // undo…" once cancelled) stays until its result arrives.
    RestoreService::Progress ignored = [](const RestoreProgress &) {};
    // The displays as they are when the pass starts, not when Undo was pressed.
    QCoro::Task<std::optional<RestoreResult>> undoing = restoreService_->undo(
        host_.currentDisplays(), std::move(exclusions), std::move(flag), std::move(ignored));
    std::optional<RestoreResult> result = co_await undoing;
    if (!self) {
        co_return;
    }
    finishUndo(std::move(result));
}

void RestoreCoordinator::finishUndo(std::optional<RestoreResult> result)
{
    publishUndoInfo();
    restoreTask_.reset();
    cancellation_.reset();
    const bool permissionLost = result && result->permissionLost;
    status_.update([&](RestoreStatus &status) {
        status.progress.reset();
        if (result) {
            status.lastResult = std::move(result);
        }
        status.busy.reset();
    });
    if (permissionLost) {
        host_.permissionLost();
    }
}

void RestoreCoordinator::publishUndoInfo()
{
    status_.set(&RestoreStatus::undoInfo, restoreService_->undoInfo());
}

void RestoreCoordinator::forgetEverything()
{
    activeManualOperation_.reset();
    restoreService_->clearUndo();
    clearMarkers();
}

// --- Overlays ------------------------------------------------------------------------------

void RestoreCoordinator::clearMarkers()
{
    environment_.markers->clear();
}

void RestoreCoordinator::flashRestoredWindows(const QList<RestoredWindowFlashTarget> &targets)
{
    environment_.flash->flash(targets, host_.settings().highlightColor);
}

} // namespace ostrel
