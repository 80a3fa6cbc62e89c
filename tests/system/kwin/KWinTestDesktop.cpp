/*
 * Runs the program's tests against a real KWin session: a global gtest environment starts one
 * KWinSession before the tests and drops it after them, and each KWinTestDesktop talks to it over
 * its own D-Bus connection. The desktop keeps a KWinBridge of its own, the hands, to read KWin's
 * view of windows and to move them like a user. The program's bridge comes from startBridge, whose
 * generation maker records each token so sendRawReport can speak in it. Faked reports come either
 * from a stranger connection, which is refused, or from small scripts loaded into KWin through
 * ScriptInKWin, which unloads them when destroyed.
 */
#include "KWinTestDesktop.h"

#include "Await.h"
#include "TestApplication.h"

#include "system/kwin/KGlobalAccelHotKeys.h"
#include "system/kwin/KWinLog.h"

#include <QDBusMessage>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ostrel::test {

namespace {

using namespace std::chrono_literals;

// Set by showApplicationOnKWin and read once in SetUp, so it must be set before gtest runs the
// environments.
bool applicationOnKWin = false;

class KWinEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!KWinSession::isInstalled()) {
            std::fputs("KWin or Xwayland is not installed\n", stderr);
            // Ends the whole test run before any test rather than failing each one.
            std::exit(77);
        }
        session = std::make_unique<KWinSession>();
        if (applicationOnKWin) {
            // Without XInput 2, as the program starts itself there (Qt 6.11's xcb plugin dies
            // from XInput 2 on KWin 6.7's Xwayland).
            qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv("QT_XCB_NO_XI2", "1");
        }
        // The variables are set first so that the application ensureApplication creates can see
        // them.
        ensureApplication();
    }
    // Runs after all tests, so one KWin session serves every test.
    void TearDown() override { session.reset(); }

    std::unique_ptr<KWinSession> session;
};

// Registering at static initialisation lets gtest run SetUp before any test; gtest owns the
// object, and this pointer only reads it.
KWinEnvironment *const environment =
    static_cast<KWinEnvironment *>(::testing::AddGlobalTestEnvironment(new KWinEnvironment));

} // namespace

// Writes the code to a .js file, loads it by name through KWin's Scripting object, then asks the
// script's own object to run it. The reply's first argument is the script's id; a failed load
// leaves it 0, and expectation failures do not stop construction.
ScriptInKWin::ScriptInKWin(QDBusConnection bus, const QString &name, const QString &code)
    : bus_(std::move(bus))
    , name_(name)
{
    EXPECT_TRUE(folder_.isValid());
    const QString path = folder_.filePath(name + QStringLiteral(".js"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(code.toUtf8());
    file.close();
    const QDBusMessage loaded = scripting(QStringLiteral("loadScript"), {path, name});
    const int id = loaded.arguments().value(0).toInt();
    EXPECT_EQ(loaded.type(), QDBusMessage::ReplyMessage) << loaded.errorMessage().toStdString();
    // KWin 6 puts the script's object at /Scripting/Script<id>, 5.27 at /<id>.
    for (const QString &object :
         {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)}) {
        QDBusMessage run = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), object,
                                                          QStringLiteral("org.kde.kwin.Script"),
                                                          QStringLiteral("run"));
        // The first path that answers wins, so the script is run once; if neither answers, it
        // stays loaded but never runs.
        if (bus_.call(run).type() == QDBusMessage::ReplyMessage) {
            break;
        }
    }
}

// Unloading is by name, so names must be unique among loaded scripts.
ScriptInKWin::~ScriptInKWin()
{
    scripting(QStringLiteral("unloadScript"), {name_});
}

// Blocking call on KWin's /Scripting object; the returned message is the reply or the error.
QDBusMessage ScriptInKWin::scripting(const QString &member, const QVariantList &arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                       QStringLiteral("org.kde.kwin.Scripting"), member);
    call.setArguments(arguments);
    return bus_.call(call);
}

QString reportsFrom(const QDBusConnection &bus, const QString &path, const QString &generation,
                    const QStringList &calls)
{
    QString code =
        QStringLiteral("var S = '%1', P = '%2', I = 'org.ostrel.KWinBridge', G = '%3';\n")
            .arg(bus.baseService(), path, generation);
    for (const QString &call : calls) {
        code += call + QStringLiteral(";\n");
    }
    return code;
}

KWinSession &kwinSession()
{
    // Throws instead of dereferencing a missing session.
    if (!environment->session) {
        throw std::runtime_error("the KWin test session did not start");
    }
    return *environment->session;
}

void showApplicationOnKWin()
{
    // Only has an effect if called before gtest runs the environment's SetUp.
    applicationOnKWin = true;
}

// bus_ is built from session_ and connectionName_, so both must be declared before it.
KWinTestDesktop::KWinTestDesktop()
    : session_(kwinSession())
    , connectionName_(QStringLiteral("kwin-test-desktop"))
    , bus_(QDBusConnection::connectToBus(QString::fromStdString(session_.busAddress()),
                                         connectionName_))
{
    kwin::KWinBridge::Options options;
    // A name of its own, so unloading "ostrel-bridge" in takeCompositorSideAway leaves the hands
    // running.
    options.scriptName = QStringLiteral("ostrel-test-hands");
    options.readOutputDevices = false;
    hands_ = std::make_unique<kwin::KWinBridge>(bus_, options);
    EXPECT_TRUE(hands_->start()) << "the test's own script did not answer";
}

KWinTestDesktop::~KWinTestDesktop()
{
    // Raw-report scripts are unloaded and the hands dropped while the bus is still connected; the
    // connection goes last.
    senders_.clear();
    hands_.reset();
    for (const auto &[title, pid] : windows_) {
        session_.stop(pid);
    }
    // Puts the second output back if a test left it disabled.
    if (secondMonitorOff_) {
        session_.configureOutput("Virtual-1", "enable");
    }
    QDBusConnection::disconnectFromBus(connectionName_);
}

QString KWinTestDesktop::dataFolder()
{
    return QString::fromStdString(session_.home() + "/.local/share");
}

// Random as the program's, and known here, to speak as its script.
std::unique_ptr<wayland::CompositorBridge> KWinTestDesktop::startBridge()
{
    kwin::KWinBridge::Options options;
    // The lambda holds its own copy of the shared generation_ pointer, so it stays valid inside
    // the bridge. Each call makes 32 hex digits from four random 32-bit words, each padded to 8;
    // the word 0x1a gives "0000001a".
    options.generation = [generation = generation_] {
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        QString text;
        for (const quint32 word : words) {
            text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
        }
        std::lock_guard lock(generation->mutex);
        generation->current = text;
        return text;
    };
    auto bridge = std::make_unique<kwin::KWinBridge>(bus_, options);
    if (!bridge->start()) {
        return nullptr;
    }
    return bridge;
}

// The bridge argument is unused; keys are registered under the component "ostrel-test".
std::unique_ptr<HotKeyRegistry> KWinTestDesktop::hotKeys(wayland::CompositorBridge &)
{
    return std::make_unique<kwin::KGlobalAccelHotKeys>(bus_, QStringLiteral("ostrel-test"));
}

// Calls of the bridge's object as the script makes them; each is answered (with an error), so all
// have arrived when the last answer has.
void KWinTestDesktop::sendAsStranger(wayland::CompositorBridge &, const QString &windowId)
{
    const QString name = QStringLiteral("kwin-test-stranger");
    // A separate connection, so its unique name differs from KWin's and the bridge should refuse
    // it.
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QString::fromStdString(session_.busAddress()), name);
    // Not the generation, which only KWin and the program know; the caller is refused first.
    const QString generation = QStringLiteral("0123456789abcdef0123456789abcdef");
    const std::pair<QString, QString> calls[] = {
        {QStringLiteral("All"), QStringLiteral(R"({"windows":[],"screens":[]})")},
        {QStringLiteral("Removed"), QStringLiteral(R"({"id":"%1"})").arg(windowId)},
        {QStringLiteral("Windows"),
         QStringLiteral(R"({"windows":[{"id":"%1","x":1500,"y":900,"w":300,"h":200}]})")
             .arg(windowId)},
        {QStringLiteral("Screens"), QStringLiteral(R"({"screens":[]})")},
        {QStringLiteral("Moved"), QStringLiteral(R"({"seq":1,"outcome":"reached"})")},
    };
    for (const auto &[member, report] : calls) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus_.baseService(), QStringLiteral("/org/ostrel/KWinBridge/ostrel_bridge"),
            QStringLiteral("org.ostrel.KWinBridge"), member);
        call.setArguments({generation, report});
        // Blocking with a ten-second limit, so a missing answer fails the expectation instead of
        // hanging.
        const QDBusMessage reply = stranger.call(call, QDBus::Block, 10000);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"))
            << member.toStdString();
    }
    QDBusConnection::disconnectFromBus(name);
}

void KWinTestDesktop::takeCompositorSideAway()
{
    QDBusMessage unload = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
    // Removes the program's script by name, so the bridge has nothing to talk to in KWin.
    unload.setArguments({QStringLiteral("ostrel-bridge")});
    EXPECT_EQ(bus_.call(unload).type(), QDBusMessage::ReplyMessage);
}

// The bridge loads its script again itself once asked whether it is available.
void KWinTestDesktop::bringCompositorSideBack() {}

// A script of the test's own in KWin sends what the program's script reports as its windows
// ("All", "Windows") or screens, in the program's script's current generation.
void KWinTestDesktop::sendRawReport(wayland::CompositorBridge &, RawReport report)
{
    QString call;
    switch (report) {
    // One entry more than ReportBounds::windows, just past the limit.
    case RawReport::tooManyWindows:
        call = QStringLiteral("var w = []; for (var i = 0; i < %1; ++i) w.push({id: 'raw' + i, "
                              "x: 0, y: 0, w: 10, h: 10}); "
                              "callDBus(S, P, I, 'All', G, JSON.stringify({windows: w, screens: "
                              "[]}))")
                   .arg(wayland::ReportBounds::windows + 1);
        break;
    case RawReport::tooManyOutputs:
        call = QStringLiteral("var o = []; for (var j = 0; j < %1; ++j) o.push({index: j, x: 0, "
                              "y: 0, w: 10, h: 10}); "
                              "callDBus(S, P, I, 'Screens', G, JSON.stringify({screens: o}))")
                   .arg(wayland::ReportBounds::outputs + 1);
        break;
    case RawReport::tooLong:
        // new Array(n).join('x') yields n-1 characters; with n = bytes+1 the padding alone is
        // bytes long, so the JSON around it pushes the report past the bound. With a bound of 4,
        // Array(5).join gives "xxxx".
        call = QStringLiteral("callDBus(S, P, I, 'Windows', G, '{\"windows\":[],\"x\":\"' + "
                              "new Array(%1).join('x') + '\"}')")
                   .arg(wayland::ReportBounds::bytes + 1);
        break;
    case RawReport::wrongShape:
        // Valid JSON whose fields have the wrong types.
        call = QStringLiteral("callDBus(S, P, I, 'All', G, JSON.stringify({windows: 'many', "
                              "screens: 7}))");
        break;
    }
    QString generation;
    {
        // The generation from the most recent startBridge call, read under the lock the generator
        // writes under.
        std::lock_guard lock(generation_->mutex);
        generation = generation_->current;
    }
    // Numbered by how many senders exist, so each loaded script gets a unique name; all stay
    // loaded until the destructor.
    const QString name = QStringLiteral("ostrel-test-raw-report-%1").arg(senders_.size());
    senders_.push_back(std::make_unique<ScriptInKWin>(
        bus_, name,
        reportsFrom(bus_, QStringLiteral("/org/ostrel/KWinBridge/ostrel_bridge"), generation,
                    {call})));
}

const char *KWinTestDesktop::bridgeLog() const
{
    return kwinLog().categoryName();
}

pid_t KWinTestDesktop::open(const WindowPlan &plan)
{
    // The pid is recorded before waiting, so the destructor stops the window even if KWin never
    // shows it.
    const pid_t pid = session_.openWindow(plan);
    windows_[plan.title] = pid;
    const QString title = QString::fromStdString(plan.title);
    // Shown means the hands see a window of that title with a positive width.
    EXPECT_TRUE(waitUntil([&] {
        const QList<wayland::BridgeWindow> windows = shown();
        return std::any_of(windows.begin(), windows.end(), [&](const wayland::BridgeWindow &w) {
            return w.title == title && w.frame.width > 0;
        });
    })) << "KWin does not show \""
        << plan.title << "\"";
    return pid;
}

void KWinTestDesktop::close(const std::string &title)
{
    const auto window = windows_.find(title);
    // An unknown title does nothing.
    if (window != windows_.end()) {
        session_.stop(window->second);
        windows_.erase(window);
    }
}

void KWinTestDesktop::moveByHand(const std::string &title, const RectD &frame)
{
    // The hands move the window with a five-second limit and wait for it.
    auto move = hands_->beginMove(idOf(title), frame, 5s);
    hands_->awaitMoves({move}, 1);
}

void KWinTestDesktop::connectSecondMonitor(bool connected)
{
    session_.configureOutput("Virtual-1", connected ? "enable" : "disable");
    // Remembered so the destructor enables the output again.
    secondMonitorOff_ = !connected;
}

void KWinTestDesktop::pressKeys(const std::vector<int> &evdevCodes)
{
    session_.pressKeys(evdevCodes);
}

QList<wayland::BridgeWindow> KWinTestDesktop::shown()
{
    // Waits at most one second for a snapshot; without one the list is empty.
    const auto snapshot = hands_->snapshot(std::chrono::steady_clock::now() + 1s);
    return snapshot ? snapshot->windows : QList<wayland::BridgeWindow>();
}

QString KWinTestDesktop::idOf(const std::string &title)
{
    // Each call takes a fresh snapshot; the first window with the title wins, and none gives an
    // empty id.
    for (const wayland::BridgeWindow &w : shown()) {
        if (w.title == QString::fromStdString(title)) {
            return w.id;
        }
    }
    return {};
}

std::map<std::string, RectD> KWinTestDesktop::frames()
{
    std::map<std::string, RectD> found;
    for (const wayland::BridgeWindow &w : shown()) {
        const std::string title = w.title.toStdString();
        // Only windows opened through open count; others on the desktop are ignored.
        if (windows_.contains(title)) {
            found[title] = w.frame;
        }
    }
    return found;
}

// KWin tells each script of a move on its own: when the program has its move's answer, the report
// to the test's hands may still be on its way. So the hands' view is awaited until it shows the
// frames, and a window that never gets there is reported where it stands.
testing::AssertionResult KWinTestDesktop::standAt(const std::map<std::string, RectD> &expected)
{
    if (waitUntil([&] { return bool(TestDesktop::standAt(expected)); })) {
        return testing::AssertionSuccess();
    }
    // Checked once more so that the failure message describes the latest view.
    return TestDesktop::standAt(expected);
}

bool KWinTestDesktop::isFree(quint32 keyCode, quint32 modifiers)
{
    // A second component tries to take the key; success means no one else holds it.
    kwin::KGlobalAccelHotKeys other(bus_, QStringLiteral("ostrel-test-other"));
    return other.registerHotKey(keyCode, modifiers, HotKeyID{2, 1}).status == HotKeyStatus::success;
}

std::vector<ExpectedScreen> KWinTestDesktop::firstScreens()
{
    // Two 1920 by 1080 outputs side by side, Virtual-1 starting at x 1920.
    return {{QStringLiteral("Virtual-0"), {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1920},
            {QStringLiteral("Virtual-1"), {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1920}};
}

} // namespace ostrel::test
