#pragma once

#include "app/ManualRestoreContext.h"
#include "app/OperationGuard.h"
#include "app/Published.h"
#include "app/Refusal.h"
#include "app/RestoreStatus.h"
#include "app/SessionWindows.h"
#include "model/CancellationFlag.h"
#include "model/CurrentDisplay.h"
#include "model/Layout.h"
#include "model/MissingDisplay.h"
#include "model/RestoreResult.h"
#include "model/WindowReference.h"
#include "restore/RestoreService.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <span>

namespace ostrel {

class AutomationService;
class RestoreHost;
class SessionEligibilityGate;
class WindowService;
struct AppEnvironment;
struct RestoredWindowFlashTarget;

// "Display N" in the numbering of the missing-display prompt, or "Saved display".
QString displayDescription(const QString &displayKey, const QList<DisplaySnapshot> &displays);

// The ways a restore is asked for. Each has checks of its own, in an order of its own (the table
// in RestoreCoordinator.cpp).
enum class RestoreTrigger {
    globalShortcut,    // the global hot key: the selected layout, else the layout chooser
    layoutShortcut,    // a layout's own hot key
    panel,             // the panel's Restore button: the selected layout
    chooser,           // a row's Restore or the layout chooser: a given layout
    automation,        // settled displays, once automation has picked the one linked layout
    displaysConfirmed, // the missing-display prompt answered
    choicesApplied,    // the window choices answered, checked by `applyResolutions` already
    pass,              // a pass for an operation in hand (`startRestore`), manual
    automaticPass,     // the same, automatic
};

// One restore request and what its caller knows already; the rest is looked up on the way.
struct RestoreRequest {
    RestoreTrigger trigger = RestoreTrigger::panel;
    QUuid layoutID = {};                                // the given layout; none: the selected one
    std::optional<Layout> layout = {};                  // found already by the caller's checks
    std::optional<ManualRestoreContext> context = {};   // the operation a pass or choice continues
    QHash<QString, QString> fallbacks = {};             // the displays chosen in the prompt
    std::optional<QList<CurrentDisplay>> displays = {}; // read already by the caller
};

// The model's side of a restore and of its undo, start to end: the checks before a pass, the
// missing-display prompt and the window choices that come before or after it, the pass on the
// restore service with its progress and result, and the overlays it shows. It keeps the restore
// status, which the model publishes, and lives exactly as long as that model, so its coroutines
// look at the model before they touch anything after an await.
class RestoreCoordinator {
public:
    struct Links {
        RestoreHost &host;
        Published<RestoreStatus> &status;
        SessionWindows &sessionWindows;
        const AppEnvironment &environment;
        WindowService &windows;
        AutomationService &automation;
        std::shared_ptr<SessionEligibilityGate> eligibility;
    };

    explicit RestoreCoordinator(Links links);
    ~RestoreCoordinator();
    RestoreCoordinator(const RestoreCoordinator &) = delete;
    RestoreCoordinator &operator=(const RestoreCoordinator &) = delete;

    // The one way in for every restore: the request's checks, each once and in its trigger's
    // order, then the layout, the displays and their mapping, looked up once and handed on to
    // the missing-display prompt or to the pass.
    void request(RestoreRequest request);

    // The faces the views and the shortcuts know, each a request of its kind.
    void restoreSelectedLayout();
    // Selects a layout that exists and restores it; any other identifier does nothing.
    void restoreLayout(const QUuid &id);
    // A pass for the operation on these displays; refused without a word while another runs.
    void startRestore(ManualRestoreContext context, QList<CurrentDisplay> displays,
                      bool isAutomation);

    // Who asks a running restore or undo to stop. The user sees the progress say so; the
    // session, the screens and the window access going away only set the pass's flag.
    enum class CancelledBy { user, circumstances };
    // Asks the running restore or undo to stop before its next window; nothing while idle.
    void cancelRestore(CancelledBy by = CancelledBy::user);
    void confirmMissingDisplays(const QHash<QString, QString> &fallbacks);
    void cancelMissingDisplays();
    void presentResolution();
    [[nodiscard]] std::optional<Refusal>
    applyResolutions(const QHash<QUuid, WindowReference> &choices, const QSet<QUuid> &skipped);
    void cancelResolution();
    // The candidates that still exist, refreshed, in the given order.
    QCoro::Task<QList<WindowReference>> refreshCandidates(QList<WindowReference> candidates);
    void undoLastRestore();

    void publishUndoInfo();
    // Forgets the operation in hand, the undo journal and the markers, after the saved data
    // was erased.
    void forgetEverything();
    // A pass still running would come back to services that are about to go: it is asked to
    // stop and waited for (it stops before its next window).
    void stopAndWait();

    const std::optional<ManualRestoreContext> &activeManualOperation() const
    {
        return activeManualOperation_;
    }
    const std::shared_ptr<CancellationFlag> &cancellation() const { return cancellation_; }

private:
    enum class Check;
    struct Walk;

    static std::span<const Check> checksOf(RestoreTrigger trigger);
    bool passes(Walk &walk, Check check);
    static std::optional<Obstacle> obstacleOf(Check check);
    void refuse(const Walk &walk, Check check);
    void refusePass(const Walk &walk, Check check);
    void refuseChosenDisplays(const Walk &walk, Check check);
    void refuseUsersRequest(const Walk &walk, Check check);
    void proceed(Walk &walk);
    // The pass from its start, with every check behind it and the mapping it is to use, to its
    // published result.
    QCoro::Task<void> runRestore(Layout restored, ManualRestoreContext context,
                                 QList<CurrentDisplay> displays, DisplayMapping mapping,
                                 bool isAutomation);
    void finishRestore(RestoreResult result, bool isAutomation);
    QCoro::Task<void> runUndo(QSet<QString> exclusions, std::shared_ptr<CancellationFlag> flag);
    void finishUndo(std::optional<RestoreResult> result);
    RestoreService::Progress progressPublisher();
    void requestMissingDisplays(const Layout &layout, const QList<MissingDisplay> &missing,
                                const QList<CurrentDisplay> &displays);
    void closeMissingDisplays();
    void closeResolution();
    void showResolutionWindow();
    void clearMarkers();
    void flashRestoredWindows(const QList<RestoredWindowFlashTarget> &targets);

    RestoreHost &host_;
    Published<RestoreStatus> &status_;
    SessionWindows &sessionWindows_;
    const AppEnvironment &environment_;
    WindowService &windows_;
    AutomationService &automation_;
    std::shared_ptr<SessionEligibilityGate> eligibility_;
    std::unique_ptr<RestoreService> restoreService_;
    std::shared_ptr<CancellationFlag> cancellation_;
    std::optional<ManualRestoreContext> activeManualOperation_;
    std::optional<QCoro::Task<void>> restoreTask_;
};

} // namespace ostrel
