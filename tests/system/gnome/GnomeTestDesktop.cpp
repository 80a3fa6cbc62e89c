/*
 * Serves one test with the shared headless GNOME session, behind the TestDesktop calls. It opens a
 * named D-Bus connection to the session bus, builds the GNOME bridge and hot-key registry on it,
 * and drives windows, monitors, keys and the extension through the session. Frames move between
 * the Shell's coordinates and the program's, whose origin is the primary monitor's top left.
 * Windows opened here are remembered by title, so close and frames only touch those. The
 * destructor drops the connection by its name and then resets the session, turning a failure there
 * into a test failure.
 */
#include "GnomeTestDesktop.h"

#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeHotKeys.h"
#include "system/gnome/GnomeLog.h"

#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <exception>

namespace ostrel::test {

// Converts each field to double with no offset, so the result is still in the Shell's coordinates.
RectD rectOf(const ShellRect &r)
{
    return RectD{double(r.x), double(r.y), double(r.width), double(r.height)};
}

// The bus connection is registered under connectionName_, and the destructor disconnects by that
// same name.
GnomeTestDesktop::GnomeTestDesktop()
    : shell_(gnomeSession())
    , connectionName_(QStringLiteral("gnome-test-desktop"))
    , bus_(QDBusConnection::connectToBus(QString::fromStdString(shell_.busAddress()),
                                         connectionName_))
{
}

GnomeTestDesktop::~GnomeTestDesktop()
{
    // Disconnects the connection the constructor opened under connectionName_.
    QDBusConnection::disconnectFromBus(connectionName_);
    // A Shell that no longer answers fails the test that met it; thrown out of here it would
    // end the whole executable, and with it every later test's report.
    try {
        resetGnomeSession();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "Putting the GNOME session back failed: " << e.what();
    }
}

QString GnomeTestDesktop::dataFolder()
{
    return QString::fromStdString(shell_.home() + "/.local/share");
}

std::unique_ptr<wayland::CompositorBridge> GnomeTestDesktop::startBridge()
{
    // Built on this test's connection and the session's Wayland socket.
    auto bridge =
        std::make_unique<gnome::GnomeBridge>(bus_, QString::fromStdString(shell_.waylandSocket()));
    // A bridge that cannot start is reported as nullptr rather than handed back half-running.
    if (!bridge->start()) {
        return nullptr;
    }
    // After a successful start, the reach must be answering.
    EXPECT_EQ(bridge->reach(), gnome::GnomeBridge::Reach::answering);
    return bridge;
}

// The extension's signals (and Mutter's), sent to the program's connection alone, naming the
// generation the program greeted; a call after them answers once all have arrived.
void GnomeTestDesktop::sendAsStranger(wayland::CompositorBridge &bridge, const QString &windowId)
{
    const QString name = QStringLiteral("gnome-test-stranger");
    // A second connection with a unique name of its own, so the bridge sees a sender that is not
    // the Shell.
    QDBusConnection stranger =
        QDBusConnection::connectToBus(QString::fromStdString(shell_.busAddress()), name);
    // Assumes the bridge came from startBridge, so it really is a GnomeBridge.
    const QString generation = static_cast<gnome::GnomeBridge &>(bridge).generation();
    const auto signal = [&](const QString &member, const QList<QVariant> &arguments,
                            const QString &path = gnome::ShellExtension::path,
                            const QString &interface = gnome::ShellExtension::interface) {
        QDBusMessage message =
            QDBusMessage::createTargetedSignal(bus_.baseService(), path, interface, member);
        message.setArguments(arguments);
        stranger.send(message);
    };
    signal(QStringLiteral("KeyPressed"), {1u});
    signal(
        QStringLiteral("Frames"),
        {generation, qulonglong(1) << 40, QStringLiteral("[[%1,1500,900,300,200]]").arg(windowId)});
    signal(QStringLiteral("Moved"),
           {generation, qulonglong(1) << 40,
            QStringLiteral(R"({"id":%1,"ending":"landed","frame":[1500,900,300,200]})")
                .arg(windowId)});
    signal(QStringLiteral("Changed"),
           {QStringLiteral("another"), QStringLiteral("windows"), qulonglong(1) << 40});
    // Mutter's signal goes out on Mutter's own path and interface, not the extension's.
    signal(QStringLiteral("MonitorsChanged"), {}, QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
           QStringLiteral("org.gnome.Mutter.DisplayConfig"));
    // Blocks for at most 10000 ms; the stranger's connection is dropped by name afterwards.
    stranger.call(QDBusMessage::createMethodCall(bus_.baseService(), QStringLiteral("/"),
                                                 QStringLiteral("org.freedesktop.DBus.Peer"),
                                                 QStringLiteral("Ping")),
                  QDBus::Block, 10000);
    QDBusConnection::disconnectFromBus(name);
}

void GnomeTestDesktop::takeCompositorSideAway()
{
    // With the extension disabled, the bridge loses its compositor side until
    // bringCompositorSideBack enables it again.
    shell_.enableExtension(test::GnomeSession::extensionUuid(), false);
}

void GnomeTestDesktop::bringCompositorSideBack()
{
    shell_.enableExtension(test::GnomeSession::extensionUuid(), true);
}

// The program's own extension answers the bridge's next read of the windows or the monitors with
// the report, in its current generation.
void GnomeTestDesktop::sendRawReport(wayland::CompositorBridge &bridge, RawReport report)
{
    const QString generation = static_cast<gnome::GnomeBridge &>(bridge).generation();
    const auto text = [](const QJsonDocument &document) {
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    };
    switch (report) {
    case RawReport::tooManyWindows: {
        QJsonArray windows;
        QJsonArray stacking;
        // Builds one window over the bound, with ids from 100001 to 100000 + bound + 1. With a
        // bound of 3, that is ids 100001 to 100004.
        for (int i = 1; i <= wayland::ReportBounds::windows + 1; ++i) {
            windows.append(QJsonObject{{"id", 100000 + i},
                                       {"pid", 4000},
                                       {"title", QStringLiteral("raw %1").arg(i)},
                                       {"type", "normal"},
                                       {"client", "wayland"},
                                       {"frame", QJsonArray{0, 0, 10, 10}}});
            stacking.append(100000 + i);
        }
        // Queued through the session for the program's next windows read only.
        shell_.answerProgramOnce("windows",
                                 text(QJsonDocument(QJsonObject{{"generation", generation},
                                                                {"revision", 1},
                                                                {"sequence", 1},
                                                                {"stacking", stacking},
                                                                {"windows", windows}})));
        break;
    }
    case RawReport::tooManyOutputs: {
        QJsonArray monitors;
        // Runs from 0 up to and including the bound, giving outputs + 1 monitors; only index 0 is
        // primary.
        for (int i = 0; i <= wayland::ReportBounds::outputs; ++i) {
            monitors.append(QJsonObject{{"index", i},
                                        {"frame", QJsonArray{0, 0, 10, 10}},
                                        {"scale", 1},
                                        {"primary", i == 0},
                                        {"workArea", QJsonArray{0, 0, 10, 10}},
                                        {"connectors", QJsonArray()}});
        }
        shell_.answerProgramOnce("monitors", text(QJsonDocument(monitors)));
        break;
    }
    case RawReport::tooLong:
        shell_.answerProgramOnce(
            "windows",
            QStringLiteral(R"({"generation":"%1","windows":[],"stacking":[],"x":"%2"})")
                .arg(generation, QString(wayland::ReportBounds::bytes + 1, QLatin1Char('x'))));
        break;
    case RawReport::wrongShape:
        // "windows" is a string and "stacking" an object, where the other cases send arrays.
        shell_.answerProgramOnce(
            "windows",
            QStringLiteral(R"({"generation":"%1","windows":"many","stacking":{}})")
                .arg(generation));
        break;
    }
}

const char *GnomeTestDesktop::bridgeLog() const
{
    // The logging category name, so suites can record the bridge's messages.
    return gnomeLog().categoryName();
}

std::unique_ptr<HotKeyRegistry> GnomeTestDesktop::hotKeys(wayland::CompositorBridge &bridge)
{
    return std::make_unique<gnome::GnomeHotKeys>(bus_, static_cast<gnome::GnomeBridge &>(bridge));
}

pid_t GnomeTestDesktop::open(const WindowPlan &plan)
{
    const ShellClient client = shell_.openWindow(plan);
    // A second window with the same title replaces the first in windows_, so close and frames then
    // see only the newer one.
    windows_[plan.title] = client;
    return client.pid;
}

void GnomeTestDesktop::close(const std::string &title)
{
    // An unknown title does nothing.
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
    // With no primary monitor, the result is a value-initialised ShellRect.
    return {};
}

void GnomeTestDesktop::moveByHand(const std::string &title, const RectD &frame)
{
    const ShellRect origin = primary();
    for (const ShellWindow &w : shell_.windows()) {
        if (w.title == title) {
            // Every window with that title is moved. Each coordinate is rounded, then shifted by
            // the primary origin; x 10.5 with origin.x 1920 gives 11 + 1920 = 1931.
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
        // Keeping only the first placement disconnects the second monitor.
        placements.resize(1);
    }
    shell_.applyMonitors(placements);
}

void GnomeTestDesktop::pressKeys(const std::vector<int> &evdevCodes)
{
    // The int evdev codes are widened element by element to quint32.
    shell_.pressKeys(std::vector<quint32>(evdevCodes.begin(), evdevCodes.end()));
}

std::map<std::string, RectD> GnomeTestDesktop::frames()
{
    const ShellRect origin = primary();
    std::map<std::string, RectD> found;
    for (const ShellWindow &w : shell_.windows()) {
        // Only titles opened through open are reported. If two Shell windows share a title, the
        // later one in shell_.windows() wins.
        if (windows_.contains(w.title)) {
            RectD frame = rectOf(w.frame);
            // Subtracting the primary origin undoes the shift that moveByHand adds.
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
    // Translates the program's key and modifiers into the binding the Shell stores; an empty
    // result means there is nothing to wait for.
    const auto binding = gnome::GnomeHotKeys::binding(keyCode, modifiers);
    if (!binding) {
        return testing::AssertionFailure() << "the combination has no key binding";
    }
    // Polls the Shell until it reports a nonzero binding or waitUntil gives up.
    if (shell_.waitUntil(
            [&] { return shell_.keyBinding(binding->keycode, binding->modifiers) != 0; })) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the Shell does not hold the combination";
}

bool GnomeTestDesktop::isFree(quint32 keyCode, quint32 modifiers)
{
    const auto binding = gnome::GnomeHotKeys::binding(keyCode, modifiers);
    // A combination with no binding counts as not free.
    return binding && shell_.keyBinding(binding->keycode, binding->modifiers) == 0u;
}

std::vector<ExpectedScreen> GnomeTestDesktop::firstScreens()
{
    // Meta-0's work area is read from the Shell. Meta-1 is expected with its work area equal to
    // its frame.
    return {
        {QStringLiteral("Meta-0"), {0, 0, 1920, 1080}, rectOf(shell_.monitors()[0].workArea), 1920},
        {QStringLiteral("Meta-1"), {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1280}};
}

// The Shell's app id keeps a GTK 3 application's case; GTK 4 gives the Shell no application id
} // namespace ostrel::test
