#pragma once

#include "ChildProcesses.h"
#include "TestWindows.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

struct KWinSessionOptions {
    // Virtual outputs side by side ("Virtual-0", "Virtual-1", ...), all of one size.
    int outputs = 2;
    int width = 1920;
    int height = 1080;
    // KWin shows its outputs as windows side by side on a private Xvfb (its X11 backend)
    // instead of drawing them nowhere, so that a person can look at what it shows: KWin's
    // screenshot interface needs OpenGL compositing, which a machine without a GPU lacks.
    bool nested = false;
};

// A keyboard held open through KWin's fake input (the KWin test tool, connected once): a press
// goes out at once, without a program's start before it, as a person's does.
class HeldKeyboard {
public:
    HeldKeyboard(pid_t pid, int input, int output)
        : pid_(pid)
        , input_(input)
        , output_(output)
    {
    }
    ~HeldKeyboard();
    HeldKeyboard(const HeldKeyboard &) = delete;
    HeldKeyboard &operator=(const HeldKeyboard &) = delete;

    // Presses the keys (evdev codes) in order and releases them in reverse; returns once KWin
    // has them (false when the tool did not say so), or at once where `awaitKWin` is false.
    bool press(const std::vector<int> &evdevCodes, bool awaitKWin = true);

private:
    pid_t pid_;
    int input_;
    int output_;
    std::string buffer_;
    int unread_ = 0;
};

// A private KDE Plasma Wayland desktop for one test executable: a session bus of its own and a
// headless KWin (virtual outputs, QPainter compositing) with Xwayland, on a Wayland socket and an
// X display nobody else uses, with its own home, configuration and runtime folder. The test
// process's environment points at it while it lives (WAYLAND_DISPLAY, DISPLAY, XDG_RUNTIME_DIR,
// DBUS_SESSION_BUS_ADDRESS), so the program's parts find it as they find a user's desktop. Every
// process started here dies with the session, or with the test process. Main thread only.
class KWinSession {
public:
    explicit KWinSession(KWinSessionOptions options = {});
    ~KWinSession();
    KWinSession(const KWinSession &) = delete;
    KWinSession &operator=(const KWinSession &) = delete;

    // Whether KWin, Xwayland and the clients' toolkits are installed here.
    static bool isInstalled();

    const std::string &waylandSocket() const { return socket_; }
    const std::string &display() const { return display_; }
    const std::string &busAddress() const { return busAddress_; }
    const std::string &home() const { return home_; }
    // The X server KWin shows its outputs on when nested, side by side; empty otherwise.
    const std::string &hostDisplay() const { return hostDisplay_; }

    // Starts a program in the session (its environment, changed by `environment`); killed at
    // teardown at the latest.
    pid_t start(const std::vector<std::string> &argv,
                const std::map<std::string, std::string> &environment = {});
    void stop(pid_t pid);
    // Writes a line to the standard input of a program started here (a test window's command).
    void tell(pid_t pid, const std::string &line);
    CommandResult run(const std::vector<std::string> &argv,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // A test window (native on Wayland unless the plan says otherwise); it is not waited for.
    pid_t openWindow(const WindowPlan &plan);

    // Lets the program at this path use KWin's restricted interfaces, as its desktop entry
    // would: Wayland globals (org_kde_kwin_fake_input) and D-Bus interfaces
    // (org.kde.KWin.ScreenShot2).
    void allowRestricted(const std::string &executable, const std::string &name,
                         const std::string &waylandInterfaces, const std::string &dbusInterfaces);

    // KWin's output management: "enable", "disable", "scale=2", "position=X,Y".
    void configureOutput(const std::string &output, const std::string &change);
    // Key presses through KWin's fake input: evdev codes, pressed in order and released in
    // reverse, as a person presses a combination.
    void pressKeys(const std::vector<int> &evdevCodes);
    // A keyboard that stays connected for presses timed from the moment they go out.
    std::unique_ptr<HeldKeyboard> holdKeyboard();
    // Ends KWin and starts it again on the same socket, display and bus.
    void restartKWin();
    // The same in two steps, for what happens while no KWin runs.
    void stopKWin();
    void startKWin();

private:
    void tearDown();
    void startBus();
    void startHost();
    void arrangeHostWindows();
    void claimDisplay();
    std::vector<std::string> environmentOf(const std::map<std::string, std::string> &changes) const;
    pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
                const std::vector<int> &keepFds, int stdoutFd = -1, int stdinFd = -1);
    void terminate(pid_t pid);

    KWinSessionOptions options_;
    std::string dir_;
    std::string runtime_;
    std::string home_;
    std::string socket_;
    std::string display_;
    int displayNumber_ = -1;
    int xSockets_[2] = {-1, -1};
    std::string busAddress_;
    pid_t busPid_ = 0;
    pid_t hostPid_ = 0;
    std::string hostDisplay_;
    pid_t kwinPid_ = 0;
    std::vector<pid_t> clients_;
    // The write end of each client's standard input: the X test client lives until it closes.
    std::map<pid_t, int> inputs_;
    std::map<std::string, std::string> previous_;
};

} // namespace ostrel::test
