#pragma once

// The KWin tests' desktop: the private headless KWin of the test executable (started before its
// first test, torn down after the last) and, for each test, that desktop as the bridge contract
// suites ask for it. A test executable without KWin here exits as skipped.

#include "KWinSession.h"
#include "TestDesktop.h"

#include "system/kwin/KWinBridge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel::test {

KWinSession &kwinSession();

// The test process's own Qt application shows its windows on the session's Xwayland, as the
// program does on KWin. Call from a static initializer: read when the session starts.
void showApplicationOnKWin();

// A script of the test's own in KWin, which calls from KWin's own connection as the program's
// script does: what a bridge must tell apart by the generation alone. Unloaded when it goes.
class ScriptInKWin {
public:
    ScriptInKWin(QDBusConnection bus, const QString &name, const QString &code);
    ~ScriptInKWin();
    ScriptInKWin(const ScriptInKWin &) = delete;
    ScriptInKWin &operator=(const ScriptInKWin &) = delete;

private:
    QDBusMessage scripting(const QString &member, const QVariantList &arguments);

    QDBusConnection bus_;
    QString name_;
    QTemporaryDir folder_;
};

// The JavaScript of a script that sends these reports to the bridge's object at `path`, as
// `generation`: each call may use S (the bridge's connection), P (the path), I (the interface)
// and G (the generation).
QString reportsFrom(const QDBusConnection &bus, const QString &path, const QString &generation,
                    const QStringList &calls);

class KWinTestDesktop : public TestDesktop {
public:
    KWinTestDesktop();
    ~KWinTestDesktop() override;

    KWinSession &session() { return session_; }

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
    // The generation of the program's bridge's last load, as its script names it.
    struct Generation {
        std::mutex mutex;
        QString current;
    };
    std::shared_ptr<Generation> generation_ = std::make_shared<Generation>();
    // The scripts that sent raw reports, loaded until the desktop goes: KWin runs a script a
    // moment after it is told to.
    std::vector<std::unique_ptr<ScriptInKWin>> senders_;
    bool secondMonitorOff_ = false;
};

} // namespace ostrel::test
