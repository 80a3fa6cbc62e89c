#include "GnomeTestDesktop.h"

#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeHotKeys.h"

#include <cmath>

namespace ostrel::test {

RectD rectOf(const ShellRect &r)
{
    return RectD{double(r.x), double(r.y), double(r.width), double(r.height)};
}

GnomeTestDesktop::GnomeTestDesktop()
    : shell_(gnomeSession())
    , connectionName_(QStringLiteral("gnome-test-desktop"))
    , bus_(QDBusConnection::connectToBus(QString::fromStdString(shell_.busAddress()),
                                         connectionName_))
{
}

GnomeTestDesktop::~GnomeTestDesktop()
{
    QDBusConnection::disconnectFromBus(connectionName_);
    resetGnomeSession();
}

QString GnomeTestDesktop::dataFolder()
{
    return QString::fromStdString(shell_.home() + "/.local/share");
}

std::unique_ptr<wayland::CompositorBridge> GnomeTestDesktop::startBridge()
{
    auto bridge = std::make_unique<gnome::GnomeBridge>(bus_);
    if (!bridge->start()) {
        return nullptr;
    }
    EXPECT_EQ(bridge->reach(), gnome::GnomeBridge::Reach::answering);
    return bridge;
}

std::unique_ptr<HotKeyRegistry> GnomeTestDesktop::hotKeys(wayland::CompositorBridge &bridge)
{
    return std::make_unique<gnome::GnomeHotKeys>(bus_, static_cast<gnome::GnomeBridge &>(bridge));
}

pid_t GnomeTestDesktop::open(const WindowPlan &plan)
{
    const ShellClient client = shell_.openWindow(plan);
    windows_[plan.title] = client;
    return client.pid;
}

void GnomeTestDesktop::close(const std::string &title)
{
    const auto window = windows_.find(title);
    if (window != windows_.end()) {
        shell_.close(window->second);
        windows_.erase(window);
    }
}

ShellRect GnomeTestDesktop::primary()
{
    for (const ShellMonitor &monitor : shell_.monitors()) {
        if (monitor.primary) {
            return monitor.frame;
        }
    }
    return {};
}

void GnomeTestDesktop::moveByHand(const std::string &title, const RectD &frame)
{
    const ShellRect origin = primary();
    for (const ShellWindow &w : shell_.windows()) {
        if (w.title == title) {
            shell_.moveResize(w.id,
                              {int(std::lround(frame.x)) + origin.x,
                               int(std::lround(frame.y)) + origin.y, int(std::lround(frame.width)),
                               int(std::lround(frame.height))});
        }
    }
}

void GnomeTestDesktop::connectSecondMonitor(bool connected)
{
    std::vector<MonitorPlacement> placements = firstGnomeMonitors();
    if (!connected) {
        placements.resize(1);
    }
    shell_.applyMonitors(placements);
}

void GnomeTestDesktop::pressKeys(const std::vector<int> &evdevCodes)
{
    shell_.pressKeys(std::vector<quint32>(evdevCodes.begin(), evdevCodes.end()));
}

std::map<std::string, RectD> GnomeTestDesktop::frames()
{
    const ShellRect origin = primary();
    std::map<std::string, RectD> found;
    for (const ShellWindow &w : shell_.windows()) {
        if (windows_.contains(w.title)) {
            RectD frame = rectOf(w.frame);
            frame.x -= origin.x;
            frame.y -= origin.y;
            found[w.title] = frame;
        }
    }
    return found;
}

// The Shell takes a binding up a moment after the extension answered.
testing::AssertionResult GnomeTestDesktop::awaitHeld(quint32 keyCode, quint32 modifiers)
{
    const auto binding = gnome::GnomeHotKeys::binding(keyCode, modifiers);
    if (!binding) {
        return testing::AssertionFailure() << "the combination has no key binding";
    }
    if (shell_.waitUntil(
            [&] { return shell_.keyBinding(binding->keycode, binding->modifiers) != 0; })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the Shell does not hold the combination";
}

bool GnomeTestDesktop::isFree(quint32 keyCode, quint32 modifiers)
{
    const auto binding = gnome::GnomeHotKeys::binding(keyCode, modifiers);
    return binding && shell_.keyBinding(binding->keycode, binding->modifiers) == 0u;
}

std::vector<ExpectedScreen> GnomeTestDesktop::firstScreens()
{
    return {
        {QStringLiteral("Meta-0"), {0, 0, 1920, 1080}, rectOf(shell_.monitors()[0].workArea), 1920},
        {QStringLiteral("Meta-1"), {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1280}};
}

// The Shell's app id keeps a GTK 3 application's case; GTK 4 gives the Shell no application id
} // namespace ostrel::test
