// The program's road under a private headless GNOME Shell on Wayland (two monitors, Xwayland) with
// 20, and then 100, windows of as many processes, half of them native Wayland (GTK 3, GNOME's
// own toolkit) and half X clients on Xwayland, the model wired as on a GNOME Wayland desktop (the
// gnome backend chosen by the wiring itself, through the program's extension) and running on the
// real clock:
// - a restore from the call until its result is published, every window moved back with its
//   move answered by the extension (landed, or settled elsewhere); the first restore after the
//   program started is timed apart, from several starts;
// - the undo of that restore, the same way, once the restore's outline has gone;
// - the floor: one call to the extension that sets every frame without waiting for any window,
//   until every window stands in place as the Shell reports it.

#include "GnomeSession.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "platform/RestoredWindowFlashService.h"
#include "program/X11Program.h"
#include "system/gnome/GnomeBridge.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

constexpr int iterations = 10;
constexpr int firstStarts = 3;
// Each timed step starts on a Shell that has finished with the work before it (the restore's
// outline included).
constexpr int quietBeforeEachStepMs = 1500;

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

// Counts the results the model publishes, and when the last one came after `timer` started.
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
std::unique_ptr<test::GnomeSession> desktop;

// The windows of one run, the bench's own hands on them (a bridge of its own into the same
// extension), and the program.
struct Road {
    explicit Road(int count)
        : session(*desktop)
    {
        bus = QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                            QStringLiteral("bench-road-gnome"));
        hands = std::make_unique<gnome::GnomeBridge>(bus);
        if (!hands->start()) {
            problem = "the extension did not answer";
            return;
        }
        std::vector<test::ShellWindowPlan> plans;
        for (int i = 0; i < count; ++i) {
            const std::string title = "bench window " + std::to_string(i);
            titles.append(QString::fromStdString(title));
            // Each window an application of its own, as the X11 road has them: windows of one
            // application would be told apart by asking the person.
            test::ShellWindowPlan plan;
            plan.title = title;
            plan.width = 300;
            plan.height = 200;
            if (i % 2 == 0) {
                plan.toolkit = test::Toolkit::gtk3;
                plan.appId = "local.ostrel.Bench" + std::to_string(i);
            } else {
                plan.toolkit = test::Toolkit::x11;
                plan.wmClass = "Bench" + std::to_string(i);
                plan.x = 10;
                plan.y = 40;
            }
            plans.push_back(plan);
        }
        session.openWindows(plans);
        if (!runUntil([&] { return idsByTitle().size() == titles.size(); }, 120000)) {
            problem = "not every window came up";
            return;
        }
        const QHash<QString, QString> ids = idsByTitle();
        // A grid over both monitors; the user's places one step further and smaller.
        for (int i = 0; i < titles.size(); ++i) {
            const int column = i % 10;
            const int row = i / 10;
            const QString id = ids.value(titles[i]);
            saved.append({id, RectD{double(20 + column * 310), double(40 + row * 90), 300, 220}});
            moved.append({id, RectD{double(60 + column * 300), double(80 + row * 80), 280, 200}});
        }
        if (!placeAll(saved)) {
            problem = "the windows did not go to their places: " + astray;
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
                // Said when a run gives up waiting.
                astray = w ? QStringLiteral("\"%1\" stands at %2,%3 %4x%5, asked %6,%7 %8x%9")
                                 .arg(w->title)
                                 .arg(w->frame.x)
                                 .arg(w->frame.y)
                                 .arg(w->frame.width)
                                 .arg(w->frame.height)
                                 .arg(frame.x)
                                 .arg(frame.y)
                                 .arg(frame.width)
                                 .arg(frame.height)
                                 .toStdString()
                           : "a window is gone";
                return false;
            }
        }
        return true;
    }

    // The floor: every frame set in one call, until all stand in place.
    bool placeAll(const QList<std::pair<QString, RectD>> &frames)
    {
        return hands->setFramesAtOnce(frames, std::chrono::steady_clock::now() + 10s)
            && runUntil([&] { return allAt(frames); }, 20000);
    }

    ~Road()
    {
        program.reset();
        hands.reset();
        session.closeAll();
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-road-gnome"));
    }

    AppModel &startProgram()
    {
        program.reset();
        X11Program::Setup setup;
        setup.display = session.xDisplay();
        setup.storePaths = StorePaths::inFolder(folder.filePath("data"));
        setup.sessionBus = bus;
        setup.extensionPlaces = gnome::ExtensionPlaces{
            QString::fromStdString(session.home() + "/.local/share/gnome-shell/extensions"),
            {},
            QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string())};
        program = std::make_unique<X11Program>(setup);
        runUntil([&] { return !program->model().storageStatus().isBootstrapping; });
        return program->model();
    }

    test::GnomeSession &session;
    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<gnome::GnomeBridge> hands;
    QStringList titles;
    QList<std::pair<QString, RectD>> saved;
    QList<std::pair<QString, RectD>> moved;
    QTemporaryDir folder;
    std::unique_ptr<X11Program> program;
    std::string problem;
    std::string astray;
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
    if (road.program->desktop() != Desktop::gnome || !model->session().permissionTrusted) {
        state.SkipWithError("the program did not stand on GNOME Shell with access");
        return;
    }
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
    // Every window is in the layout, or the road times a smaller restore than the floor.
    if (const qsizetype saved = model->savedData().layouts.first().entries.size(); saved != count) {
        QStringList names;
        for (const WindowEntry &entry : model->savedData().layouts.first().entries) {
            names.append(entry.appName);
        }
        const std::string why = "the layout holds " + std::to_string(saved) + " of the "
            + std::to_string(count) + " windows: " + names.join(QStringLiteral(", ")).toStdString();
        state.SkipWithError(why.c_str());
        return;
    }

    std::vector<double> firstTimes;
    for (int start = 0; start < firstStarts; ++start) {
        if (!road.placeAll(road.moved)) {
            const std::string why =
                "the windows did not go where the user put them: " + road.astray;
            state.SkipWithError(why.c_str());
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
    std::vector<double> restoreTimes, undoTimes, floorTimes;
    std::string summary;
    for (auto _ : state) {
        for (int i = 0; i < iterations; ++i) {
            if (!road.placeAll(road.moved)) {
                const std::string why =
                    "the windows did not go where the user put them: " + road.astray;
                state.SkipWithError(why.c_str());
                return;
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

            // The undo of the same windows, once the restore's outline has gone and the Shell
            // is quiet again.
            RestoredWindowFlashService &flash = road.program->flash();
            if (!runUntil([&] { return flash.panels().isEmpty() && !flash.isTracking(); })) {
                state.SkipWithError("the outline did not go");
                return;
            }
            settle();
            watch.timer.start();
            model->coordinators().restores.undoLastRestore();
            if (!runUntil(
                    [&] { return watch.results > before + 1 && !model->restoreStatus().busy; })) {
                const std::string why = "the undo did not end after \"" + summary + "\"";
                state.SkipWithError(why.c_str());
                return;
            }
            undoTimes.push_back(double(watch.publishedAt) / 1e6);

            settle();
            QElapsedTimer floor;
            floor.start();
            if (!road.placeAll(road.saved)) {
                const std::string why = "the floor's frames did not all land: " + road.astray;
                state.SkipWithError(why.c_str());
                return;
            }
            floorTimes.push_back(double(floor.nsecsElapsed()) / 1e6);
        }
    }
    const double restore = median(restoreTimes);
    const double first = median(firstTimes);
    const double undo = median(undoTimes);
    const double floor = median(floorTimes);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    state.counters["windows"] = count;
    state.counters["restore_median_ms"] = restore;
    state.counters["first_restore_ms"] = first;
    state.counters["undo_median_ms"] = undo;
    state.counters["floor_median_ms"] = floor;
    std::printf("GNOME Shell, %d windows: restore %.1f ms (%s), first after start %.1f ms (median "
                "of %zu starts), undo %.1f ms, floor %.1f ms (medians of %zu); restore %.2f, "
                "first %.2f and undo %.2f times the floor\n",
                count, restore, summary.c_str(), first, firstTimes.size(), undo, floor,
                restoreTimes.size(), ratio(restore, floor), ratio(first, floor),
                ratio(undo, floor));
}

BENCHMARK(restoreUndoAndFloor)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (const std::string why = test::GnomeSession::unavailableReason(); !why.empty()) {
        std::printf("No headless GNOME Shell here (%s): nothing to measure.\n", why.c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    desktop = std::make_unique<test::GnomeSession>();
    // The program's own windows live on Xwayland, as on a GNOME Wayland desktop; this thread
    // reaches it from inside the session's network namespace.
    desktop->joinNetworkNamespace();
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(desktop->xDisplay()));
    qputenv("XAUTHORITY", QByteArray::fromStdString(desktop->xAuthority()));
    qputenv("WAYLAND_DISPLAY",
            QByteArray::fromStdString(desktop->runtimeFolder() + "/" + desktop->waylandDisplay()));
    qputenv("XDG_SESSION_TYPE", "wayland");
    {
        QApplication application(argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    desktop.reset();
    return 0;
}
