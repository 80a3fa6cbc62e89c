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
#include "system/gnome/ExtensionSetup.h"

#include <QFile>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// The wiring's X display is Xwayland's, inside the session's namespace, and the program's
// extension the one the harness installed, in the session's home.
void tellTheWiring(TestDesktop &desktop, ProgramWiring::Setup &setup)
{
    GnomeSession &shell = static_cast<GnomeTestDesktop &>(desktop).shell();
    setup.display = shell.xDisplay();
    setup.desktopOptions = gnome::ExtensionPlaces{
        QString::fromStdString(shell.home() + "/.local/share/gnome-shell/extensions"), {}};
}

const AcceptanceDesktop gnome{{"GNOME Shell", [] { return std::make_unique<GnomeTestDesktop>(); }},
                              QStringLiteral("gnome"),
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
    // In Mutter 50's logical layout the first monitor is 960 × 540 at scale 2.
    const int wide = shell.layoutWidth(1920, 2.0);
    shell.applyMonitors({{"Meta-0", 0, 0, 2.0, true}, {"Meta-1", wide, 0, 1.0, false}});
    ASSERT_TRUE(shell.waitUntil([&] { return shell.monitors().at(0).scale == 2.0; }));
    desktop->open({.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    desktop->open({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    desktop->moveByHand("Notes", {100, 120, 600, 380});
    desktop->moveByHand("Terminal", {double(wide + 80), 200, 600, 420});
    const std::map<std::string, RectD> saved = desktop->frames();

    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    const QList<CurrentDisplay> displays = model->currentDisplays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].scale, 2.0);
    ASSERT_TRUE(await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Wide"), false)),
              std::nullopt);

    // Each stays on its monitor: in a layout of physical pixels a GTK window that crosses to a
    // monitor of another scale draws itself at that scale's size a moment later.
    desktop->moveByHand("Notes", {350, 100, 500, 350});
    desktop->moveByHand("Terminal", {double(wide + 500), 500, 400, 300});
    EXPECT_TRUE(programSees(desktop->frames()));
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->exactCount, 2) << restored->summary.toStdString();
    EXPECT_TRUE(desktop->standAt(saved));
}

TEST_F(GnomeAcceptanceTest, EachKindOfApplicationIdIsSavedAsGivenAndRestored)
{
    // The notes application has a desktop entry, as an installed one has.
    QFile entry(desktop->dataFolder() + QStringLiteral("/applications/local.ostrel.Notes.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
    entry.close();
    struct Case {
        WindowPlan plan;
        QString bundleID;
        RectD saved;
    };
    const std::vector<Case> cases = {
        {{.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"},
         QStringLiteral("local.ostrel.Notes"),
         {40, 60, 600, 400}},
        {{.toolkit = Toolkit::gtk4, .title = "Lowercase", .appId = "local.ostrel.lowercase"},
         QStringLiteral("local.ostrel.lowercase"),
         {700, 80, 500, 380}},
        {{.toolkit = Toolkit::gtk3, .title = "Beta", .appId = "org.example.Beta"},
         QStringLiteral("org.example.Beta"),
         {300, 520, 520, 360}},
        {{.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"},
         QStringLiteral("terminal"),
         {2000, 100, 500, 350}},
        {{.toolkit = Toolkit::x11, .title = "Logo", .wmClass = "XLogo", .noPid = true},
         QStringLiteral("xlogo"),
         {2400, 500, 300, 300}},
    };
    for (const Case &c : cases) {
        desktop->open(c.plan);
        desktop->moveByHand(c.plan.title, c.saved);
    }
    const std::map<std::string, RectD> saved = desktop->frames();
    ASSERT_EQ(saved.size(), cases.size());
    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Ids"), false)),
              std::nullopt);
    QStringList ids;
    for (const WindowEntry &window : model->savedData().layouts.first().entries) {
        ids.append(window.bundleID);
    }
    for (const Case &c : cases) {
        EXPECT_TRUE(ids.contains(c.bundleID))
            << c.bundleID.toStdString() << " not among " << ids.join(u' ').toStdString();
    }

    for (const Case &c : cases) {
        desktop->moveByHand(c.plan.title,
                            {c.saved.x + 90, c.saved.y + 70, c.saved.width, c.saved.height});
    }
    EXPECT_TRUE(programSees(desktop->frames()));
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->exactCount, qint64(cases.size())) << restored->summary.toStdString();
    EXPECT_EQ(restored->notOpenCount, 0);
    EXPECT_TRUE(desktop->standAt(saved));
}

TEST_F(GnomeAcceptanceTest, AWindowThatCannotBeAsSmallAsSavedIsAdjustedOnEveryPass)
{
    // Saved at a size the window took then; it opens now with a minimum above it.
    desktop->open({.toolkit = Toolkit::gtk3,
                   .title = "Notes",
                   .appId = "local.ostrel.Notes",
                   .width = 400,
                   .height = 300});
    desktop->moveByHand("Notes", {100, 120, 400, 300});
    AppModel *model = &startProgram();
    ASSERT_TRUE(await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(
        await(model->coordinators().capture.savePendingLayout(QStringLiteral("Small"), false)),
        std::nullopt);
    desktop->close("Notes");
    desktop->open({.toolkit = Toolkit::gtk3,
                   .title = "Notes",
                   .appId = "local.ostrel.Notes",
                   .width = 620,
                   .height = 520,
                   .minSize = std::pair(600, 450)});
    // Above its minimum with the title bar too: a frame it keeps, not one it grows out of a
    // moment later.
    desktop->moveByHand("Notes", {900, 400, 620, 520});
    EXPECT_TRUE(programSees(desktop->frames()));

    // Moved to its place at the smallest size it takes, and said so, on every pass: the second
    // finds it there already.
    for (qsizetype pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        model->coordinators().restores.restoreSelectedLayout();
        const RestoreResult *result = awaitResult(pass);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->adjustedCount, 1) << result->summary.toStdString();
        EXPECT_EQ(result->failedCount, 0) << result->summary.toStdString();
        const RectD now = desktop->frames().at("Notes");
        EXPECT_EQ(now.x, 100);
        EXPECT_EQ(now.y, 120);
        EXPECT_GE(now.width, 600);
    }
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
