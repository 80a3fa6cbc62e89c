// The KWin backend on a private headless KWin: the contract of every bridge
// (BridgeContractTest.cpp), and what KWin alone does: an output at scale 2 and its output
// devices, a bridge that takes the word of its own script and nobody else's, a script that
// another program unloads or that KWin loses with its restart, presses kglobalaccel hands on that
// take no hot key, shortcuts a run left behind (killed, or gone with KWin) that the next takes
// back.

#include "BridgeTest.h"
#include "KWinTestDesktop.h"

#include "Await.h"
#include "LogRecorder.h"

#include "system/kwin/KGlobalAccelHotKeys.h"
#include "system/kwin/KWinBridge.h"
#include "system/kwin/KdeOutputDevices.h"
#include "system/wayland/WaylandBackend.h"
#include "system/wayland/WaylandEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace ostrel::kwin {
namespace {

using namespace std::chrono_literals;
using test::BridgeContractTest;
using test::KWinTestDesktop;
using test::reportsFrom;
using test::ScriptInKWin;
using test::Toolkit;
using wayland::BridgeWindow;

INSTANTIATE_TEST_SUITE_P(KWin, BridgeContractTest,
                         testing::Values(test::factoryOf<KWinTestDesktop>("KWin")));

class KWinBackendTest : public test::BridgeTestOn<KWinTestDesktop> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BridgeTestOn::SetUp());
        bus = own().bus();
    }

    test::KWinSession &session() { return own().session(); }

    // A bridge of a test's own, beside the backend's: its script under another name, and no
    // output devices of its own to read.
    static KWinBridge::Options ownBridge(const QString &scriptName)
    {
        KWinBridge::Options options;
        options.scriptName = scriptName;
        options.readOutputDevices = false;
        return options;
    }

    QDBusConnection bus{QStringLiteral("none")};
};

// The output at scale 2 is half as large in logical points, and as large in pixels.
TEST_F(KWinBackendTest, AnOutputAtScaleTwoIsHalfAsLargeInPoints)
{
    ScreenList &screens = *backend->backend().screens;
    ASSERT_TRUE(test::waitUntil([&] { return screens.screens().size() == 2; }));
    session().configureOutput("Virtual-1", "scale=2");
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<Screen> now = screens.screens();
        return now.size() == 2 && now[1].scale == 2.0;
    }));
    const QList<Screen> list = screens.screens();
    EXPECT_EQ(list[1].frame, (RectD{1920, 0, 960, 540}));
    EXPECT_EQ(list[1].pixelWidth, 1920);
    session().configureOutput("Virtual-1", "scale=1");
    ASSERT_TRUE(test::waitUntil([&] { return screens.screens().value(1).scale == 1.0; }));
}

// A panel that comes after the script and goes again changes its output's work area and no
// output: the screens follow it, as the program's windows placed inside the work area need.
TEST_F(KWinBackendTest, APanelThatComesAndGoesChangesTheWorkAreaOfItsOutput)
{
    const std::string band = OSTREL_WAYLAND_BAND;
    if (session().run({"/usr/bin/python3", band, "check"}).output.find("unsupported")
        != std::string::npos) {
        GTEST_SKIP() << "no layer shell here for a panel (gtk-layer-shell)";
    }
    ScreenList &screens = *backend->backend().screens;
    ASSERT_TRUE(test::waitUntil([&] { return screens.screens().size() == 2; }));
    const QList<Screen> before = screens.screens();
    const pid_t panel = session().start({"/usr/bin/python3", band, "top", "24", "100", "100"});
    const auto first = [&] { return screens.screens().value(0); };
    const auto area = [&] {
        const RectD r = first().visibleFrame;
        return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x"
            + std::to_string(r.height);
    };
    EXPECT_TRUE(test::waitUntil([&] {
        return first().visibleFrame.height == before[0].visibleFrame.height - 24;
    })) << "the work area is "
        << area();
    EXPECT_EQ(first().frame, before[0].frame);
    EXPECT_EQ(screens.screens().value(1).visibleFrame, before[1].visibleFrame);
    session().stop(panel);
    EXPECT_TRUE(test::waitUntil([&] { return screens.screens() == before; }))
        << "the work area is " << area();
}

QList<BridgeWindow> windowsOf(wayland::CompositorBridge &bridge)
{
    const auto snapshot = bridge.snapshot(std::chrono::steady_clock::now() + 1s);
    return snapshot ? snapshot->windows : QList<BridgeWindow>();
}

QList<wayland::BridgeOutput> outputsOf(wayland::CompositorBridge &bridge)
{
    const auto snapshot = bridge.snapshot(std::chrono::steady_clock::now() + 1s);
    return snapshot ? snapshot->outputs : QList<wayland::BridgeOutput>();
}

// A move of the window to `target` lands and is answered so.
testing::AssertionResult movesTo(wayland::CompositorBridge &bridge, const QString &windowId,
                                 const RectD &target)
{
    auto move = bridge.beginMove(windowId, target, 5s);
    bridge.awaitMoves({move}, 1);
    const std::optional<wayland::MoveAnswer> answer = move->answer();
    if (!answer || answer->outcome != wayland::MoveOutcome::reached || answer->frame != target) {
        return testing::AssertionFailure()
            << "the move ended " << (answer ? wayland::nameOf(answer->outcome) : "unanswered");
    }
    return testing::AssertionSuccess();
}

// A window whose content grew takes another size than asked (its own minimum): the move is never
// "reached", its frame settles at the place asked, and the answer comes once it has, again when
// it is asked once more where it already stands.
TEST_F(KWinBackendTest, AWindowThatKeepsItsMinimumSettlesWhereAskedEachTime)
{
    const pid_t client = desktop->open(
        {.toolkit = Toolkit::gtk3, .title = "small window", .width = 300, .height = 200});
    const auto fixed = reported("small window");
    ASSERT_TRUE(fixed);
    session().tell(client, "min 500 400");
    ASSERT_TRUE(test::waitUntil([&] { return frameOf(element(*fixed)).width >= 500; }));
    const RectD tiny{600, 100, 40, 30};
    for (const char *pass : {"the first move", "the next one, where it already stands"}) {
        SCOPED_TRACE(pass);
        auto refused = bridge->beginMove(fixed->id, tiny, 5s);
        bridge->awaitMoves({refused}, 1);
        ASSERT_TRUE(refused->answer());
        // Not a client that did not answer: where its own limits hold it, it has settled.
        EXPECT_EQ(refused->answer()->outcome, wayland::MoveOutcome::settled);
        const RectD landed = frameOf(element(*fixed));
        EXPECT_EQ(landed.x, tiny.x);
        EXPECT_EQ(landed.y, tiny.y);
        EXPECT_GE(landed.width, 500);
        EXPECT_EQ(refused->answer()->frame, landed);
    }
}

// An X client's frame is KWin's at once, so its move waits a while for a client that puts its own
// size back; a move back where the last move found the window (an undo's) asks for a frame the
// client held, and is answered as soon as it stands there. Here the hold is longer than the test.
TEST_F(KWinBackendTest, AMoveBackWhereTheLastMoveFoundAnXClientIsAnsweredWithoutTheHold)
{
    KWinBridge::Options options = ownBridge(QStringLiteral("ostrel-long-hold"));
    options.hold = 60s;
    KWinBridge holding(bus, options);
    ASSERT_TRUE(holding.start());
    desktop->open({.toolkit = Toolkit::x11, .title = "held x client", .x = 100, .y = 100});
    const auto window = test::awaitBridgeWindow(holding, QStringLiteral("held x client"), true);
    ASSERT_TRUE(window);
    const RectD before = window->frame;
    // Held for the whole hold, it is answered at its deadline, where it stands.
    auto away = holding.beginMove(window->id, RectD{700, 300, 420, 310}, 1s);
    holding.awaitMoves({away}, 1);
    ASSERT_TRUE(away->answer());
    const auto started = std::chrono::steady_clock::now();
    auto back = holding.beginMove(window->id, before, 60s);
    holding.awaitMoves({back}, 1);
    ASSERT_TRUE(back->answer());
    EXPECT_EQ(back->answer()->outcome, wayland::MoveOutcome::reached);
    EXPECT_EQ(back->answer()->frame, before);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

// The moves of a restore are begun one window after another: as long as each comes within the
// hold of the one before, none goes out before they are awaited, and then all in one answer to
// the script's Poll, however long beginning them all took. Sent in parts, the later moves waited
// for KWin to have worked through the earlier ones.
TEST_F(KWinBackendTest, MovesBegunWithinTheHoldOfEachOtherReachTheScriptInOneAnswer)
{
    KWinBridge::Options options = ownBridge(QStringLiteral("ostrel-held-moves"));
    options.holdMoves = 1s;
    KWinBridge holding(bus, options);
    ASSERT_TRUE(holding.start());
    QStringList ids;
    for (int i = 0; i < 4; ++i) {
        const std::string title = "held window " + std::to_string(i);
        desktop->open({.toolkit = Toolkit::qt, .title = title});
        const auto window = test::awaitBridgeWindow(holding, QString::fromStdString(title), true);
        ASSERT_TRUE(window);
        ids.append(window->id);
    }
    const test::LogRecorder log{"ostrel.kwin"};
    QList<std::shared_ptr<wayland::BridgeMove>> moves;
    QList<RectD> asked;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            // Half the hold: the four take longer than one hold, each within the hold of the
            // one before.
            test::keepRunning(500ms);
        }
        asked.append(RectD{100.0 + 300.0 * double(i), 150, 280, 220});
        moves.append(holding.beginMove(ids[i], asked.last(), 10s));
    }
    holding.awaitMoves(moves, moves.size());
    for (qsizetype i = 0; i < moves.size(); ++i) {
        ASSERT_TRUE(moves[i]->answer());
        EXPECT_EQ(moves[i]->answer()->outcome, wayland::MoveOutcome::reached);
        EXPECT_EQ(moves[i]->answer()->frame, asked[i]);
    }
    const QStringList answers = log.messages(QtDebugMsg, "ostrel.kwin")
                                    .filter(QStringLiteral("Answering the script's Poll"));
    EXPECT_EQ(answers, QStringList{QStringLiteral("Answering the script's Poll with 4 commands")})
        << answers.join(QLatin1Char('\n')).toStdString();
}

// KWin 6 lists the windows X clients map past it (menus, tooltips, the program's own outlines)
// beside the ones it manages; the bridge leaves them out, as 5.27's list does. KWin handles
// the X server's events in order: the loose window, seen mapped first, is known to KWin before
// the managed one opened after it.
TEST_F(KWinBackendTest, WindowsMappedPastKWinAreNotListed)
{
    const RectD loose{700, 120, 200, 150};
    const pid_t xlogo = session().start(
        {"xlogo", "-xrm", "*overrideRedirect: true", "-geometry", "200x150+700+120"});
    // Xt names no window that it maps past the window manager: it is found by its place.
    const auto viewable = [&] {
        const std::string tree = session().run({"xwininfo", "-root", "-children"}).output;
        const size_t at = tree.find("200x150+700+120");
        if (at == std::string::npos) {
            return false;
        }
        // The line reads "     0x400001 (has no name): ()  200x150+700+120  +700+120".
        const size_t start = tree.find_first_not_of(' ', tree.rfind('\n', at) + 1);
        const std::string id = tree.substr(start, tree.find(' ', start) - start);
        return session().run({"xwininfo", "-id", id}).output.find("IsViewable")
            != std::string::npos;
    };
    ASSERT_TRUE(test::waitUntil(viewable)) << "the X server never mapped the loose window";
    desktop->open({.toolkit = Toolkit::x11, .title = "managed window", .x = 100, .y = 500});
    ASSERT_TRUE(reported("managed window"));
    for (const BridgeWindow &w : windowsOf(*bridge)) {
        EXPECT_NE(w.frame, loose) << w.id.toStdString();
    }
    session().stop(xlogo);
}

// KWin's output devices (globals up to 6.3, from the device registry on 6.7) give what the
// scripts do not: names on 5.27, pixel sizes on 6, the primary one.
TEST_F(KWinBackendTest, OutputDevicesGiveWhatTheScriptsDoNot)
{
    KdeOutputDevices devices({}, QString::fromStdString(session().waylandSocket()));
    ASSERT_TRUE(devices.isConnected());
    // In no order of their own: KWin 6.7's registry hands them out as it likes, and the bridge
    // pairs them with the script's outputs by name or place.
    QList<OutputDevice> found = devices.devices();
    ASSERT_EQ(found.size(), 2);
    std::sort(found.begin(), found.end(), [](const OutputDevice &a, const OutputDevice &b) {
        return a.geometry.x < b.geometry.x;
    });
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].name, QStringLiteral("Virtual-%1").arg(i));
        EXPECT_EQ(found[i].pixelWidth, 1920);
        EXPECT_EQ(found[i].pixelHeight, 1080);
        EXPECT_EQ(found[i].geometry, (RectD{1920.0 * i, 0, 1920, 1080}));
        EXPECT_EQ(found[i].primary, i == 0);
    }
}

// Any program on the session bus may call the bridge's object, knowing the generation or not:
// nothing it says is taken, each call is answered with an error and leaves a debug line, and
// the bridge goes on as before.
TEST_F(KWinBackendTest, StrangersOnTheBusChangeNothing)
{
    KWinBridge::Options options = ownBridge(QStringLiteral("ostrel-trust"));
    // Known here, as a program that listens on the bus could learn it.
    options.generation = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
    KWinBridge trusting(bus, options);
    ASSERT_TRUE(trusting.start());
    desktop->open({.toolkit = Toolkit::qt, .title = "held window"});
    ASSERT_TRUE(test::awaitBridgeWindow(trusting, QStringLiteral("held window"), true));
    ASSERT_TRUE(test::waitUntil([&] { return outputsOf(trusting).size() == 2; }));
    const QList<BridgeWindow> windows = windowsOf(trusting);
    const QList<wayland::BridgeOutput> outputs = outputsOf(trusting);
    const QString id = test::awaitBridgeWindow(trusting, QStringLiteral("held window"), true)->id;

    const QString generation = options.generation();
    const QString path = QStringLiteral("/org/ostrel/KWinBridge/ostrel_trust");
    QString many = QStringLiteral("{\"windows\":[");
    for (int i = 0; i < 100000; ++i) {
        many += QStringLiteral("{\"id\":\"fake%1\"},").arg(i);
    }
    many.chop(1);
    many += QStringLiteral("],\"screens\":[]}");
    const QString huge = QStringLiteral("{\"windows\":[],\"title\":\"")
        + QString(20 << 20, QLatin1Char('x')) + QStringLiteral("\"}");
    struct Case {
        const char *what;
        QString member;
        QVariantList arguments;
    };
    const Case cases[] = {
        {"no windows at all", QStringLiteral("All"), {generation, QStringLiteral("{}")}},
        {"junk", QStringLiteral("Windows"), {generation, QStringLiteral("{\"windows\":[")}},
        {"a generation of another type", QStringLiteral("All"), {7, QStringLiteral("{}")}},
        {"outputs gone",
         QStringLiteral("Screens"),
         {generation, QStringLiteral("{\"screens\":[]}")}},
        {"a window removed",
         QStringLiteral("Removed"),
         {generation, QStringLiteral("{\"id\":\"%1\"}").arg(id)}},
        {"a move answered",
         QStringLiteral("Moved"),
         {generation, QStringLiteral("{\"seq\":1,\"outcome\":\"reached\"}")}},
        {"frames set", QStringLiteral("Done"), {generation, QStringLiteral("{\"seq\":1}")}},
        {"asking for the script's work", QStringLiteral("Poll"), {generation}},
        {"100,000 windows", QStringLiteral("All"), {generation, many}},
        {"20 MB", QStringLiteral("All"), {generation, huge}},
        {"no such report", QStringLiteral("Bogus"), {generation, QStringLiteral("{}")}},
    };
    const QString strangerName = QStringLiteral("kwin-backend-stranger");
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QString::fromStdString(session().busAddress()), strangerName);
    ASSERT_TRUE(stranger.isConnected());
    const test::LogRecorder log{"ostrel.kwin"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus.baseService(), path, QStringLiteral("org.ostrel.KWinBridge"), c.member);
        call.setArguments(c.arguments);
        const QDBusMessage reply = stranger.call(call, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }
    QDBusConnection::disconnectFromBus(strangerName);
    const auto refused = [&] {
        return log.messages(QtDebugMsg, "ostrel.kwin").filter(QStringLiteral("was not taken"));
    };
    EXPECT_TRUE(test::waitUntil([&] { return refused().size() == qsizetype(std::size(cases)); }))
        << refused().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.messages(QtWarningMsg, "ostrel.kwin").isEmpty());

    EXPECT_TRUE(trusting.isAvailable());
    EXPECT_EQ(windowsOf(trusting), windows);
    EXPECT_EQ(outputsOf(trusting), outputs);
    EXPECT_TRUE(movesTo(trusting, id, {200, 150, 500, 350}));
}

// From KWin's own connection all the same, a script that names another generation (an earlier
// load of the program's, or anyone's) is not the program's script: its word is not taken.
TEST_F(KWinBackendTest, AScriptOfAnotherGenerationChangesNothing)
{
    desktop->open({.toolkit = Toolkit::qt, .title = "watched window"});
    const std::optional<BridgeWindow> watched = reported("watched window");
    ASSERT_TRUE(watched);
    const QList<BridgeWindow> windows = windowsOf(*bridge);
    const test::LogRecorder log{"ostrel.kwin"};
    const ScriptInKWin impostor(
        bus, QStringLiteral("ostrel-test-impostor"),
        reportsFrom(
            bus, QStringLiteral("/org/ostrel/KWinBridge/ostrel_bridge"), QStringLiteral("1"),
            {QStringLiteral("callDBus(S, P, I, 'All', G, '{\"windows\":[],\"screens\":[]}')"),
             QStringLiteral("callDBus(S, P, I, 'Removed', G, JSON.stringify({id: '%1'}))")
                 .arg(watched->id),
             QStringLiteral("callDBus(S, P, I, 'Poll', G, function (r) {})")}));
    const auto refused = [&] {
        return log.messages(QtDebugMsg, "ostrel.kwin")
            .filter(QStringLiteral("it names another generation"));
    };
    ASSERT_TRUE(test::waitUntil([&] { return refused().size() == 3; }))
        << refused().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(windowsOf(*bridge), windows);
    EXPECT_TRUE(movesTo(*bridge, watched->id, {300, 200, 420, 320}));
}

// What the script itself sends is taken only as the types it sends, in each of its reports: any
// other is refused whole with a warning, and the view stays. (Reports past the bounds, and one
// of another shape, are the contract's: BridgeContractTest.cpp.)
TEST_F(KWinBackendTest, ReportsOfTypesTheScriptNeverSendsAreRefusedAndTheViewKept)
{
    KWinBridge::Options options = ownBridge(QStringLiteral("ostrel-bounds"));
    options.generation = [] { return QStringLiteral("fedcba9876543210fedcba9876543210"); };
    KWinBridge bounded(bus, options);
    ASSERT_TRUE(bounded.start());
    desktop->open({.toolkit = Toolkit::qt, .title = "bounded window"});
    const auto window = test::awaitBridgeWindow(bounded, QStringLiteral("bounded window"), true);
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitUntil([&] { return outputsOf(bounded).size() == 2; }));
    const QList<BridgeWindow> windows = windowsOf(bounded);
    const QList<wayland::BridgeOutput> outputs = outputsOf(bounded);

    const QStringList calls{
        QStringLiteral("callDBus(S, P, I, 'Windows', G, JSON.stringify({windows: [{id: 5}]}))"),
        QStringLiteral("callDBus(S, P, I, 'Screens', G, JSON.stringify({screens: [{index: 0, "
                       "scale: 'big'}]}))"),
        QStringLiteral("callDBus(S, P, I, 'Removed', G, '[]')"),
        QStringLiteral("callDBus(S, P, I, 'Moved', G, JSON.stringify({seq: 1, outcome: 'flown'}))"),
        QStringLiteral("callDBus(S, P, I, 'All', G, 'junk')"),
    };
    const test::LogRecorder log{"ostrel.kwin"};
    const ScriptInKWin sender(bus, QStringLiteral("ostrel-test-bounds"),
                              reportsFrom(bus,
                                          QStringLiteral("/org/ostrel/KWinBridge/ostrel_bounds"),
                                          options.generation(), calls));
    const auto refused = [&] {
        return log.messages(QtWarningMsg, "ostrel.kwin").filter(QStringLiteral("was refused"));
    };
    ASSERT_TRUE(test::waitUntil([&] { return refused().size() == calls.size(); }))
        << refused().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(bounded.isAvailable());
    EXPECT_EQ(windowsOf(bounded), windows);
    EXPECT_EQ(outputsOf(bounded), outputs);
    EXPECT_TRUE(movesTo(bounded, window->id, {250, 120, 450, 330}));
}

// A program of the session that is not KWin, on a connection of its own: it may take KWin's
// name, counts every call it gets (answering each as KWin would, on a thread of its own) and
// speaks to the program's bridge.
class Impostor : public QDBusVirtualObject {
public:
    explicit Impostor(const std::string &address)
        : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), name))
    {
        bus_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        thread_.start();
        moveToThread(&thread_);
    }
    ~Impostor() override
    {
        bus_.unregisterObject(QStringLiteral("/"));
        bus_.unregisterService(QStringLiteral("org.kde.KWin"));
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(name);
    }

    bool takeKWinsName() { return bus_.registerService(QStringLiteral("org.kde.KWin")); }
    void dropKWinsName() { bus_.unregisterService(QStringLiteral("org.kde.KWin")); }
    QDBusMessage call(QDBusMessage message) { return bus_.call(message, QDBus::Block, 10000); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        {
            std::lock_guard lock(mutex_);
            calls_.append(message.member());
        }
        QDBusMessage reply = message.createReply();
        if (message.member() == QLatin1String("loadScript")) {
            reply << 1;
        }
        connection.send(reply);
        return true;
    }
    QStringList calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    static inline const QString name = QStringLiteral("kwin-impostor");
    QThread thread_;
    QDBusConnection bus_;
    mutable std::mutex mutex_;
    QStringList calls_;
};

// While KWin is gone, a program that takes its name is not KWin (no compositor answers on the
// program's Wayland socket, let alone that program): it gets no call, no script and no
// generation, what it reports is not taken, and the bridge says so once and stays unavailable
// until KWin itself comes back.
TEST_F(KWinBackendTest, AProgramThatTakesKWinsNameWhileKWinIsGoneIsNeverBelieved)
{
    KWinBridge::Options options = ownBridge(QStringLiteral("ostrel-squatted"));
    options.reloadSpacing = 0ms;
    // Known here, as a program that read an earlier script could know it.
    options.generation = [] { return QStringLiteral("00112233445566778899aabbccddeeff"); };
    KWinBridge watched(bus, options);
    ASSERT_TRUE(watched.start());
    const test::LogRecorder log{"ostrel.kwin"};
    const auto warned = [&] {
        return log.messages(QtWarningMsg, "ostrel.kwin")
            .filter(QStringLiteral("Another program than KWin holds org.kde.KWin"));
    };

    session().stopKWin();
    ASSERT_TRUE(test::waitUntil([&] { return !watched.isAvailable(); }));
    Impostor impostor(session().busAddress());
    ASSERT_TRUE(impostor.takeKWinsName());
    ASSERT_TRUE(test::waitUntil([&] { return !warned().isEmpty(); }))
        << "the bridge did not weigh the name's new owner";
    // Each bridge of this process (the test desktop's, the fixture's, this one) weighs the owner
    // a moment after it came, and says so once; asked again and again whether there is access,
    // it looks again and says nothing more.
    test::keepRunning(500ms);
    const qsizetype warnings = warned().size();
    EXPECT_LE(warnings, 3);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(watched.isAvailable());
        test::keepRunning(100ms);
    }
    EXPECT_EQ(warned().size(), warnings);

    QDBusMessage forged = QDBusMessage::createMethodCall(
        bus.baseService(), QStringLiteral("/org/ostrel/KWinBridge/ostrel_squatted"),
        QStringLiteral("org.ostrel.KWinBridge"), QStringLiteral("All"));
    forged.setArguments(
        {options.generation(),
         QStringLiteral(R"({"windows":[],"screens":[{"index":0,"x":0,"y":0,"w":1920,)"
                        R"("h":1080,"ax":0,"ay":0,"aw":1920,"ah":1080}]})")});
    const QDBusMessage reply = impostor.call(forged);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_FALSE(watched.isAvailable());
    EXPECT_EQ(watched.snapshot(std::chrono::steady_clock::now() + 1s), nullptr);
    EXPECT_EQ(impostor.calls(), QStringList()) << "the bridge called the impostor";

    impostor.dropKWinsName();
    session().startKWin();
    EXPECT_TRUE(test::waitUntil([&] { return watched.isAvailable(); }))
        << "the script was not loaded into KWin when it came back";
}

// A script that another program unloads from KWin is missed at once (KWin is asked whether it
// still runs it; the silence of a script that stops asking for work would take far longer),
// what it reported is dropped, and the next question whether there is access (a Recheck) loads
// it again, which reads the windows afresh.
TEST_F(KWinBackendTest, AnUnloadedScriptIsMissedAtOnceAndLoadedAgain)
{
    KWinBridge::Options options = ownBridge(QStringLiteral("ostrel-recheck"));
    options.silence = 60s;
    options.reloadSpacing = 0ms;
    KWinBridge watched(bus, options);
    ASSERT_TRUE(watched.start());
    desktop->open({.toolkit = Toolkit::qt, .title = "window moved meanwhile"});
    const auto away =
        test::awaitBridgeWindow(watched, QStringLiteral("window moved meanwhile"), true);
    ASSERT_TRUE(away);
    // Read without asking for access, which would load the script again.
    const auto reachable = [&] {
        return watched.snapshot(std::chrono::steady_clock::now() + 1s) != nullptr;
    };

    QDBusMessage unload = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    unload.setArguments({options.scriptName});
    ASSERT_EQ(bus.call(unload).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(test::waitUntil([&] { return !reachable(); })) << "the unloaded script was missed";
    // Moved while nothing told the bridge.
    const RectD meanwhile{900, 500, 400, 300};
    ASSERT_TRUE(movesTo(*bridge, away->id, meanwhile));

    EXPECT_FALSE(watched.isAvailable());
    ASSERT_TRUE(test::waitUntil(reachable)) << "the recheck did not load the script again";
    EXPECT_TRUE(watched.isAvailable());
    const auto snapshot = watched.snapshot(std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(snapshot && snapshot->find(away->id));
    EXPECT_EQ(snapshot->find(away->id)->frame, meanwhile);
    // Stopped in order, it stays stopped.
    watched.stop();
    EXPECT_FALSE(watched.isAvailable());
    test::keepRunning(300ms);
    EXPECT_FALSE(reachable());
}

// A press KWin hands on that triggers nothing here (one that a second set of hot keys under the
// same component holds, then one after the handler went) says why it went no further.
TEST_F(KWinBackendTest, APressNoHotKeyTakesLeavesADebugLine)
{
    KGlobalAccelHotKeys holder(bus, QStringLiteral("ostrel-test-drops"));
    QList<HotKeyID> pressed;
    ASSERT_EQ(holder.installHandler([&](HotKeyID id) { pressed.append(id); }).status,
              HotKeyStatus::success);
    // Ctrl+Alt+Shift+F9 here, Ctrl+Alt+Shift+F10 in the other set.
    ASSERT_EQ(holder.registerHotKey(101, 0x1000 | 0x800 | 0x200, HotKeyID{1, 7}).status,
              HotKeyStatus::success);
    KGlobalAccelHotKeys other(bus, QStringLiteral("ostrel-test-drops"));
    const HotKeyRegistry::Installation installed = other.installHandler([](HotKeyID) {});
    ASSERT_EQ(other.registerHotKey(109, 0x1000 | 0x800 | 0x200, HotKeyID{1, 8}).status,
              HotKeyStatus::success);

    const test::LogRecorder log{"ostrel.kwin"};
    const auto dropped = [&] {
        return log.messages(QtDebugMsg, "ostrel.kwin").filter(QStringLiteral("pressed, dropped"));
    };
    session().pressKeys({29, 56, 42, 67});
    ASSERT_TRUE(test::waitUntil([&] { return pressed.size() == 1 && dropped().size() == 1; }));
    other.removeHandler(*installed.handler);
    session().pressKeys({29, 56, 42, 67});
    ASSERT_TRUE(test::waitUntil([&] { return pressed.size() == 2 && dropped().size() == 2; }));
    const QStringList lines = dropped();
    EXPECT_TRUE(lines[0].endsWith(" pressed, dropped: it matches no registered hot key."))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" pressed, dropped: no hot-key handler is installed."))
        << lines[1].toStdString();
}

// Ctrl+Alt+Shift+F9, as stored and as kglobalaccel takes it, and the evdev codes that press it.
constexpr quint32 f9 = 101;
constexpr quint32 controlAltShift = 0x1000 | 0x800 | 0x200;
const std::vector<int> pressF9{29, 56, 42, 67};

// What a run that ended without letting go of its shortcuts (killed, or gone with KWin) leaves in
// kglobalaccel: its action, holding its key, which KWin keeps in its settings.
void leaveActionBehind(QDBusConnection bus, const QString &component, const QString &action)
{
    const QStringList identity{component, action, QStringLiteral("Ostrel"), action};
    const auto call = [&](const QString &member, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
            QStringLiteral("org.kde.KGlobalAccel"), member);
        message.setArguments(arguments);
        return bus.call(message);
    };
    ASSERT_EQ(call(QStringLiteral("doRegister"), {identity}).type(), QDBusMessage::ReplyMessage);
    const QList<int> keys{*KGlobalAccelHotKeys::shortcutKey(f9, controlAltShift)};
    const QDBusMessage set =
        call(QStringLiteral("setShortcut"),
             {identity, QVariant::fromValue(keys), QVariant::fromValue(uint(0x2 | 0x4))});
    ASSERT_EQ(qdbus_cast<QList<int>>(set.arguments().value(0)), keys);
}

// The next run registers the hot key as it registers any: kglobalaccel hands it the key, and a
// press reaches it.
testing::AssertionResult registersAndHears(test::KWinSession &session, QDBusConnection bus,
                                           const QString &component)
{
    KGlobalAccelHotKeys next(bus, component);
    QList<HotKeyID> pressed;
    next.installHandler([&](HotKeyID id) { pressed.append(id); });
    const HotKeyRegistry::Registration registration =
        next.registerHotKey(f9, controlAltShift, HotKeyID{1, 7});
    if (registration.status != HotKeyStatus::success) {
        return testing::AssertionFailure()
            << "the key was refused (" << int(registration.status) << ")";
    }
    session.pressKeys(pressF9);
    if (!test::waitUntil([&] { return !pressed.isEmpty(); })) {
        return testing::AssertionFailure() << "the press did not reach the hot key";
    }
    if (pressed != QList<HotKeyID>{{1, 7}}) {
        return testing::AssertionFailure() << "the press reached " << pressed.size() << " hot keys";
    }
    return testing::AssertionSuccess();
}

// A run killed while it held its shortcuts leaves them in kglobalaccel, which KWin still runs: the
// next run takes back what its component holds (the same hot key, another one of that run, an
// action an earlier version named with a counter), and a key another program holds stays refused.
TEST_F(KWinBackendTest, ShortcutsLeftByAKilledRunAreTakenBack)
{
    const QString component = QStringLiteral("ostrel-test-killed");
    const struct {
        const char *what;
        QString action;
    } leftovers[] = {
        {"the same hot key", KGlobalAccelHotKeys::actionName(HotKeyID{1, 7})},
        {"another hot key of that run", KGlobalAccelHotKeys::actionName(HotKeyID{1, 2})},
        {"an action an earlier version numbered", QStringLiteral("hotkey-1-7-3")},
    };
    for (const auto &leftover : leftovers) {
        SCOPED_TRACE(leftover.what);
        ASSERT_NO_FATAL_FAILURE(leaveActionBehind(bus, component, leftover.action));
        EXPECT_TRUE(registersAndHears(session(), bus, component));
        EXPECT_TRUE(desktop->isFree(f9, controlAltShift)) << "the key was not given up";
    }

    ASSERT_NO_FATAL_FAILURE(leaveActionBehind(bus, QStringLiteral("ostrel-test-someone"),
                                              KGlobalAccelHotKeys::actionName(HotKeyID{1, 7})));
    KGlobalAccelHotKeys next(bus, component);
    EXPECT_EQ(next.registerHotKey(f9, controlAltShift, HotKeyID{1, 7}).status, HotKeyStatus::inUse);
    KGlobalAccelHotKeys someone(bus, QStringLiteral("ostrel-test-someone"));
    ASSERT_EQ(someone.registerHotKey(f9, controlAltShift, HotKeyID{1, 7}).status,
              HotKeyStatus::success);
}

// A run that ended with KWin (its X connection gone with Xwayland) never let go of its shortcuts;
// the restarted KWin reads them back from its settings, and the next run takes them back.
TEST_F(KWinBackendTest, ShortcutsLeftWhenKWinEndedAreTakenBackAfterItsRestart)
{
    const QString component = QStringLiteral("ostrel-test-restart");
    const QString action = KGlobalAccelHotKeys::actionName(HotKeyID{1, 7});
    ASSERT_NO_FATAL_FAILURE(leaveActionBehind(bus, component, action));
    const QString settings =
        QString::fromStdString(session().home() + "/.config/kglobalshortcutsrc");
    ASSERT_TRUE(test::waitUntil([&] {
        QFile file(settings);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(action.toUtf8());
    })) << "kglobalaccel did not keep the action";
    session().restartKWin();
    ASSERT_TRUE(test::waitUntil([&] { return backend->backend().trust->isProcessTrusted(); }));
    EXPECT_TRUE(registersAndHears(session(), bus, component));
}

// KWin restarts under the bridge. Access goes with it and comes back once the script is loaded
// into the new KWin, each change announced, and the new KWin's windows and outputs are read as
// before.
TEST_F(KWinBackendTest, ARestartedKWinGetsTheScriptAgain)
{
    wayland::WaylandTrustEvents events(*bridge, *backend->backend().trust);
    int told = 0;
    QObject::connect(&events, &TrustEvents::trustChanged, [&] { ++told; });
    session().restartKWin();
    // KWin may drop its bus name once more while it starts; each time the script goes and
    // comes again, and the last word is that it is back.
    // Announced as lost and back again, as often as it went.
    ASSERT_TRUE(test::waitUntil([&] {
        return told >= 2 && told % 2 == 0 && backend->backend().trust->isProcessTrusted();
    })) << "trust changed "
        << told << " times";
    desktop->open({.toolkit = Toolkit::qt, .title = "after the restart"});
    EXPECT_TRUE(reported("after the restart"));
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<Screen> screens = backend->backend().screens->screens();
        return screens.size() == 2 && screens[0].name == QStringLiteral("Virtual-0");
    }));
}

} // namespace
} // namespace ostrel::kwin
