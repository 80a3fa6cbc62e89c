// The gnome bridge against a GNOME Shell of the test's own on a private bus, which says what the
// test has it say: reports too large, too long or of another kind are refused and the view kept,
// a flood of word that something changed makes few reads, a new generation of the extension
// drops what the old one said, moves begun together reach it together, and a key press sees the
// moves made before it. The real Shell never
// says such things; the bridge must hold against them all the same.

#include "Await.h"
#include "CompositorSocket.h"
#include "LogRecorder.h"
#include "Printing.h"
#include "TestApplication.h"

#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeHotKeys.h"
#include "system/gnome/MutterDisplayConfig.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <unistd.h>

namespace ostrel::gnome {

// What Mutter's GetCurrentState answers, as far as the bridge reads it.
struct FakeMonitorId {
    QString connector, vendor, product, serial;
};
struct FakeMode {
    QString id;
    int width = 0, height = 0;
    double refresh = 60, preferredScale = 1;
    QList<double> scales{1.0};
    QVariantMap properties;
};
struct FakeMonitor {
    FakeMonitorId id;
    QList<FakeMode> modes;
    QVariantMap properties;
};
struct FakeLogicalMonitor {
    int x = 0, y = 0;
    double scale = 1;
    uint transform = 0;
    bool primary = true;
    QList<FakeMonitorId> monitors;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &a, const FakeMonitorId &m)
{
    a.beginStructure();
    a << m.connector << m.vendor << m.product << m.serial;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, FakeMonitorId &)
{
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const FakeMode &m)
{
    a.beginStructure();
    a << m.id << m.width << m.height << m.refresh << m.preferredScale << m.scales << m.properties;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, FakeMode &)
{
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const FakeMonitor &m)
{
    a.beginStructure();
    a << m.id << m.modes << m.properties;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, FakeMonitor &)
{
    return a;
}
QDBusArgument &operator<<(QDBusArgument &a, const FakeLogicalMonitor &m)
{
    a.beginStructure();
    a << m.x << m.y << m.scale << m.transform << m.primary << m.monitors << m.properties;
    a.endStructure();
    return a;
}
const QDBusArgument &operator>>(const QDBusArgument &a, FakeLogicalMonitor &)
{
    return a;
}

} // namespace ostrel::gnome

Q_DECLARE_METATYPE(ostrel::gnome::FakeMonitorId)
Q_DECLARE_METATYPE(ostrel::gnome::FakeMode)
Q_DECLARE_METATYPE(ostrel::gnome::FakeMonitor)
Q_DECLARE_METATYPE(ostrel::gnome::FakeLogicalMonitor)

namespace ostrel::gnome {
namespace {

using namespace std::chrono_literals;

const QString shellPath = QStringLiteral("/org/gnome/Shell");

// A session bus of the test's own.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        daemon_.waitForStarted();
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : names_) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QDBusConnection connect(const QString &name)
    {
        names_.append(name);
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// GNOME Shell as far as the bridge asks it: its name, Mutter's monitors (one, 1920 × 1080) and the
// extension, whose window list the test writes. It answers on a thread of its own, as the Shell
// does in a process of its own, while the test or the bridge waits for it.
class FakeShell : public QDBusVirtualObject {
public:
    explicit FakeShell(QDBusConnection bus)
        : bus_(std::move(bus))
    {
        thread_.start();
        moveToThread(&thread_);
        qDBusRegisterMetaType<FakeMonitorId>();
        qDBusRegisterMetaType<FakeMode>();
        qDBusRegisterMetaType<FakeMonitor>();
        qDBusRegisterMetaType<FakeLogicalMonitor>();
        qDBusRegisterMetaType<QList<FakeMonitorId>>();
        qDBusRegisterMetaType<QList<FakeMode>>();
        qDBusRegisterMetaType<QList<FakeMonitor>>();
        qDBusRegisterMetaType<QList<FakeLogicalMonitor>>();
        qDBusRegisterMetaType<QList<double>>();
        for (const QString &path : {shellPath, ShellExtension::path, DisplayConfig::path}) {
            bus_.registerVirtualObject(path, this);
        }
        for (const QString &name :
             {QStringLiteral("org.gnome.Shell"), DisplayConfig::service, ShellExtension::service}) {
            bus_.registerService(name);
        }
    }

    ~FakeShell() override
    {
        bus_.unregisterObject(shellPath);
        bus_.unregisterObject(ShellExtension::path);
        bus_.unregisterObject(DisplayConfig::path);
        thread_.quit();
        thread_.wait();
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString method = message.member();
        QDBusMessage reply = message.createReply();
        std::lock_guard lock(mutex_);
        ++calls_[method];
        if (method == QLatin1String("Challenge")) {
            reply << QStringLiteral("fakeword");
        } else if (method == QLatin1String("Hello")) {
            reply << ShellExtension::interfaceVersion << QStringLiteral("legacy") << generation_;
        } else if (method == QLatin1String("Windows")) {
            reply << windows_;
        } else if (method == QLatin1String("BindKey")) {
            reply << QStringLiteral("ok");
        } else if (method == QLatin1String("UnbindKey")) {
            reply << true;
        } else if (method == QLatin1String("Monitors")) {
            reply << QStringLiteral(
                R"([{"index":0,"frame":[0,0,1920,1080],"scale":1,"primary":true,)"
                R"("workArea":[0,32,1920,1048],"connectors":["Meta-0"]}])");
        } else if (method == QLatin1String("MoveResize")) {
            // Every window lands where asked at once.
            const QJsonArray targets =
                QJsonDocument::fromJson(message.arguments().value(0).toString().toUtf8()).array();
            moveLists_.append(int(targets.size()));
            QJsonArray results;
            for (const QJsonValue target : targets) {
                const QJsonObject t = target.toObject();
                results.append(QJsonObject{
                    {"id", t.value("id")},
                    {"token", t.value("token")},
                    {"ending", "landed"},
                    {"frame", QJsonArray{t.value("x"), t.value("y"), t.value("w"), t.value("h")}}});
            }
            reply << QString::fromUtf8(QJsonDocument(QJsonObject{{"generation", generation_},
                                                                 {"results", results},
                                                                 {"sequence", 1000}})
                                           .toJson(QJsonDocument::Compact));
        } else if (method == QLatin1String("GetCurrentState")) {
            FakeMode mode;
            mode.id = QStringLiteral("1920x1080");
            mode.width = 1920;
            mode.height = 1080;
            mode.properties.insert(QStringLiteral("is-current"), true);
            const FakeMonitorId id{QStringLiteral("Meta-0"), QStringLiteral("MetaVendor"),
                                   QStringLiteral("MetaVirtualMonitor"), QStringLiteral("0x1")};
            reply << 1u << QVariant::fromValue(QList<FakeMonitor>{{id, {mode}, {}}})
                  << QVariant::fromValue(QList<FakeLogicalMonitor>{{0, 0, 1, 0, true, {id}, {}}})
                  << QVariantMap();
        } else {
            reply = message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), method);
        }
        connection.send(reply);
        return true;
    }

    // What the next Windows call answers.
    void setWindows(const QString &json)
    {
        std::lock_guard lock(mutex_);
        windows_ = json;
    }
    void setGeneration(const QString &generation)
    {
        std::lock_guard lock(mutex_);
        generation_ = generation;
    }
    int calls(const QString &method) const
    {
        std::lock_guard lock(mutex_);
        return calls_.value(method);
    }
    // How many windows each MoveResize call named, in order.
    QList<int> moveLists() const
    {
        std::lock_guard lock(mutex_);
        return moveLists_;
    }
    // A signal of the extension to `to`, from the Shell's own connection.
    void signal(const QString &to, const QString &name, const QList<QVariant> &arguments)
    {
        QDBusMessage message = QDBusMessage::createTargetedSignal(to, ShellExtension::path,
                                                                  ShellExtension::interface, name);
        message.setArguments(arguments);
        bus_.send(message);
    }

private:
    QThread thread_;
    QDBusConnection bus_;
    mutable std::mutex mutex_;
    QHash<QString, int> calls_;
    QList<int> moveLists_;
    QString windows_;
    QString generation_ = QStringLiteral("first-generation");
};

// A window list as the extension writes it, of `count` windows numbered from 1.
QString windowList(const QString &generation, quint64 revision, int count, int x = 100)
{
    QJsonArray windows;
    QJsonArray stacking;
    for (int i = 1; i <= count; ++i) {
        windows.append(QJsonObject{{"id", i},
                                   {"pid", 4000 + i},
                                   {"wmClass", "Notes"},
                                   {"title", QStringLiteral("window %1").arg(i)},
                                   {"type", "normal"},
                                   {"client", "wayland"},
                                   {"frame", QJsonArray{x, 100, 640, 480}},
                                   {"onActiveWorkspace", true}});
        stacking.append(i);
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"generation", generation},
                                                       {"revision", qint64(revision)},
                                                       {"sequence", qint64(revision)},
                                                       {"stacking", stacking},
                                                       {"windows", windows}})
                                 .toJson(QJsonDocument::Compact));
}

class GnomeBridgeReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell.setWindows(windowList(QStringLiteral("first-generation"), 1, 2));
        ASSERT_TRUE(bridge.start(10s));
        ASSERT_EQ(bridge.snapshot(std::chrono::steady_clock::now() + 1s)->windows.size(), 2);
    }

    // The bridge's connection, which the extension's signals go to.
    QString program() const { return client.baseService(); }

    // Has the bridge read the windows again, and holds now what it was last told?
    std::shared_ptr<const wayland::BridgeSnapshot> view()
    {
        return bridge.snapshot(std::chrono::steady_clock::now() + 5s);
    }

    // Where the bridge has window `index` (from the back) now; none while it is not available.
    std::optional<RectD> frameAt(qsizetype index)
    {
        const auto snapshot = view();
        if (!snapshot || snapshot->windows.size() <= index) {
            return std::nullopt;
        }
        return snapshot->windows[index].frame;
    }

    // Everything sent so far has been taken by the bridge: a call through its connection is
    // answered after the signals before it.
    void settle()
    {
        client.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        test::keepRunning(std::chrono::milliseconds(200));
        view();
    }

    const bool application = [] {
        test::ensureApplication();
        return true;
    }();
    PrivateBus bus;
    QDBusConnection shellBus = bus.connect(QStringLiteral("fake-shell"));
    FakeShell shell{shellBus};
    QDBusConnection client = bus.connect(QStringLiteral("program"));
    // The fake Shell, of this process, is the compositor the bridge's program lives on.
    test::CompositorSocket compositor;
    GnomeBridge bridge{client, compositor.path()};
};

TEST_F(GnomeBridgeReportsTest, ReportsPastTheBoundsOrOfAnotherKindAreRefusedAndTheViewKept)
{
    test::LogRecorder log{"ostrel.gnome"};
    const QString generation = QStringLiteral("first-generation");
    struct Case {
        const char *what;
        QString windows;
    };
    const QString huge(wayland::ReportBounds::bytes + 1, QLatin1Char(' '));
    const Case cases[] = {
        {"junk", QStringLiteral("{not json")},
        {"another kind", QStringLiteral("[1, 2, 3]")},
        {"fields of other types",
         QStringLiteral(R"({"generation": 7, "windows": "many", "stacking": {}})")},
        {"20 MB", QStringLiteral("[") + QString(20 * 1024 * 1024, QLatin1Char('1')) + "]"},
        {"past the longest report", huge},
        {"100,000 windows", windowList(generation, 1000, 100000, 7)},
    };
    quint64 revision = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shell.setWindows(c.windows);
        const int reads = shell.calls(QStringLiteral("Windows"));
        shell.signal(program(), QStringLiteral("Changed"),
                     {generation, QStringLiteral("windows"), ++revision});
        ASSERT_TRUE(
            test::waitUntil([&] { return shell.calls(QStringLiteral("Windows")) > reads; }));
        settle();
        const auto snapshot = view();
        ASSERT_TRUE(snapshot);
        ASSERT_EQ(snapshot->windows.size(), 2);
        EXPECT_EQ(snapshot->windows[0].frame, (RectD{100, 100, 640, 480}));
        // With a warning, written by the main thread.
        EXPECT_TRUE(test::waitUntil([&] {
            return log.messages(QtWarningMsg, "ostrel.gnome")
                       .filter(QStringLiteral("was refused"))
                       .size()
                == &c - cases + 1;
        }));
    }
    EXPECT_TRUE(bridge.isAvailable());

    // Frames and answers of moves of any kind, from the Shell itself, move nothing either.
    for (const QString &frames :
         {QStringLiteral("junk"), QStringLiteral(R"([[1, "x", 0, 10, 10]])"),
          QStringLiteral("[") + QString(20 * 1024 * 1024, QLatin1Char('1')) + "]"}) {
        shell.signal(program(), QStringLiteral("Frames"), {generation, qulonglong(9999), frames});
        shell.signal(program(), QStringLiteral("Moved"), {generation, qulonglong(9999), frames});
    }
    settle();
    EXPECT_EQ(frameAt(0), (RectD{100, 100, 640, 480}));
    EXPECT_EQ(frameAt(1), (RectD{100, 100, 640, 480}));

    // The next report within the bounds is taken.
    shell.setWindows(windowList(generation, ++revision, 3, 300));
    shell.signal(program(), QStringLiteral("Changed"),
                 {generation, QStringLiteral("windows"), revision});
    ASSERT_TRUE(test::waitUntil([&] { return frameAt(2).has_value(); }));
    EXPECT_EQ(frameAt(0), (RectD{300, 100, 640, 480}));
}

// How much of this process's memory is resident now.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// A report refused as too large has been held whole on the way (the bus hands whole messages, in
// several buffers of its size), and one of too many windows read whole: once refused, none of it
// stays with the program, however often it comes.
TEST_F(GnomeBridgeReportsTest, RefusedReportsCostNoMemoryOnceRefused)
{
    test::LogRecorder log{"ostrel.gnome"};
    const QString generation = QStringLiteral("first-generation");
    const QString tooLong(wayland::ReportBounds::bytes + 1, QLatin1Char(' '));
    const QString tooMany = windowList(generation, 1000, 100000, 7);
    const auto refusals = [&] {
        return log.messages(QtWarningMsg, "ostrel.gnome").filter(QStringLiteral("was refused"));
    };
    const auto refuse = [&](const QString &windows, quint64 revision) {
        shell.setWindows(windows);
        const qsizetype before = refusals().size();
        shell.signal(program(), QStringLiteral("Changed"),
                     {generation, QStringLiteral("windows"), revision});
        return test::waitUntil([&] { return refusals().size() > before; });
    };
    // What the test itself holds (both reports, in the fake Shell's hands) and the first round's
    // pieces that stay for good (the bus's own buffers) are counted before.
    quint64 revision = 1;
    ASSERT_TRUE(refuse(tooLong, ++revision));
    ASSERT_TRUE(refuse(tooMany, ++revision));
    settle();
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator keeps what is freed in quarantine and never gives it back, so
    // the size of the process says nothing there: the refusals alone are checked.
    GTEST_SKIP() << "the resident size tells nothing under AddressSanitizer";
#endif
    const qint64 before = residentBytes();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(refuse(tooLong, ++revision));
        ASSERT_TRUE(refuse(tooMany, ++revision));
    }
    settle();
    ASSERT_TRUE(view());
    EXPECT_EQ(view()->windows.size(), 2);
    // The memory goes back once the bridge's thread is done with the last report.
    qint64 grown = 0;
    EXPECT_TRUE(test::waitUntil([&] {
        grown = residentBytes() - before;
        return grown < 8 * 1024 * 1024;
    })) << "the process grew by "
        << grown << " bytes";
}

TEST_F(GnomeBridgeReportsTest, AFloodOfChangesMakesFewReads)
{
    const QString generation = QStringLiteral("first-generation");
    // A word of a change the last read holds already is no reason to read.
    const int before = shell.calls(QStringLiteral("Windows"));
    shell.signal(program(), QStringLiteral("Changed"),
                 {generation, QStringLiteral("windows"), qulonglong(1)});
    settle();
    EXPECT_EQ(shell.calls(QStringLiteral("Windows")), before);

    // 1,600 words of changes as fast as they come (a title that changes every moment).
    const auto started = std::chrono::steady_clock::now();
    for (quint64 revision = 2; revision < 1602; ++revision) {
        shell.setWindows(windowList(generation, revision, 2));
        shell.signal(program(), QStringLiteral("Changed"),
                     {generation, QStringLiteral("title"), revision});
    }
    settle();
    const auto lasted = std::chrono::steady_clock::now() - started;
    // Reads stay `readSpacing` apart, whatever the flood.
    const int reads = shell.calls(QStringLiteral("Windows")) - before;
    EXPECT_GE(reads, 1);
    EXPECT_LE(reads, int(lasted / GnomeBridge::readSpacing) + 2) << reads << " reads";
    EXPECT_LT(reads, 100);
}

TEST_F(GnomeBridgeReportsTest, ANewGenerationDropsWhatTheOldOneSaid)
{
    // The old generation said window 1 was moved far away, with a high number.
    const QString first = QStringLiteral("first-generation");
    shell.signal(program(), QStringLiteral("Frames"),
                 {first, qulonglong(500), QStringLiteral("[[1, 900, 500, 640, 480]]")});
    ASSERT_TRUE(test::waitUntil([&] { return frameAt(0) == RectD{900, 500, 640, 480}; }));

    // Turned off and on: the new generation numbers from the start again, and its word counts.
    const QString second = QStringLiteral("second-generation");
    shell.setGeneration(second);
    shell.setWindows(windowList(second, 1, 2, 40));
    shell.signal(program(), QStringLiteral("Changed"),
                 {second, QStringLiteral("windows"), qulonglong(1)});
    ASSERT_TRUE(test::waitUntil([&] { return bridge.generation() == second; }));
    ASSERT_TRUE(test::waitUntil([&] { return frameAt(0) == RectD{40, 100, 640, 480}; }));
    shell.signal(program(), QStringLiteral("Frames"),
                 {second, qulonglong(2), QStringLiteral("[[1, 60, 70, 640, 480]]")});
    ASSERT_TRUE(test::waitUntil([&] { return frameAt(0) == RectD{60, 70, 640, 480}; }));

    // What the old generation still says is nobody's word now.
    shell.signal(program(), QStringLiteral("Frames"),
                 {first, qulonglong(9000), QStringLiteral("[[1, 1500, 900, 640, 480]]")});
    settle();
    EXPECT_EQ(frameAt(0), (RectD{60, 70, 640, 480}));
}

// The Shell sends a key press at once, and its report of a move made just before only when it
// has nothing else to do: the press may come first. What the press starts sees the move.
TEST_F(GnomeBridgeReportsTest, AKeyPressSeesTheMovesTheShellMadeBeforeIt)
{
    GnomeHotKeys hotKeys(client, bridge);
    std::optional<RectD> seen;
    hotKeys.installHandler([&](HotKeyID) {
        const auto snapshot = bridge.snapshot(std::chrono::steady_clock::now() + 5s);
        seen = snapshot && !snapshot->windows.isEmpty() ? std::optional(snapshot->windows[0].frame)
                                                        : std::nullopt;
    });
    const HotKeyRegistry::Registration registration =
        hotKeys.registerHotKey(40, 0x1000 | 0x800, {1, 1});
    ASSERT_EQ(registration.status, HotKeyStatus::success);

    // Window 1 moved; its report not sent yet.
    shell.setWindows(windowList(QStringLiteral("first-generation"), 2, 2, 700));
    shell.signal(program(), QStringLiteral("KeyPressed"), {uint(1)});
    ASSERT_TRUE(test::waitUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen, (RectD{700, 100, 640, 480}));
}

TEST_F(GnomeBridgeReportsTest, MovesBegunOneAfterAnotherGoToTheShellInOneCall)
{
    const QString generation = QStringLiteral("first-generation");
    shell.setWindows(windowList(generation, 2, 5));
    shell.signal(program(), QStringLiteral("Changed"),
                 {generation, QStringLiteral("windows"), qulonglong(2)});
    ASSERT_TRUE(test::waitUntil([&] { return view() && view()->windows.size() == 5; }));

    // A restore begins its moves one after another, each after its own checks (here the bridge's
    // thread is let run between them), then awaits them: one call. The hold is long, so that
    // nothing but the awaiting sends them, however slow the machine.
    GnomeBridge holding{client, compositor.path(), std::chrono::hours(1)};
    ASSERT_TRUE(holding.start(10s));
    QList<std::shared_ptr<wayland::BridgeMove>> moves;
    for (int i = 1; i <= 5; ++i) {
        moves.append(holding.beginMove(QString::number(i), RectD{100.0 * i, 50, 400, 300}, 5s));
        test::keepRunning(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(shell.moveLists().isEmpty());
    holding.awaitMoves(moves, moves.size());
    EXPECT_EQ(shell.moveLists(), QList<int>{5});
    // The fake Shell answers in the reply alone, as the extension does while the Shell is busy:
    // each window stands in the view where the reply has it once its move is answered.
    const auto placed = holding.snapshot(std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(placed);
    for (const auto &move : moves) {
        ASSERT_TRUE(move->answer());
        EXPECT_EQ(move->answer()->outcome, wayland::MoveOutcome::reached);
        EXPECT_EQ(move->answer()->frame, move->target);
        const wayland::BridgeWindow *window = placed->find(move->windowId);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->frame, move->target);
    }

    // A move nobody awaits goes out all the same, after the usual hold.
    const auto alone = bridge.beginMove(QStringLiteral("2"), RectD{10, 60, 500, 300}, 5s);
    ASSERT_TRUE(test::waitUntil([&] { return alone->answer().has_value(); }));
    EXPECT_EQ(shell.moveLists(), (QList<int>{5, 1}));
    EXPECT_EQ(alone->answer()->outcome, wayland::MoveOutcome::reached);
}

// The lines of ostrel.gnome, each with whether the main thread wrote it.
class ThreadedLines {
public:
    ThreadedLines()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.gnome.debug=true"));
        lines_ = this;
        previous_ = qInstallMessageHandler(&ThreadedLines::record);
    }
    ~ThreadedLines()
    {
        qInstallMessageHandler(previous_);
        lines_ = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    QList<std::pair<QString, bool>> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_->written_;
    }

private:
    static void record(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "ostrel.gnome") != 0) {
            return;
        }
        std::lock_guard lock(mutex_);
        lines_->written_.append(
            {message, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }

    static inline std::mutex mutex_;
    static inline ThreadedLines *lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QList<std::pair<QString, bool>> written_;
};

// The program ends at once when the Shell goes (its windows live on Xwayland, which goes too):
// exit() takes Qt's logging down while the bridge's thread may still be taking the Shell's
// departure. The main thread, inside exit(), writes nothing; so every line of the bridge is
// written there.
TEST(GnomeBridgeLines, AreWrittenOnTheMainThread)
{
    test::ensureApplication();
    ThreadedLines lines;
    PrivateBus bus;
    QDBusConnection shellBus = bus.connect(QStringLiteral("fake-shell"));
    FakeShell shell{shellBus};
    shell.setWindows(QStringLiteral("{not json"));
    QDBusConnection client = bus.connect(QStringLiteral("program"));
    const test::CompositorSocket compositor;
    GnomeBridge bridge{client, compositor.path()};
    EXPECT_FALSE(bridge.start(10s));
    shell.setWindows(windowList(QStringLiteral("first-generation"), 1, 1));
    // The Shell goes and comes: the bridge's thread says so.
    shellBus.unregisterService(ShellExtension::service);
    ASSERT_TRUE(test::waitUntil(
        [&] { return !lines.lines().isEmpty() && bridge.reach() == GnomeBridge::Reach::absent; }));
    shellBus.registerService(ShellExtension::service);
    ASSERT_TRUE(test::waitUntil([&] { return bridge.isAvailable(); }));
    test::keepRunning(std::chrono::milliseconds(100));
    const QList<std::pair<QString, bool>> written = lines.lines();
    ASSERT_FALSE(written.isEmpty());
    for (const auto &[line, onMain] : written) {
        EXPECT_TRUE(onMain) << line.toStdString();
    }
}

} // namespace
} // namespace ostrel::gnome
