// Whom the gnome bridge believes, on a private headless GNOME Shell: GNOME Shell alone. Another
// program that takes the extension's name while the extension is off, or that sends the
// program the extension's signals, changes nothing: it is never called, gets no shortcut, and
// its presses and reports go unheard; access comes back when the Shell's own extension answers.

#include "GnomeEnvironment.h"

#include "Await.h"
#include "LogRecorder.h"
#include "Printing.h"

#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeHotKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace ostrel::gnome {
namespace {

using namespace std::chrono_literals;

RectD rectOf(const test::ShellRect &r)
{
    return RectD{double(r.x), double(r.y), double(r.width), double(r.height)};
}

const QString shellService = QStringLiteral("org.gnome.Shell");

// Ctrl+Alt+Shift+F9, as stored, and the evdev codes that press it.
constexpr quint32 f9 = 101;
constexpr quint32 controlAltShift = 0x1000 | 0x800 | 0x200;
const std::vector<quint32> pressF9{29, 56, 42, 67};

// A program of the session that is not GNOME Shell, on a connection of its own: it may hold the
// extension's name (answering every call with what the test gives it, and counting the calls)
// and send the program the extension's signals.
class Stranger : public QDBusVirtualObject {
public:
    explicit Stranger(const std::string &address)
        : bus_(QDBusConnection::connectToBus(QString::fromStdString(address),
                                             QStringLiteral("stranger")))
    {
        thread_.start();
        moveToThread(&thread_);
        bus_.registerVirtualObject(ShellExtension::path, this);
    }
    ~Stranger() override
    {
        bus_.unregisterObject(ShellExtension::path);
        bus_.unregisterService(ShellExtension::service);
        bus_.unregisterService(shellService);
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    }

    bool takeName() { return bus_.registerService(ShellExtension::service); }
    void dropName() { bus_.unregisterService(ShellExtension::service); }
    // GNOME Shell's own name, which nobody holds while the Shell is gone.
    bool takeShellsName() { return bus_.registerService(shellService); }
    void dropShellsName() { bus_.unregisterService(shellService); }
    QString uniqueName() const { return bus_.baseService(); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusMessage reply = message.createReply();
        const QString method = message.member();
        {
            std::lock_guard lock(mutex_);
            calls_.append(method);
        }
        if (method == QLatin1String("Hello")) {
            reply << ShellExtension::interfaceVersion << QStringLiteral("legacy")
                  << QStringLiteral("squatted");
        } else if (method == QLatin1String("Challenge") || method == QLatin1String("BindKey")) {
            reply << QStringLiteral("ok");
        } else {
            // 100,000 windows, and 20 MB of them.
            QString windows = QStringLiteral(R"({"generation":"squatted","windows":[)");
            for (int i = 0; i < 100000; ++i) {
                windows += QStringLiteral(R"({"id":%1,"frame":[0,0,10,10]},)").arg(i + 1);
            }
            windows += QString(20 * 1024 * 1024, QLatin1Char(' ')) + QStringLiteral("]}");
            reply << windows;
        }
        connection.send(reply);
        return true;
    }

    QStringList calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // One of the extension's signals, sent to `to` alone.
    void signal(const QString &to, const QString &name, const QList<QVariant> &arguments,
                const QString &path = ShellExtension::path,
                const QString &interface = ShellExtension::interface)
    {
        QDBusMessage message = QDBusMessage::createTargetedSignal(to, path, interface, name);
        message.setArguments(arguments);
        bus_.send(message);
    }

private:
    QThread thread_;
    QDBusConnection bus_;
    mutable std::mutex mutex_;
    QStringList calls_;
};

class GnomeTrustTest : public test::GnomeTest {
protected:
    void SetUp() override
    {
        bus = QDBusConnection::connectToBus(QString::fromStdString(shell.busAddress()),
                                            QStringLiteral("gnome-trust-test"));
        ASSERT_TRUE(bus.isConnected());
        bridge = std::make_unique<GnomeBridge>(bus, QString::fromStdString(shell.waylandSocket()));
        ASSERT_TRUE(bridge->start());
        hotKeys = std::make_unique<GnomeHotKeys>(bus, *bridge);
        hotKeys->installHandler([this](HotKeyID id) { pressed.append(id); });
    }
    void TearDown() override
    {
        hotKeys.reset();
        bridge.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome-trust-test"));
        shell.enableExtension(test::GnomeSession::extensionUuid(), true);
        shell.waitUntil([&] { return shell.nameOwned(ShellExtension::service); });
        test::GnomeTest::TearDown();
    }

    // The program's connection, which the extension's signals go to.
    QString program() const { return bus.baseService(); }

    // Ctrl+Alt+Shift+F9 pressed once the Shell holds it; whether the program heard it. The
    // program binds its keys again when it hears that the extension is back, so the wait runs
    // its event loop.
    bool pressedAndHeard()
    {
        const auto binding = GnomeHotKeys::binding(f9, controlAltShift);
        if (!test::waitUntil(
                [&] { return shell.keyBinding(binding->keycode, binding->modifiers) != 0; })) {
            return false;
        }
        pressed.clear();
        shell.pressKeys(pressF9);
        return bool(test::waitUntil([&] { return !pressed.isEmpty(); }));
    }

    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<GnomeBridge> bridge;
    std::unique_ptr<GnomeHotKeys> hotKeys;
    QList<HotKeyID> pressed;
};

TEST_F(GnomeTrustTest, ASquatterOnTheExtensionsNameIsNeverBelieved)
{
    test::LogRecorder log{"ostrel.gnome"};
    ASSERT_EQ(hotKeys->registerHotKey(f9, controlAltShift, HotKeyID{1, 1}).status,
              HotKeyStatus::success);

    // The extension turned off; another program takes its name.
    shell.enableExtension(test::GnomeSession::extensionUuid(), false);
    ASSERT_TRUE(test::waitUntil([&] { return !bridge->isAvailable(); }));
    Stranger squatter(shell.busAddress());
    ASSERT_TRUE(squatter.takeName());
    ASSERT_TRUE(test::waitUntil([&] { return bridge->reach() == GnomeBridge::Reach::squatted; }));
    EXPECT_TRUE(test::waitUntil([&] {
        return !log.messages(QtWarningMsg, "ostrel.gnome")
                    .filter(QStringLiteral("not believed"))
                    .isEmpty();
    }));

    // Asked again (a Recheck), it stays out of reach; no shortcut goes to the squatter.
    EXPECT_FALSE(bridge->start());
    EXPECT_EQ(bridge->snapshot(std::chrono::steady_clock::now() + 1s), nullptr);
    EXPECT_NE(hotKeys->registerHotKey(49, 0x1000 | 0x800, HotKeyID{1, 2}).status,
              HotKeyStatus::success);

    // Its presses, a flood of changes, frames and monitors go unheard.
    squatter.signal(program(), QStringLiteral("KeyPressed"), {1u});
    for (quint64 revision = 1; revision <= 1600; ++revision) {
        squatter.signal(program(), QStringLiteral("Changed"),
                        {QStringLiteral("squatted"), QStringLiteral("windows"), revision});
    }
    squatter.signal(program(), QStringLiteral("Frames"),
                    {QStringLiteral("squatted"), qulonglong(1), QStringLiteral("[[1,0,0,9,9]]")});
    test::keepRunning(500ms);
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_FALSE(log.messages(QtDebugMsg, "ostrel.gnome")
                     .filter(QStringLiteral("Dropped a key press not sent by the Shell"))
                     .isEmpty());
    EXPECT_EQ(squatter.calls(), QStringList()) << squatter.calls().join(u' ').toStdString();
    EXPECT_FALSE(bridge->isAvailable());

    // The Shell's own extension comes back once the squatter lets the name go: access, and the
    // shortcut bound there again.
    shell.enableExtension(test::GnomeSession::extensionUuid(), true);
    squatter.dropName();
    ASSERT_TRUE(test::waitUntil([&] { return bridge->isAvailable(); }));
    EXPECT_EQ(bridge->reach(), GnomeBridge::Reach::answering);
    EXPECT_TRUE(pressedAndHeard());
    EXPECT_EQ(pressed, (QList<HotKeyID>{{1, 1}}));
    EXPECT_EQ(squatter.calls(), QStringList());
}

// While GNOME Shell is gone, a program that takes the Shell's name and the extension's is not the
// Shell (no compositor answers on the program's Wayland socket, let alone that program): it is
// never called, its signals change nothing, and the bridge says so once; the Shell's own
// extension is believed again once the Shell is back.
TEST_F(GnomeTrustTest, AProgramThatTakesTheShellsNameWhileTheShellIsGoneIsNeverBelieved)
{
    test::LogRecorder log{"ostrel.gnome"};
    const auto warned = [&] {
        return log.messages(QtWarningMsg, "ostrel.gnome")
            .filter(QStringLiteral("holds org.gnome.Shell"));
    };
    shell.stopShell();
    ASSERT_TRUE(test::waitUntil([&] { return !bridge->isAvailable(); }));
    Stranger impostor(shell.busAddress());
    ASSERT_TRUE(impostor.takeShellsName());
    ASSERT_TRUE(impostor.takeName());
    ASSERT_TRUE(test::waitUntil([&] { return bridge->reach() == GnomeBridge::Reach::squatted; }));
    EXPECT_TRUE(test::waitUntil([&] { return !warned().isEmpty(); }));

    // Asked again (a Recheck), it stays out of reach and says nothing more.
    EXPECT_FALSE(bridge->start());
    EXPECT_EQ(bridge->snapshot(std::chrono::steady_clock::now() + 1s), nullptr);
    EXPECT_NE(hotKeys->registerHotKey(f9, controlAltShift, HotKeyID{1, 1}).status,
              HotKeyStatus::success);
    impostor.signal(program(), QStringLiteral("KeyPressed"), {1u});
    impostor.signal(program(), QStringLiteral("Changed"),
                    {QStringLiteral("forged"), QStringLiteral("windows"), qulonglong(1)});
    test::keepRunning(300ms);
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_FALSE(bridge->isAvailable());
    EXPECT_EQ(warned().size(), 1);
    EXPECT_EQ(impostor.calls(), QStringList()) << impostor.calls().join(u' ').toStdString();

    impostor.dropName();
    impostor.dropShellsName();
    shell.startShell();
    EXPECT_TRUE(test::waitUntil([&] { return bridge->isAvailable(); }));
    EXPECT_EQ(bridge->reach(), GnomeBridge::Reach::answering);
    EXPECT_EQ(impostor.calls(), QStringList());
}

TEST_F(GnomeTrustTest, AStrangerSendingTheExtensionsSignalsChangesNothing)
{
    const test::ShellClient window =
        shell.openWindow({.toolkit = test::Toolkit::gtk3, .title = "stays put"});
    const QString id = QString::number(window.window);
    const RectD where = rectOf(shell.window(window.window)->frame);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto snapshot = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
        return snapshot && snapshot->find(id) && snapshot->find(id)->frame == where;
    }));
    ASSERT_EQ(hotKeys->registerHotKey(f9, controlAltShift, HotKeyID{1, 1}).status,
              HotKeyStatus::success);

    // It even knows the generation the program greeted.
    Stranger stranger(shell.busAddress());
    const QString generation = bridge->generation();
    stranger.signal(program(), QStringLiteral("KeyPressed"), {1u});
    stranger.signal(
        program(), QStringLiteral("Frames"),
        {generation, qulonglong(1) << 40, QStringLiteral("[[%1,1500,900,300,200]]").arg(id)});
    stranger.signal(
        program(), QStringLiteral("Moved"),
        {generation, qulonglong(1) << 40,
         QStringLiteral(R"({"id":%1,"ending":"landed","frame":[1500,900,300,200]})").arg(id)});
    stranger.signal(program(), QStringLiteral("Changed"),
                    {QStringLiteral("another"), QStringLiteral("windows"), qulonglong(1) << 40});
    stranger.signal(program(), QStringLiteral("MonitorsChanged"), {},
                    QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                    QStringLiteral("org.gnome.Mutter.DisplayConfig"));
    test::keepRunning(500ms);
    EXPECT_TRUE(pressed.isEmpty());
    const auto snapshot = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
    ASSERT_TRUE(snapshot && snapshot->find(id));
    EXPECT_EQ(snapshot->find(id)->frame, where);
    EXPECT_EQ(bridge->generation(), generation);

    // The next move is the Shell's, answered truly; the shortcut is the Shell's too.
    const RectD target{700, 300, 500, 400};
    auto move = bridge->beginMove(id, target, 5s);
    bridge->awaitMoves({move}, 1);
    ASSERT_TRUE(move->answer());
    EXPECT_EQ(move->answer()->outcome, wayland::MoveOutcome::reached);
    EXPECT_EQ(rectOf(shell.window(window.window)->frame), target);
    EXPECT_TRUE(pressedAndHeard());
}

} // namespace
} // namespace ostrel::gnome
