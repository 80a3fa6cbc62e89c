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
//   undo: the clients' redrawing at the one size or the other is not the program's to answer.

#include "KWinSession.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "program/X11Program.h"
#include "system/kwin/KWinBridge.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

constexpr int iterations = 10;
constexpr int firstStarts = 3;
// Each timed step starts on a KWin that has finished with the work before it.
constexpr int quietBeforeEachStepMs = 1000;

bool runUntil(const std::function<bool()> &condition, int limitMs = 60000)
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

void settle()
{
    QDeadlineTimer quiet(quietBeforeEachStepMs);
    while (!quiet.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct ResultWatch {
    explicit ResultWatch(AppModel &model)
    {
        QObject::connect(&model, &AppModel::restoreStatusChanged, &listener, [this, &model] {
            const std::optional<RestoreResult> &result = model.restoreStatus().lastResult;
            if (!result || result->id == lastResult) {
                return;
            }
            lastResult = result->id;
            ++results;
            publishedAt = timer.nsecsElapsed();
        });
    }
    QObject listener;
    QElapsedTimer timer;
    qint64 publishedAt = 0;
    int results = 0;
    std::optional<QUuid> lastResult;
};

// The desktop, made before the application (whose windows live on its Xwayland).
std::unique_ptr<test::KWinSession> desktop;

// The windows of one run, the bench's own hands on them (a bridge of its own), and the program.
struct Road {
    explicit Road(int count)
        : session(*desktop)
    {
        bus = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                            QStringLiteral("bench-road-kwin"));
        kwin::KWinBridge::Options options;
        options.scriptName = QStringLiteral("ostrel-bench-hands");
        options.readOutputDevices = false;
        hands = std::make_unique<kwin::KWinBridge>(bus, options);
        if (!hands->start()) {
            problem = "the bench's own script did not answer";
            return;
        }
        for (int i = 0; i < count; ++i) {
            const std::string title = "bench window " + std::to_string(i);
            titles.append(QString::fromStdString(title));
            // Each window an application of its own, as the X11 road has them: windows of one
            // application would be told apart by asking the person.
            if (i % 2 == 0) {
                clients.push_back(
                    session.openQtWindow(title, 300, 200, "org.ostrel.Bench" + std::to_string(i)));
            } else {
                clients.push_back(session.openXwaylandWindow(
                    {"--class", "bench" + std::to_string(i) + ",Bench" + std::to_string(i),
                     "--title", title, "--geometry", "300x200+10+10"}));
            }
        }
        if (!runUntil([&] { return idsByTitle().size() == titles.size(); }, 120000)) {
            problem = "not every window came up";
            return;
        }
        const QHash<QString, QString> ids = idsByTitle();
        // A grid over both outputs; the user's places one step further and smaller.
        for (int i = 0; i < titles.size(); ++i) {
            const int column = i % 10;
            const int row = i / 10;
            const QString id = ids.value(titles[i]);
            saved.append({id, RectD{double(20 + column * 380), double(40 + row * 100), 360, 240}});
            moved.append({id, RectD{double(60 + column * 370), double(80 + row * 90), 320, 220}});
        }
        if (!placeAll(saved)) {
            problem = "the windows did not go to their places";
        }
    }

    QHash<QString, QString> idsByTitle()
    {
        QHash<QString, QString> ids;
        const auto snapshot = hands->snapshot(std::chrono::steady_clock::now() + 1s);
        for (const wayland::BridgeWindow &w :
             snapshot ? snapshot->windows : QList<wayland::BridgeWindow>()) {
            if (titles.contains(w.title) && w.frame.width > 0) {
                ids.insert(w.title, w.id);
            }
        }
        return ids;
    }

    bool allAt(const QList<std::pair<QString, RectD>> &frames)
    {
        const auto snapshot = hands->snapshot(std::chrono::steady_clock::now() + 1s);
        if (!snapshot) {
            return false;
        }
        for (const auto &[id, frame] : frames) {
            const wayland::BridgeWindow *w = snapshot->find(id);
            if (!w || w->frame != frame) {
                return false;
            }
        }
        return true;
    }

    // The floor: every frame set in one script call, until all stand in place.
    bool placeAll(const QList<std::pair<QString, RectD>> &frames)
    {
        return hands->setFramesAtOnce(frames, std::chrono::steady_clock::now() + 10s)
            && runUntil([&] { return allAt(frames); }, 20000);
    }

    ~Road()
    {
        program.reset();
        hands.reset();
        for (const pid_t pid : clients) {
            session.stop(pid);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-road-kwin"));
    }

    AppModel &startProgram()
    {
        program.reset();
        X11Program::Setup setup;
        setup.display = session.display();
        setup.storePaths = StorePaths::inFolder(folder.filePath("data"));
        setup.sessionBus = bus;
        program = std::make_unique<X11Program>(setup);
        runUntil([&] { return !program->model().storageStatus().isBootstrapping; });
        return program->model();
    }

    test::KWinSession &session;
    std::vector<pid_t> clients;
    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<kwin::KWinBridge> hands;
    QStringList titles;
    QList<std::pair<QString, RectD>> saved;
    QList<std::pair<QString, RectD>> moved;
    QTemporaryDir folder;
    std::unique_ptr<X11Program> program;
    std::string problem;
};

void restoreUndoAndFloor(benchmark::State &state)
{
    const int count = int(state.range(0));
    Road road(count);
    if (!road.problem.empty()) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       road.folder.filePath("settings"));
    AppModel *model = &road.startProgram();
    auto capture = model->coordinators().capture.beginSave();
    if (!runUntil([&] { return capture.isReady(); })
        || !model->windowRequests().pendingCapture.has_value()) {
        state.SkipWithError("no capture");
        return;
    }
    auto save = model->coordinators().capture.savePendingLayout(QStringLiteral("Bench"), false);
    if (!runUntil([&] { return save.isReady(); }) || model->savedData().layouts.isEmpty()) {
        state.SkipWithError("the layout was not saved");
        return;
    }
    const QUuid layout = model->savedData().layouts.first().id;

    std::vector<double> firstTimes;
    for (int start = 0; start < firstStarts; ++start) {
        if (!road.placeAll(road.moved)) {
            state.SkipWithError("the windows did not go where the user put them");
            return;
        }
        model = &road.startProgram();
        ResultWatch watch(*model);
        settle();
        watch.timer.start();
        model->coordinators().restores.restoreLayout(layout);
        if (!runUntil([&] { return watch.results > 0 && !model->restoreStatus().busy; })) {
            state.SkipWithError("no first result");
            return;
        }
        firstTimes.push_back(double(watch.publishedAt) / 1e6);
    }

    ResultWatch watch(*model);
    std::vector<double> restoreTimes, undoTimes, floorTimes, floorBackTimes;
    std::string summary, undoSummary;
    for (auto _ : state) {
        for (int i = 0; i < iterations; ++i) {
            // The undo's floor: from where the restore leaves the windows to where the undo puts
            // them (the first time, from where the windows start).
            settle();
            QElapsedTimer floorBack;
            floorBack.start();
            if (!road.placeAll(road.moved)) {
                state.SkipWithError("the windows did not go where the user put them");
                return;
            }
            if (i > 0) {
                floorBackTimes.push_back(double(floorBack.nsecsElapsed()) / 1e6);
            }
            settle();
            const int before = watch.results;
            watch.timer.start();
            model->coordinators().restores.restoreLayout(layout);
            if (!runUntil([&] { return watch.results > before && !model->restoreStatus().busy; })) {
                state.SkipWithError("no result");
                return;
            }
            restoreTimes.push_back(double(watch.publishedAt) / 1e6);
            summary = model->restoreStatus().lastResult->summary.toStdString();

            settle();
            watch.timer.start();
            model->coordinators().restores.undoLastRestore();
            if (!runUntil(
                    [&] { return watch.results > before + 1 && !model->restoreStatus().busy; })) {
                const std::string why = "the undo did not end after \"" + summary + "\""
                    + (model->restoreStatus().undoInfo ? "" : " (nothing to undo)");
                state.SkipWithError(why.c_str());
                return;
            }
            undoTimes.push_back(double(watch.publishedAt) / 1e6);
            undoSummary = model->restoreStatus().lastResult->summary.toStdString();

            settle();
            QElapsedTimer floor;
            floor.start();
            if (!road.placeAll(road.saved)) {
                state.SkipWithError("the floor's frames did not all land");
                return;
            }
            floorTimes.push_back(double(floor.nsecsElapsed()) / 1e6);
        }
    }
    const double restore = median(restoreTimes);
    const double first = median(firstTimes);
    const double undo = median(undoTimes);
    const double floor = median(floorTimes);
    const double floorBack = median(floorBackTimes);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["windows"] = count;
    state.counters["restore_median_ms"] = restore;
    state.counters["first_restore_ms"] = first;
    state.counters["undo_median_ms"] = undo;
    state.counters["floor_median_ms"] = floor;
    state.counters["undo_floor_median_ms"] = floorBack;
    std::printf("KWin, %d windows: restore %.1f ms (%s), first after start %.1f ms (median of %zu "
                "starts), undo %.1f ms (%s), floor %.1f ms and %.1f ms back (medians of %zu); "
                "restore %.2f and first %.2f times the floor, undo %.2f times the floor back "
                "(%.2f times the floor)\n",
                count, restore, summary.c_str(), first, firstTimes.size(), undo,
                undoSummary.c_str(), floor, floorBack, restoreTimes.size(), ratio(restore, floor),
                ratio(first, floor), ratio(undo, floorBack), ratio(undo, floor));
}

BENCHMARK(restoreUndoAndFloor)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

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
