// The program's GNOME Shell extension as the gnome backend meets it, over the session bus of a
// headless GNOME Shell: this test executable, which carries Ostrel's mark, is the program it
// answers.
#include "GnomeEnvironment.h"

#include "Await.h"
#include "Printing.h"

#include "system/gnome/ExtensionAdmission.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include <gmock/gmock.h>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <tuple>

namespace ostrel::test {

namespace {

const QString service = QStringLiteral("local.ostrel.Shell");
const QString path = QStringLiteral("/local/ostrel/Shell");

// X modifier bits, as BindKey takes them.
constexpr quint32 shift = 1, control = 4, alt = 8, super = 64;
// X key codes (evdev + 8) and evdev codes of the keys the tests press.
constexpr quint32 keyR = 19, keyJ = 36, keyA = 30, keyTab = 15, keyF7 = 65;
constexpr quint32 leftCtrl = 29, leftAlt = 56, leftShift = 42;
constexpr quint32 x(quint32 evdev)
{
    return evdev + 8;
}

// The owner of the extension's name: the Shell.
QString shellOn(const QDBusConnection &bus)
{
    return bus.interface()->serviceOwner(service).value();
}

// This executable started again as a child, as a copy of Ostrel (OSTREL_GNOME_TEST_MODE, on the
// bus OSTREL_GNOME_TEST_BUS):
//   bind-and-quit  binds Ctrl+Alt+F7 as the program would and ends without letting it go: the
//                  extension must release what a program that quits or crashes held;
//   program        lets itself in on a connection of its own, says "in", and ends at the end of
//                  its input (admission_tricks.py trick);
//   lend           names its thread with each word it is given ("name WORD", answering
//                  "named"), becomes a shell that reads a line on "exec", and ends at the end of
//                  its input (admission_tricks.py lend).
const bool childMode = [] {
    const char *mode = std::getenv("OSTREL_GNOME_TEST_MODE");
    const char *address = std::getenv("OSTREL_GNOME_TEST_BUS");
    if (!mode || !address) {
        return false;
    }
    const std::string what = mode;
    if (what == "lend") {
        for (std::string line; std::getline(std::cin, line);) {
            if (line.rfind("name ", 0) == 0) {
                prctl(PR_SET_NAME, line.substr(5).c_str());
                std::cout << "named" << std::endl;
            } else if (line == "exec") {
                execl("/bin/sh", "sh", "-c", "read line || :", nullptr);
                std::_Exit(3);
            }
        }
        std::_Exit(0);
    }
    static int argc = 1;
    static char name[] = "gnome-extension-child";
    static char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("child"));
    const QDBusMessage hello = gnome::enterExtension(bus, shellOn(bus), 10000);
    if (hello.type() != QDBusMessage::ReplyMessage) {
        std::_Exit(2);
    }
    if (what == "bind-and-quit") {
        QDBusMessage bind =
            QDBusMessage::createMethodCall(service, path, service, QStringLiteral("BindKey"));
        bind.setArguments({7u, x(keyF7), control | alt});
        const QDBusMessage reply = bus.call(bind);
        std::_Exit(reply.arguments().value(0).toString() == QLatin1String("ok") ? 0 : 1);
    }
    std::cout << "in" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    std::_Exit(0);
}();

// The extension's signals to this process.
class SignalLog : public QObject {
    Q_OBJECT

public:
    QList<QString> changes;
    QList<uint> presses;
    // Each move's answer, by window id.
    std::map<quint64, QJsonObject> moves;

public slots:
    void changed(const QString &, const QString &what, qulonglong) { changes.append(what); }
    void moved(const QString &, qulonglong, const QString &json)
    {
        const QJsonObject answer = QJsonDocument::fromJson(json.toUtf8()).object();
        moves[quint64(answer.value(QStringLiteral("id")).toDouble())] = answer;
    }
    void keyPressed(uint id) { presses.append(id); }
};

class ExtensionTest : public GnomeTest {
protected:
    void SetUp() override
    {
        const QDBusMessage hello = gnome::enterExtension(shell.bus(), shellOn(shell.bus()), 30000);
        ASSERT_EQ(hello.type(), QDBusMessage::ReplyMessage) << hello.errorMessage().toStdString();
        generation = hello.arguments().value(2).toString();
    }

    QDBusMessage call(const QString &method, const QList<QVariant> &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, service, method);
        message.setArguments(arguments);
        return shell.bus().call(message, QDBus::Block, 30000);
    }

    QJsonObject windows()
    {
        const QDBusMessage reply = call(QStringLiteral("Windows"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    }

    QJsonObject described(quint64 id)
    {
        for (const QJsonValue window : windows().value(QStringLiteral("windows")).toArray()) {
            if (quint64(window[QStringLiteral("id")].toDouble()) == id) {
                return window.toObject();
            }
        }
        return {};
    }

    struct Target {
        quint64 id;
        ShellRect frame;
    };

    // One MoveResize call; each window's answer by id.
    std::map<quint64, QJsonObject> moveResize(const std::vector<Target> &targets,
                                              quint32 timeoutMs = 5000)
    {
        QJsonArray list;
        for (const Target &t : targets) {
            list.append(QJsonObject{{QStringLiteral("id"), double(t.id)},
                                    {QStringLiteral("x"), t.frame.x},
                                    {QStringLiteral("y"), t.frame.y},
                                    {QStringLiteral("w"), t.frame.width},
                                    {QStringLiteral("h"), t.frame.height}});
        }
        const QDBusMessage reply = call(
            QStringLiteral("MoveResize"),
            {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)), timeoutMs});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        std::map<quint64, QJsonObject> out;
        const QJsonObject answer =
            QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
        for (const QJsonValue result : answer.value(QStringLiteral("results")).toArray()) {
            out[quint64(result[QStringLiteral("id")].toDouble())] = result.toObject();
        }
        return out;
    }

    // What the extension answered each step of admission_tricks.py.
    QJsonObject tricks(const std::vector<std::string> &arguments)
    {
        std::vector<std::string> argv{"/usr/bin/python3", OSTREL_GNOME_ADMISSION_TRICKS};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const CommandResult run = shell.run(argv, {}, false);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).object();
    }

    QString generation;

    static ShellRect frameOf(const QJsonObject &object)
    {
        const QJsonArray a = object.value(QStringLiteral("frame")).toArray();
        return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
    }

    QString bind(quint32 id, quint32 keycode, quint32 modifiers)
    {
        return call(QStringLiteral("BindKey"), {id, keycode, modifiers})
            .arguments()
            .value(0)
            .toString();
    }

    void listen(SignalLog &log)
    {
        shell.bus().connect(QString(), path, service, QStringLiteral("Changed"), &log,
                            SLOT(changed(QString, QString, qulonglong)));
        shell.bus().connect(QString(), path, service, QStringLiteral("KeyPressed"), &log,
                            SLOT(keyPressed(uint)));
        shell.bus().connect(QString(), path, service, QStringLiteral("Moved"), &log,
                            SLOT(moved(QString, qulonglong, QString)));
    }
};

TEST_F(ExtensionTest, ListsEveryKindOfWindowAsTheShellSeesIt)
{
    struct Case {
        WindowPlan plan;
        const char *client;
    };
    const std::vector<Case> cases = {
        {{.toolkit = Toolkit::gtk3, .title = "gtk3 native", .appId = "local.ostrel.tests.Gtk3"},
         "wayland"},
        {{.toolkit = Toolkit::gtk4, .title = "gtk4 native", .appId = "local.ostrel.tests.Gtk4"},
         "wayland"},
        {{.toolkit = Toolkit::qt, .title = "qt native"}, "wayland"},
        {{.toolkit = Toolkit::gtk3, .title = "gtk3 xwayland", .xwayland = true}, "x11"},
        {{.toolkit = Toolkit::x11, .title = "plain x", .wmClass = "PlainX"}, "x11"},
    };
    std::vector<ShellClient> opened;
    for (const Case &c : cases) {
        opened.push_back(shell.openWindow(c.plan));
    }
    const QJsonObject list = windows();
    const QJsonArray stacking = list.value(QStringLiteral("stacking")).toArray();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].plan.title);
        const QJsonObject window = described(opened[i].window);
        ASSERT_FALSE(window.isEmpty());
        const std::optional<ShellWindow> truth = shell.window(opened[i].window);
        ASSERT_TRUE(truth);
        EXPECT_EQ(window.value(QStringLiteral("title")).toString().toStdString(),
                  cases[i].plan.title);
        EXPECT_EQ(window.value(QStringLiteral("client")).toString(),
                  QLatin1String(cases[i].client));
        EXPECT_EQ(window.value(QStringLiteral("pid")).toInt(), opened[i].pid);
        EXPECT_EQ(window.value(QStringLiteral("type")).toString(), QLatin1String("normal"));
        EXPECT_EQ(frameOf(window), truth->frame);
        EXPECT_FALSE(window.value(QStringLiteral("minimized")).toBool());
        EXPECT_TRUE(window.value(QStringLiteral("onActiveWorkspace")).toBool());
        EXPECT_TRUE(stacking.contains(window.value(QStringLiteral("id"))));
    }
    // What the application ids come from.
    EXPECT_EQ(described(opened[0].window).value(QStringLiteral("gtkApplicationId")).toString(),
              QLatin1String("local.ostrel.tests.Gtk3"));
    EXPECT_EQ(described(opened[1].window).value(QStringLiteral("wmClass")).toString(),
              QLatin1String("local.ostrel.tests.Gtk4"));
    EXPECT_EQ(described(opened[4].window).value(QStringLiteral("wmClass")).toString(),
              QLatin1String("PlainX"));
    // The Shell's app made of a window alone is no application id.
    EXPECT_TRUE(described(opened[4].window)
                    .value(QStringLiteral("shellAppId"))
                    .toString()
                    .startsWith(QLatin1String("window:")));

    // Bottom to top: the window focused last is on top.
    shell.setState(opened[2].window, "focused");
    ASSERT_TRUE(shell.waitUntil([&] { return shell.window(opened[2].window)->focused; }));
    const QJsonObject after = windows();
    EXPECT_EQ(quint64(after.value(QStringLiteral("focus")).toDouble()), opened[2].window);
    EXPECT_EQ(quint64(after.value(QStringLiteral("stacking")).toArray().last().toDouble()),
              opened[2].window);
}

TEST_F(ExtensionTest, MovesLandExactlyWhereAsked)
{
    const std::vector<ShellMonitor> monitors = shell.monitors();
    ASSERT_EQ(monitors.size(), 2u);
    const ShellRect second = monitors[1].frame;
    struct Case {
        WindowPlan plan;
        ShellRect target;
    };
    const std::vector<Case> cases = {
        // A move and a resize together, each kind of client.
        {{.toolkit = Toolkit::gtk3, .title = "gtk3 moved"}, {200, 150, 500, 350}},
        {{.toolkit = Toolkit::gtk4, .title = "gtk4 moved"}, {700, 400, 450, 320}},
        {{.toolkit = Toolkit::qt, .title = "qt moved"}, {1100, 600, 380, 260}},
        {{.toolkit = Toolkit::x11, .title = "x moved", .width = 300, .height = 200},
         {900, 80, 420, 330}},
        // Onto the second monitor, partly off the screen's left edge, over the top bar.
        {{.toolkit = Toolkit::gtk3, .title = "to the second monitor"},
         {second.x + 100, second.y + 120, 600, 400}},
        {{.toolkit = Toolkit::gtk3, .title = "partly off the screen"}, {-120, 500, 400, 300}},
        {{.toolkit = Toolkit::x11, .title = "over the top bar"}, {300, 0, 400, 250}},
        // A maximized window is given its own frame back first.
        {{.toolkit = Toolkit::gtk3, .title = "maximized", .maximized = true}, {50, 300, 640, 420}},
    };
    std::vector<Target> targets;
    for (const Case &c : cases) {
        targets.push_back({shell.openWindow(c.plan).window, c.target});
    }
    ASSERT_TRUE(shell.waitUntil([&] { return shell.window(targets.back().id)->maximized; }));

    const std::map<quint64, QJsonObject> results = moveResize(targets);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].plan.title);
        const QJsonObject &result = results.at(targets[i].id);
        EXPECT_EQ(result.value(QStringLiteral("ending")).toString(), QLatin1String("landed"));
        EXPECT_EQ(frameOf(result), cases[i].target);
        EXPECT_EQ(shell.window(targets[i].id)->frame, cases[i].target);
    }
    EXPECT_TRUE(results.at(targets.back().id).value(QStringLiteral("unmaximized")).toBool());
    EXPECT_FALSE(shell.window(targets.back().id)->maximized);
}

TEST_F(ExtensionTest, AWindowThatKeepsItsOwnSizeSettlesWhereItStands)
{
    // A Wayland client that takes its own size only when it draws again, a plain X window the
    // Shell keeps at its fixed size, and one whose process does not draw at all.
    const ShellClient minimum = shell.openWindow({.toolkit = Toolkit::gtk3,
                                                  .title = "has a minimum",
                                                  .width = 520,
                                                  .height = 420,
                                                  .minSize = std::pair(500, 400)});
    const ShellClient fixed =
        shell.openWindow({.toolkit = Toolkit::x11, .title = "fixed", .fixed = true});
    const ShellClient stopped = shell.openWindow({.toolkit = Toolkit::gtk3, .title = "stopped"});
    const ShellRect stoppedBefore = shell.window(stopped.window)->frame;
    ASSERT_EQ(kill(stopped.pid, SIGSTOP), 0);

    const std::map<quint64, QJsonObject> results =
        moveResize({{minimum.window, {300, 200, 300, 200}},
                    {fixed.window, {600, 250, 200, 150}},
                    {stopped.window, {100, 500, 500, 300}}},
                   1500);
    kill(stopped.pid, SIGCONT);

    const QJsonObject &small = results.at(minimum.window);
    EXPECT_EQ(small.value(QStringLiteral("ending")).toString(), QLatin1String("settled"));
    const ShellRect smallFrame = frameOf(small);
    EXPECT_EQ(smallFrame.x, 300);
    EXPECT_EQ(smallFrame.y, 200);
    EXPECT_GE(smallFrame.width, 500);
    EXPECT_EQ(shell.window(minimum.window)->frame, smallFrame);

    const QJsonObject &kept = results.at(fixed.window);
    EXPECT_EQ(kept.value(QStringLiteral("ending")).toString(), QLatin1String("settled"));
    EXPECT_EQ(frameOf(kept).x, 600);
    EXPECT_EQ(frameOf(kept).width, 400);

    // Not a word from a client that does not draw: its size is not what was asked, and the
    // answer says that time ran out.
    const QJsonObject &silent = results.at(stopped.window);
    EXPECT_EQ(silent.value(QStringLiteral("ending")).toString(), QLatin1String("timed-out"));
    EXPECT_EQ(frameOf(silent).width, stoppedBefore.width);
}

// The program goes on with each window as its answer comes: a window that has landed is told of
// by a signal of its own while another one still keeps the call waiting.
TEST_F(ExtensionTest, EachWindowIsAnsweredWhileASlowerOneIsStillAwaited)
{
    const ShellClient quick = shell.openWindow({.toolkit = Toolkit::gtk3, .title = "quick"});
    const ShellClient held = shell.openWindow({.toolkit = Toolkit::gtk3, .title = "held"});
    SignalLog log;
    listen(log);
    ASSERT_EQ(kill(held.pid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{held.pid};

    const ShellRect quickTarget{200, 150, 420, 300};
    const ShellRect heldTarget{700, 300, 380, 280};
    const QJsonArray targets{QJsonObject{{QStringLiteral("id"), double(quick.window)},
                                         {QStringLiteral("x"), quickTarget.x},
                                         {QStringLiteral("y"), quickTarget.y},
                                         {QStringLiteral("w"), quickTarget.width},
                                         {QStringLiteral("h"), quickTarget.height},
                                         {QStringLiteral("token"), 7}},
                             QJsonObject{{QStringLiteral("id"), double(held.window)},
                                         {QStringLiteral("x"), heldTarget.x},
                                         {QStringLiteral("y"), heldTarget.y},
                                         {QStringLiteral("w"), heldTarget.width},
                                         {QStringLiteral("h"), heldTarget.height},
                                         {QStringLiteral("token"), 8}}};
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("MoveResize"));
    message.setArguments(
        {QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)), 60000u});
    QDBusPendingCall moving = shell.bus().asyncCall(message, 70000);

    // The held window's client draws nothing until it is let go, so the call waits for it.
    ASSERT_TRUE(waitUntil([&] { return log.moves.contains(quick.window); }));
    EXPECT_FALSE(moving.isFinished());
    EXPECT_FALSE(log.moves.contains(held.window));
    const QJsonObject &landed = log.moves.at(quick.window);
    EXPECT_EQ(landed.value(QStringLiteral("ending")).toString(), QLatin1String("landed"));
    EXPECT_EQ(landed.value(QStringLiteral("token")).toInt(), 7);
    EXPECT_EQ(frameOf(landed), quickTarget);

    // The reply holds every answer, the one already told of too.
    kill(held.pid, SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return moving.isFinished(); }));
    ASSERT_EQ(moving.reply().type(), QDBusMessage::ReplyMessage);
    std::map<quint64, QJsonObject> replied;
    const QJsonObject reply =
        QJsonDocument::fromJson(moving.reply().arguments().value(0).toString().toUtf8()).object();
    for (const QJsonValue result : reply.value(QStringLiteral("results")).toArray()) {
        replied[quint64(result[QStringLiteral("id")].toDouble())] = result.toObject();
    }
    ASSERT_EQ(replied.size(), 2u);
    for (const auto &[id, token, target] :
         {std::tuple{quick.window, 7, quickTarget}, std::tuple{held.window, 8, heldTarget}}) {
        const QJsonObject &answer = replied.at(id);
        EXPECT_EQ(answer.value(QStringLiteral("ending")).toString(), QLatin1String("landed"));
        EXPECT_EQ(answer.value(QStringLiteral("token")).toInt(), token);
        EXPECT_EQ(frameOf(answer), target);
    }
}

TEST_F(ExtensionTest, AWindowThatIsGoneIsAnsweredSo)
{
    const ShellClient window = shell.openWindow({.toolkit = Toolkit::gtk3, .title = "closes"});
    const quint64 id = window.window;
    shell.close(window);
    const std::map<quint64, QJsonObject> results = moveResize({{id, {10, 40, 300, 200}}});
    EXPECT_EQ(results.at(id).value(QStringLiteral("ending")).toString(), QLatin1String("gone"));

    // A frame that is none is refused as a whole.
    const QDBusMessage refused =
        call(QStringLiteral("MoveResize"),
             {QStringLiteral("[{\"id\": 1, \"x\": 0, \"y\": 0, \"w\": -5, \"h\": 10}]"), 1000u});
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage garbage =
        call(QStringLiteral("MoveResize"), {QStringLiteral("not json"), 1000u});
    EXPECT_EQ(garbage.type(), QDBusMessage::ErrorMessage);
}

TEST_F(ExtensionTest, OnlyACopyOfOstrelThatHoldsItsConnectionIsLetIn)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const QString denied = gnome::ShellExtension::accessDenied;
    // gdbus is another executable on the same bus, as any process of the session could be: it
    // gets no word, and nothing else.
    for (const char *method : {"Challenge", "Hello", "Windows", "MoveResize"}) {
        SCOPED_TRACE(method);
        std::vector<std::string> argv{"gdbus",
                                      "call",
                                      "--session",
                                      "--dest",
                                      service.toStdString(),
                                      "--object-path",
                                      path.toStdString(),
                                      "--method",
                                      "local.ostrel.Shell." + std::string(method)};
        if (std::string(method) == "MoveResize") {
            argv.insert(argv.end(),
                        {"[{\"id\": 1, \"x\": 0, \"y\": 0, \"w\": 9, \"h\": 9}]", "100"});
        }
        const CommandResult call = shell.run(argv, {}, false);
        EXPECT_NE(call.exitCode, 0);
        EXPECT_THAT(call.output, ::testing::HasSubstr(denied.toStdString()));
    }
    const CommandResult bindKey =
        shell.run({"gdbus", "call", "--session", "--dest", service.toStdString(), "--object-path",
                   path.toStdString(), "--method", "local.ostrel.Shell.BindKey", "9", "27", "12"},
                  {}, false);
    EXPECT_THAT(bindKey.output, ::testing::HasSubstr("AccessDenied"));
    EXPECT_EQ(shell.keyBinding(x(keyR), control | alt), 0u);

    // A connection that one process opened and handed on to a child before it became a copy of
    // Ostrel (which then let itself in on a connection of its own): the child gets a word, but
    // only the threads of the process behind the connection can show it.
    EXPECT_EQ(tricks({"trick", shell.busAddress(), self}),
              (QJsonObject{{"challenge", "ok"}, {"hello", denied}, {"windows", denied}}));

    // A copy of Ostrel that lends its way in to another process: let in while it runs, and no
    // more once it has ended or runs another program.
    for (const char *ending : {"exit", "exec"}) {
        SCOPED_TRACE(ending);
        EXPECT_EQ(tricks({"lend", shell.busAddress(), ending, self}),
                  (QJsonObject{{"challenge", "ok"},
                               {"hello", "ok"},
                               {"windows", "ok"},
                               {"windows after", denied}}));
    }

    // A word shows once, and for the connection it was given to only.
    const auto connection = [&](const QString &name) {
        return QDBusConnection::connectToBus(QString::fromStdString(shell.busAddress()), name);
    };
    const auto ask = [](QDBusConnection &bus, const char *method) {
        return bus.call(
            QDBusMessage::createMethodCall(service, path, service, QString::fromLatin1(method)));
    };
    QDBusConnection first = connection(QStringLiteral("extension-test-first"));
    QDBusConnection second = connection(QStringLiteral("extension-test-second"));
    char ownName[16] = {};
    prctl(PR_GET_NAME, ownName);
    const QString word = ask(first, "Challenge").arguments().value(0).toString();
    ASSERT_FALSE(word.isEmpty());
    EXPECT_EQ(ask(first, "Hello").errorName(), denied); // not shown: refused, and the word used
    prctl(PR_SET_NAME, word.toLatin1().constData());
    EXPECT_EQ(ask(first, "Hello").errorName(), denied);
    const QString next = ask(first, "Challenge").arguments().value(0).toString();
    EXPECT_NE(next, word);
    prctl(PR_SET_NAME, next.toLatin1().constData());
    EXPECT_EQ(ask(second, "Hello").errorName(), denied);
    EXPECT_EQ(ask(first, "Hello").type(), QDBusMessage::ReplyMessage);
    prctl(PR_SET_NAME, ownName);
    QDBusConnection::disconnectFromBus(QStringLiteral("extension-test-first"));
    QDBusConnection::disconnectFromBus(QStringLiteral("extension-test-second"));

    // The program itself is let in, and answered.
    const QDBusMessage mine = call(QStringLiteral("Hello"));
    ASSERT_EQ(mine.type(), QDBusMessage::ReplyMessage) << mine.errorMessage().toStdString();
    EXPECT_EQ(mine.arguments().value(0).toUInt(), gnome::ShellExtension::interfaceVersion);
    EXPECT_EQ(mine.arguments().value(2).toString(), generation);
}

TEST_F(ExtensionTest, KeyBindingsReachTheProgramAndRefuseTakenCombinations)
{
    SignalLog log;
    listen(log);
    ASSERT_EQ(bind(1, x(keyR), control | alt), QLatin1String("ok"));
    ASSERT_TRUE(shell.waitUntil([&] { return shell.keyBinding(x(keyR), control | alt) != 0; }));

    shell.pressKeys({leftCtrl, leftAlt, keyR});
    ASSERT_TRUE(waitUntil([&] { return !log.presses.isEmpty(); }));
    EXPECT_EQ(log.presses, QList<uint>{1});

    // The Shell's own (Alt+Tab, Super+A), another of the program's, and what is no combination.
    EXPECT_EQ(bind(2, x(keyTab), alt), QLatin1String("in-use"));
    EXPECT_EQ(bind(2, x(keyA), super), QLatin1String("in-use"));
    EXPECT_EQ(bind(2, x(keyR), control | alt), QLatin1String("in-use"));
    EXPECT_EQ(bind(2, x(keyR), 0), QLatin1String("invalid"));
    EXPECT_EQ(bind(2, x(keyR), 0x1000), QLatin1String("invalid"));
    EXPECT_EQ(bind(100000, x(keyR), control | shift), QLatin1String("no-slot"));

    // The Shell's screen recorder holds Ctrl+Alt+Shift+R.
    EXPECT_EQ(bind(2, x(keyR), control | alt | shift), QLatin1String("in-use"));

    // Another key for the same shortcut gives the old one up.
    ASSERT_EQ(bind(1, x(keyJ), control | alt | shift), QLatin1String("ok"));
    EXPECT_EQ(shell.keyBinding(x(keyR), control | alt), 0u);
    log.presses.clear();
    ASSERT_TRUE(
        shell.waitUntil([&] { return shell.keyBinding(x(keyJ), control | alt | shift) != 0; }));
    shell.pressKeys({leftCtrl, leftAlt, leftShift, keyJ});
    ASSERT_TRUE(waitUntil([&] { return !log.presses.isEmpty(); }));
    EXPECT_EQ(log.presses, QList<uint>{1});

    EXPECT_TRUE(call(QStringLiteral("UnbindKey"), {1u}).arguments().value(0).toBool());
    EXPECT_EQ(shell.keyBinding(x(keyJ), control | alt | shift), 0u);
    EXPECT_FALSE(call(QStringLiteral("UnbindKey"), {1u}).arguments().value(0).toBool());
}

TEST_F(ExtensionTest, AProgramThatEndsLeavesNoKeyBound)
{
    const CommandResult child = shell.run(
        {std::filesystem::read_symlink("/proc/self/exe").string()},
        {"OSTREL_GNOME_TEST_MODE=bind-and-quit", "OSTREL_GNOME_TEST_BUS=" + shell.busAddress()},
        false);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_TRUE(shell.waitUntil([&] { return shell.keyBinding(x(keyF7), control | alt) == 0; }));
}

TEST_F(ExtensionTest, MonitorsWithTheirConnectorsAndWorkAreas)
{
    const QDBusMessage reply = call(QStringLiteral("Monitors"),
                                    {QStringList{QStringLiteral("Meta-0"), QStringLiteral("Meta-1"),
                                                 QStringLiteral("HDMI-A-9")}});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QJsonArray monitors =
        QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
    const std::vector<ShellMonitor> truth = shell.monitors();
    ASSERT_EQ(monitors.size(), qsizetype(truth.size()));
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const QJsonObject monitor = monitors[i].toObject();
        SCOPED_TRACE(truth[i].connector);
        EXPECT_EQ(monitor.value(QStringLiteral("connectors")).toArray(),
                  QJsonArray{QString::fromStdString(truth[i].connector)});
        EXPECT_EQ(frameOf(monitor), truth[i].frame);
        EXPECT_EQ(monitor.value(QStringLiteral("primary")).toBool(), truth[i].primary);
        const QJsonArray work = monitor.value(QStringLiteral("workArea")).toArray();
        EXPECT_EQ((ShellRect{work[0].toInt(), work[1].toInt(), work[2].toInt(), work[3].toInt()}),
                  truth[i].workArea);
    }
    // The top bar is on the primary monitor only, and takes its height from the work area.
    EXPECT_GT(truth[0].workArea.y, truth[0].frame.y);
    EXPECT_EQ(truth[1].workArea, truth[1].frame);

    // A monitor turned off and on again is told of.
    SignalLog log;
    listen(log);
    shell.applyMonitors({{"Meta-0", 0, 0, 1.0, true}});
    ASSERT_TRUE(waitUntil([&] { return log.changes.contains(QStringLiteral("monitors")); }));
    ASSERT_TRUE(shell.waitUntil([&] { return shell.monitors().size() == 1; }));
    log.changes.clear();
    shell.applyMonitors({{"Meta-0", 0, 0, 1.0, true}, {"Meta-1", 1920, 0, 1.0, false}});
    ASSERT_TRUE(waitUntil([&] { return log.changes.contains(QStringLiteral("monitors")); }));
}

TEST_F(ExtensionTest, NewWindowsAndClosedOnesAreToldOf)
{
    SignalLog log;
    listen(log);
    const qulonglong before = windows().value(QStringLiteral("revision")).toInteger();
    const ShellClient window = shell.openWindow({.toolkit = Toolkit::gtk3, .title = "comes"});
    ASSERT_TRUE(waitUntil([&] { return log.changes.contains(QStringLiteral("windows")); }));
    EXPECT_GT(windows().value(QStringLiteral("revision")).toInteger(), qint64(before));

    const qint64 settled = windows().value(QStringLiteral("revision")).toInteger();
    log.changes.clear();
    shell.close(window);
    ASSERT_TRUE(waitUntil([&] { return log.changes.contains(QStringLiteral("windows")); }));
    EXPECT_GT(windows().value(QStringLiteral("revision")).toInteger(), settled);
}

} // namespace

} // namespace ostrel::test

#include "GnomeExtensionTest.moc"
