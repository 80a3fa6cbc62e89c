#pragma once

// What the end-to-end tests on every desktop (X11, KWin, GNOME Shell) do alike with the program:
// its production wiring started in the test's process on a store and settings of a temporary
// folder, every restore and undo result it publishes taken once, and the waits on its view of
// the windows.

#include "Await.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "model/RectD.h"
#include "model/StorePaths.h"
#include "program/ProgramWiring.h"
#include "system/WindowServerList.h"

#include <QList>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::test {

// A fixture's second base: `prepareProgram` in SetUp, `startProgram` in the test.
class ProgramRun {
protected:
    // Points the settings and the store at the temporary folder.
    void prepareProgram()
    {
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
        paths = StorePaths::inFolder(dir.filePath("data"));
    }

    // Starts the program on this test's store and waits until its bootstrap ended. `onStatus`,
    // where given, sees every change of the restore status from the start on.
    AppModel &startProgram(ProgramWiring::Setup setup,
                           std::function<void(const RestoreStatus &)> onStatus = {})
    {
        setup.storePaths = paths;
        program = std::make_unique<ProgramWiring>(setup);
        AppModel &model = program->model();
        // The restore status changes for any of its values: each result is taken once, when it
        // appears.
        QObject::connect(
            &model, &AppModel::restoreStatusChanged,
            [this, &model, onStatus = std::move(onStatus)] {
                const RestoreStatus &status = model.restoreStatus();
                if (status.lastResult
                    && (results.isEmpty() || results.last().id != status.lastResult->id)) {
                    results.append(*status.lastResult);
                }
                if (onStatus) {
                    onStatus(status);
                }
            });
        EXPECT_TRUE(waitUntil([&] { return !model.storageStatus().isBootstrapping; }));
        return model;
    }

    // Waits for the next published result after `before` results and for the model to be idle.
    const RestoreResult *awaitResult(qsizetype before)
    {
        AppModel &model = program->model();
        if (!waitUntil([&] { return results.size() > before && !model.restoreStatus().busy; })) {
            ADD_FAILURE() << "no result was published";
            return nullptr;
        }
        return &results.last();
    }

    // Captures the windows as the save button does: the frames of the capture, which stays
    // pending; nothing when no capture was published.
    std::optional<QList<RectD>> captureFrames()
    {
        AppModel &model = program->model();
        if (!await(model.coordinators().capture.beginSave())
            || !model.windowRequests().pendingCapture) {
            ADD_FAILURE() << "no capture was published";
            return std::nullopt;
        }
        const CapturePreview &preview = *model.windowRequests().pendingCapture;
        QList<RectD> frames;
        for (const WindowEntry &entry : preview.entries) {
            frames.append(preview.references.value(entry.id).frame);
        }
        return frames;
    }

    // Waits until the running program's list of windows has a window at each of `frames`: the
    // desktop tells it of a move a moment after the move, and a person does not press a key in
    // that moment.
    testing::AssertionResult programSees(const std::vector<RectD> &frames)
    {
        return waitUntil([&] {
            const std::optional<QList<WindowServerRow>> rows =
                program->system().windowServer->windowList();
            return rows && std::all_of(frames.begin(), frames.end(), [&](const RectD &frame) {
                       return std::any_of(
                           rows->begin(), rows->end(),
                           [&](const WindowServerRow &row) { return row.bounds == frame; });
                   });
        });
    }

    QTemporaryDir dir;
    StorePaths paths;
    std::unique_ptr<ProgramWiring> program;
    QList<RestoreResult> results;
};

} // namespace ostrel::test
