// The login session, sleep and the screen saver against small fake services on private buses
// (never the machine's own: both bus addresses of the environment point at the private ones).
#include "Await.h"
#include "TestApplication.h"

#include "system/xdg/LogindPowerEvents.h"
#include "system/xdg/LogindSessionEvents.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

namespace ostrel::x11 {

using namespace ostrel::xdg;
namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The session the fake reports for this process's pid. displaySession is the user's display
// session, followed when the process has none.
const QString ownSession = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString displaySession = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString userPath = QStringLiteral("/org/freedesktop/login1/user/_1000");

// As much of systemd-logind as the session events ask of it: the manager's lookups and
// PrepareForSleep, the sessions' properties and signals, and the user's display session.
class FakeLogind : public QDBusVirtualObject {
public:
    // The connection the fake's signals go out on. SetUp points it at the fixture's system service
    // connection before any signal is sent.
    QDBusConnection *bus = nullptr;
    // The session answered for this process's pid. Resetting it makes GetSessionByPID fail with
    // NoSessionForPID.
    std::optional<QString> sessionOfThisProcess = ownSession;
    QString userDisplay = QStringLiteral("/"); // logind's "none"
    // Properties per session path. GetAll answers from them and change merges into them.
    QHash<QString, QVariantMap> sessions;

    QString introspect(const QString &) const override { return {}; }

    // The object is registered with SubPath under the manager path, so calls to the manager, the
    // sessions and the user all reach it. Anything not matched here returns false and gets no
    // reply from this object.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> args = message.arguments();
        QDBusMessage reply;
        if (message.interface() == managerInterface
            && message.member() == QStringLiteral("GetSessionByPID")) {
            // Only a call naming this process's own pid gets the session.
            if (sessionOfThisProcess && args.value(0).toUInt() == uint(getpid())) {
                reply = message.createReply(
                    QVariant::fromValue(QDBusObjectPath(*sessionOfThisProcess)));
            } else {
                reply = message.createErrorReply(
                    QStringLiteral("org.freedesktop.login1.NoSessionForPID"), {});
            }
        } else if (message.interface() == managerInterface
                   && message.member() == QStringLiteral("GetUser")) {
            // GetUser is answered with the one fixed user path, whatever it is passed.
            reply = message.createReply(QVariant::fromValue(QDBusObjectPath(userPath)));
        } else if (message.path() == userPath && message.member() == QStringLiteral("Get")
                   && args.value(1).toString() == QStringLiteral("Display")) {
            // The Display property is a struct of a session id and an object path. Properties.Get
            // returns a variant, so the struct is wrapped in a QDBusVariant. The id is always
            // "c7", and the path is userDisplay, which is logind's "none" unless a test sets it.
            QDBusArgument display;
            display.beginStructure();
            display << QStringLiteral("c7") << QDBusObjectPath(userDisplay);
            display.endStructure();
            reply = message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(display))));
        } else if (sessions.contains(message.path()) && message.member() == QStringLiteral("GetAll")
                   && args.value(0).toString() == sessionInterface) {
            // GetAll answers only for the session interface. A call for any other interface falls
            // through to the unhandled case.
            reply = message.createReply(QVariant::fromValue(sessions.value(message.path())));
        } else {
            return false;
        }
        // The reply goes back on the connection the call came in on.
        connection.send(reply);
        return true;
    }

    // Changes properties and announces them with their values, or only by name.
    void change(const QString &path, const QVariantMap &values, bool withValues = true,
                const QString &interface = sessionInterface)
    {
        // The values are stored before the signal goes out. A listener that receives only the
        // property names and fetches them with GetAll then sees the new values.
        for (auto it = values.begin(); it != values.end(); ++it) {
            sessions[path].insert(it.key(), it.value());
        }
        QDBusMessage signal = QDBusMessage::createSignal(path, propertiesInterface,
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface, the changed map and the invalidated names. With
        // values it sends the map and an empty list; without them, an empty map and the key list.
        signal << interface << (withValues ? values : QVariantMap())
               << (withValues ? QStringList() : values.keys());
        bus->send(signal);
    }
    void emitSignal(const QString &path, const QString &interface, const QString &name,
                    QVariantList args = {})
    {
        // Sends any signal from any path. The tests use it for Lock, Unlock and PrepareForSleep.
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        bus->send(signal);
    }
};

// Exported with ExportAllSlots, so GetActive can be called over the bus. setActive sends
// ActiveChanged even when the value does not change; the sleep test relies on that to check a
// repeat is ignored.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    bool active = false;
    QDBusConnection *bus = nullptr;

    void setActive(bool value)
    {
        active = value;
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        signal << value;
        bus->send(signal);
    }

public slots:
    bool GetActive() { return active; }
};

// A private bus daemon that starts no services of its own.
class PrivateBus {
public:
    // The name prefixes the two named connections this bus hands out, so the system and session
    // buses never share one.
    explicit PrivateBus(const QString &name)
        : name_(name)
    {
    }
    // The named connections are dropped before the daemon is killed. Waiting for it to finish
    // leaves no process behind the test.
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(name_ + QStringLiteral("-service"));
        QDBusConnection::disconnectFromBus(name_ + QStringLiteral("-client"));
        daemon_.kill();
        daemon_.waitForFinished();
    }

    bool start()
    {
        // The config lives in the bus's own temporary folder. It listens on a fresh Unix socket
        // and lets every client send, own names and receive.
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return false;
        }
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
            "<allow receive_sender=\"*\"/></policy></busconfig>\n");
        config.close();
        // --nofork keeps the daemon as this QProcess, so kill reaches it. --print-address makes it
        // write its address as the first line on standard output.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // Fails if the process never starts or never prints its address within the wait.
        if (!daemon_.waitForStarted() || !test::waitUntil([&] { return daemon_.canReadLine(); })) {
            return false;
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        // The address is trimmed of its newline, and connecting the service side proves the daemon
        // answers at that address.
        return service().isConnected();
    }

    const QString &address() const { return address_; }
    QDBusConnection service()
    {
        // connectToBus returns the existing connection when one with this name is already open.
        // Every call therefore shares one service and one client connection per bus.
        return QDBusConnection::connectToBus(address_, name_ + QStringLiteral("-service"));
    }
    QDBusConnection client()
    {
        return QDBusConnection::connectToBus(address_, name_ + QStringLiteral("-client"));
    }

    // A round trip on the client's connection: everything it sent before (signal
    // subscriptions, say) has reached the daemon by the time this returns.
    void roundTrip()
    {
        // A blocking call to the bus daemon itself; the reply is not used.
        client().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

private:
    QString name_;
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

class SessionBusTest : public ::testing::Test {
protected:
    // Both daemons are started before the environment is changed. Setting the environment then
    // makes QDBusConnection::systemBus() and sessionBus() reach the private buses, which the last
    // test depends on. Both sessions start active and unlocked.
    void SetUp() override
    {
        test::ensureApplication();
        ASSERT_TRUE(systemBus.start());
        ASSERT_TRUE(sessionBus.start());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.address().toUtf8());
        systemService = systemBus.service();
        sessionService = sessionBus.service();
        // The fakes keep pointers to the fixture's own connections, which live as long as the
        // fakes.
        logind.bus = &systemService;
        screenSaver.bus = &sessionService;
        logind.sessions[ownSession] = activeSession();
        logind.sessions[displaySession] = activeSession();
    }

    static QVariantMap activeSession()
    {
        return {{QStringLiteral("Active"), true},
                {QStringLiteral("LockedHint"), false},
                {QStringLiteral("State"), QStringLiteral("active")},
                {QStringLiteral("Id"), QStringLiteral("32")}};
    }

    // The virtual object must be registered before the name is claimed. Otherwise a client could
    // find login1 owned with nothing yet answering its calls.
    void publishLogind()
    {
        ASSERT_TRUE(
            systemService.registerVirtualObject(managerPath, &logind, QDBusConnection::SubPath));
        ASSERT_TRUE(systemService.registerService(login1));
    }
    void publishScreenSaver()
    {
        ASSERT_TRUE(sessionService.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                  &screenSaver, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(sessionService.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    // Every signal of the sources, by name, in the order they came.
    void record(SessionEvents &events)
    {
        // Each lambda appends to seen. All the tests compare seen as a whole, so order and repeats
        // both count.
        QObject::connect(&events, &SessionEvents::sessionDidBecomeActive,
                         [this] { seen << "active"; });
        QObject::connect(&events, &SessionEvents::sessionDidResignActive,
                         [this] { seen << "resigned"; });
        QObject::connect(&events, &SessionEvents::screenLocked, [this] { seen << "locked"; });
        QObject::connect(&events, &SessionEvents::screenUnlocked, [this] { seen << "unlocked"; });
    }
    void record(PowerEvents &events)
    {
        QObject::connect(&events, &PowerEvents::willSleep, [this] { seen << "sleep"; });
        QObject::connect(&events, &PowerEvents::didWake, [this] { seen << "wake"; });
        QObject::connect(&events, &PowerEvents::screensDidSleep,
                         [this] { seen << "screens sleep"; });
        QObject::connect(&events, &PowerEvents::screensDidWake, [this] { seen << "screens wake"; });
    }

    // Declared first, so the buses are destroyed last, after the connections and fakes that use
    // them.
    PrivateBus systemBus{QStringLiteral("system")};
    PrivateBus sessionBus{QStringLiteral("session")};
    // Placeholders with an empty name until SetUp assigns the real connections.
    QDBusConnection systemService{QString()};
    QDBusConnection sessionService{QString()};
    FakeLogind logind;
    FakeScreenSaver screenSaver;
    QStringList seen;
};

TEST_F(SessionBusTest, WithoutBusesOrServicesEverythingIsSilentAndTheSessionEligible)
{
    // A connection named "nothing" was never opened. Both objects must report an answer at once,
    // with an empty session state.
    LogindSessionEvents detached{QDBusConnection(QStringLiteral("nothing"))};
    LogindPowerEvents detachedPower{QDBusConnection(QStringLiteral("nothing")),
                                    QDBusConnection(QStringLiteral("nothing"))};
    EXPECT_TRUE(detached.hasAnswered());
    EXPECT_TRUE(detachedPower.hasAnswered());
    EXPECT_EQ(detached.sessionState(), SessionState{});

    // Real buses on which no service owns login1 or the screen saver. The objects must still come
    // to an answer and emit nothing.
    LogindSessionEvents unanswered{systemBus.client()};
    LogindPowerEvents unansweredPower{systemBus.client(), sessionBus.client()};
    record(unanswered);
    record(unansweredPower);
    ASSERT_TRUE(
        test::waitUntil([&] { return unanswered.hasAnswered() && unansweredPower.hasAnswered(); }));
    EXPECT_EQ(unanswered.sessionState(), SessionState{});
    EXPECT_EQ(seen, QStringList());
}

TEST_F(SessionBusTest, FollowsTheSessionOfThisProcess)
{
    publishLogind();
    LogindSessionEvents events{systemBus.client()};
    record(events);
    ASSERT_TRUE(test::waitUntil([&] { return events.hasAnswered(); }));
    // Both sessions start active and unlocked, and the first answer must not announce that as a
    // change.
    EXPECT_EQ(events.sessionState(), (SessionState{false, true, true}));
    EXPECT_EQ(seen, QStringList());

    struct Step {
        const char *what;
        std::function<void()> act;
        QStringList expected;
    };
    using Props = QVariantMap;
    // The steps run back to back without waiting. Each step's expected signals are appended in
    // order, and everything is compared once at the end.
    const Step steps[] = {
        {"the locker reports a lock",
         [&] {
             // A LockedHint of true reports "locked". The next step's Lock signal while already
             // locked must add nothing.
             logind.change(ownSession, Props{{"LockedHint", true}});
         },
         {"locked"}},
        {"a lock request while locked",
         [&] { logind.emitSignal(ownSession, sessionInterface, "Lock"); },
         {}},
        {"an unlock request",
         [&] { logind.emitSignal(ownSession, sessionInterface, "Unlock"); },
         {"unlocked"}},
        {"a lock request",
         [&] { logind.emitSignal(ownSession, sessionInterface, "Lock"); },
         {"locked"}},
        {"the locker confirms it",
         [&] {
             // A lock already announced through the Lock signal is confirmed by LockedHint without
             // a second "locked".
             logind.change(ownSession, Props{{"LockedHint", true}});
         },
         {}},
        {"the locker lets go",
         [&] {
             logind.change(ownSession, Props{{"LockedHint", false}});
         },
         {"unlocked"}},
        {"another interface's properties",
         [&] {
             // change writes into the stored map even for a foreign interface, so Active is set
             // back to true. A later GetAll would otherwise see false.
             logind.change(ownSession, Props{{"Active", false}}, true, "org.example.Other");
             logind.sessions[ownSession]["Active"] = true;
         },
         {}},
        {"a value of the wrong kind",
         [&] {
             // A string where a boolean belongs must be ignored. The stored value is restored as
             // in the step before.
             logind.change(ownSession, Props{{"Active", "no"}});
             logind.sessions[ownSession]["Active"] = true;
         },
         {}},
        {"another session's lock",
         [&] { logind.emitSignal(displaySession, sessionInterface, "Lock"); },
         {}},
        // Sets a mark: a signal wrongly taken from the steps before would come ahead of it.
        {"a lock request",
         [&] { logind.emitSignal(ownSession, sessionInterface, "Lock"); },
         {"locked"}},
        {"another session takes the seat",
         [&] {
             // Losing Active reports "resigned". Going to "online" adds no signal of its own.
             logind.change(ownSession, Props{{"Active", false}, {"State", "online"}});
         },
         {"resigned"}},
        {"it comes back, announced only by name",
         [&] {
             // Only the name is sent. The stored map already holds true, so the state must be
             // fetched to report "active".
             logind.change(ownSession, Props{{"Active", true}}, false);
         },
         {"active"}},
        {"the session closes",
         [&] {
             // A closing session is expected to emit nothing.
             logind.change(ownSession, Props{{"State", "closing"}});
         },
         {}},
    };
    QStringList expected;
    for (const Step &step : steps) {
        step.act();
        expected << step.expected;
    }
    // The fake sends everything in order on one connection, so once the last signal is in,
    // every earlier one has been seen (or rightly ignored).
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected);
    // The final state after the session was locked by the last Lock, resigned, came back active
    // and then began closing.
    EXPECT_EQ(events.sessionState(), (SessionState{true, true, false}));
}

// Here the very first answer already differs from the default. Both changes are announced,
// "resigned" before "locked".
TEST_F(SessionBusTest, TheFirstAnswerAnnouncesAnInactiveLockedSession)
{
    logind.sessions[ownSession] = {{QStringLiteral("Active"), false},
                                   {QStringLiteral("LockedHint"), true},
                                   {QStringLiteral("State"), QStringLiteral("online")}};
    publishLogind();
    LogindSessionEvents events{systemBus.client()};
    record(events);
    ASSERT_TRUE(test::waitUntil([&] { return events.hasAnswered(); }));
    EXPECT_EQ(seen, (QStringList{"resigned", "locked"}));
    EXPECT_EQ(events.sessionState(), (SessionState{true, false, true}));
}

// With no session for this pid, the user's Display property leads to displaySession, which starts
// locked. The first answer announces "locked", and Unlock on that session then gives "unlocked".
TEST_F(SessionBusTest, OutsideAnySessionTheUsersDisplaySessionIsFollowed)
{
    logind.sessionOfThisProcess.reset();
    logind.userDisplay = displaySession;
    logind.sessions[displaySession][QStringLiteral("LockedHint")] = true;
    publishLogind();
    LogindSessionEvents events{systemBus.client()};
    record(events);
    ASSERT_TRUE(test::waitUntil([&] { return events.hasAnswered(); }));
    EXPECT_EQ(events.sessionState(), (SessionState{true, true, true}));
    logind.emitSignal(displaySession, sessionInterface, "Unlock");
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (QStringList{"locked", "unlocked"}));
}

// No session for the pid, and the user's display is logind's "none", so the state stays empty.
TEST_F(SessionBusTest, WithoutAnySessionNothingIsKnown)
{
    logind.sessionOfThisProcess.reset();
    publishLogind();
    LogindSessionEvents events{systemBus.client()};
    ASSERT_TRUE(test::waitUntil([&] { return events.hasAnswered(); }));
    EXPECT_EQ(events.sessionState(), SessionState{});
}

// The screen saver is already active before the power events start, so the first answer must
// report "screens sleep".
TEST_F(SessionBusTest, SleepWakeAndTheScreenSaver)
{
    screenSaver.active = true;
    publishLogind();
    publishScreenSaver();
    LogindPowerEvents events{systemBus.client(), sessionBus.client()};
    record(events);
    // A screen saver that runs already has put the screens to sleep.
    ASSERT_TRUE(test::waitUntil([&] { return events.hasAnswered(); }));
    EXPECT_EQ(seen, QStringList{"screens sleep"});

    // Repeating "active" adds nothing, so only "screens wake" follows; the wait below is for two
    // signals.
    screenSaver.setActive(true);
    screenSaver.setActive(false);
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
    // The power events share this bus's client connection. The round trip makes sure their
    // subscription has reached the daemon before the sleep signals are sent.
    systemBus.roundTrip();
    // PrepareForSleep with true must give "sleep", and with false "wake".
    logind.emitSignal(managerPath, managerInterface, "PrepareForSleep", {true});
    logind.emitSignal(managerPath, managerInterface, "PrepareForSleep", {false});
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 4; }));
    EXPECT_EQ(seen, (QStringList{"screens sleep", "screens wake", "sleep", "wake"}));
}

// QDBusConnection::systemBus() resolves through DBUS_SYSTEM_BUS_ADDRESS, which SetUp pointed at
// the private system bus. The stored Active of false is expected to come out as onConsole false.
TEST_F(SessionBusTest, TheDefaultBusesAreTheOnesTheEnvironmentNames)
{
    logind.sessions[ownSession][QStringLiteral("Active")] = false;
    publishLogind();
    LogindSessionEvents events{QDBusConnection::systemBus()};
    ASSERT_TRUE(test::waitUntil([&] { return events.hasAnswered(); }));
    EXPECT_EQ(events.sessionState()->onConsole, false);
}

} // namespace
} // namespace ostrel::x11

#include "SessionBusTest.moc"
