#pragma once

#include "ChildProcesses.h"
#include "TestWindows.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {

// A rectangle in the Shell's own coordinates (Mutter's stage: the origin at the top left of the
// monitor layout, not of the primary monitor).
struct ShellRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ShellRect &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const ShellRect &r)
{
    return out << r.x << ',' << r.y << ' ' << r.width << 'x' << r.height;
}

// A window as the Shell itself sees it (the tests' own extension reads it), to check the
// program's answers against.
struct ShellWindow {
    quint64 id = 0;
    std::string title;
    pid_t pid = 0;
    std::string wmClass;
    std::string client; // "wayland" or "x11"
    ShellRect frame;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    // 0 is the bottom of the stack.
    int stackPosition = -1;
};

struct ShellMonitor {
    int index = 0;
    std::string connector;
    ShellRect frame;
    double scale = 1.0;
    bool primary = false;
    ShellRect workArea;
};

// One monitor of a layout applied through org.gnome.Mutter.DisplayConfig: a connector ("Meta-0",
// "Meta-1", ... for the virtual monitors), where its logical monitor stands and at which scale.
struct MonitorPlacement {
    std::string connector;
    int x = 0;
    int y = 0;
    double scale = 1.0;
    bool primary = false;
};

// What becomes of the program's extension when the session starts.
enum class ExtensionState {
    enabled,  // installed in the user's folder and turned on
    disabled, // installed, turned off in the Extensions app
    missing,  // not installed
};

// Where the program's extension is installed: the user's folder, or the session's own system
// folder (a folder of XDG_DATA_DIRS, where a package puts it).
enum class ExtensionPlace { user, system };

struct GnomeSessionOptions {
    // --virtual-monitor WxH, in order: Meta-0, Meta-1, ...
    std::vector<std::string> monitors = {"1920x1080", "1280x1024"};
    ExtensionState extension = ExtensionState::enabled;
    // The AppIndicator extension (a StatusNotifier host in the top bar), where installed.
    bool appIndicator = false;
};

struct ShellClient {
    pid_t pid = 0;
    int stdinFd = -1;
    quint64 window = 0;
    std::string title;
};

// A headless GNOME Shell (Wayland, Xwayland, virtual monitors) for one test executable, sealed
// off from the machine and from the other tests that run at the same time: its own folder under
// /tmp with its home, runtime folder and settings, its own session bus (with dconf on it) and
// "system" bus, and a private mount and network namespace so that its Xwayland display, which
// Mutter numbers itself, is its own. The program's extension is installed into the session's
// home answering `program`, with the tests' own extension beside it (what the Shell sees,
// moves as a person makes them, screenshots).
//
// Processes that speak X run inside the namespace (`spawn` with inNamespace); the buses and the
// Wayland socket are plain files in the session's folder and reachable from everywhere. Every
// child dies with the test process. Not thread-safe: use it from the test's main thread.
class GnomeSession {
public:
    explicit GnomeSession(GnomeSessionOptions options = {});
    ~GnomeSession();
    GnomeSession(const GnomeSession &) = delete;
    GnomeSession &operator=(const GnomeSession &) = delete;

    // Why no session can be started here (gnome-shell or Xwayland missing, no permission to
    // make namespaces); empty when one can.
    static std::string unavailableReason();

    const GnomeSessionOptions &options() const { return options_; }
    const std::string &folder() const { return dir_; }
    const std::string &home() const { return home_; }
    const std::string &runtimeFolder() const { return runtime_; }
    const std::string &busAddress() const { return busAddress_; }
    const std::string &systemBusAddress() const { return systemBusAddress_; }
    // ":N" inside the namespace.
    const std::string &xDisplay() const { return xDisplay_; }
    const std::string &waylandDisplay() const { return waylandDisplay_; }
    // The Shell's Wayland socket, as a path.
    std::string waylandSocket() const { return runtime_ + "/" + waylandDisplay_; }
    // The harness's own connection to the session bus.
    QDBusConnection bus() const;
    // The environment of a program of this session: its home, buses, runtime folder, Wayland
    // and X displays (NAME=VALUE entries that replace this process's own).
    std::vector<std::string> sessionEnvironment() const;

    // Starts `argv` with the session's environment and `environment` on top; inside the
    // namespace when it speaks X. Output goes to the session's log unless `stdoutFd` or
    // `stderrFd` is given.
    pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
                bool inNamespace, int stdinFd = -1, int stdoutFd = -1, int stderrFd = -1);
    // Runs a command to its end (bounded by `timeout`) and collects its output and errors.
    CommandResult run(const std::vector<std::string> &argv,
                      const std::vector<std::string> &environment = {}, bool inNamespace = true,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Ends a process started by `spawn` and its group, and reaps it.
    void terminate(pid_t pid);
    // Puts the calling thread into the session's network namespace, where Xwayland's abstract
    // socket is: X connections it makes from then on reach the session's Xwayland (DISPLAY
    // names it, XAUTHORITY its key; see `xDisplay`, `xAuthority`). For a test whose own windows
    // live there, as the program's do on Wayland. Call from the main thread.
    void joinNetworkNamespace();
    const std::string &xAuthority() const { return xauthority_; }
    // The process that holds the namespace (for nsenter).
    pid_t namespaceProcess() const { return namespacePid_; }

    // The Shell: stopping and starting it again is a new login (extensions load only then).
    void startShell();
    void stopShell();
    bool shellRunning() const { return shellPid_ > 0; }

    // gsettings of this session (dconf on its bus).
    void setSetting(const std::string &schema, const std::string &key, const std::string &value);
    std::string setting(const std::string &schema, const std::string &key);
    // The program's extension (the build for this Shell) in the user's extensions folder or the
    // session's system folder; removed again. `olderShellsOnly` takes this Shell's version out
    // of its list, as an extension made before this Shell was has it.
    void installExtension(ExtensionPlace place = ExtensionPlace::user,
                          bool olderShellsOnly = false);
    void removeExtension(ExtensionPlace place = ExtensionPlace::user);
    // Turned on or off as in the Extensions app; forgotten: neither, as before anyone did.
    void enableExtension(const std::string &uuid, bool enabled);
    void forgetExtension(const std::string &uuid);
    static const std::string &extensionUuid();
    std::string extensionFolder(ExtensionPlace place = ExtensionPlace::user) const;
    // The session's own folder of XDG_DATA_DIRS, ahead of the machine's.
    std::string systemDataFolder() const { return dir_ + "/system"; }
    // The major version of the GNOME Shell the session runs.
    static int shellMajorVersion();

    // Test windows, waited for until the Shell shows them.
    ShellClient openWindow(const WindowPlan &plan);
    // Several started together, then waited for; each title must differ.
    std::vector<ShellClient> openWindows(const std::vector<WindowPlan> &plans);
    void close(const ShellClient &client);
    void closeAll();

    // What the Shell sees now.
    std::vector<ShellWindow> windows();
    std::optional<ShellWindow> window(quint64 id);
    std::vector<ShellMonitor> monitors();
    // The Mutter key binding action that a combination (X key code, X modifier mask) runs now; 0
    // for none.
    quint32 keyBinding(quint32 keycode, quint32 modifiers);

    // As a person does it.
    void moveResize(quint64 window, const ShellRect &frame);
    // The program's extension answers the program's next read of its windows ("windows") or
    // monitors ("monitors") with `json`, whatever the Shell shows, and tells the program that
    // they changed: a report it never writes, sent from the Shell's own connection in the
    // extension's current generation.
    void answerProgramOnce(const std::string &what, const QString &json);
    // "maximized", "minimized", "normal", "focused", "fullscreen".
    void setState(quint64 window, const std::string &state);
    // Presses the keys (evdev codes) in order through org.gnome.Mutter.RemoteDesktop, then
    // releases them in the opposite order; once the Shell has taken each, or, without
    // `awaitShell`, at once, as a keyboard would, leaving this thread free for what the keys
    // start.
    void pressKeys(const std::vector<quint32> &evdevCodes, bool awaitShell = true);
    // Presses (or releases) a pointer button (evdev code: 272 left, 273 right, 274 middle) through
    // the same remote desktop session.
    void pointerButton(quint32 evdevCode, bool pressed);
    // Moves the pointer by so many pixels.
    void pointerMotion(double dx, double dy);
    // Puts the monitors in this arrangement through org.gnome.Mutter.DisplayConfig (for this
    // login only); a connector left out is turned off. A connector the session started with
    // names that monitor, whatever Mutter calls it now (a virtual monitor turned off and on may
    // come back under another name).
    void applyMonitors(const std::vector<MonitorPlacement> &placements);
    // Whether Mutter lays its monitors out in logical size (Mutter 50): a monitor at scale 2
    // takes half its pixels there, and the next one starts where it ends.
    bool logicalLayout();
    // How wide a monitor `pixels` wide at `scale` is in Mutter's layout.
    int layoutWidth(int pixels, double scale);
    // The connector Mutter calls a monitor that the session started with as `connector`.
    std::string connectorNow(const std::string &connector);
    // The whole screen as the Shell draws it, as a PNG.
    void screenshot(const std::string &path);
    // A rectangle of it (the Shell's coordinates).
    void screenshot(const ShellRect &area, const std::string &path);

    bool waitUntil(const std::function<bool()> &condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The end of the Shell's log, for failure messages.
    std::string shellLog(size_t bytes = 3000) const;
    // Whether the Shell runs, what it waits for and whether its bus connection answers, for
    // failure messages.
    std::string shellStanding() const;

    // A call on the session bus, answered or failed within the timeout.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QList<QVariant> &arguments = {},
                      int timeoutMs = 20000) const;
    bool nameOwned(const QString &name) const;

private:
    void listExtension(const std::string &key, const std::string &uuid, bool listed);
    void tearDown();
    ShellClient launch(const WindowPlan &plan);
    QDBusMessage callDesktop(const QString &method, const QList<QVariant> &arguments = {});
    void makeFolders();
    void startBuses();
    void startNamespace();
    void writeSettings();
    void installTestExtension();
    void waitForShell();
    void closeRemoteDesktop();
    QString remoteDesktop();

    GnomeSessionOptions options_;
    std::string dir_;
    std::string home_;
    std::string runtime_;
    std::string busAddress_;
    std::string systemBusAddress_;
    std::string waylandDisplay_ = "wayland-ostrel";
    std::string xDisplay_;
    std::string xauthority_;
    pid_t sessionBusPid_ = 0;
    pid_t systemBusPid_ = 0;
    pid_t namespacePid_ = 0;
    pid_t shellPid_ = 0;
    std::vector<ShellClient> clients_;
    std::vector<pid_t> spawned_;
    QString remoteDesktop_;
    // The monitors' connectors as the session started, in Mutter's order.
    std::vector<std::string> firstConnectors_;
    QString connectionName_;
    bool extensionExpected_ = false;
};

} // namespace ostrel::test
