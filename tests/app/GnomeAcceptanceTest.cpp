// The whole program end to end on a private headless GNOME Shell with two monitors, native
// Wayland windows (GTK 3, GTK 4, Qt) and Xwayland ones: the production wiring chooses the gnome
// backend by itself and finds the extension answering it, the program's own windows live on
// Xwayland. Save a layout, bring it back with the global shortcut pressed through Mutter, undo,
// let a monitor that comes back restore it by itself, and the same on a monitor at scale 2.

#include "GnomeSession.h"

#include "AppModelTestSeam.h"
#include "Await.h"
#include "ProgramRun.h"
#include "TestApplication.h"

#include "app/AppModel.h"
#include "app/AutomationService.h"
#include "app/CaptureCoordinator.h"
#include "app/EditCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "app/SessionUpkeep.h"
#include "app/ShortcutCoordinator.h"
#include "program/X11Program.h"
#include "system/WindowServerList.h"

#include <QDBusConnection>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

namespace ostrel {

// Frames in failures as a person reads them.
void PrintTo(const RectD &r, std::ostream *out)
{
    *out << r.x << ',' << r.y << ' ' << r.width << 'x' << r.height;
}

namespace {

using test::GnomeSession;
using test::ShellRect;
using test::Toolkit;

const Shortcut globalShortcut{40, Shortcut::control | Shortcut::option}; // Ctrl+Alt+K
const std::vector<quint32> globalShortcutKeys{29, 56, 37};               // evdev: Ctrl, Alt, K

std::unique_ptr<GnomeSession> session;

RectD rectOf(const ShellRect &r)
{
    return RectD{double(r.x), double(r.y), double(r.width), double(r.height)};
}

class GnomeAcceptanceTest : public ::testing::Test, protected test::ProgramRun {
protected:
    static void SetUpTestSuite()
    {
        if (const std::string why = GnomeSession::unavailableReason(); !why.empty()) {
            std::fprintf(stderr, "SKIPPED: no headless GNOME Shell here: %s\n", why.c_str());
            std::exit(77);
        }
        session = std::make_unique<GnomeSession>();
        // The program's own windows live on Xwayland, as the program starts itself there; this
        // thread reaches the session's Xwayland from inside its network namespace.
        session->joinNetworkNamespace();
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", QByteArray::fromStdString(session->xDisplay()));
        qputenv("XAUTHORITY", QByteArray::fromStdString(session->xAuthority()));
        // A Wayland session, as the wiring tells it.
        qputenv(
            "WAYLAND_DISPLAY",
            QByteArray::fromStdString(session->runtimeFolder() + "/" + session->waylandDisplay()));
        qputenv("XDG_SESSION_TYPE", "wayland");
        test::ensureApplication();
    }
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(prepareProgram());
        bus = QDBusConnection::connectToBus(QString::fromStdString(session->busAddress()),
                                            QStringLiteral("gnome-acceptance"));
    }

    void TearDown() override
    {
        program.reset();
        session->closeAll();
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome-acceptance"));
        session->applyMonitors({{"Meta-0", 0, 0, 1.0, true}, {"Meta-1", 1920, 0, 1.0, false}});
        session->waitUntil([] { return session->monitors().size() == 2; });
    }

    AppModel &startProgram()
    {
        X11Program::Setup setup;
        setup.display = session->xDisplay();
        setup.sessionBus = bus;
        // The extension the harness installed, in the session's home.
        setup.extensionPlaces = gnome::ExtensionPlaces{
            QString::fromStdString(session->home() + "/.local/share/gnome-shell/extensions"), {}};
        AppModel &model = ProgramRun::startProgram(setup);
        // A person saves once the windows are on the screen; the program hears of them a moment
        // after it starts.
        framesSeenByTheProgram();
        return model;
    }

    // Each test window's frame as the Shell has it, by title, in the program's global space
    // (the primary monitor's top left is the origin).
    std::map<std::string, RectD> frames()
    {
        std::map<std::string, RectD> found;
        ShellRect primary;
        for (const test::ShellMonitor &monitor : session->monitors()) {
            if (monitor.primary) {
                primary = monitor.frame;
            }
        }
        for (const test::ShellWindow &w : session->windows()) {
            if (std::find(titles.begin(), titles.end(), w.title) != titles.end()) {
                RectD frame = rectOf(w.frame);
                frame.x -= primary.x;
                frame.y -= primary.y;
                found[w.title] = frame;
            }
        }
        return found;
    }

    void moveByHand(const std::string &title, const ShellRect &frame)
    {
        for (const test::ShellWindow &w : session->windows()) {
            if (w.title == title) {
                session->moveResize(w.id, frame);
            }
        }
    }

    // The frames the Shell has, once the running program has heard of them too: the Shell tells
    // it of a move a moment after the move, and a person does not press a key in that moment.
    std::map<std::string, RectD> framesSeenByTheProgram()
    {
        const std::map<std::string, RectD> shown = frames();
        std::vector<RectD> bounds;
        for (const auto &[title, frame] : shown) {
            bounds.push_back(frame);
        }
        const bool seen = bool(programSees(bounds));
        EXPECT_TRUE(seen) << "the program did not hear of the windows' new frames";
        return shown;
    }

    QDBusConnection bus{QStringLiteral("none")};
    std::vector<std::string> titles;
};

TEST_F(GnomeAcceptanceTest, SaveShortcutUndoAndAutomationUnderGnomeShell)
{
    titles = {"Notes", "Sketch", "Viewer", "Terminal"};
    session->openWindow(
        {.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    session->openWindow(
        {.toolkit = Toolkit::gtk4, .title = "Sketch", .appId = "local.ostrel.Sketch"});
    session->openWindow({.toolkit = Toolkit::qt, .title = "Viewer"});
    session->openWindow({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    // Where the layout has them: spread over both monitors.
    moveByHand("Notes", {40, 60, 700, 500});
    moveByHand("Sketch", {760, 300, 560, 420});
    moveByHand("Viewer", {1000, 560, 640, 480});
    moveByHand("Terminal", {2100, 150, 600, 420});
    const std::map<std::string, RectD> saved = frames();
    ASSERT_EQ(saved.size(), 4u);

    AppModel *model = &startProgram();
    ASSERT_EQ(program->desktop(), Desktop::gnome);
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_EQ(model->currentDisplays().size(), 2);
    // Every test window was captured where the Shell has it, native and Xwayland alike.
    const std::optional<QList<RectD>> captured = captureFrames();
    ASSERT_TRUE(captured);
    for (const auto &[title, frame] : saved) {
        EXPECT_TRUE(captured->contains(frame)) << title;
    }
    ASSERT_EQ(
        test::await(model->coordinators().capture.savePendingLayout(QStringLiteral("Work"), false)),
        std::nullopt);
    const Layout work = model->savedData().layouts.first();
    ASSERT_EQ(model->coordinators().shortcuts.setGlobalShortcut(globalShortcut), std::nullopt);
    EXPECT_EQ(model->shortcutStatus().activeGlobalShortcut, globalShortcut);

    // Rearranged by hand; the shortcut pressed through Mutter brings the layout back to the
    // pixel.
    moveByHand("Notes", {300, 400, 520, 380});
    moveByHand("Sketch", {2000, 600, 500, 300});
    moveByHand("Viewer", {2500, 500, 600, 400});
    moveByHand("Terminal", {100, 100, 500, 350});
    const std::map<std::string, RectD> moved = framesSeenByTheProgram();
    // Ctrl+Alt+K, pressed once the Shell holds it (X key code of K, Control and Alt).
    ASSERT_TRUE(session->waitUntil([] { return session->keyBinding(37 + 8, 4 | 8) != 0; }));
    session->pressKeys(globalShortcutKeys);
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->kind, ResultKind::restore);
    EXPECT_EQ(restored->layoutID, work.id);
    EXPECT_EQ(restored->exactCount, 4) << restored->summary.toStdString();
    EXPECT_EQ(frames(), saved);

    // Undo puts them back where they were moved.
    model->coordinators().restores.undoLastRestore();
    const RestoreResult *undone = awaitResult(1);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->kind, ResultKind::undo);
    EXPECT_EQ(frames(), moved);

    // Linked to these monitors: the second one goes and comes back, and "Work" comes back too.
    model->setAutomationEnabled(true);
    ASSERT_EQ(test::await(model->coordinators().edits.associateAutomation(work.id)), std::nullopt);
    model->coordinators().session.dismissAutomationNotice();
    session->applyMonitors({{"Meta-0", 0, 0, 1.0, true}});
    ASSERT_TRUE(test::waitUntil([&] { return model->currentDisplays().size() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return model->session().automationNotice.has_value(); }));
    model->coordinators().session.dismissAutomationNotice();
    const qsizetype before = results.size();
    session->applyMonitors({{"Meta-0", 0, 0, 1.0, true}, {"Meta-1", 1920, 0, 1.0, false}});
    const RestoreResult *automatic = awaitResult(before);
    ASSERT_TRUE(automatic) << model->session().automationNotice.value_or("no notice").toStdString();
    EXPECT_EQ(automatic->layoutID, work.id);
    EXPECT_EQ(frames(), saved);
}

TEST_F(GnomeAcceptanceTest, ALayoutOnAMonitorAtScaleTwoComesBack)
{
    // In Mutter 50's logical layout the first monitor is 960 × 540 at scale 2.
    const int wide = session->layoutWidth(1920, 2.0);
    session->applyMonitors({{"Meta-0", 0, 0, 2.0, true}, {"Meta-1", wide, 0, 1.0, false}});
    ASSERT_TRUE(session->waitUntil([] { return session->monitors().at(0).scale == 2.0; }));
    titles = {"Notes", "Terminal"};
    session->openWindow(
        {.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    session->openWindow({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    moveByHand("Notes", {100, 120, 600, 380});
    moveByHand("Terminal", {wide + 80, 200, 600, 420});
    const std::map<std::string, RectD> saved = frames();

    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    const QList<CurrentDisplay> displays = model->currentDisplays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].scale, 2.0);
    ASSERT_TRUE(test::await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(
        test::await(model->coordinators().capture.savePendingLayout(QStringLiteral("Wide"), false)),
        std::nullopt);

    // Each stays on its monitor: in a layout of physical pixels a GTK window that crosses to a
    // monitor of another scale draws itself at that scale's size a moment later.
    moveByHand("Notes", {350, 100, 500, 350});
    moveByHand("Terminal", {wide + 500, 500, 400, 300});
    framesSeenByTheProgram();
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->exactCount, 2) << restored->summary.toStdString();
    EXPECT_EQ(frames(), saved);
}

TEST_F(GnomeAcceptanceTest, EachKindOfApplicationIdIsSavedAsGivenAndRestored)
{
    // The notes application has a desktop entry, as an installed one has.
    QFile entry(QString::fromStdString(session->home())
                + QStringLiteral("/.local/share/applications/local.ostrel.Notes.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Notes\nExec=notes\n");
    entry.close();
    struct Case {
        test::ShellWindowPlan plan;
        QString bundleID;
        ShellRect saved;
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
        titles.push_back(c.plan.title);
        session->openWindow(c.plan);
        moveByHand(c.plan.title, c.saved);
    }
    const std::map<std::string, RectD> saved = frames();
    ASSERT_EQ(saved.size(), cases.size());
    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(test::await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(
        test::await(model->coordinators().capture.savePendingLayout(QStringLiteral("Ids"), false)),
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
        moveByHand(c.plan.title, {c.saved.x + 90, c.saved.y + 70, c.saved.width, c.saved.height});
    }
    framesSeenByTheProgram();
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->exactCount, qint64(cases.size())) << restored->summary.toStdString();
    EXPECT_EQ(restored->notOpenCount, 0);
    EXPECT_EQ(frames(), saved);
}

TEST_F(GnomeAcceptanceTest, AWindowThatCannotBeAsSmallAsSavedIsAdjustedOnEveryPass)
{
    // Saved at a size the window took then; it opens now with a minimum above it.
    titles = {"Notes"};
    session->openWindow({.toolkit = Toolkit::gtk3,
                         .title = "Notes",
                         .appId = "local.ostrel.Notes",
                         .width = 400,
                         .height = 300});
    moveByHand("Notes", {100, 120, 400, 300});
    AppModel *model = &startProgram();
    ASSERT_TRUE(test::await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(test::await(
                  model->coordinators().capture.savePendingLayout(QStringLiteral("Small"), false)),
              std::nullopt);
    session->closeAll();
    session->openWindow({.toolkit = Toolkit::gtk3,
                         .title = "Notes",
                         .appId = "local.ostrel.Notes",
                         .width = 620,
                         .height = 520,
                         .minSize = std::pair(600, 450)});
    // Above its minimum with the title bar too: a frame it keeps, not one it grows out of a
    // moment later.
    moveByHand("Notes", {900, 400, 620, 520});
    framesSeenByTheProgram();

    // Moved to its place at the smallest size it takes, and said so, on every pass: the second
    // finds it there already.
    for (qsizetype pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        model->coordinators().restores.restoreSelectedLayout();
        const RestoreResult *result = awaitResult(pass);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->adjustedCount, 1) << result->summary.toStdString();
        EXPECT_EQ(result->failedCount, 0) << result->summary.toStdString();
        const RectD now = frames().at("Notes");
        EXPECT_EQ(now.x, 100);
        EXPECT_EQ(now.y, 120);
        EXPECT_GE(now.width, 600);
    }
}

TEST_F(GnomeAcceptanceTest, AfterTheExtensionIsTurnedOffAndOnTheNextRestoreIsTrue)
{
    titles = {"Notes", "Terminal"};
    session->openWindow(
        {.toolkit = Toolkit::gtk3, .title = "Notes", .appId = "local.ostrel.Notes"});
    session->openWindow({.toolkit = Toolkit::x11, .title = "Terminal", .wmClass = "Terminal"});
    moveByHand("Notes", {120, 140, 700, 500});
    moveByHand("Terminal", {2100, 150, 600, 420});
    const std::map<std::string, RectD> saved = frames();
    AppModel *model = &startProgram();
    ASSERT_TRUE(model->session().permissionTrusted);
    ASSERT_TRUE(test::await(model->coordinators().capture.beginSave()));
    ASSERT_EQ(
        test::await(model->coordinators().capture.savePendingLayout(QStringLiteral("Home"), false)),
        std::nullopt);
    // The extension's reports run on a while, each numbered.
    for (int i = 0; i < 5; ++i) {
        moveByHand("Notes", {200 + 40 * i, 200, 600, 400});
    }
    framesSeenByTheProgram();

    // Turned off and on again while the program runs: a new extension, which numbers its reports
    // from the start again.
    session->enableExtension(GnomeSession::extensionUuid(), false);
    ASSERT_TRUE(session->waitUntil([] { return !session->nameOwned("local.ostrel.Shell"); }));
    session->enableExtension(GnomeSession::extensionUuid(), true);
    ASSERT_TRUE(session->waitUntil([] { return session->nameOwned("local.ostrel.Shell"); }));
    moveByHand("Notes", {900, 500, 500, 300});
    moveByHand("Terminal", {300, 600, 400, 300});
    framesSeenByTheProgram();

    // Every window stands away from the layout, and the restore moves both and says so.
    model->coordinators().restores.restoreSelectedLayout();
    const RestoreResult *restored = awaitResult(0);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->movedWindowCount, 2) << restored->summary.toStdString();
    EXPECT_EQ(restored->exactCount, 2) << restored->summary.toStdString();
    EXPECT_EQ(frames(), saved);
}

} // namespace
} // namespace ostrel
