#include "KWinTestDesktop.h"

#include "Await.h"
#include "TestApplication.h"

#include "system/kwin/KGlobalAccelHotKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ostrel::test {

namespace {

using namespace std::chrono_literals;

bool applicationOnKWin = false;

class KWinEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!KWinSession::isInstalled()) {
            std::fputs("KWin or Xwayland is not installed\n", stderr);
            std::exit(77);
        }
        session = std::make_unique<KWinSession>();
        if (applicationOnKWin) {
            // Without XInput 2, as the program starts itself there (Qt 6.11's xcb plugin dies
            // from XInput 2 on KWin 6.7's Xwayland).
            qputenv("QT_QPA_PLATFORM", "xcb");
            qputenv("QT_XCB_NO_XI2", "1");
        }
        ensureApplication();
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<KWinSession> session;
};

KWinEnvironment *const environment =
    static_cast<KWinEnvironment *>(::testing::AddGlobalTestEnvironment(new KWinEnvironment));

} // namespace

KWinSession &kwinSession()
{
    if (!environment->session) {
        throw std::runtime_error("the KWin test session did not start");
    }
    return *environment->session;
}

void showApplicationOnKWin()
{
    applicationOnKWin = true;
}

KWinTestDesktop::KWinTestDesktop()
    : session_(kwinSession())
    , connectionName_(QStringLiteral("kwin-test-desktop"))
    , bus_(QDBusConnection::connectToBus(QString::fromStdString(session_.busAddress()),
                                         connectionName_))
{
    kwin::KWinBridge::Options options;
    options.scriptName = QStringLiteral("ostrel-test-hands");
    options.readOutputDevices = false;
    hands_ = std::make_unique<kwin::KWinBridge>(bus_, options);
    EXPECT_TRUE(hands_->start()) << "the test's own script did not answer";
}

KWinTestDesktop::~KWinTestDesktop()
{
    hands_.reset();
    for (const auto &[title, pid] : windows_) {
        session_.stop(pid);
    }
    if (secondMonitorOff_) {
        session_.configureOutput("Virtual-1", "enable");
    }
    QDBusConnection::disconnectFromBus(connectionName_);
}

QString KWinTestDesktop::dataFolder()
{
    return QString::fromStdString(session_.home() + "/.local/share");
}

std::unique_ptr<wayland::CompositorBridge> KWinTestDesktop::startBridge()
{
    auto bridge = std::make_unique<kwin::KWinBridge>(bus_);
    if (!bridge->start()) {
        return nullptr;
    }
    return bridge;
}

std::unique_ptr<HotKeyRegistry> KWinTestDesktop::hotKeys(wayland::CompositorBridge &)
{
    return std::make_unique<kwin::KGlobalAccelHotKeys>(bus_, QStringLiteral("ostrel-test"));
}

pid_t KWinTestDesktop::open(const WindowPlan &plan)
{
    const pid_t pid = session_.openWindow(plan);
    windows_[plan.title] = pid;
    const QString title = QString::fromStdString(plan.title);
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
    if (window != windows_.end()) {
        session_.stop(window->second);
        windows_.erase(window);
    }
}

void KWinTestDesktop::moveByHand(const std::string &title, const RectD &frame)
{
    auto move = hands_->beginMove(idOf(title), frame, 5s);
    hands_->awaitMoves({move}, 1);
}

void KWinTestDesktop::connectSecondMonitor(bool connected)
{
    session_.configureOutput("Virtual-1", connected ? "enable" : "disable");
    secondMonitorOff_ = !connected;
}

void KWinTestDesktop::pressKeys(const std::vector<int> &evdevCodes)
{
    session_.pressKeys(evdevCodes);
}

QList<wayland::BridgeWindow> KWinTestDesktop::shown()
{
    const auto snapshot = hands_->snapshot(std::chrono::steady_clock::now() + 1s);
    return snapshot ? snapshot->windows : QList<wayland::BridgeWindow>();
}

QString KWinTestDesktop::idOf(const std::string &title)
{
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
    return TestDesktop::standAt(expected);
}

bool KWinTestDesktop::isFree(quint32 keyCode, quint32 modifiers)
{
    kwin::KGlobalAccelHotKeys other(bus_, QStringLiteral("ostrel-test-other"));
    return other.registerHotKey(keyCode, modifiers, HotKeyID{2, 1}).status == HotKeyStatus::success;
}

std::vector<ExpectedScreen> KWinTestDesktop::firstScreens()
{
    return {{QStringLiteral("Virtual-0"), {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1920},
            {QStringLiteral("Virtual-1"), {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1920}};
}

} // namespace ostrel::test
