#pragma once

// The gnome tests' headless GNOME Shell (GnomeEnvironment.h) as the bridge contract suites ask
// for it, for one test.

#include "GnomeEnvironment.h"
#include "TestDesktop.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

class GnomeTestDesktop : public TestDesktop {
public:
    GnomeTestDesktop();
    ~GnomeTestDesktop() override;

    GnomeSession &shell() { return shell_; }

    QDBusConnection bus() override { return bus_; }
    QString dataFolder() override;
    std::unique_ptr<wayland::CompositorBridge> startBridge() override;
    std::unique_ptr<HotKeyRegistry> hotKeys(wayland::CompositorBridge &bridge) override;
    void sendAsStranger(wayland::CompositorBridge &bridge, const QString &windowId) override;
    void takeCompositorSideAway() override;
    void bringCompositorSideBack() override;
    void sendRawReport(wayland::CompositorBridge &bridge, RawReport report) override;
    const char *bridgeLog() const override;
    pid_t open(const WindowPlan &plan) override;
    void close(const std::string &title) override;
    void moveByHand(const std::string &title, const RectD &frame) override;
    void connectSecondMonitor(bool connected) override;
    void pressKeys(const std::vector<int> &evdevCodes) override;
    std::map<std::string, RectD> frames() override;
    testing::AssertionResult awaitHeld(quint32 keyCode, quint32 modifiers) override;
    bool isFree(quint32 keyCode, quint32 modifiers) override;
    std::vector<ExpectedScreen> firstScreens() override;
    bool keepsDisplayNumbers() const override { return false; }

private:
    // The top left of the primary monitor in the Shell's coordinates: the program's origin.
    ShellRect primary();

    GnomeSession &shell_;
    QString connectionName_;
    QDBusConnection bus_;
    std::map<std::string, ShellClient> windows_;
};

// A frame in the Shell's coordinates, as the program's frames are written.
RectD rectOf(const ShellRect &r);

} // namespace ostrel::test
