#pragma once

// The part of the road that is the same under every Wayland compositor: the bench's own hands
// on the windows (a bridge of its own into the compositor, beside the program's), the floor
// (every frame set in one call), the layout saved from a capture of every window, and the first
// restore after each start of the program's wiring. What each compositor's benchmark keeps is
// how its desktop starts, how its windows open and what it reports.

#include "RoadCommon.h"
#include "TestWindows.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "model/StorePaths.h"
#include "program/ProgramWiring.h"
#include "system/wayland/CompositorBridge.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::bench {

using Frames = QList<std::pair<QString, RectD>>;

// `Bridge` is the compositor's bridge (it sets many frames in one call: `setFramesAtOnce`).
template <class Bridge>
struct WaylandRoad {
    WaylandRoad(const std::string &busAddress, QString connectionName, int quietBeforeEachStepMs)
        : connection(std::move(connectionName))
        , quietMs(quietBeforeEachStepMs)
    {
        bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), connection);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           folder.filePath("settings"));
    }

    // The program and the hands go before the windows do.
    ~WaylandRoad()
    {
        endProgramAndHands();
        QDBusConnection::disconnectFromBus(connection);
    }

    void endProgramAndHands()
    {
        program.reset();
        hands.reset();
    }

    void settle() const { bench::settle(quietMs); }

    // The test windows that are up and framed, by title, as the hands see them.
    QHash<QString, QString> idsByTitle() const
    {
        using namespace std::chrono_literals;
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

    bool allAt(const Frames &frames) { return standAt(*hands, frames, &astray); }

    // Whether every window stands at its frame as `bridge` sees it (any thread); where one does
    // not, what is astray in `astray`, where given.
    static bool standAt(Bridge &bridge, const Frames &frames, std::string *astray = nullptr)
    {
        using namespace std::chrono_literals;
        const auto snapshot = bridge.snapshot(std::chrono::steady_clock::now() + 1s);
        if (!snapshot) {
            return false;
        }
        for (const auto &[id, frame] : frames) {
            const wayland::BridgeWindow *w = snapshot->find(id);
            if (w && w->frame == frame) {
                continue;
            }
            if (astray) {
                // Said when a run gives up waiting.
                *astray = w ? QStringLiteral("\"%1\" stands at %2,%3 %4x%5, asked %6,%7 %8x%9")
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
            }
            return false;
        }
        return true;
    }

    // The plan of the next window, its title listed: each window an application of its own, as
    // the X11 road has them (windows of one application would be told apart by asking the
    // person), its toolkit and names the compositor's benchmark's to give.
    test::WindowPlan nextWindow()
    {
        test::WindowPlan plan;
        plan.title = "bench window " + std::to_string(titles.size());
        titles.append(QString::fromStdString(plan.title));
        plan.width = 300;
        plan.height = 200;
        return plan;
    }

    // The floor: every frame set in one call, until all stand in place.
    bool placeAll(const Frames &frames)
    {
        using namespace std::chrono_literals;
        return hands->setFramesAtOnce(frames, std::chrono::steady_clock::now() + 10s)
            && runUntil([&] { return allAt(frames); }, 20000);
    }

    // The floor timed: the milliseconds until every frame stood in place; nothing when they did
    // not all land.
    std::optional<double> timePlaceAll(const Frames &frames)
    {
        QElapsedTimer timer;
        timer.start();
        if (!placeAll(frames)) {
            return std::nullopt;
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }

    // Waits for every titled window, then lays out `saved` and `moved` from each window's place
    // in the list (`place(i)` gives the saved frame and the user's frame of the i-th) and puts
    // every window at its saved frame; false, with `problem` said, when that fails.
    template <class Place>
    bool arrange(Place place)
    {
        if (!runUntil([&] { return idsByTitle().size() == titles.size(); }, 120000)) {
            problem = "not every window came up";
            return false;
        }
        const QHash<QString, QString> ids = idsByTitle();
        for (int i = 0; i < titles.size(); ++i) {
            const auto [savedFrame, movedFrame] = place(i);
            const QString id = ids.value(titles[i]);
            saved.append({id, savedFrame});
            moved.append({id, movedFrame});
        }
        if (!placeAll(saved)) {
            problem = "the windows did not go to their places: " + astray;
            return false;
        }
        return true;
    }

    // The program's wiring in this process, started afresh on this road's store.
    AppModel &startProgram(ProgramWiring::Setup setup)
    {
        program.reset();
        setup.storePaths = StorePaths::inFolder(folder.filePath("data"));
        setup.sessionBus = bus;
        program = std::make_unique<ProgramWiring>(setup);
        runUntil([&] { return !program->model().storageStatus().isBootstrapping; });
        return program->model();
    }

    // Captures every window and saves them as one layout; its id, or nothing with `problem`
    // said.
    std::optional<QUuid> saveLayout()
    {
        AppModel &model = program->model();
        auto capture = model.coordinators().capture.beginSave();
        if (!runUntil([&] { return capture.isReady(); })
            || !model.windowRequests().pendingCapture.has_value()) {
            problem = "no capture";
            return std::nullopt;
        }
        auto save = model.coordinators().capture.savePendingLayout(QStringLiteral("Bench"), false);
        if (!runUntil([&] { return save.isReady(); }) || model.savedData().layouts.isEmpty()) {
            problem = "the layout was not saved";
            return std::nullopt;
        }
        return model.savedData().layouts.first().id;
    }

    // A restore of `layout` timed by `watch` from the call until its result is published, its
    // summary in `summary`; nothing, with `problem` said, when no result came.
    std::optional<double> timeRestore(ResultWatch &watch, const QUuid &layout, std::string &summary)
    {
        AppModel &model = program->model();
        const std::optional<double> time =
            watch.time([&] { model.coordinators().restores.restoreLayout(layout); });
        if (!time) {
            problem = "no result";
            return std::nullopt;
        }
        summary = model.restoreStatus().lastResult->summary.toStdString();
        return time;
    }

    // The undo of the last restore (whose summary is `restoreSummary`), timed the same way.
    std::optional<double> timeUndo(ResultWatch &watch, const std::string &restoreSummary,
                                   std::string &summary)
    {
        AppModel &model = program->model();
        const std::optional<double> time =
            watch.time([&] { model.coordinators().restores.undoLastRestore(); });
        if (!time) {
            problem = "the undo did not end after \"" + restoreSummary + "\""
                + (model.restoreStatus().undoInfo ? "" : " (nothing to undo)");
            return std::nullopt;
        }
        summary = model.restoreStatus().lastResult->summary.toStdString();
        return time;
    }

    // The first restore of `layout` after each of `starts` starts of the program (`start`
    // starts it), the windows put where the user had them before each: the times, or nothing
    // with `problem` said.
    template <class Start>
    std::optional<std::vector<double>> timeFirstRestores(const QUuid &layout, int starts,
                                                         Start start)
    {
        std::vector<double> times;
        for (int i = 0; i < starts; ++i) {
            if (!placeAll(moved)) {
                problem = "the windows did not go where the user put them: " + astray;
                return std::nullopt;
            }
            ResultWatch watch(start());
            settle();
            std::string summary;
            const std::optional<double> time = timeRestore(watch, layout, summary);
            if (!time) {
                problem = "no first result";
                return std::nullopt;
            }
            times.push_back(*time);
        }
        return times;
    }

    QString connection;
    int quietMs;
    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<Bridge> hands;
    QStringList titles;
    Frames saved;
    Frames moved;
    QTemporaryDir folder;
    std::unique_ptr<ProgramWiring> program;
    std::string problem;
    std::string astray;
};

} // namespace ostrel::bench
