/*
 * Starts and owns a private KWin Wayland session for tests: a temporary folder holding a runtime
 * folder, a home and a copy of kwin_wayland, a private dbus-daemon, an X display claimed for
 * Xwayland, an Xvfb host when nested, and then KWin itself. The constructor's order matters:
 * environmentOf needs the bus address, KWin is handed the claimed display's sockets as open
 * descriptors, and a nested KWin draws on the host's DISPLAY. Once KWin is up, the process's own
 * session variables point at it; tearDown stops every child and restores those variables from
 * previous_. Clients started through start keep a stdin pipe for tell, while run waits for a
 * command to end and collects its output.
 */
#include "KWinSession.h"

#include "ChildProcesses.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// The process's current environment, copied by environmentOf as the base for every child.
extern char **environ;

namespace ostrel::test {

namespace {

using Clock = std::chrono::steady_clock;
using harness::readLine;

// Every error this file throws carries the same prefix, so a failing test names the session as the
// cause.
std::runtime_error failure(const std::string &what)
{
    return std::runtime_error("KWin session: " + what);
}

void writeFile(const std::string &path, const std::string &text)
{
    if (!harness::writeFile(path, text)) {
        throw failure("cannot write " + path);
    }
}

// The last bytes of the shared session log, appended to start-up failures.
std::string tail(const std::string &path, size_t bytes = 3000)
{
    return harness::tail(path, bytes);
}

// Returns a listening Unix socket, on a filesystem path or in the abstract namespace, or -1 after
// closing the descriptor if binding or listening fails.
int boundSocket(const std::string &path, bool abstract)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    size_t length = 0;
    if (abstract) {
        address.sun_path[0] = '\0';
        std::memcpy(address.sun_path + 1, path.c_str(), path.size());
        // An abstract name is delimited by the address length, not by a terminator: the length
        // covers the leading NUL and the name bytes only. For example, "/tmp/.X11-unix/X445" (19
        // bytes) gives offsetof(sun_path) + 20.
        length = offsetof(sockaddr_un, sun_path) + 1 + path.size();
    } else {
        // A path address copies its terminating NUL and passes the whole structure's size.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        length = sizeof address;
    }
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), socklen_t(length)) != 0
        || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The variables startKWin sets in this process; the constructor saves them and tearDown puts them
// back.
const char *const sessionVariables[] = {"WAYLAND_DISPLAY", "DISPLAY", "XDG_RUNTIME_DIR",
                                        "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE"};

} // namespace

// Checks only that these three programs exist at their fixed paths.
bool KWinSession::isInstalled()
{
    return std::filesystem::exists("/usr/bin/kwin_wayland")
        && std::filesystem::exists("/usr/bin/Xwayland")
        && std::filesystem::exists("/usr/bin/dbus-daemon");
}

KWinSession::KWinSession(KWinSessionOptions options)
    : options_(options)
{
    // mkdtemp replaces the X's in place, so the buffer becomes the folder's name.
    char pattern[] = "/tmp/ostrel-kwin-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw failure("cannot make a temporary folder");
    }
    dir_ = pattern;
    runtime_ = dir_ + "/run";
    home_ = dir_ + "/home";
    std::filesystem::create_directories(runtime_);
    // The runtime folder is kept private to the user, as XDG_RUNTIME_DIR is expected to be.
    chmod(runtime_.c_str(), 0700);
    std::filesystem::create_directories(home_ + "/.config");
    // Each test executable's own name: several run at once, each on its own socket anyway.
    socket_ = "ostrel-kwin-" + std::to_string(getpid());
    // Only variables that are set are saved; tearDown unsets the rest.
    for (const char *name : sessionVariables) {
        if (const char *value = std::getenv(name)) {
            previous_[name] = value;
        }
    }
    try {
        // KWin carries a file capability that a container may not grant: a copy without it
        // runs anywhere.
        std::filesystem::copy_file("/usr/bin/kwin_wayland", dir_ + "/kwin_wayland");
        chmod((dir_ + "/kwin_wayland").c_str(), 0755);
        // Writes the desktop entry that lets the test tool use fake input; it must exist before
        // KWin starts and reads its service cache.
        allowRestricted(OSTREL_KWIN_TEST_TOOL, "ostrel-kwin-test-tool", "org_kde_kwin_fake_input",
                        "");
        // No animations: a window's frame is where it is put, at once.
        writeFile(home_ + "/.config/kwinrc",
                  "[Compositing]\nAnimationSpeed=0\n[Plugins]\nslideEnabled=false\n"
                  "[KDE]\nAnimationDurationFactor=0\n");
        writeFile(home_ + "/.config/kdeglobals", "[KDE]\nAnimationDurationFactor=0\n");
        // The bus comes first because environmentOf hands its address to every later child, and
        // the display is claimed before KWin, which receives its sockets.
        startBus();
        claimDisplay();
        if (options_.nested) {
            startHost();
        }
        startKWin();
        if (options_.nested) {
            arrangeHostWindows();
        }
    } catch (...) {
        // tearDown copes with a partial start, since it skips descriptors still at -1 and resets
        // every field it handles.
        tearDown();
        throw;
    }
}

KWinSession::~KWinSession()
{
    tearDown();
}

void KWinSession::tearDown()
{
    // Clients go first, then KWin, then the bus and the host, so no client outlives the server it
    // talks to.
    for (const pid_t pid : clients_) {
        terminate(pid);
    }
    clients_.clear();
    for (const auto &[pid, fd] : inputs_) {
        close(fd);
    }
    inputs_.clear();
    terminate(kwinPid_);
    kwinPid_ = 0;
    terminate(busPid_);
    busPid_ = 0;
    terminate(hostPid_);
    hostPid_ = 0;
    for (int &fd : xSockets_) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    // The lock file and the path socket exist only if claimDisplay succeeded; the abstract socket
    // goes when its descriptor is closed.
    if (displayNumber_ >= 0) {
        unlink(("/tmp/.X11-unix/X" + std::to_string(displayNumber_)).c_str());
        unlink(("/tmp/.X" + std::to_string(displayNumber_) + "-lock").c_str());
        displayNumber_ = -1;
    }
    for (const char *name : sessionVariables) {
        const auto it = previous_.find(name);
        if (it == previous_.end()) {
            unsetenv(name);
        } else {
            setenv(name, it->second.c_str(), 1);
        }
    }
    // Removing the temporary folder also removes the KWin copy, the home, the runtime folder and
    // the log.
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
}

std::vector<std::string>
KWinSession::environmentOf(const std::map<std::string, std::string> &changes) const
{
    // A map makes each name appear once and sorts the resulting list by name.
    std::map<std::string, std::string> variables;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
    }
    // Sealed off from the machine's desktop and from the test's own settings.
    for (const char *name : {"QT_QPA_PLATFORM", "SESSION_MANAGER", "XAUTHORITY", "GDK_BACKEND",
                             "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        variables.erase(name);
    }
    variables["HOME"] = home_;
    variables["XDG_CONFIG_HOME"] = home_ + "/.config";
    variables["XDG_DATA_HOME"] = home_ + "/.local/share";
    variables["XDG_CACHE_HOME"] = home_ + "/.cache";
    variables["XDG_STATE_HOME"] = home_ + "/.local/state";
    variables["XDG_RUNTIME_DIR"] = runtime_;
    variables["XDG_SESSION_TYPE"] = "wayland";
    variables["XDG_CURRENT_DESKTOP"] = "KDE";
    variables["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    // The display names are set only once claimDisplay has run. Until then, a child such as the
    // bus gets whatever DISPLAY and WAYLAND_DISPLAY this process has.
    if (!display_.empty()) {
        variables["DISPLAY"] = display_;
        variables["WAYLAND_DISPLAY"] = socket_;
    }
    // Toolkits that would look for the machine's accessibility and settings services.
    variables["NO_AT_BRIDGE"] = "1";
    variables["GTK_A11Y"] = "none";
    variables["GSETTINGS_BACKEND"] = "memory";
    // An empty value removes a variable instead of setting it. For example, {"WAYLAND_DISPLAY",
    // ""} makes a child find no Wayland socket and use DISPLAY.
    for (const auto &[name, value] : changes) {
        if (value.empty()) {
            variables.erase(name);
        } else {
            variables[name] = value;
        }
    }
    std::vector<std::string> list;
    for (const auto &[name, value] : variables) {
        list.push_back(name + "=" + value);
    }
    return list;
}

pid_t KWinSession::spawn(const std::vector<std::string> &argv,
                         const std::vector<std::string> &environment,
                         const std::vector<int> &keepFds, int stdoutFd, int stdinFd)
{
    harness::ChildStart start;
    // A bare program name is looked up with findProgram; if that finds nothing, the name is used
    // as given.
    start.program = harness::findProgram(argv.at(0)).value_or(argv.at(0));
    start.argv = argv;
    start.environment = environment;
    // Every child writes to the same session.log, which failure messages quote.
    start.logPath = dir_ + "/session.log";
    start.stdinFd = stdinFd;
    start.stdoutFd = stdoutFd;
    start.keepFds = keepFds;
    try {
        return harness::startChild(start);
    } catch (const std::runtime_error &error) {
        throw failure(error.what());
    }
}

void KWinSession::terminate(pid_t pid)
{
    // Stops the child's whole process group, giving it three seconds.
    harness::terminateGroup(pid, std::chrono::seconds(3));
}

void KWinSession::startBus()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw failure("pipe failed");
    }
    // dbus-daemon prints its address on descriptor 1, which is the pipe's write end here.
    busPid_ = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1",
                     "--address=unix:path=" + runtime_ + "/bus"},
                    environmentOf({}), {}, fds[1]);
    // The parent's copy of the write end is closed so that readLine sees the end of input if the
    // daemon dies before printing.
    close(fds[1]);
    std::string line;
    const bool ready = readLine(fds[0], line, Clock::now() + std::chrono::seconds(20));
    close(fds[0]);
    if (!ready || line.empty()) {
        throw failure("the session bus did not start:\n" + tail(dir_ + "/session.log"));
    }
    busAddress_ = line;
}

void KWinSession::startHost()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw failure("pipe failed");
    }
    // The host screen holds all outputs side by side: two outputs of 1920x1080 give
    // "3840x1080x24".
    const std::string screen = std::to_string(options_.width * options_.outputs) + "x"
        + std::to_string(options_.height) + "x24";
    // Xvfb writes its display number to the descriptor named by -displayfd; the pipe is
    // close-on-exec, so keepFds keeps that end open in the child.
    hostPid_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                      "-nolisten", "tcp"},
                     environmentOf({}), {fds[1]});
    close(fds[1]);
    std::string line;
    const bool ready = readLine(fds[0], line, Clock::now() + std::chrono::seconds(20));
    close(fds[0]);
    if (!ready || line.empty()) {
        throw failure("Xvfb did not start:\n" + tail(dir_ + "/session.log"));
    }
    hostDisplay_ = ":" + line;
}

// KWin opens one window per output on the host, all at its origin: side by side in the order
// they were made, as the outputs stand.
void KWinSession::arrangeHostWindows()
{
    xcb_connection_t *c = xcb_connect(hostDisplay_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::vector<xcb_window_t> windows;
    // Polls the root's children for up to ten seconds until there are as many as outputs. Each
    // pass starts the list afresh, and whatever was found by the deadline is still arranged.
    while (Clock::now() < deadline && int(windows.size()) < options_.outputs) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        windows.clear();
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                windows.push_back(children[i]);
            }
            free(tree);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Sorting by window id stands for creation order here, so output i lands at x = i * width.
    std::sort(windows.begin(), windows.end());
    for (size_t i = 0; i < windows.size(); ++i) {
        const uint32_t place[] = {uint32_t(int(i) * options_.width), 0};
        xcb_configure_window(c, windows[i], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    }
    // A round trip makes the server handle the queued configure requests before the connection
    // closes.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// The X display Xwayland answers on is taken the way X servers take one: the lock file made
// exclusively, then both sockets bound, so tests and other servers running at once never share
// one.
void KWinSession::claimDisplay()
{
    std::filesystem::create_directories("/tmp/.X11-unix");
    chmod("/tmp/.X11-unix", 01777);
    // The search starts at a pid-dependent display in 400..799 and wraps around. For example, pid
    // 12345 gives 12345 % 400 = 345, so it starts at 745, and at step i = 100 it tries 400 + (345
    // + 100) % 400 = 445.
    const int first = 400 + int(getpid() % 400);
    for (int i = 0; i < 400; ++i) {
        const int n = 400 + (first - 400 + i) % 400;
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // O_EXCL makes the lock file the claim: only one process can create it.
        const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0) {
            continue;
        }
        char text[16];
        // X lock files hold the pid right-aligned in ten characters plus a newline, eleven bytes
        // in all.
        std::snprintf(text, sizeof text, "%10d\n", int(getpid()));
        [[maybe_unused]] const ssize_t written = write(fd, text, 11);
        close(fd);
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        struct stat existing {};
        if (stat(path.c_str(), &existing) == 0) {
            // A server whose lock went away; its socket is not ours to take.
            unlink(lock.c_str());
            continue;
        }
        // Xwayland listens on both the path socket and the abstract socket of the same name; if
        // either fails, both are released along with the files, and the next number is tried.
        xSockets_[0] = boundSocket(path, false);
        xSockets_[1] = boundSocket(path, true);
        if (xSockets_[0] < 0 || xSockets_[1] < 0) {
            for (int &s : xSockets_) {
                if (s >= 0) {
                    close(s);
                    s = -1;
                }
            }
            unlink(path.c_str());
            unlink(lock.c_str());
            continue;
        }
        displayNumber_ = n;
        display_ = ":" + std::to_string(n);
        return;
    }
    throw failure("no free X display");
}

void KWinSession::startKWin()
{
    std::vector<std::string> argv{dir_ + "/kwin_wayland",
                                  "--virtual",
                                  "--xwayland",
                                  "--no-lockscreen",
                                  "--no-kactivities",
                                  "--socket",
                                  socket_,
                                  "--xwayland-display",
                                  display_,
                                  "--xwayland-fd",
                                  std::to_string(xSockets_[0]),
                                  "--xwayland-fd",
                                  std::to_string(xSockets_[1]),
                                  "--width",
                                  std::to_string(options_.width),
                                  "--height",
                                  std::to_string(options_.height),
                                  "--output-count",
                                  std::to_string(options_.outputs)};
    // QPainter compositing: no GPU here. KWin is a Wayland server, not a client of one.
    std::map<std::string, std::string> changes{
        {"KWIN_COMPOSE", "Q"}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", hostDisplay_}};
    // KWin grants its restricted interfaces (the test tool's fake input) by the desktop entries
    // it finds through KDE's service cache, which KDE Frameworks 6 fills only from the
    // application menu its session names: Debian 13 has only plasma-applications.menu, and
    // without the prefix a Plasma session sets, KWin 6.3 knows no application at all.
    if (std::filesystem::exists("/etc/xdg/menus/plasma-applications.menu")) {
        changes.emplace("XDG_MENU_PREFIX", "plasma-");
    }
    // Nested, the first flag "--virtual" becomes "--x11-display" followed by the host display, so
    // KWin opens its outputs as windows on Xvfb.
    if (options_.nested) {
        argv[1] = "--x11-display";
        argv.insert(argv.begin() + 2, hostDisplay_);
    }
    std::vector<std::string> environment = environmentOf(changes);
    // The claimed sockets are inherited by KWin, whose argument list names them as its Xwayland
    // descriptors.
    kwinPid_ = spawn(argv, environment, {xSockets_[0], xSockets_[1]});

    // A private, named bus connection used only to poll for KWin and closed before returning.
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress_),
                                                        QStringLiteral("ostrel-kwin-session"));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    bool kwin = false;
    bool xwayland = false;
    // Waits up to sixty seconds for KWin's Wayland socket and its registered service, then for a
    // working X connection to Xwayland.
    while (Clock::now() < deadline && !(kwin && xwayland)) {
        int status = 0;
        if (waitpid(kwinPid_, &status, WNOHANG) == kwinPid_) {
            // Cleared because waitpid has already reaped the process, so tearDown must not signal
            // that pid.
            kwinPid_ = 0;
            throw failure("KWin ended at its start:\n" + tail(dir_ + "/session.log"));
        }
        if (!kwin) {
            kwin = std::filesystem::exists(runtime_ + "/" + socket_) && bus.isConnected()
                && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin"));
        }
        if (kwin && !xwayland) {
            xcb_connection_t *c = xcb_connect(display_.c_str(), nullptr);
            xwayland = !xcb_connection_has_error(c);
            xcb_disconnect(c);
        }
        if (!(kwin && xwayland)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("ostrel-kwin-session"));
    if (!kwin || !xwayland) {
        throw failure("KWin did not come up:\n" + tail(dir_ + "/session.log"));
    }
    // From here the test process's own clients connect to this session; tearDown restores the
    // previous values.
    setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
}

void KWinSession::restartKWin()
{
    // Stopping and starting again reuses the same display and sockets, so clients on Xwayland's
    // display keep their address.
    stopKWin();
    startKWin();
}

void KWinSession::stopKWin()
{
    terminate(kwinPid_);
    kwinPid_ = 0;
    // Xwayland's sockets stay open here, so the same display waits for the next KWin.
    std::error_code ignored;
    // Without removing the stale socket and its lock, the next startKWin would take the old socket
    // file as a sign that the new KWin is up.
    std::filesystem::remove(runtime_ + "/" + socket_, ignored);
    std::filesystem::remove(runtime_ + "/" + socket_ + ".lock", ignored);
}

// Restricted interfaces are given only to programs whose desktop entry asks for them.
void KWinSession::allowRestricted(const std::string &executable, const std::string &name,
                                  const std::string &waylandInterfaces,
                                  const std::string &dbusInterfaces)
{
    // The entry goes under home/.local/share/applications, which is XDG_DATA_HOME for the
    // session's children; Exec has to name the executable that asks for the interfaces.
    writeFile(home_ + "/.local/share/applications/" + name + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + executable
                  + "\nNoDisplay=true\nX-KDE-Wayland-Interfaces=" + waylandInterfaces
                  + "\nX-KDE-DBUS-Restricted-Interfaces=" + dbusInterfaces + "\n");
}

pid_t KWinSession::start(const std::vector<std::string> &argv,
                         const std::map<std::string, std::string> &environment)
{
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
        throw failure("pipe failed");
    }
    // The child reads its stdin from this pipe; the write end stays in inputs_ for tell and is
    // closed by stop or tearDown.
    const pid_t pid = spawn(argv, environmentOf(environment), {}, -1, input[0]);
    close(input[0]);
    clients_.push_back(pid);
    inputs_[pid] = input[1];
    return pid;
}

void KWinSession::stop(pid_t pid)
{
    terminate(pid);
    std::erase(clients_, pid);
    if (const auto it = inputs_.find(pid); it != inputs_.end()) {
        close(it->second);
        inputs_.erase(it);
    }
}

void KWinSession::tell(pid_t pid, const std::string &line)
{
    const auto it = inputs_.find(pid);
    const std::string text = line + "\n";
    // Throws for a pid without a pipe, such as one already stopped, or for a short write.
    if (it == inputs_.end()
        || write(it->second, text.data(), text.size()) != ssize_t(text.size())) {
        throw failure("cannot tell " + std::to_string(pid) + " \"" + line + "\"");
    }
}

CommandResult KWinSession::run(const std::vector<std::string> &argv,
                               std::chrono::milliseconds timeout)
{
    // runToEnd provides the descriptor that collects the command's output; the command gets the
    // session environment unchanged.
    return harness::runToEnd([&](int output) { return spawn(argv, environmentOf({}), {}, output); },
                             timeout);
}

pid_t KWinSession::openWindow(const WindowPlan &plan)
{
    const harness::WindowCommand command = harness::windowCommand(plan);
    std::map<std::string, std::string> environment;
    for (const std::string &entry : command.environment) {
        const size_t equals = entry.find('=');
        // An entry without '=' gets an empty value, which environmentOf takes as removing that
        // variable.
        environment[entry.substr(0, equals)] =
            equals == std::string::npos ? std::string() : entry.substr(equals + 1);
    }
    return start(command.argv, environment);
}

void KWinSession::configureOutput(const std::string &output, const std::string &change)
{
    // The test tool applies the change; a nonzero exit becomes an exception carrying the tool's
    // output.
    const CommandResult result = run({OSTREL_KWIN_TEST_TOOL, "output", output, change});
    if (result.exitCode != 0) {
        throw failure("output " + output + " " + change + ": " + result.output);
    }
}

HeldKeyboard::~HeldKeyboard()
{
    // Closing the tool's stdin ends it; it gets three seconds, then is killed and reaped.
    close(input_);
    close(output_);
    // The tool ends at the end of its input.
    if (!harness::waitForExit(pid_, Clock::now() + std::chrono::seconds(3))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool HeldKeyboard::press(const std::vector<int> &evdevCodes, bool awaitKWin)
{
    std::string text;
    for (const int code : evdevCodes) {
        text += std::to_string(code) + " ";
    }
    text += "\n";
    if (write(input_, text.data(), text.size()) != ssize_t(text.size())) {
        return false;
    }
    // Presses that don't wait leave their "pressed" reply in the pipe; unread_ counts them.
    if (!awaitKWin) {
        // Its word is read with the next press that waits for one.
        ++unread_;
        return true;
    }
    std::string line;
    // Earlier unread replies are read and dropped first, so the last line read is this press's
    // reply. For example, two presses without waiting and then one with waiting read three lines,
    // and only the third is checked.
    for (; unread_ > 0; --unread_) {
        harness::readLine(output_, buffer_, line, Clock::now() + std::chrono::seconds(10));
    }
    return harness::readLine(output_, buffer_, line, Clock::now() + std::chrono::seconds(10))
        && line == "pressed";
}

std::unique_ptr<HeldKeyboard> KWinSession::holdKeyboard()
{
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        throw failure("pipe failed");
    }
    const pid_t pid =
        spawn({OSTREL_KWIN_TEST_TOOL, "keyboard"}, environmentOf({}), {}, output[1], input[0]);
    close(input[0]);
    close(output[1]);
    // The keyboard owns the pipes and the pid before "ready" is awaited, so a throw still closes
    // them and reaps the tool through its destructor.
    auto keyboard = std::make_unique<HeldKeyboard>(pid, input[1], output[0]);
    std::string buffer;
    std::string line;
    if (!harness::readLine(output[0], buffer, line, Clock::now() + std::chrono::seconds(10))
        || line != "ready") {
        throw failure("the keyboard did not connect: " + line);
    }
    return keyboard;
}

void KWinSession::pressKeys(const std::vector<int> &evdevCodes)
{
    // Unlike holdKeyboard, each call runs the tool once with the codes as arguments and waits for
    // it to end.
    std::vector<std::string> argv{OSTREL_KWIN_TEST_TOOL, "keys"};
    for (const int code : evdevCodes) {
        argv.push_back(std::to_string(code));
    }
    const CommandResult result = run(argv);
    if (result.exitCode != 0) {
        throw failure("keys: " + result.output);
    }
}

} // namespace ostrel::test
