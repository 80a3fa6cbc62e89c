#pragma once

// The KWin tests' desktop: the private headless KWin of the test executable (started before its
// first test, torn down after the last) and, for each test, that desktop as the bridge contract
// suites ask for it. A test executable without KWin here exits as skipped.

#include "KWinSession.h"
#include "TestDesktop.h"

#include "system/kwin/KWinBridge.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

KWinSession &kwinSession();

// The test process's own Qt application shows its windows on the session's Xwayland, as the
// program does on KWin. Call from a static initializer: read when the session starts.
void showApplicationOnKWin();

class KWinTestDesktop : public TestDesktop {
public:
    KWinTestDesktop();
    ~KWinTestDesktop() override;

    KWinSession &session() { return session_; }

    QDBusConnection bus() override { return bus_; }
    QString dataFolder() override;
    std::unique_ptr<wayland::CompositorBridge> startBridge() override;
    std::unique_ptr<HotKeyRegistry> hotKeys(wayland::CompositorBridge &bridge) override;
    pid_t open(const WindowPlan &plan) override;
    void close(const std::string &title) override;
    void moveByHand(const std::string &title, const RectD &frame) override;
    void connectSecondMonitor(bool connected) override;
    void pressKeys(const std::vector<int> &evdevCodes) override;
    std::map<std::string, RectD> frames() override;
    testing::AssertionResult standAt(const std::map<std::string, RectD> &expected) override;
    bool isFree(quint32 keyCode, quint32 modifiers) override;
    std::vector<ExpectedScreen> firstScreens() override;
    bool movesAgainAfterUnmaximizing() const override { return true; }

private:
    // The test's own hands on the windows, a script of its own: what KWin shows, and moves as a
    // person dragging the windows makes them.
    QList<wayland::BridgeWindow> shown();
    QString idOf(const std::string &title);

    KWinSession &session_;
    QString connectionName_;
    QDBusConnection bus_;
    std::unique_ptr<kwin::KWinBridge> hands_;
    std::map<std::string, pid_t> windows_;
    bool secondMonitorOff_ = false;
};

} // namespace ostrel::test
