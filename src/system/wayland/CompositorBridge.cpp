#include "system/wayland/CompositorBridge.h"

#include <algorithm>

namespace ostrel::wayland {

std::mutex CompositorBridge::answersMutex_;
std::condition_variable CompositorBridge::answered_;

std::optional<MoveAnswer> BridgeMove::answer() const
{
    std::lock_guard lock(CompositorBridge::answersMutex_);
    return answer_;
}

CompositorBridge::~CompositorBridge() = default;

std::shared_ptr<BridgeMove> CompositorBridge::makeMove(const QString &windowId, const RectD &frame,
                                                       Clock::Duration patience)
{
    auto move = std::make_shared<BridgeMove>();
    move->windowId = windowId;
    move->target = frame;
    move->deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(patience);
    return move;
}

void CompositorBridge::answerMove(const std::shared_ptr<BridgeMove> &move, const MoveAnswer &answer)
{
    {
        std::lock_guard lock(answersMutex_);
        if (move->answer_) {
            return;
        }
        move->answer_ = answer;
    }
    answered_.notify_all();
}

void CompositorBridge::awaitMoves(const QList<std::shared_ptr<BridgeMove>> &moves, qsizetype count)
{
    const qsizetype wanted = std::min(count, qsizetype(moves.size()));
    std::unique_lock lock(answersMutex_);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        qsizetype done = 0;
        std::optional<Deadline> next;
        for (const auto &move : moves) {
            if (!move->answer_ && now >= move->deadline) {
                move->answer_ = MoveAnswer{MoveOutcome::timedOut, std::nullopt};
            }
            if (move->answer_) {
                ++done;
            } else if (!next || move->deadline < *next) {
                next = move->deadline;
            }
        }
        if (done >= wanted || !next) {
            return;
        }
        answered_.wait_until(lock, *next);
    }
}

void CompositorBridge::postSignals(bool windows, bool outputs)
{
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

} // namespace ostrel::wayland
