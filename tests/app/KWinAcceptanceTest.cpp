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
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        // The program's own windows live on Xwayland, as the program starts itself there.
        qputenv("QT_QPA_PLATFORM", "xcb");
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

} // namespace
} // namespace ostrel
