/*
 * Gives real monotonic time and sleeps that a stop token can end early.
 */
#pragma once

#include "model/StoppableWait.h"
#include "system/Clock.h"

namespace ostrel::xdg {

// Real time for the real desktop.
class SteadyClock : public Clock {
public:
    using Clock::sleep;

    TimePoint now() override { return std::chrono::steady_clock::now(); }
    QCoro::Task<void> sleep(Duration duration, std::stop_token stop) override
    {
        // duration_cast truncates toward zero, so a finer duration such as 2.7 ms waits 2 ms.
        co_await StoppableWait::elapsed(
            std::chrono::duration_cast<std::chrono::milliseconds>(duration), std::move(stop));
    }
};

} // namespace ostrel::xdg
