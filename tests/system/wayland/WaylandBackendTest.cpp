// The Wayland backend's side of every system interface, on a bridge whose compositor is
// scripted by the test: coordinates, roles, statuses and the identity of displays.

#include "system/AXAttribute.h"
#include "system/wayland/BridgeReport.h"
#include "system/wayland/WaylandBackend.h"
#include "system/wayland/WaylandEvents.h"
#include "system/xdg/Edid.h"
#include "Await.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace ostrel::wayland {
namespace {

// A compositor that holds what the test gives it and answers moves as the test says.
class ScriptedBridge : public CompositorBridge {
public:
    // Read by `isAvailable` and `snapshot`; false makes snapshots null, as a lost bridge.
    bool available = true;
    // The windows and outputs the test scripts; each snapshot is a copy, so later edits do not
    // reach snapshots already taken.
    BridgeSnapshot shown;
    // How a move is answered; none leaves it to its deadline.
    std::optional<MoveOutcome> outcome = MoveOutcome::reached;
    // Every move asked for, with the frame in the compositor's space, so tests can check the
    // conversion.
    QList<std::pair<QString, RectD>> moved;
    // Kept so a test can answer an unanswered move later, from another thread.
    QList<std::shared_ptr<BridgeMove>> begun;

    bool isAvailable() override { return available; }
    AccessTexts accessTexts() override { return {}; }
    std::shared_ptr<const BridgeSnapshot> snapshot(Deadline) override
    {
        if (!available) {
            return nullptr;
        }
        return std::make_shared<BridgeSnapshot>(shown);
    }
    std::shared_ptr<BridgeMove> beginMove(const QString &id, const RectD &frame,
                                          Clock::Duration patience) override
    {
        auto move = makeMove(id, frame, patience);
        moved.append({id, frame});
        begun.append(move);
        // The window's frame changes only for `reached`, so a position written alone afterwards
        // keeps the size just reached; other outcomes leave it where it was.
        if (outcome) {
            for (BridgeWindow &window : shown.windows) {
                if (window.id == id && *outcome == MoveOutcome::reached) {
                    window.frame = frame;
                }
            }
            answerMove(move, MoveAnswer{*outcome, frame});
        }
        return move;
    }
    void answerLater(const std::shared_ptr<BridgeMove> &move, MoveOutcome how)
    {
        // Answers with no frame, as a move answered late does not report where the window stands.
        answerMove(move, MoveAnswer{how, std::nullopt});
    }
};

BridgeWindow window(const QString &id, qint32 pid, BridgeWindowType type, RectD frame)
{
    BridgeWindow w;
    w.id = id;
    w.pid = pid;
    w.type = type;
    w.frame = frame;
    // A class derived from the id, so each window made here has one of its own unless the test
    // replaces it.
    w.windowClass = QStringLiteral("Class") + id;
    return w;
}

BridgeOutput output(const QString &name, RectD geometry, bool primary)
{
    BridgeOutput o;
    o.name = name;
    o.geometry = geometry;
    // The work area is the output less a 30-pixel strip at its top, so a 1920×1080 output at y 0
    // yields a visible frame of 0,30 1920×1050.
    o.workArea = RectD{geometry.x, geometry.y + 30, geometry.width, geometry.height - 30};
    o.primary = primary;
    return o;
}

class WaylandBackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The primary output stands right of another: the global space starts at its corner.
        bridge.shown.outputs = {output(QStringLiteral("DP-2"), {0, 0, 1280, 1024}, false),
                                output(QStringLiteral("DP-1"), {1280, 0, 1920, 1080}, true)};
        // Listed back to front: the backend reports them in the reverse order, front to back.
        bridge.shown.windows = {
            window(QStringLiteral("a"), 100, BridgeWindowType::normal, {1300, 40, 800, 600}),
            window(QStringLiteral("b"), 100, BridgeWindowType::dialog, {10, 40, 300, 200}),
            window(QStringLiteral("c"), 200, BridgeWindowType::utility, {1500, 300, 200, 100}),
        };
        // The data folder and the folder read for monitors' EDID files are the same temporary
        // folder, so tests can put desktop entries and EDID files under it.
        backend = std::make_unique<WaylandBackend>(
            bridge, WaylandBackend::Options{{folder.path()}, folder.path()});
    }

    AXElement windowElement(const QString &id)
    {
        return AXElement{backend->handles().windowNumber(id)};
    }

    QTemporaryDir folder;
    ScriptedBridge bridge;
    std::unique_ptr<WaylandBackend> backend;
};

TEST_F(WaylandBackendTest, WindowsReadInTheGlobalSpaceWithRolesFromTheirTypes)
{
    AccessibilityElements &elements = *backend->backend().elements;
    struct Case {
        QString id;
        AXPoint position;
        QString subrole;
    };
    // Positions are the compositor's less the primary's corner (1280,0): a at 1300,40 reads 20,40;
    // b at 10,40 on the left output reads -1270,40; c at 1500,300 reads 220,300.
    const Case cases[] = {
        {QStringLiteral("a"), {20, 40}, QString(AXRoleValue::standardWindow)},
        {QStringLiteral("b"), {-1270, 40}, QString(AXRoleValue::dialog)},
        {QStringLiteral("c"), {220, 300}, QString(AXRoleValue::floatingWindow)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const AXElement e = windowElement(c.id);
        EXPECT_EQ(std::get<QString>(elements.copyAttributeValue(e, AXAttribute::role).value),
                  QString(AXRoleValue::window));
        EXPECT_EQ(std::get<QString>(elements.copyAttributeValue(e, AXAttribute::subrole).value),
                  c.subrole);
        EXPECT_EQ(std::get<AXPoint>(elements.copyAttributeValue(e, AXAttribute::position).value),
                  c.position);
    }
    // A normal window with a parent is a dialog, as on X11.
    bridge.shown.windows[0].transient = true;
    EXPECT_EQ(
        std::get<QString>(
            elements.copyAttributeValue(windowElement(QStringLiteral("a")), AXAttribute::subrole)
                .value),
        QString(AXRoleValue::dialog));
    // An application's windows come front to back.
    const auto windows =
        elements.copyAttributeValue(elements.applicationElement(100), AXAttribute::windows);
    // Window a comes before b in the scripted list, so front to back b comes first.
    EXPECT_EQ(
        std::get<QList<AXElement>>(windows.value),
        (QList<AXElement>{windowElement(QStringLiteral("b")), windowElement(QStringLiteral("a"))}));
    // What a window shows cannot be read here.
    EXPECT_EQ(
        elements.copyAttributeValue(windowElement(QStringLiteral("a")), AXAttribute::url).error,
        AXError::noValue);
}

TEST_F(WaylandBackendTest, StatusesOfGoneWindowsAndOfALostBridge)
{
    AccessibilityElements &elements = *backend->backend().elements;
    const AXElement gone = windowElement(QStringLiteral("a"));
    // A handle given before the window left still names it, but reading or writing it answers that
    // the element is gone.
    bridge.shown.windows.removeFirst();
    EXPECT_EQ(elements.copyAttributeValue(gone, AXAttribute::position).error,
              AXError::invalidUIElement);
    EXPECT_EQ(elements.setAttributeValue(gone, AXAttribute::position, AXPoint{0, 0}),
              AXError::invalidUIElement);
    // A number never given to a window names none.
    EXPECT_EQ(elements.copyAttributeValue(AXElement{999}, AXAttribute::role).error,
              AXError::invalidUIElement);
    // A default element, unlike an unknown number, is an argument error.
    EXPECT_EQ(elements.copyAttributeValue(AXElement{}, AXAttribute::role).error,
              AXError::illegalArgument);

    bridge.available = false;
    EXPECT_FALSE(backend->backend().trust->isProcessTrusted());
    // The handle comes from the backend's own handles, so it is given even with the bridge gone;
    // only the reads through it fail.
    const AXElement b = windowElement(QStringLiteral("b"));
    EXPECT_EQ(elements.copyAttributeValue(b, AXAttribute::role).error, AXError::apiDisabled);
    const auto written = elements.setSizeAndPosition(b, AXSize{100, 100}, AXPoint{0, 0});
    ASSERT_TRUE(written);
    // The frame write yields a result instead of nothing; both parts fail with `apiDisabled` and
    // the second is left empty.
    EXPECT_EQ(*written, (AXFrameWriteResult{AXError::apiDisabled, std::nullopt}));
    EXPECT_EQ(elements.setAttributeValue(b, AXAttribute::position, AXPoint{0, 0}),
              AXError::apiDisabled);
    // A lost bridge gives no window list at all, not an empty one, and no screens.
    EXPECT_FALSE(backend->backend().windowServer->windowList());
    EXPECT_TRUE(backend->backend().screens->screens().isEmpty());
}

TEST_F(WaylandBackendTest, WritesMoveTheFrameInTheCompositorsSpaceAndReportHowTheyEnded)
{
    AccessibilityElements &elements = *backend->backend().elements;
    const AXElement a = windowElement(QStringLiteral("a"));
    const auto written = elements.setSizeAndPosition(a, AXSize{640, 480}, AXPoint{-100, 50});
    ASSERT_TRUE(written);
    // The compositor's report of the move tells where the frame stands, in the global space.
    EXPECT_EQ(*written,
              (AXFrameWriteResult{AXError::success, AXError::success, false, false, std::nullopt,
                                  RectD{-100, 50, 640, 480}}));
    ASSERT_EQ(bridge.moved.size(), 1);
    // Global -100,50 plus the primary's corner (1280,0) gives 1180,50 in the compositor.
    EXPECT_EQ(bridge.moved.last().second, (RectD{1180, 50, 640, 480}));
    // A position alone keeps the size the window has.
    EXPECT_EQ(elements.setAttributeValue(a, AXAttribute::position, AXPoint{0, 0}),
              AXError::success);
    // 0,0 maps to the primary's corner 1280,0; the size 640×480 is the one the previous `reached`
    // move left on the window.
    EXPECT_EQ(bridge.moved.last().second, (RectD{1280, 0, 640, 480}));
    // A size attribute written with a point is refused before any move is begun.
    EXPECT_EQ(elements.setAttributeValue(a, AXAttribute::size, AXPoint{0, 0}),
              AXError::illegalArgument);

    struct Case {
        MoveOutcome outcome;
        AXError status;
    };
    for (const Case &c : {Case{MoveOutcome::settled, AXError::success},
                          Case{MoveOutcome::gone, AXError::invalidUIElement},
                          Case{MoveOutcome::refused, AXError::cannotComplete},
                          Case{MoveOutcome::timedOut, AXError::cannotComplete}}) {
        // `reached` is the only outcome that moves the scripted frame; `settled` also counts as
        // success, and a refusal is treated the same as a timeout.
        bridge.outcome = c.outcome;
        EXPECT_EQ(elements.setAttributeValue(a, AXAttribute::size, AXSize{300, 300}), c.status);
    }
}

TEST_F(WaylandBackendTest, MovesAreAwaitedTogetherAndEachWithinItsOwnTimeout)
{
    AccessibilityElements &elements = *backend->backend().elements;
    // With no outcome, no move is answered by the bridge: each ends only by its own timeout or a
    // later answer.
    bridge.outcome.reset();
    const AXElement a = windowElement(QStringLiteral("a"));
    const AXElement c = windowElement(QStringLiteral("c"));
    elements.setMessagingTimeout(a, 30);
    // Timeouts are in seconds: 30 for a, 50 milliseconds for c.
    elements.setMessagingTimeout(c, 0.05);
    const auto first = elements.beginSizeAndPosition(a, AXSize{100, 100}, AXPoint{0, 0});
    const auto second = elements.beginSizeAndPosition(c, AXSize{100, 100}, AXPoint{0, 0});
    // Nothing answered: a count of 0 takes what came in without waiting.
    elements.awaitSizesAndPositions({first, second}, 0);
    EXPECT_FALSE(first->answer);
    // The second's short timeout ends its wait; the first is still on its way.
    elements.awaitSizesAndPositions({first, second}, 1);
    EXPECT_FALSE(first->answer);
    ASSERT_TRUE(second->answer);
    EXPECT_EQ(second->answer->size, AXError::cannotComplete);
    // Answered from another thread, as a bridge answers from its own.
    const std::shared_ptr<BridgeMove> move = bridge.begun.first();
    std::thread answering([&] { bridge.answerLater(move, MoveOutcome::reached); });
    // A count of 2 waits until both have ended, so it holds until the other thread's answer
    // reaches a's move.
    elements.awaitSizesAndPositions({first, second}, 2);
    answering.join();
    ASSERT_TRUE(first->answer);
    // A late answer carries no frame, so only the two statuses are set.
    EXPECT_EQ(*first->answer, (AXFrameWriteResult{AXError::success, AXError::success}));
}

TEST_F(WaylandBackendTest, WindowListHoldsWhatIsShownOnTheCurrentDesktopFrontToBack)
{
    // b is minimized, `elsewhere` is on another desktop and `background` is of the desktop type;
    // none of them appears in the list.
    bridge.shown.windows[1].minimized = true;
    bridge.shown.windows.append(
        window(QStringLiteral("elsewhere"), 300, BridgeWindowType::normal, {0, 0, 10, 10}));
    bridge.shown.windows.last().onCurrentDesktop = false;
    bridge.shown.windows.append(
        window(QStringLiteral("background"), 300, BridgeWindowType::desktop, {0, 0, 10, 10}));
    bridge.shown.windows.append(
        window(QStringLiteral("panel"), 300, BridgeWindowType::dock, {1280, 1050, 1920, 30}));
    const auto rows = backend->backend().windowServer->windowList();
    ASSERT_TRUE(rows);
    QList<quint32> numbers;
    for (const WindowServerRow &row : *rows) {
        numbers.append(*row.windowNumber);
    }
    const auto number = [&](const char *id) {
        return quint32(backend->handles().windowNumber(QString::fromLatin1(id)));
    };
    // The reverse of the scripted order, front to back, less the hidden windows: panel, c, a.
    EXPECT_EQ(numbers, (QList<quint32>{number("panel"), number("c"), number("a")}));
    // The panel is a dock, so the row in front stands in the dock layer.
    EXPECT_EQ(rows->first().layer, WaylandWindowServerList::dockLayer);
    // a's row holds its frame in global space: 1300,40 less 1280,0.
    EXPECT_EQ(rows->last().bounds, (RectD{20, 40, 800, 600}));
}

// Each application is named as on X11 where a desktop entry names it; else by the id it gave
// itself, letter case and all; else by its class in lower case.
TEST_F(WaylandBackendTest, ApplicationIdsKeepTheirCase)
{
    // The entry is named by the app id, so the first case finds it by id and takes its Name.
    QDir(folder.path()).mkpath(QStringLiteral("applications"));
    QFile entry(folder.filePath(QStringLiteral("applications/org.example.Editor.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    entry.close();

    struct Case {
        const char *what;
        QString appId;
        QString gtkApplicationId;
        QString windowClass;
        QString bundleID;
        QString name;
    };
    const Case cases[] = {
        {"a desktop entry found by the app id", QStringLiteral("org.example.Editor"), QString(),
         QStringLiteral("org.example.Editor"), QStringLiteral("org.example.Editor"),
         QStringLiteral("Editor")},
        {"an app id with capitals and no entry", QStringLiteral("org.example.Beta"), QString(),
         QStringLiteral("org.example.Beta"), QStringLiteral("org.example.Beta"),
         QStringLiteral("org.example.Beta")},
        {"a GTK application id only", QString(), QStringLiteral("org.example.Gamma"),
         QStringLiteral("Gamma"), QStringLiteral("org.example.Gamma"), QStringLiteral("Gamma")},
        {"an X client's class only", QString(), QString(), QStringLiteral("XTerm"),
         QStringLiteral("xterm"), QStringLiteral("XTerm")},
    };
    // Windows are given pids 1000 to 1003 and ids of the same numbers; one window per application,
    // in the order of the cases.
    bridge.shown.windows.clear();
    qint32 pid = 1000;
    for (const Case &c : cases) {
        BridgeWindow w =
            window(QString::number(pid), pid, BridgeWindowType::normal, {1300, 40, 800, 600});
        w.appId = c.appId;
        w.gtkApplicationId = c.gtkApplicationId;
        w.windowClass = c.windowClass;
        bridge.shown.windows.append(w);
        ++pid;
    }
    const QList<RunningApplication> apps = backend->backend().applications->runningApplications();
    // One application per pid, listed in the order of the cases, which the loop below relies on.
    ASSERT_EQ(apps.size(), std::size(cases));
    for (qsizetype i = 0; i < apps.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(apps[i].bundleIdentifier, cases[i].bundleID);
        EXPECT_EQ(apps[i].localizedName, cases[i].name);
        EXPECT_EQ(apps[i].activationPolicy, ActivationPolicy::regular);
    }
    // A window that stays off the taskbar makes no regular application.
    bridge.shown.windows[3].skipTaskbar = true;
    bridge.shown.revision += 1;
    EXPECT_EQ(backend->backend().applications->runningApplications()[3].activationPolicy,
              ActivationPolicy::accessory);
}

// An X client without _NET_WM_PID on a compositor that gives no process for it (KWin 5.27 and
// 6.3 report 0) is a window like any other: an application of its own, listed, read and moved;
// where the X server knows its process, it belongs to that one.
TEST_F(WaylandBackendTest, WindowsWithoutAProcessAreApplicationsOfTheirOwn)
{
    test::ensureApplication();
    // Two windows of the same class and no process; no X process lookup is set here, so neither
    // gets a pid.
    BridgeWindow lone =
        window(QStringLiteral("x1"), 0, BridgeWindowType::normal, {1400, 100, 300, 200});
    lone.windowClass = QStringLiteral("XLogo");
    BridgeWindow other =
        window(QStringLiteral("x2"), 0, BridgeWindowType::normal, {1500, 200, 300, 200});
    other.windowClass = QStringLiteral("XLogo");
    bridge.shown.windows = {lone, other};
    AccessibilityElements &elements = *backend->backend().elements;
    const QList<RunningApplication> apps = backend->backend().applications->runningApplications();
    ASSERT_EQ(apps.size(), 2);
    // Each window without a process gets a pid of its own, negative: minus its window number.
    EXPECT_NE(apps[0].pid, apps[1].pid);
    for (const RunningApplication &app : apps) {
        EXPECT_EQ(app.bundleIdentifier, QStringLiteral("xlogo"));
        EXPECT_LT(app.pid, 0) << "a number no process has";
    }
    // Its application holds it, the window list names the same owner, and it moves.
    const AXElement e = windowElement(QStringLiteral("x1"));
    const auto windows =
        elements.copyAttributeValue(elements.applicationElement(apps[0].pid), AXAttribute::windows);
    EXPECT_EQ(std::get<QList<AXElement>>(windows.value), QList<AXElement>{e});
    const auto rows = backend->backend().windowServer->windowList();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    // x1 was scripted first, so front to back it is the last row; its owner is x1's application,
    // apps[0].
    EXPECT_EQ(rows->last().ownerPID, apps[0].pid);
    EXPECT_EQ(rows->last().windowNumber, quint32(e.handle));
    const auto written = elements.setSizeAndPosition(e, AXSize{320, 240}, AXPoint{10, 20});
    ASSERT_TRUE(written);
    EXPECT_EQ(*written,
              (AXFrameWriteResult{AXError::success, AXError::success, false, false, std::nullopt,
                                  RectD{10, 20, 320, 240}}));
    // Global 10,20 plus the primary's corner (1280,0) gives 1290,20.
    EXPECT_EQ(bridge.moved.last(), (std::pair{QStringLiteral("x1"), RectD{1290, 20, 320, 240}}));

    // The application ends with its window, without a process to look for.
    WaylandApplicationEvents events(bridge, backend->handles());
    int ended = 0;
    QObject::connect(&events, &ApplicationEvents::applicationTerminated, [&] { ++ended; });
    bridge.shown.windows.removeFirst();
    // The signal is emitted directly; the count is checked right after, with no wait.
    emit bridge.windowsChanged();
    // x1 was the only window of its made-up pid, so its application ends once, and its element no
    // longer answers.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(
        elements.copyAttributeValue(elements.applicationElement(apps[0].pid), AXAttribute::windows)
            .error,
        AXError::invalidUIElement);
}

TEST(WaylandWindowHandles, TheXServerNamesTheProcessOnceWhereTheCompositorDoesNot)
{
    WindowHandles handles;
    int asked = 0;
    handles.setX11ProcessLookup([&](quint32 x11Window) -> std::optional<qint32> {
        ++asked;
        // The only X window the lookup knows; every other one answers none.
        if (x11Window == 0x400001) {
            return 4242;
        }
        return std::nullopt;
    });
    BridgeWindow named = window(QStringLiteral("a"), 0, BridgeWindowType::normal, {});
    named.x11Window = 0x400001;
    BridgeWindow unnamed = window(QStringLiteral("b"), 0, BridgeWindowType::normal, {});
    unnamed.x11Window = 0x500001;
    BridgeWindow native = window(QStringLiteral("c"), 0, BridgeWindowType::normal, {});
    // `native` has no X window and `known` has a pid, so the lookup is never asked about either.
    BridgeWindow known = window(QStringLiteral("d"), 77, BridgeWindowType::normal, {});
    // A second round shows the answers, the absent one included, are remembered: the lookup is
    // asked once for `named` and once for `unnamed`, 2 in all.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(handles.processOf(named), 4242);
        // With no process from either side, the pid is minus the window's number, as the backend's
        // applications take it.
        EXPECT_EQ(handles.processOf(unnamed), -qint32(handles.windowNumber(QStringLiteral("b"))));
        EXPECT_EQ(handles.processOf(native), -qint32(handles.windowNumber(QStringLiteral("c"))));
        EXPECT_EQ(handles.processOf(known), 77);
    }
    EXPECT_EQ(asked, 2) << "each X window is asked about once";
}

// What a bridge receives is taken only as the types it expects, within bounds.
TEST(WaylandBridgeReport, ReportsAreTakenOnlyAsTheTypesExpected)
{
    struct Case {
        const char *what;
        QString json;
        bool taken;
    };
    // The id wraps `ReportBounds::bytes` characters in more text, so the message is over the bound
    // by the wrapper's length.
    const QString huge = QStringLiteral("{\"id\":\"")
        + QString(ReportBounds::bytes, QLatin1Char('a')) + QStringLiteral("\"}");
    const Case cases[] = {
        {"a window as the script sends it",
         QStringLiteral(
             R"({"id":"w1","pid":12,"title":"Notes","min":false,"x":1,"y":2,"w":3,"h":4})"),
         true},
        {"absent fields are their defaults", QStringLiteral(R"({"id":"w1"})"), true},
        {"no JSON", QStringLiteral("{\"id\":"), false},
        {"not an object", QStringLiteral("[1,2]"), false},
        {"an id that is a number", QStringLiteral(R"({"id":7})"), false},
        {"an empty id", QStringLiteral(R"({"id":""})"), false},
        {"a pid that is text", QStringLiteral(R"({"id":"w","pid":"12"})"), false},
        {"a negative pid", QStringLiteral(R"({"id":"w","pid":-3})"), false},
        {"a pid with a fraction", QStringLiteral(R"({"id":"w","pid":1.5})"), false},
        {"a truth value that is a number", QStringLiteral(R"({"id":"w","min":1})"), false},
        {"a coordinate out of range", QStringLiteral(R"({"id":"w","x":1e300})"), false},
        {"a negative size", QStringLiteral(R"({"id":"w","w":-1})"), false},
        {"a title longer than a title gets",
         QStringLiteral(R"({"id":"w","title":")") + QString(5000, QLatin1Char('t'))
             + QStringLiteral(R"("})"),
         false},
        {"a message beyond the bounds", huge, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString problem;
        const std::optional<QJsonValue> value = BridgeReport::parse(c.json, &problem);
        bool taken = false;
        if (value) {
            BridgeReport r(*value);
            // The id is read as text capped at 128 characters; the cases show that a number, an
            // empty string or a missing report are refused.
            r.text("id", true, 128);
            // A pid must be an integer from 0 to the largest qint32, so text, -3 and 1.5 each
            // fail.
            r.integer("pid", 0, std::numeric_limits<qint32>::max());
            r.text("title");
            r.flag("min");
            // The four fields form one rect; the cases show that a coordinate of 1e300 or a width
            // of -1 is refused.
            r.rect("x", "y", "w", "h");
            // The report gathers its first problem as it reads: `ok` and an empty `problem` go
            // together, so the test checks both against each case.
            taken = r.ok();
            problem = r.problem();
        }
        EXPECT_EQ(taken, c.taken) << problem.toStdString();
        EXPECT_EQ(problem.isEmpty(), c.taken);
    }
    // A list holds at most what it may.
    const QJsonValue windows =
        *BridgeReport::parse(QStringLiteral(R"({"windows":[{},{},{}]})"), nullptr);
    BridgeReport within(windows);
    EXPECT_EQ(within.list("windows", 3).size(), 3);
    EXPECT_TRUE(within.ok());
    BridgeReport beyond(windows);
    // Three entries where at most 2 are allowed yield none at all, and the report fails.
    EXPECT_TRUE(beyond.list("windows", 2).isEmpty());
    EXPECT_FALSE(beyond.ok());
}

// A monitor's EDID as the EDID tests build it: manufacturer "DEL", product 0xA0B1, serial.
QByteArray edidBlock(quint32 serial, const QByteArray &name)
{
    QByteArray bytes(128, '\0');
    const char header[] = {'\x00', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\x00'};
    bytes.replace(0, 8, QByteArray(header, 8));
    // 'D', 'E' and 'L' less '@' are 4, 5 and 12; 4<<10 | 5<<5 | 12 is 0x1000 + 0xA0 + 0xC =
    // 0x10AC, the vendor the identity keys below expect.
    const quint16 manufacturer = (('D' - '@') << 10) | (('E' - '@') << 5) | ('L' - '@');
    bytes[8] = char(manufacturer >> 8);
    bytes[9] = char(manufacturer & 0xff);
    // The product 0xA0B1 is stored low byte first.
    bytes[10] = char(0xB1);
    bytes[11] = char(0xA0);
    // The serial is stored in four bytes, low byte first.
    for (int i = 0; i < 4; ++i) {
        bytes[12 + i] = char((serial >> (8 * i)) & 0xff);
    }
    bytes[54 + 3] = char(0xFC);
    // The name is followed by a newline.
    bytes.replace(54 + 5, name.size(), name + '\n');
    return bytes;
}

TEST_F(WaylandBackendTest, DisplaysKeepTheIdentityTheX11BackendGivesTheSameMonitors)
{
    // DP-1 hands its EDID on through the compositor; DP-2's is read where the kernel keeps it.
    const QByteArray primaryEdid = edidBlock(12345, "DELL U2720Q");
    const QByteArray otherEdid = edidBlock(0, "DELL P2419H");
    // Outputs[1] is DP-1, the primary; DP-2 has no EDID from the compositor, so the backend reads
    // it from the DRM folder under the name card1-DP-2.
    bridge.shown.outputs[1].edid = primaryEdid;
    QDir(folder.path()).mkpath(QStringLiteral("card1-DP-2"));
    QFile sysfs(folder.filePath(QStringLiteral("card1-DP-2/edid")));
    ASSERT_TRUE(sysfs.open(QIODevice::WriteOnly));
    sysfs.write(otherEdid);
    sysfs.close();
    // A scale of 2 on a 1920-wide output gives a pixel width of 3840.
    bridge.shown.outputs[1].scale = 2;

    const QList<Screen> screens = backend->backend().screens->screens();
    ASSERT_EQ(screens.size(), 2);
    // The X11 backend's identity of each monitor, from the same EDID and place in the list.
    EXPECT_EQ(screens[0].identity, xdg::displayIdentity(xdg::parseEdid(otherEdid), 0));
    // The second argument is the monitor's place in the output list: 0 for DP-2, 1 for DP-1.
    EXPECT_EQ(screens[1].identity, xdg::displayIdentity(xdg::parseEdid(primaryEdid), 1));
    EXPECT_EQ(screens[1].identity.key(), DisplayIdentity({0x10AC, 0xA0B1, 12345, 1}).key());
    // Without a serial the unit tells two of a kind apart.
    EXPECT_EQ(screens[0].identity.key(), DisplayIdentity({0x10AC, 0xA0B1, 0, 0}).key());
    EXPECT_EQ(screens[1].name, QStringLiteral("DELL U2720Q"));
    EXPECT_EQ(screens[1].frame, (RectD{0, 0, 1920, 1080}));
    EXPECT_EQ(screens[1].visibleFrame, (RectD{0, 30, 1920, 1050}));
    // The primary's corner is the origin, so DP-2 at compositor x 0 stands at -1280.
    EXPECT_EQ(screens[0].frame, (RectD{-1280, 0, 1280, 1024}));
    EXPECT_EQ(screens[1].scale, 2.0);
    EXPECT_EQ(screens[1].pixelWidth, 3840);
    EXPECT_EQ(backend->backend().screens->mainDisplayNumber(), screens[1].displayNumber);

    // A monitor without EDID anywhere is 0-0 with its unit; its number stays when it comes
    // back.
    const quint32 number = *screens[0].displayNumber;
    // DP-2 is removed and added back after DP-1 with a new place, along with an HDMI output that
    // has no EDID anywhere; the revision is raised with the change.
    bridge.shown.outputs.removeFirst();
    bridge.shown.revision += 1;
    bridge.shown.outputs.append(output(QStringLiteral("DP-2"), {1920, 0, 1280, 1024}, false));
    bridge.shown.outputs.append(output(QStringLiteral("HDMI-A-1"), {3200, 0, 1280, 1024}, false));
    const QList<Screen> later = backend->backend().screens->screens();
    ASSERT_EQ(later.size(), 3);
    // DP-2 is now at place 1 but keeps the display number it had at place 0.
    EXPECT_EQ(later[1].displayNumber, number);
    EXPECT_EQ(later[2].identity, (DisplayIdentity{0, 0, 0, 2}));
    // With no EDID, the name is the connector's.
    EXPECT_EQ(later[2].name, QStringLiteral("HDMI-A-1"));
}

TEST_F(WaylandBackendTest, TheOutputsOfABridgeThatComesUpAreNoChangeButLaterOnesAre)
{
    // The program usually starts before its bridge answers: the outputs the bridge then shows
    // are the setup it started on, and an automatic restore must not follow from them.
    test::ensureApplication();
    // The bridge is down when the events are made, as when the program starts first.
    bridge.available = false;
    WaylandDisplayEvents events(bridge, *backend->backend().screens);
    int changed = 0;
    int checked = 0;
    QObject::connect(&events, &DisplayEvents::screenParametersChanged, [&] { ++changed; });
    QObject::connect(&events, &WaylandDisplayEvents::screensChecked, [&] { ++checked; });
    // Emits the bridge signal through a member pointer and waits until the events have checked the
    // screens again, so each step is seen to be handled before the count is read.
    const auto report = [&](auto signal) {
        const int before = checked;
        emit(bridge.*signal)();
        return test::waitUntil([&] { return checked > before; });
    };

    bridge.available = true;
    ASSERT_TRUE(report(&CompositorBridge::availabilityChanged));
    ASSERT_TRUE(report(&CompositorBridge::outputsChanged));
    // Coming up and the first outputs report count as the starting setup, not as a change.
    EXPECT_EQ(changed, 0);

    // Removing an output after the bridge is up is the first change.
    bridge.shown.outputs.removeFirst();
    ASSERT_TRUE(report(&CompositorBridge::outputsChanged));
    EXPECT_EQ(changed, 1);

    // Gone and back with the outputs it left with: nothing changed.
    bridge.available = false;
    ASSERT_TRUE(report(&CompositorBridge::availabilityChanged));
    bridge.available = true;
    ASSERT_TRUE(report(&CompositorBridge::availabilityChanged));
    // The outputs are the same after the bridge goes and comes back, so no change is reported.
    EXPECT_EQ(changed, 1);
}

} // namespace
} // namespace ostrel::wayland
