// The whole program end to end on a private headless KWin with two outputs: the road every
// bridge keeps (AcceptanceContractTest.cpp), and what only KWin does: a layout saved on an output
// at scale 1 that comes back inside it at scale 2, where KWin's logical layout makes it half as
// large; every kind of application id KWin gives; the program's script unloaded by another
// program; a native window whose minimum size grew.

#include "AcceptanceTest.h"
#include "KWinTestDesktop.h"

#include "Await.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "app/ShortcutCoordinator.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

namespace ostrel::test {
namespace {

// The wiring's X display is Xwayland's.
void tellTheWiring(TestDesktop &desktop, ProgramWiring::Setup &setup)
{
    setup.display = static_cast<KWinTestDesktop &>(desktop).session().display();
}

const AcceptanceDesktop kwin{{"KWin", [] { return std::make_unique<KWinTestDesktop>(); }},
                             QStringLiteral("kwin"),
                             tellTheWiring};

// The program's own windows live on Xwayland, as the program starts itself there.
[[maybe_unused]] const bool onKWin = (showApplicationOnKWin(), true);

INSTANTIATE_TEST_SUITE_P(KWin, AcceptanceContractTest, testing::Values(kwin));

class KWinAcceptanceTest : public AcceptanceTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(begin(kwin)); }

    KWinSession &session() { return static_cast<KWinTestDesktop &>(*desktop).session(); }

    // The shortcut set, pressed through KWin while the test windows stand at `moved` as the
    // program sees them: the result of the restore it starts.
    const RestoreResult *pressShortcut(const std::map<std::string, RectD> &moved)
    {
        EXPECT_TRUE(programSees(moved));
        EXPECT_TRUE(desktop->awaitHeld(globalShortcut.keyCode, globalShortcut.modifiers));
        const qsizetype before = results.size();
        desktop->pressKeys(globalShortcutKeys);
        return awaitResult(before);
    }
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
    // comes back inside it, at the same place relative to it. KWin tells the new scale, the
    // output's logical size, its work area and (on KWin 6.7, from the output device) its pixel
    // size one after another, and each change cancels a restore under way, so the restore
    // starts once the program has the whole output as it ends up.
    KWinSession &session = static_cast<KWinTestDesktop &>(*desktop).session();
    session.configureOutput("Virtual-1", "scale=2");
    const RectD second{1920, 0, 960, 540};
    const auto settled = [&second](const CurrentDisplay &d) {
        return d.scale == 2.0 && d.frame == second && d.visibleFrame == second
            && d.pixelWidth == 1920 && d.pixelHeight == 1080;
    };
    ASSERT_TRUE(waitUntil([&] {
        const QList<CurrentDisplay> displays = model->currentDisplays();
        return displays.size() == 2 && std::any_of(displays.begin(), displays.end(), settled);
    })) << "the output at scale 2 as the program sees it:"
        << [&] {
               std::ostringstream seen;
               for (const CurrentDisplay &d : model->currentDisplays()) {
                   seen << ' ' << d.frame.x << ',' << d.frame.y << ' ' << d.frame.width << 'x'
                        << d.frame.height << " visible " << d.visibleFrame.width << 'x'
                        << d.visibleFrame.height << " pixels " << d.pixelWidth << 'x'
                        << d.pixelHeight << " scale " << d.scale << ';';
               }
               return seen.str();
           }();
    // A change KWin tells after all that still cancels the pass (as any display change rightly
    // does under way; seen once in a loaded run after every value above had settled) is
    // answered as a person would: by restoring again.
    const RestoreResult *scaled = nullptr;
    for (int pass = 0; pass < 3 && (!scaled || scaled->wasCancelled || scaled->cancelledCount > 0);
         ++pass) {
        const qsizetype before = results.size();
        model->coordinators().restores.restoreLayout(work.id);
        scaled = awaitResult(before);
        ASSERT_TRUE(scaled);
    }
    // KWin itself keeps a window at the same place relative to an output whose scale changes,
    // which here is where the layout wants it: the Terminal may be moved or already in place.
    EXPECT_EQ(scaled->failedCount + scaled->notOpenCount + scaled->cancelledCount, 0)
        << scaled->summary.toStdString();
    // 180 points into the output of 1920 at scale 1 are 90 of 960 at scale 2.
    EXPECT_TRUE(waitUntil([&] {
        return std::abs(desktop->frames().at("Terminal").x - (1920 + 90)) <= 2;
    })) << describe(desktop->frames());
    const RectD terminal = desktop->frames().at("Terminal");
    EXPECT_GE(terminal.x, second.x);
    EXPECT_LE(terminal.x + terminal.width, second.x + second.width);
    EXPECT_LE(terminal.y + terminal.height, second.y + second.height);
    session.configureOutput("Virtual-1", "scale=1");
}

// Every kind of application id the program meets under KWin is saved as design says and found
// again: an entry's id, the ids applications gave themselves with their letter case, an X
// client's class in lower case, and an X client without _NET_WM_PID (whose process KWin 5.27
// and 6.3 do not give) like any other.
TEST_F(KWinAcceptanceTest, EveryKindOfIdIsSavedAndRestored)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QDir(data.path()).mkpath(QStringLiteral("applications"));
    QFile entry(data.filePath(QStringLiteral("applications/org.ostrel.TestGtkThree.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test Notes\nExec=notes\n");
    entry.close();
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    struct Case {
        const char *what;
        WindowPlan plan;
        QString bundleID;
        RectD saved;
        RectD moved;
    };
    const std::vector<Case> cases = {
        {"a desktop entry",
         {.toolkit = Toolkit::gtk3, .title = "Entry", .appId = "org.ostrel.TestGtkThree"},
         QStringLiteral("org.ostrel.TestGtkThree"),
         {40, 60, 500, 380},
         {300, 500, 450, 330}},
        {"an app id with capitals and no entry",
         {.toolkit = Toolkit::qt, .title = "Beta", .appId = "org.example.Beta"},
         QStringLiteral("org.example.Beta"),
         {600, 80, 500, 380},
         {900, 600, 450, 330}},
        {"a GTK application id only",
         {.toolkit = Toolkit::x11,
          .title = "Gamma",
          .x = 10,
          .y = 10,
          .wmClass = "Gamma",
          .wmInstance = "gamma",
          .gtkApplicationId = "org.example.Gamma"},
         QStringLiteral("org.example.Gamma"),
         {2000, 60, 500, 380},
         {2300, 500, 450, 330}},
        {"an X client with _NET_WM_PID",
         {.toolkit = Toolkit::x11,
          .title = "Classic",
          .x = 10,
          .y = 10,
          .wmClass = "XClassic",
          .wmInstance = "classic"},
         QStringLiteral("xclassic"),
         {2600, 80, 500, 380},
         {3000, 600, 450, 330}},
        {"an X client without _NET_WM_PID",
         {.toolkit = Toolkit::x11,
          .title = "No pid",
          .x = 10,
          .y = 10,
          .wmClass = "NoPid",
          .wmInstance = "nopid",
          .noPid = true},
         QStringLiteral("nopid"),
         {1200, 500, 500, 380},
         {100, 650, 450, 330}},
    };
    for (const Case &c : cases) {
        desktop->open(c.plan);
    }
    std::map<std::string, RectD> saved;
    std::map<std::string, RectD> moved;
    for (const Case &c : cases) {
        desktop->moveByHand(c.plan.title, c.saved);
        saved[c.plan.title] = c.saved;
        moved[c.plan.title] = c.moved;
    }
    ASSERT_TRUE(desktop->standAt(saved));

    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(programSees(saved));
    ASSERT_TRUE(captureFrames());
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Ids"), false)),
              std::nullopt);
    const Layout layout = model->savedData().layouts.first();
    QStringList bundles;
    for (const WindowEntry &e : layout.entries) {
        bundles.append(e.bundleID);
    }
    for (const Case &c : cases) {
        EXPECT_TRUE(bundles.contains(c.bundleID))
            << c.what << ": saved " << bundles.join(QStringLiteral(", ")).toStdString();
    }
    ASSERT_EQ(model->coordinators().shortcuts.setGlobalShortcut(globalShortcut), std::nullopt);

    for (const Case &c : cases) {
        desktop->moveByHand(c.plan.title, c.moved);
    }
    const RestoreResult *restored = pressShortcut(moved);
    ASSERT_TRUE(restored);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto result =
            std::find_if(restored->entries.begin(), restored->entries.end(),
                         [&](const EntryResult &e) { return e.bundleID == c.bundleID; });
        ASSERT_NE(result, restored->entries.end());
        EXPECT_EQ(result->outcome, EntryOutcome::restored)
            << result->detail.value_or("").toStdString();
    }
    EXPECT_TRUE(desktop->standAt(saved));
    if (previousData.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", previousData);
    }
}

// Another program unloads the program's script while windows move where it cannot see them:
// the program misses the script, loads it again and reads the windows afresh, so the next
// restore moves every window that is away and says so, none "Already in place".
TEST_F(KWinAcceptanceTest, AfterTheScriptIsUnloadedTheNextRestoreMovesEveryWindowThatIsAway)
{
    desktop->open({.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "org.ostrel.Notes"});
    desktop->open({.toolkit = Toolkit::qt, .title = "Viewer"});
    desktop->moveByHand("Notes", {40, 60, 700, 500});
    desktop->moveByHand("Viewer", {2000, 200, 640, 480});
    const std::map<std::string, RectD> saved = desktop->frames();

    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(programSees(saved));
    ASSERT_TRUE(captureFrames());
    ASSERT_EQ(await(model->coordinators().capture.savePendingLayout(QStringLiteral("Work"), false)),
              std::nullopt);
    ASSERT_EQ(model->coordinators().shortcuts.setGlobalShortcut(globalShortcut), std::nullopt);

    bool lost = false;
    QObject::connect(model, &AppModel::sessionChanged,
                     [&] { lost = lost || !model->session().permissionTrusted; });
    QDBusMessage unload = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload.setArguments({QStringLiteral("ostrel-bridge")});
    ASSERT_EQ(desktop->bus().call(unload).type(), QDBusMessage::ReplyMessage);
    desktop->moveByHand("Notes", {300, 400, 520, 380});
    desktop->moveByHand("Viewer", {2500, 500, 600, 400});
    const std::map<std::string, RectD> moved = desktop->frames();
    // Missed, and back with what KWin shows now.
    ASSERT_TRUE(waitUntil([&] { return lost && model->session().permissionTrusted; }));

    const RestoreResult *restored = pressShortcut(moved);
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->entries.size(), 2);
    for (const EntryResult &e : restored->entries) {
        SCOPED_TRACE(e.bundleID.toStdString());
        EXPECT_EQ(e.outcome, EntryOutcome::restored);
        EXPECT_NE(e.detail, QStringLiteral("Already in place"));
    }
    EXPECT_EQ(restored->movedWindowCount, 2);
    EXPECT_TRUE(desktop->standAt(saved));
}

// A native window whose minimum size has grown above its saved size stands at its saved place
// at the size it allows: "adjusted", and on the next pass, which finds it there, again.
TEST_F(KWinAcceptanceTest, AWindowAboveItsSavedSizeIsAdjustedOnEveryPass)
{
    const pid_t growing = desktop->open(
        {.toolkit = Toolkit::gtk3, .title = "Growing", .appId = "org.ostrel.Growing"});
    const RectD savedFrame{100, 120, 420, 320};
    desktop->moveByHand("Growing", savedFrame);
    ASSERT_TRUE(desktop->standAt({{"Growing", savedFrame}}));

    AppModel *model = &startProgram();
    ASSERT_TRUE(programSees({{"Growing", savedFrame}}));
    ASSERT_TRUE(captureFrames());
    ASSERT_EQ(
        await(model->coordinators().capture.savePendingLayout(QStringLiteral("Small"), false)),
        std::nullopt);
    const Layout layout = model->savedData().layouts.first();

    session().tell(growing, "min 700 500");
    ASSERT_TRUE(waitUntil([&] {
        const std::map<std::string, RectD> frames = desktop->frames();
        return frames.contains("Growing") && frames.at("Growing").width >= 700;
    }));
    desktop->moveByHand("Growing", {1000, 500, 700, 500});
    ASSERT_TRUE(programSees(desktop->frames()));
    for (const char *pass : {"the first pass", "the next pass, which finds it in place"}) {
        SCOPED_TRACE(pass);
        const qsizetype before = results.size();
        model->coordinators().restores.restoreLayout(layout.id);
        const RestoreResult *result = awaitResult(before);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->entries.size(), 1);
        EXPECT_EQ(result->entries[0].outcome, EntryOutcome::adjusted)
            << result->entries[0].detail.value_or("").toStdString();
        const RectD stands = desktop->frames().at("Growing");
        EXPECT_EQ(stands.x, savedFrame.x);
        EXPECT_EQ(stands.y, savedFrame.y);
        EXPECT_GE(stands.width, 700);
    }
}

} // namespace
} // namespace ostrel::test
