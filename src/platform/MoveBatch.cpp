/*
 * Runs several `FrameWrite` state machines side by side, keyed by the caller's index. `start`
 * creates a write and `resume` answers its gate; both pass the resulting need to `advance`, which
 * files the index under done, at its gate, or on its way. `collect` asks the backend about every
 * write on its way in a single call and advances the ones that have an answer, which can send them
 * out again. The turn built up so far is then handed over and reset, so each index is reported
 * once per step.
 */
#include "platform/MoveBatch.h"

namespace ostrel {

MoveBatch::MoveBatch(const SystemBackend &system, std::shared_ptr<CancellationFlag> cancellation,
                     double timeout)
    : system_(system)
    , cancellation_(std::move(cancellation))
    , timeout_(timeout)
{
}

void MoveBatch::start(qsizetype index, const PlannedWrite &planned, bool hasGate)
{
    auto write = std::make_unique<FrameWrite>(system_, planned, cancellation_, hasGate, timeout_);
    FrameWrite &started = *write;
    writes_[index] = std::move(write);
    advance(index, started.start());
}

void MoveBatch::resume(qsizetype index, bool gateOpen)
{
    const auto it = writes_.find(index);
    if (it != writes_.end()) {
        // An index that was never started is ignored.
        advance(index, it->second->gateAnswered(gateOpen));
    }
}

void MoveBatch::advance(qsizetype index, FrameWrite::Need need)
{
    FrameWrite &write = *writes_.at(index);
    // A backend that answers a write as it makes it has the answer at once.
    while (need == FrameWrite::Need::answer && write.pending() && write.pending()->answer) {
        need = write.answered();
    }
    switch (need) {
    case FrameWrite::Need::nothing:
        turn_.done.append(index);
        break;
    case FrameWrite::Need::gate:
        turn_.atGate.append(index);
        break;
    case FrameWrite::Need::answer:
        sent_.append(write.pending());
        sentFor_.append(index);
        break;
    }
}

MoveBatch::Turn MoveBatch::collect(bool wait)
{
    // When `wait` is set and a turn is already waiting, it is returned without blocking. Without
    // `wait`, the backend is still polled, but it does not block.
    if (!sent_.isEmpty() && (!wait || turn_.isEmpty())) {
        system_.elements->awaitSizesAndPositions(sent_, wait ? 1 : 0);
        QList<std::shared_ptr<AXPendingFrameWrite>> still;
        QList<qsizetype> stillFor;
        QList<qsizetype> answered;
        // The writes are split, in order, into those answered and those still waiting.
        for (qsizetype k = 0; k < sent_.size(); ++k) {
            if (sent_[k]->answer) {
                answered.append(sentFor_[k]);
            } else {
                still.append(sent_[k]);
                stillFor.append(sentFor_[k]);
            }
        }
        sent_ = std::move(still);
        sentFor_ = std::move(stillFor);
        // Runs after `sent_` is rebuilt, because `advance` may append new pending writes to it.
        for (const qsizetype index : answered) {
            advance(index, writes_.at(index)->answered());
        }
    }
    return std::exchange(turn_, {});
}

const FrameApplyResult &MoveBatch::result(qsizetype index) const
{
    // `at` throws for an index that was never started.
    return writes_.at(index)->result();
}

} // namespace ostrel
