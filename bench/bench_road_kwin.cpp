// The program's road under a private headless KWin on Wayland (two outputs, Xwayland) with 20,
// and then 100, windows of as many processes, half of them native Wayland (Qt) and half X
// clients on Xwayland, the model wired as on a Plasma Wayland desktop (the KWin backend chosen
// by the wiring itself) and running on the real clock:
// - a restore from the call until its result is published, every window moved back with its
//   move answered by KWin (landed and still, or settled elsewhere); the first restore after the
//   program started is timed apart, from several starts;
// - the undo of that restore, the same way;
// - the floor: one script call that sets every frame without waiting for any window, until
//   every window stands in place as KWin reports it; the restore's floor sets the layout's
//   frames, the undo's ("back") the frames the undo puts back, from the same places as the
//   undo: the clients' redrawing at the one size or the other is not the program's to answer;
// - with 20 native windows (Qt on Wayland), the restore a person starts: the global shortcut
//   pressed through KWin's fake input (a keyboard held open), timed from the press until every
//   window stands in place as KWin reports it (and until the result is published), against the
//   same floor.

#include "KWinSession.h"
#include "WaylandRoad.h"

#include "app/ShortcutCoordinator.h"
#include "system/kwin/KWinBridge.h"

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

// With the program's debug lines on (QT_LOGGING_RULES="ostrel.*.debug=true"), the bench's own
// marks among them, on the same clock: when it pressed the key, when it saw the windows in place.
Q_LOGGING_CATEGORY(benchLog, "ostrel.bench", QtWarningMsg)

constexpr int iterations = 10;
constexpr int firstStarts = 10;
// Each timed step starts on a KWin that has finished with the work before it.
constexpr int quietBeforeEachStepMs = 1000;

// The desktop, made before the application (whose windows live on its Xwayland).
std::unique_ptr<test::KWinSession> desktop;

// The windows of one run, the bench's own hands on them (a script of its own), and the program.
struct Road : WaylandRoad<kwin::KWinBridge> {
    // Half of the windows native and half X clients on Xwayland, or all native.
    explicit Road(int count, bool allNative = false)
        : WaylandRoad(desktop->busAddress(), QStringLiteral("bench-road-kwin"),
                      quietBeforeEachStepMs)
        , session(*desktop)
    {
        kwin::KWinBridge::Options options;
        options.scriptName = QStringLiteral("ostrel-bench-hands");
        options.readOutputDevices = false;
        hands = std::make_unique<kwin::KWinBridge>(bus, options);
        if (!hands->start()) {
            problem = "the bench's own script did not answer";
            return;
        }
        for (int i = 0; i < count; ++i) {
            test::WindowPlan plan = nextWindow();
            if (allNative || i % 2 == 0) {
                plan.toolkit = test::Toolkit::qt;
                plan.appId = "org.ostrel.Bench" + std::to_string(i);
            } else {
                plan.toolkit = test::Toolkit::x11;
                plan.wmClass = "Bench" + std::to_string(i);
                plan.wmInstance = "bench" + std::to_string(i);
                plan.x = 10;
                plan.y = 10;
            }
            clients.push_back(session.openWindow(plan));
        }
        // A grid over both outputs; the user's places one step further and smaller.
        arrange([](int i) {
            const int column = i % 10;
            const int row = i / 10;
            return std::pair{RectD{double(20 + column * 380), double(40 + row * 100), 360, 240},
                             RectD{double(60 + column * 370), double(80 + row * 90), 320, 220}};
        });
    }

    ~Road()
    {
        endProgramAndHands();
        for (const pid_t pid : clients) {
            session.stop(pid);
        }
    }

    AppModel &startProgram()
    {
        ProgramWiring::Setup setup;
        setup.display = session.display();
        return WaylandRoad::startProgram(setup);
    }

    test::KWinSession &session;
    std::vector<pid_t> clients;
};

void restoreUndoAndFloor(benchmark::State &state)
{
    const int count = int(state.range(0));
    Road road(count);
    if (!road.problem.empty()) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    road.startProgram();
    const std::optional<QUuid> layout = road.saveLayout();
    const std::optional<std::vector<double>> firstTimes = layout
        ? road.timeFirstRestores(*layout, firstStarts,
                                 [&]() -> AppModel & { return road.startProgram(); })
        : std::nullopt;
    if (!firstTimes) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    AppModel *model = &road.program->model();

    ResultWatch watch(*model);
    std::vector<double> restoreTimes, undoTimes, floorTimes, floorBackTimes;
    std::string summary, undoSummary;
    for (auto _ : state) {
        for (int i = 0; i < iterations; ++i) {
            // The undo's floor: from where the restore leaves the windows to where the undo puts
            // them (the first time, from where the windows start).
            road.settle();
            const std::optional<double> floorBack = road.timePlaceAll(road.moved);
            if (!floorBack) {
                state.SkipWithError("the windows did not go where the user put them");
                return;
            }
            if (i > 0) {
                floorBackTimes.push_back(*floorBack);
            }
            road.settle();
            const std::optional<double> restore = road.timeRestore(watch, *layout, summary);
            if (!restore) {
                state.SkipWithError(road.problem.c_str());
                return;
            }
            restoreTimes.push_back(*restore);

            road.settle();
            const std::optional<double> undo = road.timeUndo(watch, summary, undoSummary);
            if (!undo) {
                state.SkipWithError(road.problem.c_str());
                return;
            }
            undoTimes.push_back(*undo);

            road.settle();
            const std::optional<double> floor = road.timePlaceAll(road.saved);
            if (!floor) {
                state.SkipWithError("the floor's frames did not all land");
                return;
            }
            floorTimes.push_back(*floor);
        }
    }
    const auto [restore, first, undo, floor, floorBack] =
        countMedians(state, count,
                     {{"restore_median_ms", &restoreTimes},
                      {"first_restore_ms", &*firstTimes},
                      {"undo_median_ms", &undoTimes},
                      {"floor_median_ms", &floorTimes},
                      {"undo_floor_median_ms", &floorBackTimes}});
    std::printf("KWin, %d windows: restore %.1f ms (%s), first after start %.1f ms (median of %zu "
                "starts), undo %.1f ms (%s), floor %.1f ms and %.1f ms back (medians of %zu); "
                "restore %.2f and first %.2f times the floor, undo %.2f times the floor back "
                "(%.2f times the floor)\n",
                count, restore, summary.c_str(), first, firstTimes->size(), undo,
                undoSummary.c_str(), floor, floorBack, restoreTimes.size(), ratio(restore, floor),
                ratio(first, floor), ratio(undo, floorBack), ratio(undo, floor));
}

BENCHMARK(restoreUndoAndFloor)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// The milliseconds from `timer`'s start until every window stands at its frame as the hands
// see it, read on a thread of its own: the main thread, where the program runs, is busy with the
// outline of the restored windows when they land, and would see them late. Nothing when they
// are not all there within 20 s.
class PlacedWatch {
public:
    PlacedWatch(Road &road, const Frames &frames, const QElapsedTimer &timer)
        : thread_([&road, frames, &timer, this] {
            using namespace std::chrono_literals;
            while (timer.elapsed() < 20000 && !stop_) {
                if (Road::standAt(*road.hands, frames)) {
                    placedMs_ = double(timer.nsecsElapsed()) / 1e6;
                    return;
                }
                std::this_thread::sleep_for(200us);
            }
        })
    {
    }
    ~PlacedWatch()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Waits for the watch to end.
    std::optional<double> placed()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
        return placedMs_ > 0 ? std::optional(placedMs_) : std::nullopt;
    }

private:
    std::atomic<bool> stop_{false};
    double placedMs_ = 0;
    std::thread thread_;
};

// Ctrl+Alt+K, and its keys by evdev code.
const Shortcut restoreShortcut{40, Shortcut::control | Shortcut::option};
const std::vector<int> restoreShortcutKeys{29, 56, 37};

void keyPressRestoreOfNativeWindows(benchmark::State &state)
{
    using namespace std::chrono_literals;
    const int count = int(state.range(0));
    Road road(count, true);
    if (!road.problem.empty()) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    AppModel &model = road.startProgram();
    if (!road.saveLayout()) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    if (model.coordinators().shortcuts.setGlobalShortcut(restoreShortcut)) {
        state.SkipWithError("the shortcut was refused");
        return;
    }
    const std::unique_ptr<test::HeldKeyboard> keyboard = road.session.holdKeyboard();
    ResultWatch watch(model);
    std::vector<double> placedTimes, publishedTimes, floorTimes;
    std::string summary;
    for (auto _ : state) {
        for (int i = 0; i < iterations; ++i) {
            road.settle();
            if (!road.placeAll(road.moved)) {
                state.SkipWithError("the windows did not go where the user put them");
                return;
            }
            road.settle();
            const int before = watch.results;
            watch.timer.start();
            PlacedWatch placing(road, road.saved, watch.timer);
            qCDebug(benchLog, "Pressing the restore's key.");
            keyboard->press(restoreShortcutKeys, false);
            const bool published =
                runUntil([&] { return watch.results > before && !model.restoreStatus().busy; });
            const std::optional<double> placed = placing.placed();
            qCDebug(benchLog,
                    "Every window stood in place %.1f ms after the key; the result came "
                    "%.1f ms after it.",
                    placed.value_or(-1), double(watch.publishedAt) / 1e6);
            if (!published || !placed) {
                road.allAt(road.saved);
                const std::string why = "the key press restored nothing in time: " + road.astray;
                state.SkipWithError(why.c_str());
                return;
            }
            placedTimes.push_back(*placed);
            publishedTimes.push_back(double(watch.publishedAt) / 1e6);
            summary = model.restoreStatus().lastResult->summary.toStdString();

            // The floor, from the same places.
            road.settle();
            if (!road.placeAll(road.moved)) {
                state.SkipWithError("the windows did not go where the user put them");
                return;
            }
            road.settle();
            QElapsedTimer floorTimer;
            floorTimer.start();
            PlacedWatch floorPlacing(road, road.saved, floorTimer);
            qCDebug(benchLog, "Setting the floor's frames.");
            const bool set =
                road.hands->setFramesAtOnce(road.saved, std::chrono::steady_clock::now() + 10s);
            const std::optional<double> floor = floorPlacing.placed();
            qCDebug(benchLog, "The floor's windows stood in place after %.1f ms.",
                    floor.value_or(-1));
            if (!set || !floor) {
                state.SkipWithError("the floor's frames did not all land");
                return;
            }
            floorTimes.push_back(*floor);
        }
    }
    const auto [placed, published, floor] =
        countMedians(state, count,
                     {{"key_press_restore_median_ms", &placedTimes},
                      {"result_published_median_ms", &publishedTimes},
                      {"floor_median_ms", &floorTimes}});
    std::printf("KWin, %d native windows, from the key press: every window in place after %.1f "
                "ms, the result (%s) after %.1f ms, floor %.1f ms (medians of %zu); %.2f times "
                "the floor in place, %.2f times to the result\n",
                count, placed, summary.c_str(), published, floor, placedTimes.size(),
                ratio(placed, floor), ratio(published, floor));
}

BENCHMARK(keyPressRestoreOfNativeWindows)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!test::KWinSession::isInstalled()) {
        std::puts("KWin is not installed here: nothing to measure.");
        return 0;
    }
    // The program's own windows live on Xwayland, as on a Plasma Wayland desktop.
    qputenv("QT_QPA_PLATFORM", "xcb");
    benchmark::Initialize(&argc, argv);
    desktop = std::make_unique<test::KWinSession>();
    int status = 0;
    {
        QApplication application(argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    desktop.reset();
    return status;
}
