// The whole program end to end on a private headless KWin with two outputs: the road every
// bridge keeps (AcceptanceContractTest.cpp), and a layout saved on an output at scale 1 that comes
// back inside it at scale 2, where KWin's logical layout makes it half as large.

#include "AcceptanceTest.h"
#include "KWinTestDesktop.h"

#include "Await.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/RestoreCoordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ostrel::test {
namespace {

// The wiring's X display is Xwayland's.
void tellTheWiring(TestDesktop &desktop, X11Program::Setup &setup)
{
    setup.display = static_cast<KWinTestDesktop &>(desktop).session().display();
}

const AcceptanceDesktop kwin{
    {"KWin", [] { return std::make_unique<KWinTestDesktop>(); }}, Desktop::kwin, tellTheWiring};

// The program's own windows live on Xwayland, as the program starts itself there.
[[maybe_unused]] const bool onKWin = (showApplicationOnKWin(), true);

INSTANTIATE_TEST_SUITE_P(KWin, AcceptanceContractTest, testing::Values(kwin));

class KWinAcceptanceTest : public AcceptanceTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(begin(kwin)); }
};

TEST_F(KWinAcceptanceTest, ALayoutComesBackInsideAnOutputAtScaleTwo)
{
    desktop->open({.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    desktop->open({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    desktop->moveByHand("Notes", {40, 60, 700, 500});
    desktop->moveByHand("Terminal", {2100, 150, 600, 420});
    AppModel *model = &startProgram();
    ASSERT_TRUE(await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Work"), false)),
              std::nullopt);
    const Layout work = model->savedData().layouts.first();

    // The second output at scale 2 is half as large in logical points: the window saved there
    // comes back inside it, at the same place relative to it.
    KWinSession &session = static_cast<KWinTestDesktop &>(*desktop).session();
    session.configureOutput("Virtual-1", "scale=2");
    ASSERT_TRUE(waitUntil([&] {
        const QList<CurrentDisplay> displays = model->currentDisplays();
        return displays.size() == 2
            && std::any_of(displays.begin(), displays.end(),
                           [](const CurrentDisplay &d) { return d.scale == 2.0; });
    }));
    model->coordinators().restores.restoreLayout(work.id);
    const RestoreResult *scaled = awaitResult(0);
    ASSERT_TRUE(scaled);
    EXPECT_GE(scaled->movedWindowCount, 1) << scaled->summary.toStdString();
    // 180 points into the output of 1920 at scale 1 are 90 of 960 at scale 2.
    EXPECT_TRUE(waitUntil([&] {
        return std::abs(desktop->frames().at("Terminal").x - (1920 + 90)) <= 2;
    })) << describe(desktop->frames());
    const RectD terminal = desktop->frames().at("Terminal");
    const RectD second{1920, 0, 960, 540};
    EXPECT_GE(terminal.x, second.x);
    EXPECT_LE(terminal.x + terminal.width, second.x + second.width);
    EXPECT_LE(terminal.y + terminal.height, second.y + second.height);
    session.configureOutput("Virtual-1", "scale=1");
}

} // namespace
} // namespace ostrel::test
