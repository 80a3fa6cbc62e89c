// The whole program end to end on a private headless GNOME Shell with two monitors: the road every
// bridge keeps (AcceptanceContractTest.cpp), a layout saved on a monitor at scale 2, where
// Mutter's physical layout keeps the monitor's pixels as its size, and a restore after the
// extension was turned off and on again.

#include "AcceptanceTest.h"
#include "GnomeTestDesktop.h"

#include "Await.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/RestoreCoordinator.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// The wiring's X display is Xwayland's, inside the session's namespace, and the program's
// extension the one the harness installed, in the session's home.
void tellTheWiring(TestDesktop &desktop, X11Program::Setup &setup)
{
    GnomeSession &shell = static_cast<GnomeTestDesktop &>(desktop).shell();
    setup.display = shell.xDisplay();
    setup.extensionPlaces = gnome::ExtensionPlaces{
        QString::fromStdString(shell.home() + "/.local/share/gnome-shell/extensions"), {}};
}

const AcceptanceDesktop gnome{{"GNOME Shell", [] { return std::make_unique<GnomeTestDesktop>(); }},
                              Desktop::gnome,
                              tellTheWiring};

// The program's own windows live on Xwayland, as the program starts itself there.
[[maybe_unused]] const bool onGnome = (showApplicationOnGnome(), true);

INSTANTIATE_TEST_SUITE_P(Gnome, AcceptanceContractTest, testing::Values(gnome));

class GnomeAcceptanceTest : public AcceptanceTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(begin(gnome)); }
};

TEST_F(GnomeAcceptanceTest, ALayoutOnAMonitorAtScaleTwoComesBack)
{
    GnomeSession &shell = static_cast<GnomeTestDesktop &>(*desktop).shell();
    shell.applyMonitors({{"Meta-0", 0, 0, 2.0, true}, {"Meta-1", 1920, 0, 1.0, false}});
    ASSERT_TRUE(shell.waitUntil([&] { return shell.monitors().at(0).scale == 2.0; }));
    desktop->open({.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    desktop->open({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    desktop->moveByHand("Notes", {200, 300, 900, 600});
    desktop->moveByHand("Terminal", {2000, 200, 600, 420});
    const std::map<std::string, RectD> saved = desktop->frames();

    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    const QList<CurrentDisplay> displays = model->currentDisplays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].scale, 2.0);
    ASSERT_TRUE(await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Wide"), false)),
              std::nullopt);

    desktop->moveByHand("Notes", {1000, 100, 500, 400});
    desktop->moveByHand("Terminal", {300, 500, 400, 300});
    EXPECT_TRUE(programSees(desktop->frames()));
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->exactCount, 2) << restored->summary.toStdString();
    EXPECT_TRUE(desktop->standAt(saved));
}

TEST_F(GnomeAcceptanceTest, AfterTheExtensionIsTurnedOffAndOnTheNextRestoreIsTrue)
{
    GnomeSession &shell = static_cast<GnomeTestDesktop &>(*desktop).shell();
    desktop->open({.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    desktop->open({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    desktop->moveByHand("Notes", {120, 140, 700, 500});
    desktop->moveByHand("Terminal", {2100, 150, 600, 420});
    const std::map<std::string, RectD> saved = desktop->frames();
    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Home"), false)),
              std::nullopt);
    // The extension's reports run on a while, each numbered.
    for (int i = 0; i < 5; ++i) {
        desktop->moveByHand("Notes", {200.0 + 40 * i, 200, 600, 400});
    }
    EXPECT_TRUE(programSees(desktop->frames()));

    // Turned off and on again while the program runs: a new extension, which numbers its reports
    // from the start again.
    shell.enableExtension(GnomeSession::extensionUuid(), false);
    ASSERT_TRUE(shell.waitUntil([&] { return !shell.nameOwned("local.ostrel.Shell"); }));
    shell.enableExtension(GnomeSession::extensionUuid(), true);
    ASSERT_TRUE(shell.waitUntil([&] { return shell.nameOwned("local.ostrel.Shell"); }));
    desktop->moveByHand("Notes", {900, 500, 500, 300});
    desktop->moveByHand("Terminal", {300, 600, 400, 300});
    EXPECT_TRUE(programSees(desktop->frames()));

    // Every window stands away from the layout, and the restore moves both and says so.
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->movedWindowCount, 2) << restored->summary.toStdString();
    EXPECT_EQ(restored->exactCount, 2) << restored->summary.toStdString();
    EXPECT_TRUE(desktop->standAt(saved));
}

} // namespace
} // namespace ostrel::test
