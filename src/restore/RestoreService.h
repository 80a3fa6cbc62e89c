#pragma once

#include "model/CancellationFlag.h"
#include "model/CurrentDisplay.h"
#include "model/Layout.h"
#include "model/RestoreProgress.h"
#include "model/RestoreResult.h"
#include "model/UndoInfo.h"
#include "platform/WindowService.h"
#include "restore/DisplayMapper.h"
#include "restore/RestoreOptions.h"
#include "restore/UndoJournal.h"
#include "system/SystemBackend.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

struct MoveOperation;
struct MoveDecision;

// Carries out restore and undo passes and keeps the one-step undo journal between them.
//
// The journal belongs to the thread that drives the passes (the program's main thread) and is
// read and written only there, each read and the write that follows it in one step with nothing
// awaited between them; a pass that ends publishes its result without another hand-over
// between threads. A pass is a coroutine driven from the caller's thread; its working state is
// its own. The steps that need the window service and nothing from elsewhere between them (a
// restore from the sorting of its entries to its last move, an undo's moves) run as one job of the
// window service, which works on the pass's state while the pass awaits it; the pass suspends
// only for those jobs and the write gate of an automatic restore. Nothing in a pass throws:
// every problem is an outcome in the result.
class RestoreService {
public:
    // Published by the model while a pass runs. Called on the thread that runs the pass, or,
    // while its moves run, on the window service's thread.
    using Progress = std::function<void(const RestoreProgress &)>;
    // The connected displays now, in the display service's order; read on the thread that runs
    // the pass, or, during an undo's moves, on the window service's thread.
    using DisplayReader = std::function<QList<CurrentDisplay>()>;

    RestoreService(WindowService &windowService, SystemBackend backend,
                   DisplayReader currentDisplays);
    ~RestoreService();

    RestoreService(const RestoreService &) = delete;
    RestoreService &operator=(const RestoreService &) = delete;

    // Maps the layout's saved displays onto `displays` as the options say, then restores.
    QCoro::Task<RestoreResult> restore(Layout layout, QList<CurrentDisplay> displays,
                                       QSet<QString> exclusions, RestoreOptions options,
                                       std::shared_ptr<CancellationFlag> cancellation,
                                       Progress progress);
    // The same with the mapping the caller made already, with the options' fallbacks and
    // `!options.isAutomation` for the topology fallback, of the layout's saved displays onto
    // `displays`.
    QCoro::Task<RestoreResult> restore(Layout layout, QList<CurrentDisplay> displays,
                                       DisplayMapping mapping, QSet<QString> exclusions,
                                       RestoreOptions options,
                                       std::shared_ptr<CancellationFlag> cancellation,
                                       Progress progress);

    // None only when there is nothing to undo.
    QCoro::Task<std::optional<RestoreResult>> undo(QList<CurrentDisplay> displays,
                                                   QSet<QString> exclusions,
                                                   std::shared_ptr<CancellationFlag> cancellation,
                                                   Progress progress);

    // What an undo would revert now; none when there is nothing to undo.
    std::optional<UndoInfo> undoInfo() const;
    void clearUndo();

private:
    struct RestorePass;
    struct UndoPass;

    // The steps of a pass. Each coroutine here is awaited at once by its caller, whose pass it
    // works on.
    QSet<QString> runningRegularApplications() const;
    std::optional<RestoreResult> prepare(RestorePass &pass, WindowService::Job &job);
    void checkPreferredWindows(RestorePass &pass, WindowService::Job &job);
    void match(RestorePass &pass);
    // `moved`: the moves were made already, with the preparation.
    QCoro::Task<RestoreResult> movePhase(RestorePass &pass, bool moved);
    void moveAll(RestorePass &pass, WindowService::Job &job);
    QCoro::Task<void> moveGated(RestorePass &pass);
    MoveDecision prepareUndo(UndoPass &pass, WindowService::Job &job, qsizetype index);
    bool trusted() const;

    WindowService &windowService_;
    SystemBackend backend_;
    DisplayReader currentDisplays_;
    std::optional<UndoSnapshot> undoSnapshot_; // touched only on the thread that drives passes
};

} // namespace ostrel
