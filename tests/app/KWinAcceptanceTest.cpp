// The whole program end to end on a private headless KWin with two outputs, native Wayland
// windows (GTK 3, Qt) and an Xwayland one: the production wiring chooses the KWin backend by
// itself, the program's own windows live on Xwayland. Save a layout, bring it back with the
// global shortcut pressed through KWin, undo, let a reconnected output restore it by itself.

#include "KWinSession.h"

#include "AppModelTestSeam.h"
#include "Await.h"
#include "ProgramRun.h"
#include "TestApplication.h"

#include "app/AppModel.h"
#include "app/AutomationService.h"
#include "app/CaptureCoordinator.h"
#include "app/EditCoordinator.h"
#include "app/ShortcutCoordinator.h"
#include "model/Topology.h"
#include "program/X11Program.h"
#include "system/kwin/KWinBridge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::KWinSession;

const Shortcut globalShortcut{40, Shortcut::control | Shortcut::option}; // Ctrl+Alt+K
const std::vector<int> globalShortcutKeys{29, 56, 37};                   // evdev: Ctrl, Alt, K

std::unique_ptr<KWinSession> session;

std::string describe(const std::map<QString, RectD> &frames)
{
    std::ostringstream text;
    for (const auto &[title, f] : frames) {
        text << "\n  " << title.toStdString() << ": " << f.x << "," << f.y << " " << f.width << "×"
             << f.height;
    }
    return text.str();
}

class KWinAcceptanceTest : public ::testing::Test, protected test::ProgramRun {
protected:
    static void SetUpTestSuite()
    {
        if (!KWinSession::isInstalled()) {
            std::fputs("KWin or Xwayland is not installed\n", stderr);
            std::exit(77);
        }
        session = std::make_unique<KWinSession>();
        // The program's own windows live on Xwayland without XInput 2, as the program starts
        // itself there (Qt 6.11's xcb plugin dies from XInput 2 on KWin 6.7's Xwayland).
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_XCB_NO_XI2", "1");
        test::ensureApplication();
    }
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(prepareProgram());
        bus = QDBusConnection::connectToBus(QString::fromStdString(session->busAddress()),
                                            QStringLiteral("kwin-acceptance"));
        // The test's own hands on the windows, as a person dragging them would move them.
        kwin::KWinBridge::Options options;
        options.scriptName = QStringLiteral("ostrel-test-hands");
        options.readOutputDevices = false;
        hands = std::make_unique<kwin::KWinBridge>(bus, options);
        ASSERT_TRUE(hands->start());
    }

    void TearDown() override
    {
        program.reset();
        hands.reset();
        for (const pid_t pid : clients) {
            session->stop(pid);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("kwin-acceptance"));
    }

    AppModel &startProgram()
    {
        X11Program::Setup setup;
        setup.display = session->display();
        setup.sessionBus = bus;
        return ProgramRun::startProgram(setup);
    }

    // Each test window's frame as KWin reports it, by title.
    std::map<QString, RectD> frames()
    {
        std::map<QString, RectD> found;
        const auto snapshot = hands->snapshot(std::chrono::steady_clock::now() + 1s);
        for (const wayland::BridgeWindow &w :
             snapshot ? snapshot->windows : QList<wayland::BridgeWindow>()) {
            if (titles.contains(w.title)) {
                found[w.title] = w.frame;
            }
        }
        return found;
    }

    // KWin tells each script of a move on its own: when the program has its move's answer and
    // publishes the result, the report to the test's hands may still be on its way. So the
    // hands' view is awaited until it shows the frames, and a window that never gets there is
    // reported where it stands.
    ::testing::AssertionResult standAt(const std::map<QString, RectD> &expected)
    {
        if (test::waitUntil([&] { return frames() == expected; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
            << "the windows stand at" << describe(frames()) << "\nnot at" << describe(expected);
    }

    // The same the other way: the program's own view of the windows is told of the hands'
    // moves on its own too, and a shortcut pressed before it has heard of them would find the
    // windows where they were.
    ::testing::AssertionResult programSees(const std::map<QString, RectD> &expected)
    {
        std::vector<RectD> bounds;
        for (const auto &[title, frame] : expected) {
            bounds.push_back(frame);
        }
        if (ProgramRun::programSees(bounds)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
            << "the program does not see the windows at" << describe(expected);
    }

    QString idOf(const QString &title)
    {
        const auto snapshot = hands->snapshot(std::chrono::steady_clock::now() + 1s);
        for (const wayland::BridgeWindow &w : snapshot->windows) {
            if (w.title == title) {
                return w.id;
            }
        }
        return {};
    }

    void moveByHand(const QString &title, const RectD &frame)
    {
        auto move = hands->beginMove(idOf(title), frame, 5s);
        hands->awaitMoves({move}, 1);
    }

    // The shortcut set, pressed through KWin while the test windows stand at `moved` as the
    // program sees them: the result of the restore it starts.
    const RestoreResult *pressShortcut(const std::map<QString, RectD> &moved)
    {
        EXPECT_TRUE(programSees(moved));
        const qsizetype before = results.size();
        session->pressKeys(globalShortcutKeys);
        return awaitResult(before);
    }

    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<kwin::KWinBridge> hands;
    std::vector<pid_t> clients;
    QStringList titles;
};

TEST_F(KWinAcceptanceTest, SaveShortcutUndoAndAutomationUnderKWin)
{
    titles = {QStringLiteral("Notes"), QStringLiteral("Viewer"), QStringLiteral("Terminal")};
    clients.push_back(session->openGtk3Window("Notes", "org.ostrel.Notes", 500, 400));
    clients.push_back(session->openQtWindow("Viewer", 500, 400));
    clients.push_back(session->openXwaylandWindow(
        {"--class", "terminal,Terminal", "--title", "Terminal", "--geometry", "500x400+100+100"}));
    ASSERT_TRUE(test::waitUntil([&] { return frames().size() == 3; }));
    // Where the layout has them: spread over both outputs.
    moveByHand(QStringLiteral("Notes"), {40, 60, 700, 500});
    moveByHand(QStringLiteral("Viewer"), {800, 200, 640, 480});
    moveByHand(QStringLiteral("Terminal"), {2100, 150, 600, 420});
    const std::map<QString, RectD> saved = frames();

    AppModel *model = &startProgram();
    ASSERT_EQ(program->desktop(), Desktop::kwin);
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_EQ(model->currentDisplays().size(), 2);
    // Every test window was captured where KWin has it, native and Xwayland alike.
    const std::optional<QList<RectD>> captured = captureFrames();
    ASSERT_TRUE(captured);
    for (const auto &[title, frame] : saved) {
        EXPECT_TRUE(captured->contains(frame)) << title.toStdString();
    }
    ASSERT_EQ(
        test::await(model->coordinators().capture.savePendingLayout(QStringLiteral("Work"), false)),
        std::nullopt);
    const Layout work = model->savedData().layouts.first();
    ASSERT_EQ(model->coordinators().shortcuts.setGlobalShortcut(globalShortcut), std::nullopt);
    EXPECT_EQ(model->shortcutStatus().activeGlobalShortcut, globalShortcut);

    // Rearranged by hand; the shortcut pressed through KWin brings the layout back to the pixel.
    moveByHand(QStringLiteral("Notes"), {300, 400, 520, 380});
    moveByHand(QStringLiteral("Viewer"), {2500, 500, 600, 400});
    moveByHand(QStringLiteral("Terminal"), {100, 100, 500, 350});
    const std::map<QString, RectD> moved = frames();
    ASSERT_TRUE(programSees(moved));
    session->pressKeys(globalShortcutKeys);
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->kind, ResultKind::restore);
    EXPECT_EQ(restored->layoutID, work.id);
    EXPECT_GE(restored->movedWindowCount, 3) << restored->summary.toStdString();
    EXPECT_TRUE(standAt(saved));

    // Undo puts them back where they were moved.
    model->coordinators().restores.undoLastRestore();
    const RestoreResult *undone = awaitResult(1);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->kind, ResultKind::undo);
    EXPECT_TRUE(standAt(moved)) << undone->summary.toStdString();

    // Linked to these outputs: the second one goes and comes back, and "Work" comes back too.
    model->setAutomationEnabled(true);
    ASSERT_EQ(test::await(model->coordinators().edits.associateAutomation(work.id)), std::nullopt);
    model->coordinators().session.dismissAutomationNotice();
    session->configureOutput("Virtual-1", "disable");
    ASSERT_TRUE(test::waitUntil([&] { return model->currentDisplays().size() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return model->session().automationNotice.has_value(); }));
    model->coordinators().session.dismissAutomationNotice();
    const qsizetype before = results.size();
    session->configureOutput("Virtual-1", "enable");
    const RestoreResult *automatic = awaitResult(before);
    ASSERT_TRUE(automatic) << model->session().automationNotice.value_or("no notice").toStdString();
    EXPECT_EQ(automatic->layoutID, work.id);
    EXPECT_TRUE(standAt(saved));

    // The second output at scale 2 is half as large in logical points: the window saved there
    // comes back inside it, at the same place relative to it.
    session->configureOutput("Virtual-1", "scale=2");
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<CurrentDisplay> displays = model->currentDisplays();
        return displays.size() == 2
            && std::any_of(displays.begin(), displays.end(),
                           [](const CurrentDisplay &d) { return d.scale == 2.0; });
    }));
    const qsizetype beforeScaled = results.size();
    model->coordinators().restores.restoreLayout(work.id);
    const RestoreResult *scaled = awaitResult(beforeScaled);
    ASSERT_TRUE(scaled);
    EXPECT_GE(scaled->movedWindowCount, 1) << scaled->summary.toStdString();
    // 180 points into the output of 1920 at scale 1 are 90 of 960 at scale 2.
    EXPECT_TRUE(test::waitUntil([&] {
        return std::abs(frames().at(QStringLiteral("Terminal")).x - (1920 + 90)) <= 2;
    })) << describe(frames());
    const RectD terminal = frames().at(QStringLiteral("Terminal"));
    const RectD second{1920, 0, 960, 540};
    EXPECT_GE(terminal.x, second.x);
    EXPECT_LE(terminal.x + terminal.width, second.x + second.width);
    EXPECT_LE(terminal.y + terminal.height, second.y + second.height);
    session->configureOutput("Virtual-1", "scale=1");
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
        QString title;
        std::function<pid_t()> open;
        QString bundleID;
        RectD saved;
        RectD moved;
    };
    const std::vector<Case> cases = {
        {"a desktop entry",
         QStringLiteral("Entry"),
         [] { return session->openGtk3Window("Entry", "org.ostrel.TestGtkThree", 400, 300); },
         QStringLiteral("org.ostrel.TestGtkThree"),
         {40, 60, 500, 380},
         {300, 500, 450, 330}},
        {"an app id with capitals and no entry",
         QStringLiteral("Beta"),
         [] { return session->openQtWindow("Beta", 400, 300, "org.example.Beta"); },
         QStringLiteral("org.example.Beta"),
         {600, 80, 500, 380},
         {900, 600, 450, 330}},
        {"a GTK application id only",
         QStringLiteral("Gamma"),
         [] {
             return session->openXwaylandWindow({"--class", "gamma,Gamma", "--title", "Gamma",
                                                 "--gtk-application-id", "org.example.Gamma",
                                                 "--geometry", "400x300+10+10"});
         },
         QStringLiteral("org.example.Gamma"),
         {2000, 60, 500, 380},
         {2300, 500, 450, 330}},
        {"an X client with _NET_WM_PID",
         QStringLiteral("Classic"),
         [] {
             return session->openXwaylandWindow({"--class", "classic,XClassic", "--title",
                                                 "Classic", "--geometry", "400x300+10+10"});
         },
         QStringLiteral("xclassic"),
         {2600, 80, 500, 380},
         {3000, 600, 450, 330}},
        {"an X client without _NET_WM_PID",
         QStringLiteral("No pid"),
         [] {
             return session->openXwaylandWindow({"--class", "nopid,NoPid", "--title", "No pid",
                                                 "--no-pid", "--geometry", "400x300+10+10"});
         },
         QStringLiteral("nopid"),
         {1200, 500, 500, 380},
         {100, 650, 450, 330}},
    };
    for (const Case &c : cases) {
        titles.append(c.title);
        clients.push_back(c.open());
    }
    ASSERT_TRUE(test::waitUntil([&] { return frames().size() == cases.size(); }));
    std::map<QString, RectD> saved;
    std::map<QString, RectD> moved;
    for (const Case &c : cases) {
        moveByHand(c.title, c.saved);
        saved[c.title] = c.saved;
        moved[c.title] = c.moved;
    }
    ASSERT_TRUE(standAt(saved));

    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(programSees(saved));
    ASSERT_TRUE(captureFrames());
    ASSERT_EQ(
        test::await(model->coordinators().capture.savePendingLayout(QStringLiteral("Ids"), false)),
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
        moveByHand(c.title, c.moved);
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
    EXPECT_TRUE(standAt(saved));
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
    titles = {QStringLiteral("Notes"), QStringLiteral("Viewer")};
    clients.push_back(session->openGtk3Window("Notes", "org.ostrel.Notes", 500, 400));
    clients.push_back(session->openQtWindow("Viewer", 500, 400));
    ASSERT_TRUE(test::waitUntil([&] { return frames().size() == 2; }));
    moveByHand(QStringLiteral("Notes"), {40, 60, 700, 500});
    moveByHand(QStringLiteral("Viewer"), {2000, 200, 640, 480});
    const std::map<QString, RectD> saved = frames();

    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(programSees(saved));
    ASSERT_TRUE(captureFrames());
    ASSERT_EQ(
        test::await(model->coordinators().capture.savePendingLayout(QStringLiteral("Work"), false)),
        std::nullopt);
    ASSERT_EQ(model->coordinators().shortcuts.setGlobalShortcut(globalShortcut), std::nullopt);

    bool lost = false;
    QObject::connect(model, &AppModel::sessionChanged,
                     [&] { lost = lost || !model->session().permissionTrusted; });
    QDBusMessage unload = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload.setArguments({QStringLiteral("ostrel-bridge")});
    ASSERT_EQ(bus.call(unload).type(), QDBusMessage::ReplyMessage);
    moveByHand(QStringLiteral("Notes"), {300, 400, 520, 380});
    moveByHand(QStringLiteral("Viewer"), {2500, 500, 600, 400});
    const std::map<QString, RectD> moved = frames();
    // Missed, and back with what KWin shows now.
    ASSERT_TRUE(test::waitUntil([&] { return lost && model->session().permissionTrusted; }));

    const RestoreResult *restored = pressShortcut(moved);
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->entries.size(), 2);
    for (const EntryResult &e : restored->entries) {
        SCOPED_TRACE(e.bundleID.toStdString());
        EXPECT_EQ(e.outcome, EntryOutcome::restored);
        EXPECT_NE(e.detail, QStringLiteral("Already in place"));
    }
    EXPECT_EQ(restored->movedWindowCount, 2);
    EXPECT_TRUE(standAt(saved));
}

// A native window whose minimum size has grown above its saved size stands at its saved place
// at the size it allows: "adjusted", and on the next pass, which finds it there, again.
TEST_F(KWinAcceptanceTest, AWindowAboveItsSavedSizeIsAdjustedOnEveryPass)
{
    titles = {QStringLiteral("Growing")};
    const pid_t growing = session->openGtk3Window("Growing", "org.ostrel.Growing", 400, 300);
    clients.push_back(growing);
    ASSERT_TRUE(test::waitUntil([&] { return frames().size() == 1; }));
    const RectD savedFrame{100, 120, 420, 320};
    moveByHand(QStringLiteral("Growing"), savedFrame);
    ASSERT_TRUE(standAt({{QStringLiteral("Growing"), savedFrame}}));

    AppModel *model = &startProgram();
    ASSERT_TRUE(programSees({{QStringLiteral("Growing"), savedFrame}}));
    ASSERT_TRUE(captureFrames());
    ASSERT_EQ(test::await(
                  model->coordinators().capture.savePendingLayout(QStringLiteral("Small"), false)),
              std::nullopt);
    const Layout layout = model->savedData().layouts.first();

    session->tell(growing, "min 700 500");
    ASSERT_TRUE(test::waitUntil([&] {
        return frames().count(QStringLiteral("Growing"))
            && frames().at(QStringLiteral("Growing")).width >= 700;
    }));
    moveByHand(QStringLiteral("Growing"), {1000, 500, 700, 500});
    for (const char *pass : {"the first pass", "the next pass, which finds it in place"}) {
        SCOPED_TRACE(pass);
        const qsizetype before = results.size();
        model->coordinators().restores.restoreLayout(layout.id);
        const RestoreResult *result = awaitResult(before);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->entries.size(), 1);
        EXPECT_EQ(result->entries[0].outcome, EntryOutcome::adjusted)
            << result->entries[0].detail.value_or("").toStdString();
        const RectD stands = frames().at(QStringLiteral("Growing"));
        EXPECT_EQ(stands.x, savedFrame.x);
        EXPECT_EQ(stands.y, savedFrame.y);
        EXPECT_GE(stands.width, 700);
    }
}

} // namespace
} // namespace ostrel
