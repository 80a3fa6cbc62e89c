/*
 * Holds what every compositor bridge shares: the window-kind names, the log names of move
 * outcomes, the frame command and the waiting for moves. A move is a shared `BridgeMove` whose
 * answer is written under one static mutex. `answerMove` sets the answer once and notifies the
 * static condition variable, and `awaitMoves` waits on that variable, stamping `timedOut` on
 * overdue moves itself. Signals, availability changes and log lines coming from a bridge's own
 * threads are queued to the bridge's thread of events, and atomic flags fold repeated posts into
 * one. On glibc, memory taken by refused reports goes back to the system through a fixed mmap
 * threshold and a deferred `malloc_trim`.
 */
#include "system/wayland/CompositorBridge.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ostrel::wayland {

// Both are static, so one mutex and one condition variable serve every move of every bridge. A
// notify wakes all waiters, and each one rechecks only its own moves.
std::mutex CompositorBridge::answersMutex_;
std::condition_variable CompositorBridge::answered_;

BridgeWindowType windowTypeNamed(const QString &name)
{
    // Built once, on the first call. Any unknown name, the empty one included, falls to `other`
    // through `value`'s default.
    static const QHash<QString, BridgeWindowType> types{
        {QStringLiteral("normal"), BridgeWindowType::normal},
        {QStringLiteral("dialog"), BridgeWindowType::dialog},
        // Mutter's own kind for a dialog that holds its parent.
        {QStringLiteral("modal-dialog"), BridgeWindowType::dialog},
        {QStringLiteral("utility"), BridgeWindowType::utility},
        {QStringLiteral("toolbar"), BridgeWindowType::toolbar},
        {QStringLiteral("menu"), BridgeWindowType::menu},
        {QStringLiteral("dock"), BridgeWindowType::dock},
        {QStringLiteral("desktop"), BridgeWindowType::desktop},
        // KWin says "splash", Mutter "splashscreen".
        {QStringLiteral("splash"), BridgeWindowType::splash},
        {QStringLiteral("splashscreen"), BridgeWindowType::splash},
        {QStringLiteral("notification"), BridgeWindowType::notification},
    };
    return types.value(name, BridgeWindowType::other);
}

const char *nameOf(MoveOutcome outcome)
{
    switch (outcome) {
    case MoveOutcome::reached:
        return "reached";
    case MoveOutcome::settled:
        return "settled";
    case MoveOutcome::gone:
        return "the window is gone";
    case MoveOutcome::timedOut:
        return "no answer in time";
    case MoveOutcome::refused:
        return "the compositor would not move it";
    case MoveOutcome::unavailable:
        return "the bridge went away";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "?";
}

QJsonObject frameCommand(const QJsonValue &id, const RectD &frame)
{
    // `std::lround` rounds halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("x"), qint64(std::lround(frame.x))},
                       {QStringLiteral("y"), qint64(std::lround(frame.y))},
                       {QStringLiteral("w"), qint64(std::lround(frame.width))},
                       {QStringLiteral("h"), qint64(std::lround(frame.height))}};
}

std::optional<MoveAnswer> BridgeMove::answer() const
{
    // Locks the same mutex that `answerMove` and `awaitMoves` write under, so the copy never sees
    // a half-written answer.
    std::lock_guard lock(CompositorBridge::answersMutex_);
    return answer_;
}

CompositorBridge::CompositorBridge(QObject *parent)
    : QObject(parent)
{
#ifdef __GLIBC__
    // A report refused as too large has been held whole by then, since the bus hands whole
    // messages: a few buffers of its size, freed at once. glibc serves a large buffer from its
    // heap once one as large has been freed (its bound for mapping a buffer apart follows the
    // largest freed), and keeps the heap it grew: a few refused reports kept the program tens of
    // megabytes larger for good. With the bound fixed, every large buffer is mapped apart and
    // given back to the system when freed.
    [[maybe_unused]] static const bool fixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
#endif
}

CompositorBridge::~CompositorBridge() = default;

std::shared_ptr<BridgeMove> CompositorBridge::makeMove(const QString &windowId, const RectD &frame,
                                                       Clock::Duration patience)
{
    auto move = std::make_shared<BridgeMove>();
    move->windowId = windowId;
    move->target = frame;
    // `patience` is converted to the steady clock's duration; `duration_cast` truncates any finer
    // ticks.
    move->deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(patience);
    return move;
}

void CompositorBridge::answerMove(const std::shared_ptr<BridgeMove> &move, const MoveAnswer &answer)
{
    {
        std::lock_guard lock(answersMutex_);
        // The first answer wins. A late `refused` after the waiter already stamped `timedOut` is
        // dropped, and no notify is sent for it.
        if (move->answer_) {
            return;
        }
        move->answer_ = answer;
    }
    // Notified outside the lock, so woken waiters can take the mutex at once. `notify_all` is used
    // because several `awaitMoves` calls may wait on different moves.
    answered_.notify_all();
}

void CompositorBridge::awaitMoves(const QList<std::shared_ptr<BridgeMove>> &moves, qsizetype count)
{
    // Held-back moves must go out before the wait; otherwise each one would sit until its deadline
    // and be answered `timedOut`.
    sendMoves();
    // With a count of 5 and 3 moves, the call waits for 3. A count of 0 returns after the first
    // pass, which still stamps any move already overdue.
    const qsizetype wanted = std::min(count, qsizetype(moves.size()));
    std::unique_lock lock(answersMutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        qsizetype done = 0;
        std::optional<Deadline> next;
        for (const auto &move : moves) {
            if (!move->answer_ && now >= move->deadline) {
                // The timeout is stamped by the waiter under the lock, so any answer the bridge
                // gives later is ignored by `answerMove`.
                move->answer_ = MoveAnswer{MoveOutcome::timedOut, std::nullopt};
            }
            if (move->answer_) {
                ++done;
            } else if (!next || move->deadline < *next) {
                next = move->deadline;
            }
        }
        // `!next` means every move is answered. Otherwise the call returns once `wanted` moves are
        // done, even while others still wait.
        if (done >= wanted || !next) {
            return;
        }
        // Also wakes on notifies for other moves or bridges and on spurious wakeups; the loop
        // rechecks everything each time.
        answered_.wait_until(lock, *next);
    }
}

void CompositorBridge::postSignals(bool windows, bool outputs)
{
    // `exchange` returns the previous flag, so only the first call since the last delivery posts.
    // The flag is cleared before `emit`, so a change posted while the slots run posts again.
    if (windows && !windowsPosted_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                windowsPosted_ = false;
                emit windowsChanged();
            },
            Qt::QueuedConnection);
    }
    if (outputs && !outputsPosted_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                outputsPosted_ = false;
                emit outputsChanged();
            },
            Qt::QueuedConnection);
    }
}

void CompositorBridge::publishAvailability(bool available)
{
    // Signals only a real change: publishing true twice queues one `availabilityChanged`.
    if (available_.exchange(available) != available) {
        QMetaObject::invokeMethod(
            this, [this] { emit availabilityChanged(); }, Qt::QueuedConnection);
    }
}

void CompositorBridge::giveBackLater(QObject *context)
{
    // At most one trim is pending at a time.
    if (givingBack_.exchange(true)) {
        return;
    }
    // Queued to `context`, it runs once that thread is back in its event loop. `malloc_trim(0)`
    // then returns free heap memory to the system.
    QMetaObject::invokeMethod(
        context,
        [this] {
            givingBack_ = false;
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        },
        Qt::QueuedConnection);
}

void CompositorBridge::answerUnavailable(const QList<std::shared_ptr<BridgeMove>> &moves)
{
    for (const auto &move : moves) {
        // `answerMove` skips moves that already have an answer, so only those still waiting become
        // `unavailable`.
        answerMove(move, MoveAnswer{MoveOutcome::unavailable, std::nullopt});
    }
}

void CompositorBridge::logLater(QtMsgType type, const QLoggingCategory &(*category)(), QString line)
{
    QMetaObject::invokeMethod(
        this,
        [type, category, line = std::move(line)] {
            // Warnings, criticals and fatals are all written as warnings, so a fatal line does not
            // end the program. Everything else, info included, is written as debug.
            switch (type) {
            case QtWarningMsg:
            case QtCriticalMsg:
            case QtFatalMsg:
                qCWarning(category).noquote() << line;
                break;
            default:
                qCDebug(category).noquote() << line;
                break;
            }
        },
        Qt::QueuedConnection);
}

void CompositorBridge::endReceiver(QThread &thread, QObject *receiver)
{
    if (QAbstractEventDispatcher *dispatcher = thread.eventDispatcher()) {
        // `BlockingQueuedConnection` runs the delete on `thread` and waits for it to finish, so
        // this must not be called from `thread` itself or it would deadlock.
        QMetaObject::invokeMethod(
            dispatcher, [receiver] { delete receiver; }, Qt::BlockingQueuedConnection);
        // Cleared so the `delete` below does nothing.
        receiver = nullptr;
    }
    thread.quit();
    // Returns once the thread's run has ended after `quit`.
    thread.wait();
    // A thread that never ran its loop has nothing left to deliver to it.
    delete receiver;
}

} // namespace ostrel::wayland
