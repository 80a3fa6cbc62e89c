#pragma once

// What every road benchmark (X11, KWin, GNOME Shell) does alike: runs the event loop while the
// desktop works, times a restore or an undo from the call until the model publishes its result,
// and reduces the times to medians.

#include "app/AppModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <functional>
#include <optional>
#include <vector>

namespace ostrel::bench {

// Runs the event loop until the condition holds; false after `limitMs`.
inline bool runUntil(const std::function<bool()> &condition, int limitMs = 60000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Runs the event loop (the program's own work goes on) while the desktop quiets down.
inline void settle(int quietMs)
{
    QDeadlineTimer quiet(quietMs);
    while (!quiet.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// How many times `a` takes `b`; 0 where `b` was not measured.
inline double ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// The median of each list of times, each the benchmark's counter of that name beside the count
// of windows: the medians in the order given.
template <std::size_t N>
std::array<double, N>
countMedians(benchmark::State &state, int windows,
             const std::pair<const char *, const std::vector<double> *> (&times)[N])
{
    std::array<double, N> medians{};
    state.counters["windows"] = windows;
    for (std::size_t i = 0; i < N; ++i) {
        medians[i] = median(*times[i].second);
        state.counters[times[i].first] = medians[i];
    }
    return medians;
}

// Counts the results of restores (and undos) the model publishes, and when the last one came
// after `timer` started. The connection ends with the watch: the model may outlive it, and a
// capture changes the restore status too (the model is busy while it captures).
struct ResultWatch {
    explicit ResultWatch(AppModel &model)
        : model(model)
    {
        QObject::connect(&model, &AppModel::restoreStatusChanged, &listener, [this] {
            const std::optional<RestoreResult> &result = this->model.restoreStatus().lastResult;
            if (!result || result->id == lastResult) {
                return;
            }
            lastResult = result->id;
            ++results;
            publishedAt = timer.nsecsElapsed();
        });
    }

    // Starts `request` (a restore or an undo) on a started timer and runs the event loop until
    // its result is published and the model is idle again: the milliseconds until it was
    // published, nothing when no result came.
    std::optional<double> time(const std::function<void()> &request)
    {
        const int before = results;
        timer.start();
        request();
        if (!runUntil([&] { return results > before && !model.restoreStatus().busy; })) {
            return std::nullopt;
        }
        return double(publishedAt) / 1e6;
    }

    AppModel &model;
    QObject listener;
    QElapsedTimer timer;
    qint64 publishedAt = 0;
    int results = 0;
    std::optional<QUuid> lastResult;
};

} // namespace ostrel::bench
