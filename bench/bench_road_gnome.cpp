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
// And, with 20 native windows, the restore from a key press (the global shortcut pressed through
// Mutter while a native window has the focus) until the last window stands in place, against the
// same moves made at once by the tests' own extension, both as the Shell saw them land, and against
// those moves made by that extension when a key of its own is pressed (the Shell takes keys in
// with its next frame, a wait no program's shortcut avoids). The keys go out as a keyboard types
// them, timed from the first: the program shares this thread, and waiting here for the Shell to
// take each key (the releases after the press that starts the restore) would hold the program
// back as no keyboard does.

#include "GnomeSession.h"
#include "WaylandRoad.h"

#include "app/ShortcutCoordinator.h"
#include "platform/RestoredWindowFlashService.h"
#include "system/gnome/ExtensionSetup.h"
#include "system/gnome/GnomeBridge.h"

#include <QApplication>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace ostrel;
using namespace ostrel::bench;

namespace {

constexpr int iterations = 10;
constexpr int firstStarts = 10;
// Each timed step starts on a Shell that has finished with the work before it (the restore's
// outline included).
constexpr int quietBeforeEachStepMs = 1500;

// The desktop, made before the application (whose windows live on its Xwayland).
std::unique_ptr<test::GnomeSession> desktop;

// The windows of one run, the bench's own hands on them (a bridge of its own into the same
// extension), and the program.
struct Road : WaylandRoad<gnome::GnomeBridge> {
    // `nativeOnly`: every window a GTK window on Wayland; else every other one an X client.
    explicit Road(int count, bool nativeOnly = false)
        : WaylandRoad(desktop->busAddress(), QStringLiteral("bench-road-gnome"),
                      quietBeforeEachStepMs)
        , session(*desktop)
    {
        hands = std::make_unique<gnome::GnomeBridge>(
            bus, QString::fromStdString(desktop->waylandSocket()));
        if (!hands->start()) {
            problem = "the extension did not answer";
            return;
        }
        std::vector<test::WindowPlan> plans;
        for (int i = 0; i < count; ++i) {
            test::WindowPlan plan = nextWindow();
            if (nativeOnly || i % 2 == 0) {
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
        // A grid over both monitors; the user's places one step further and smaller.
        if (nativeOnly) {
            // Twelve on the first monitor, eight on the second, none across the edge between
            // them, so that the restore puts each exactly where the floor does.
            arrange([](int i) {
                const bool first = i < 12;
                const int column = first ? i % 6 : (i - 12) % 4;
                const int row = first ? i / 6 : (i - 12) / 4;
                const double left = first ? 20 : 1940;
                return std::pair{RectD{left + column * 310, double(40 + row * 300), 300, 220},
                                 RectD{left + 20 + column * 300, double(90 + row * 280), 280, 200}};
            });
            return;
        }
        arrange([](int i) {
            const int column = i % 10;
            const int row = i / 10;
            return std::pair{RectD{double(20 + column * 310), double(40 + row * 90), 300, 220},
                             RectD{double(60 + column * 300), double(80 + row * 80), 280, 200}};
        });
    }

    ~Road()
    {
        endProgramAndHands();
        session.closeAll();
    }

    AppModel &startProgram()
    {
        ProgramWiring::Setup setup;
        setup.display = session.xDisplay();
        setup.desktopOptions = gnome::ExtensionPlaces{
            QString::fromStdString(session.home() + "/.local/share/gnome-shell/extensions"), {}};
        return WaylandRoad::startProgram(setup);
    }

    test::GnomeSession &session;
};

// Starts the program on the road's GNOME Shell; null (the benchmark skipped with the reason) when
// the road could not be laid or the program stands elsewhere or without access.
AppModel *startOnGnome(Road &road, benchmark::State &state)
{
    if (!road.problem.empty()) {
        state.SkipWithError(road.problem.c_str());
        return nullptr;
    }
    AppModel *model = &road.startProgram();
    if (road.program->desktop() != QLatin1String("gnome") || !model->session().permissionTrusted) {
        state.SkipWithError("the program did not stand on GNOME Shell with access");
        return nullptr;
    }
    return model;
}

void restoreUndoAndFloor(benchmark::State &state)
{
    const int count = int(state.range(0));
    Road road(count);
    AppModel *model = startOnGnome(road, state);
    if (!model) {
        return;
    }
    const std::optional<QUuid> layout = road.saveLayout();
    if (!layout) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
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
    const std::optional<std::vector<double>> firstTimes = road.timeFirstRestores(
        *layout, firstStarts, [&]() -> AppModel & { return road.startProgram(); });
    if (!firstTimes) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    model = &road.program->model();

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
            road.settle();
            const std::optional<double> restore = road.timeRestore(watch, *layout, summary);
            if (!restore) {
                state.SkipWithError(road.problem.c_str());
                return;
            }
            restoreTimes.push_back(*restore);

            // The undo of the same windows, once the restore's outline has gone and the Shell
            // is quiet again.
            RestoredWindowFlashService &flash = road.program->flash();
            if (!runUntil([&] { return flash.panels().isEmpty() && !flash.isTracking(); })) {
                state.SkipWithError("the outline did not go");
                return;
            }
            road.settle();
            std::string undoSummary;
            const std::optional<double> undo = road.timeUndo(watch, summary, undoSummary);
            if (!undo) {
                state.SkipWithError(road.problem.c_str());
                return;
            }
            undoTimes.push_back(*undo);

            road.settle();
            const std::optional<double> floor = road.timePlaceAll(road.saved);
            if (!floor) {
                const std::string why = "the floor's frames did not all land: " + road.astray;
                state.SkipWithError(why.c_str());
                return;
            }
            floorTimes.push_back(*floor);
        }
    }
    const auto [restore, first, undo, floor] = countMedians(state, count,
                                                            {{"restore_median_ms", &restoreTimes},
                                                             {"first_restore_ms", &*firstTimes},
                                                             {"undo_median_ms", &undoTimes},
                                                             {"floor_median_ms", &floorTimes}});
    std::printf("GNOME Shell, %d windows: restore %.1f ms (%s), first after start %.1f ms (median "
                "of %zu starts), undo %.1f ms, floor %.1f ms (medians of %zu); restore %.2f, "
                "first %.2f and undo %.2f times the floor\n",
                count, restore, summary.c_str(), first, firstTimes->size(), undo, floor,
                restoreTimes.size(), ratio(restore, floor), ratio(first, floor),
                ratio(undo, floor));
}

BENCHMARK(restoreUndoAndFloor)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// The tests' own extension on the desktop: every frame set at once, and word of the moment the
// last window of a list stood in place.
QString targetsOf(const Frames &frames)
{
    QJsonArray targets;
    for (const auto &[id, frame] : frames) {
        targets.append(QJsonObject{{QStringLiteral("id"), id.toDouble()},
                                   {QStringLiteral("x"), qint64(frame.x)},
                                   {QStringLiteral("y"), qint64(frame.y)},
                                   {QStringLiteral("w"), qint64(frame.width)},
                                   {QStringLiteral("h"), qint64(frame.height)}});
    }
    return QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact));
}

QDBusMessage desktopCall(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("local.ostrel.TestDesktop"), QStringLiteral("/local/ostrel/TestDesktop"),
        QStringLiteral("local.ostrel.TestDesktop"), method);
    call.setArguments(arguments);
    return call;
}

// Runs `go` with the Shell watching `frames`: the milliseconds from `go` until the Shell saw the
// last window stand in place; nothing when they did not all get there.
std::optional<double> timeUntilInPlace(const Frames &frames, const std::function<void()> &go)
{
    QDBusPendingCall watching = desktop->bus().asyncCall(
        desktopCall(QStringLiteral("WaitFrames"), {targetsOf(frames), 20000u}), 25000);
    // The watch is on before anything moves: a call on the same connection is answered after it.
    desktop->nameOwned(QStringLiteral("local.ostrel.TestDesktop"));
    const auto started = std::chrono::steady_clock::now();
    go();
    if (!runUntil([&] { return watching.isFinished(); }, 30000)) {
        return std::nullopt;
    }
    const QDBusMessage answer = watching.reply();
    if (answer.type() != QDBusMessage::ReplyMessage || !answer.arguments().value(0).toBool()) {
        return std::nullopt;
    }
    // The Shell's monotonic clock is this process's steady clock.
    const std::chrono::microseconds landed(answer.arguments().value(1).toULongLong());
    return std::chrono::duration<double, std::milli>(landed - started.time_since_epoch()).count();
}

bool moveAllAtOnce(const Frames &frames)
{
    return desktop->bus().call(desktopCall(QStringLiteral("MoveAll"), {targetsOf(frames)})).type()
        == QDBusMessage::ReplyMessage;
}

// The tests' extension moves every window at once when Ctrl+Alt+J is next pressed; true once the
// Shell holds the key.
bool moveAllOnKey(const Frames &frames)
{
    const QDBusMessage reply = desktop->bus().call(desktopCall(
        QStringLiteral("MoveAllOnKey"), {QStringLiteral("<Control><Alt>j"), targetsOf(frames)}));
    return reply.type() == QDBusMessage::ReplyMessage
        && runUntil([] { return desktop->keyBinding(36 + 8, 4 | 8) != 0; });
}

void keyPressAgainstTheFloor(benchmark::State &state)
{
    const int count = int(state.range(0));
    Road road(count, true);
    AppModel *model = startOnGnome(road, state);
    if (!model) {
        return;
    }
    const std::optional<QUuid> layout = road.saveLayout();
    if (!layout || model->savedData().layouts.first().entries.size() != count) {
        state.SkipWithError("not every window is in the layout");
        return;
    }
    // Ctrl+Alt+K, pressed once the Shell holds it.
    const Shortcut shortcut{40, Shortcut::control | Shortcut::option};
    if (model->coordinators().shortcuts.setGlobalShortcut(shortcut)
        || !runUntil([] { return desktop->keyBinding(37 + 8, 4 | 8) != 0; })) {
        state.SkipWithError("the global shortcut was not bound");
        return;
    }
    const quint64 focused = road.saved.first().first.toULongLong();
    ResultWatch watch(*model);
    std::vector<double> restoreTimes, floorTimes, keyFloorTimes;
    std::string summary;
    for (auto _ : state) {
        for (int i = 0; i < iterations; ++i) {
            const auto away = [&] {
                return moveAllAtOnce(road.moved)
                    && runUntil([&] { return road.allAt(road.moved); }, 20000);
            };
            if (!away()) {
                state.SkipWithError("the windows did not go where the user put them");
                return;
            }
            desktop->setState(focused, "focused");
            road.settle();
            const int results = watch.results;
            const std::optional<double> restore = timeUntilInPlace(road.saved, [] {
                desktop->pressKeys({29, 56, 37}, false);
            });
            if (!restore || !runUntil([&] {
                    return watch.results > results && !model->restoreStatus().busy;
                })) {
                state.SkipWithError("the key press did not bring every window back");
                return;
            }
            restoreTimes.push_back(*restore);
            summary = model->restoreStatus().lastResult->summary.toStdString();

            RestoredWindowFlashService &flash = road.program->flash();
            if (!runUntil([&] { return flash.panels().isEmpty() && !flash.isTracking(); })
                || !away()) {
                state.SkipWithError("the windows did not go where the user put them");
                return;
            }
            road.settle();
            const std::optional<double> floor =
                timeUntilInPlace(road.saved, [&] { moveAllAtOnce(road.saved); });
            if (!floor) {
                state.SkipWithError("the floor's frames did not all land");
                return;
            }
            floorTimes.push_back(*floor);

            // The same moves made at once from a key press: the Shell takes a key in when it
            // next draws the screen, up to a frame after it came.
            if (!away()) {
                state.SkipWithError("the windows did not go where the user put them");
                return;
            }
            desktop->setState(focused, "focused");
            road.settle();
            if (!moveAllOnKey(road.saved)) {
                state.SkipWithError("the floor's key was not bound");
                return;
            }
            const std::optional<double> keyFloor = timeUntilInPlace(road.saved, [] {
                desktop->pressKeys({29, 56, 36}, false);
            });
            if (!keyFloor) {
                state.SkipWithError("the floor's frames did not all land from its key");
                return;
            }
            keyFloorTimes.push_back(*keyFloor);
        }
    }
    const auto [restore, floor, keyFloor] =
        countMedians(state, count,
                     {{"key_press_restore_median_ms", &restoreTimes},
                      {"floor_median_ms", &floorTimes},
                      {"key_press_floor_median_ms", &keyFloorTimes}});
    std::printf("GNOME Shell, %d native windows: from the key press %.1f ms (%s), the floor "
                "%.1f ms, the floor from a key press %.1f ms (medians of %zu); %.2f times the "
                "floor, %.2f times the floor from a key press\n",
                count, restore, summary.c_str(), floor, keyFloor, restoreTimes.size(),
                ratio(restore, floor), ratio(restore, keyFloor));
}

BENCHMARK(keyPressAgainstTheFloor)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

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
