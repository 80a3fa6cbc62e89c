// The whole program end to end on a Wayland desktop with two monitors, native Wayland windows
// (GTK 3, GTK 4, Qt) and an Xwayland one: the production wiring chooses the desktop's backend by
// itself and finds its bridge answering, the program's own windows live on Xwayland. Save a
// layout, bring it back with the global shortcut pressed through the desktop, undo, let a monitor
// that comes back restore it by itself. Each desktop's acceptance tests instantiate it (see
// AcceptanceTest.h).

#include "AcceptanceTest.h"

#include "Await.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/EditCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "app/SessionUpkeep.h"
#include "app/ShortcutCoordinator.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

TEST_P(AcceptanceContractTest, SaveShortcutUndoAndAutomation)
{
    desktop->open({.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    desktop->open({.toolkit = Toolkit::gtk4, .title = "Sketch", .appId = "local.ostrel.Sketch"});
    desktop->open({.toolkit = Toolkit::qt, .title = "Viewer"});
    desktop->open({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    // Where the layout has them: spread over both monitors.
    desktop->moveByHand("Notes", {40, 60, 700, 500});
    desktop->moveByHand("Sketch", {760, 300, 560, 420});
    desktop->moveByHand("Viewer", {1000, 560, 640, 480});
    desktop->moveByHand("Terminal", {2100, 150, 600, 420});
    const std::map<std::string, RectD> saved = desktop->frames();
    ASSERT_EQ(saved.size(), 4u);

    AppModel *model = &startProgram();
    ASSERT_EQ(program->desktop(), GetParam().kind);
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_EQ(model->currentDisplays().size(), 2);
    // Every test window was captured where the desktop has it, native and Xwayland alike.
    const std::optional<QList<RectD>> captured = captureFrames();
    ASSERT_TRUE(captured);
    for (const auto &[title, frame] : saved) {
        EXPECT_TRUE(captured->contains(frame)) << title;
    }
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Work"), false)),
              std::nullopt);
    const Layout work = model->savedData().layouts.first();
    ASSERT_EQ(model->coordinators().shortcuts.setGlobalShortcut(globalShortcut), std::nullopt);
    EXPECT_EQ(model->shortcutStatus().activeGlobalShortcut, globalShortcut);

    // Rearranged by hand; the shortcut pressed through the desktop brings the layout back to the
    // pixel.
    desktop->moveByHand("Notes", {300, 400, 520, 380});
    desktop->moveByHand("Sketch", {2000, 600, 500, 300});
    desktop->moveByHand("Viewer", {2500, 500, 600, 400});
    desktop->moveByHand("Terminal", {100, 100, 500, 350});
    const std::map<std::string, RectD> moved = desktop->frames();
    ASSERT_TRUE(programSees(moved));
    ASSERT_TRUE(desktop->awaitHeld(globalShortcut.keyCode, globalShortcut.modifiers));
    desktop->pressKeys(globalShortcutKeys);
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->kind, ResultKind::restore);
    EXPECT_EQ(restored->layoutID, work.id);
    EXPECT_EQ(restored->exactCount, 4) << restored->summary.toStdString();
    EXPECT_TRUE(desktop->standAt(saved));

    // Undo puts them back where they were moved.
    model->coordinators().restores.undoLastRestore();
    const RestoreResult *undone = awaitResult(1);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->kind, ResultKind::undo);
    EXPECT_TRUE(desktop->standAt(moved)) << undone->summary.toStdString();

    // Linked to these monitors: the second one goes and comes back, and "Work" comes back too.
    model->setAutomationEnabled(true);
    ASSERT_EQ(await(model->coordinators().edits.associateAutomation(work.id)), std::nullopt);
    model->coordinators().session.dismissAutomationNotice();
    desktop->connectSecondMonitor(false);
    ASSERT_TRUE(waitUntil([&] { return model->currentDisplays().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return model->session().automationNotice.has_value(); }));
    model->coordinators().session.dismissAutomationNotice();
    const qsizetype before = results.size();
    desktop->connectSecondMonitor(true);
    const RestoreResult *automatic = awaitResult(before);
    ASSERT_TRUE(automatic) << model->session().automationNotice.value_or("no notice").toStdString();
    EXPECT_EQ(automatic->layoutID, work.id);
    EXPECT_TRUE(desktop->standAt(saved));
}

// A window in full screen is open on the active desktop: the restore says so, and leaves it be.
TEST_P(AcceptanceContractTest, AWindowInFullScreenIsSaidToBeAndLeftAlone)
{
    desktop->open({.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    desktop->moveByHand("Notes", {40, 60, 700, 500});
    AppModel *model = &startProgram();
    ASSERT_TRUE(programSees(desktop->frames()));
    ASSERT_TRUE(await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Work"), false)),
              std::nullopt);

    desktop->close("Notes");
    desktop->open({.toolkit = Toolkit::gtk3,
                   .title = "Notes",
                   .appId = "local.ostrel.Notes",
                   .fullscreen = true});
    // It fills a monitor (the smaller one is 1280 wide) once the desktop has it in full screen.
    ASSERT_TRUE(waitUntil([&] {
        const std::map<std::string, RectD> now = desktop->frames();
        return now.contains("Notes") && now.at("Notes").width >= 1280;
    }));
    const std::map<std::string, RectD> fullscreen = desktop->frames();
    ASSERT_TRUE(programSees(fullscreen));
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->entries.size(), 1);
    EXPECT_EQ(restored->entries[0].outcome, EntryOutcome::skipped);
    EXPECT_EQ(restored->entries[0].detail,
              QStringLiteral("In full screen. Leave full screen, then try Restore again."));
    EXPECT_EQ(restored->summary, QStringLiteral("1 skipped"));
    EXPECT_TRUE(desktop->standAt(fullscreen));
}

} // namespace
} // namespace ostrel::test
