/*
 * Sets up a headless GNOME Shell for the tests and drives it. It makes a private folder under
 * /tmp, starts a session and a system dbus-daemon of its own, writes the Shell's settings through
 * gsettings, and installs the tests' extension and, depending on the options, the program's. It
 * then starts a process that only holds a private mount and network namespace, and starts
 * gnome-shell inside that namespace. After that, windows, monitors and screenshots go through the
 * tests' extension on the bus name local.ostrel.TestDesktop, and input goes through Mutter's
 * RemoteDesktop session. The constructor keeps this order: gsettings needs the session bus, and
 * spawning inside the namespace throws while namespacePid_ is unset. tearDown undoes the steps in
 * roughly reverse order.
 */
#include "GnomeSession.h"

#include "ChildProcesses.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Passed unchanged to execve in the namespace child, so the sleeping holder keeps the harness's
// own environment.
extern char **environ;

namespace ostrel::test {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using harness::environmentWith;
using harness::findProgram;
using harness::readFile;
using harness::readLine;

// Always the first entry written to enabled-extensions, so the TestDesktop interface that
// waitForShell and callDesktop depend on comes up whatever the options say.
const std::string testExtensionUuid = "test-desktop@tests.ostrel.local";
const std::string appIndicatorUuid = "ubuntu-appindicators@ubuntu.com";

// Every error thrown here carries this prefix, so a failing test names the session as the source.
std::runtime_error failure(const std::string &what)
{
    return std::runtime_error("GNOME test session: " + what);
}

// What gnome_monitors.py --state says.
QJsonObject monitorsState(GnomeSession &session);
// Declared here and defined at the end of the file, because the constructor needs it to record
// firstConnectors_.
std::vector<std::string> connectorsOf(const QJsonObject &state);

// Turns the harness's boolean result into an exception, so a setup step that cannot write stops
// the constructor, which then tears down.
void writeFile(const std::string &path, const std::string &text)
{
    if (!harness::writeFile(path, text)) {
        throw failure("cannot write " + path);
    }
}

} // namespace

// The Shell's major version, read once: it decides which build of the extension goes in.
int GnomeSession::shellMajorVersion()
{
    // The lambda runs only once per process, and later calls reuse the cached number. atoi starts
    // at the first digit and stops at the dot, so "GNOME Shell 46.2" gives 46. If the pipe cannot
    // open or there are no digits, the result is 0, which unavailableReason reports as older than
    // 43.
    static const int version = [] {
        FILE *pipe = popen("gnome-shell --version 2>/dev/null", "r");
        if (!pipe) {
            return 0;
        }
        // Zeroed, and fread fills at most 127 bytes, so the text stays terminated.
        char text[128] = {};
        const size_t n = fread(text, 1, sizeof text - 1, pipe);
        pclose(pipe);
        const std::string answer(text, n);
        const size_t digits = answer.find_first_of("0123456789");
        return digits == std::string::npos ? 0 : std::atoi(answer.c_str() + digits);
    }();
    return version;
}

namespace {

// The build of an extension (the program's, the tests' own) that this Shell loads.
std::string buildForThisShell()
{
    // Example: Shell 44 gives "legacy" and Shell 46 gives "modules". The same name picks the
    // program's build folder and the tests' head and tail files.
    return GnomeSession::shellMajorVersion() >= 45 ? "modules" : "legacy";
}

// Reads a JSON array [x, y, width, height]. An element the array lacks comes back from
// QJsonArray::at as undefined and reads as 0.
ShellRect rectOf(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    return {a.at(0).toInt(), a.at(1).toInt(), a.at(2).toInt(), a.at(3).toInt()};
}

// The target is removed first, so no file of an earlier copy survives. Only the parent is created,
// because the recursive copy makes the target itself.
void copyFolder(const fs::path &from, const fs::path &to)
{
    fs::remove_all(to);
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
}

} // namespace

// The steps are in dependency order. If any step throws, tearDown stops what was already started,
// since the destructor does not run for an object whose constructor failed.
GnomeSession::GnomeSession(GnomeSessionOptions options)
    : options_(std::move(options))
{
    try {
        makeFolders();
        startBuses();
        writeSettings();
        installTestExtension();
        if (options_.extension != ExtensionState::missing) {
            installExtension();
        }
        startNamespace();
        startShell();
        // The connector names as they were at the start. connectorNow uses their positions to
        // follow a monitor that comes back under a new name.
        firstConnectors_ = connectorsOf(monitorsState(*this));
    } catch (...) {
        tearDown();
        throw;
    }
}

GnomeSession::~GnomeSession()
{
    tearDown();
}

// Clients and the Shell go before the namespace holder and the buses they live on. Each pid and
// name is reset afterwards, so the members say nothing is running.
void GnomeSession::tearDown()
{
    closeAll();
    stopShell();
    for (pid_t pid : spawned_) {
        terminate(pid);
    }
    spawned_.clear();
    terminate(namespacePid_);
    namespacePid_ = 0;
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
        connectionName_.clear();
    }
    terminate(sessionBusPid_);
    sessionBusPid_ = 0;
    terminate(systemBusPid_);
    systemBusPid_ = 0;
    // If OSTREL_KEEP_GNOME_SESSION is set, the folder stays, with shell.log and clients.log, for
    // inspection. Removal errors are ignored.
    if (!dir_.empty() && !std::getenv("OSTREL_KEEP_GNOME_SESSION")) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    dir_.clear();
}

// Returns an empty string when a session can be made. Otherwise it returns the first reason found,
// checking programs first, then the Shell's version, then root.
std::string GnomeSession::unavailableReason()
{
    for (const char *program : {"gnome-shell", "Xwayland", "dbus-daemon", "gsettings"}) {
        if (!findProgram(program)) {
            return std::string(program) + " is not installed (see scripts/packages.txt)";
        }
    }
    if (shellMajorVersion() < 43) {
        return "gnome-shell is older than 43";
    }
    // Root is needed for unshare and the mounts in startNamespace.
    if (geteuid() != 0) {
        return "the headless GNOME Shell runs in a mount namespace of its own, which needs root";
    }
    return {};
}

const std::string &GnomeSession::extensionUuid()
{
    // The uuid is fixed at build time. It names the install folder and the entry in the extension
    // lists.
    static const std::string uuid = OSTREL_GNOME_EXTENSION_UUID;
    return uuid;
}

std::string GnomeSession::extensionFolder(ExtensionPlace place) const
{
    // The user place lies under this session's home. The other place is systemDataFolder(), which
    // sessionEnvironment also puts first in XDG_DATA_DIRS, so the Shell searches both.
    return (place == ExtensionPlace::user ? home_ + "/.local/share" : systemDataFolder())
        + "/gnome-shell/extensions/" + extensionUuid();
}

void GnomeSession::makeFolders()
{
    // mkdtemp replaces the XXXXXX in place, so the pattern then holds the created folder's path.
    char pattern[] = "/tmp/ostrel-gnome-XXXXXX";
    if (!mkdtemp(pattern)) {
        throw failure("cannot make a folder in /tmp");
    }
    dir_ = pattern;
    home_ = dir_ + "/home";
    runtime_ = dir_ + "/run";
    for (const std::string &folder :
         {home_, home_ + "/.config", home_ + "/.local/share", home_ + "/.local/share/applications",
          home_ + "/.cache", runtime_, dir_ + "/namespace-tmp", systemDataFolder()}) {
        // Among these, namespace-tmp is the mount point that startNamespace later fills with a
        // private tmpfs.
        fs::create_directories(folder);
    }
    // The XDG runtime folder is kept private to its owner. Mutter writes its Xwayland authority
    // file here.
    chmod(runtime_.c_str(), 0700);
    // Both bus sockets live in the runtime folder, so they are removed along with dir_.
    busAddress_ = "unix:path=" + runtime_ + "/bus";
    systemBusAddress_ = "unix:path=" + runtime_ + "/system_bus";
}

std::vector<std::string> GnomeSession::sessionEnvironment() const
{
    // Entries with "=" set a variable for every child. Bare names stand for variables of the
    // harness's own environment that this session leaves out.
    std::vector<std::string> environment{
        "HOME=" + home_,
        "XDG_CONFIG_HOME=" + home_ + "/.config",
        "XDG_DATA_HOME=" + home_ + "/.local/share",
        "XDG_CACHE_HOME=" + home_ + "/.cache",
        "XDG_STATE_HOME=" + home_ + "/.local/state",
        "XDG_RUNTIME_DIR=" + runtime_,
        "XDG_SESSION_TYPE=wayland",
        "XDG_CURRENT_DESKTOP=GNOME",
        "XDG_SESSION_DESKTOP=gnome",
        "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
        "DBUS_SYSTEM_BUS_ADDRESS=" + systemBusAddress_,
        "WAYLAND_DISPLAY=" + waylandDisplay_,
        "GSETTINGS_BACKEND=dconf",
        "XDG_DATA_DIRS=" + systemDataFolder() + ":/usr/local/share:/usr/share",
        // Nothing of the machine's own session reaches this one.
        "SESSION_MANAGER",
        "XDG_SEAT",
        "XDG_SESSION_ID",
        "XDG_VTNR",
        "QT_QPA_PLATFORM",
        "GDK_BACKEND",
        "AT_SPI_BUS_ADDRESS",
    };
    // Until waitForShell has found Xwayland, xDisplay_ is empty and clients get no X variables.
    // Afterwards they get Xwayland's display and Mutter's authority file.
    if (xDisplay_.empty()) {
        environment.insert(environment.end(), {"DISPLAY", "XAUTHORITY"});
    } else {
        environment.push_back("DISPLAY=" + xDisplay_);
        environment.push_back("XAUTHORITY=" + xauthority_);
    }
    return environment;
}

// The caller's entries are appended after the session's own. For example, startShell passes the
// bare names DISPLAY, XAUTHORITY and WAYLAND_DISPLAY for the Shell itself.
pid_t GnomeSession::spawn(const std::vector<std::string> &argv,
                          const std::vector<std::string> &environment, bool inNamespace,
                          int stdinFd, int stdoutFd, int stderrFd)
{
    // Precondition: startNamespace must have succeeded before anything is started inside the
    // namespace.
    if (inNamespace && namespacePid_ <= 0) {
        throw failure("the namespace is not there to start " + argv.at(0) + " in");
    }
    harness::ChildStart start;
    start.program = harness::requireProgram(argv.at(0));
    start.argv = argv;
    std::vector<std::string> changes = sessionEnvironment();
    changes.insert(changes.end(), environment.begin(), environment.end());
    start.environment = environmentWith(changes);
    start.logPath = dir_ + "/clients.log";
    start.stdinFd = stdinFd;
    start.stdoutFd = stdoutFd;
    start.stderrFd = stderrFd;
    // The child enters the namespaces through descriptors of the holder's /proc entries, so it
    // sees the private /tmp and the private network.
    if (inNamespace) {
        const std::string ns = "/proc/" + std::to_string(namespacePid_) + "/ns/";
        start.mountNamespaceFd = open((ns + "mnt").c_str(), O_RDONLY | O_CLOEXEC);
        start.netNamespaceFd = open((ns + "net").c_str(), O_RDONLY | O_CLOEXEC);
        // Where the tests run in a chroot (a Debian root), the namespace's process keeps it.
        start.rootFd = open(("/proc/" + std::to_string(namespacePid_) + "/root").c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    // These descriptors are only needed while startChild runs. They are closed on every path, and
    // descriptors below zero are skipped because that is what a failed open returns.
    const auto closeNamespaces = [&] {
        for (const int fd : {start.mountNamespaceFd, start.netNamespaceFd, start.rootFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    // All three descriptors must open, or none are kept and the start is refused.
    if (inNamespace
        && (start.mountNamespaceFd < 0 || start.netNamespaceFd < 0 || start.rootFd < 0)) {
        closeNamespaces();
        throw failure("cannot open the namespace of process " + std::to_string(namespacePid_));
    }
    pid_t pid = 0;
    try {
        // A harness error is rethrown with the session prefix after the descriptors are closed.
        pid = harness::startChild(start);
    } catch (const std::runtime_error &error) {
        closeNamespaces();
        throw failure(error.what());
    }
    closeNamespaces();
    return pid;
}

CommandResult GnomeSession::run(const std::vector<std::string> &argv,
                                const std::vector<std::string> &environment, bool inNamespace,
                                std::chrono::milliseconds timeout)
{
    // Both stdout and stderr go to the one descriptor runToEnd collects, and stdin stays at -1.
    return harness::runToEnd(
        [&](int output) { return spawn(argv, environment, inNamespace, -1, output, output); },
        timeout);
}

// Moves the calling thread into the session's network namespace, where Xwayland's abstract sockets
// are.
void GnomeSession::joinNetworkNamespace()
{
    const std::string path = "/proc/" + std::to_string(namespacePid_) + "/ns/net";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
        // errno is copied before close, which could change it.
        const std::string why = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        throw failure("cannot join the session's network namespace: " + why);
    }
    ::close(fd);
}

void GnomeSession::terminate(pid_t pid)
{
    // Stops the whole process group, allowing five seconds.
    harness::terminateGroup(pid, std::chrono::seconds(5));
}

void GnomeSession::startBuses()
{
    // Both buses use the session configuration. The daemon's stdout is the pipe's write end, and
    // the parent closes its copy so the read ends if the daemon dies before it prints anything.
    auto startBus = [&](const std::string &address, pid_t &pid) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw failure("pipe failed");
        }
        // The address is printed once the bus listens. The session bus starts dconf for the
        // settings, with this session's home.
        pid = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address,
                     "--print-address=1"},
                    {}, false, -1, fds[1]);
        ::close(fds[1]);
        std::string line;
        // Waits up to 20 seconds for the printed address line, which shows the bus is listening.
        const bool ready = readLine(fds[0], line, Clock::now() + std::chrono::seconds(20));
        ::close(fds[0]);
        if (!ready) {
            throw failure("dbus-daemon did not start on " + address);
        }
    };
    startBus(busAddress_, sessionBusPid_);
    // GNOME Shell gives up without a system bus; a private one answers its questions with
    // "nobody here" instead.
    startBus(systemBusAddress_, systemBusPid_);
    // The name embeds this object's address, so two sessions in one process never share a named
    // connection.
    connectionName_ = QStringLiteral("ostrel-gnome-session-%1").arg(quintptr(this));
    if (!QDBusConnection::connectToBus(QString::fromStdString(busAddress_), connectionName_)
             .isConnected()) {
        throw failure("cannot connect to the session bus");
    }
}

void GnomeSession::setSetting(const std::string &schema, const std::string &key,
                              const std::string &value)
{
    // This runs outside the namespace, because gsettings reaches dconf over the session bus and
    // the namespace does not exist yet while writeSettings runs.
    const CommandResult set = run({"gsettings", "set", schema, key, value}, {}, false);
    if (set.exitCode != 0) {
        throw failure("gsettings set " + schema + " " + key + " " + value + ": " + set.output);
    }
}

std::string GnomeSession::setting(const std::string &schema, const std::string &key)
{
    const CommandResult got = run({"gsettings", "get", schema, key}, {}, false);
    if (got.exitCode != 0) {
        throw failure("gsettings get " + schema + " " + key + ": " + got.output);
    }
    // Trailing newlines and spaces are dropped. For example "false\n" becomes "false", which
    // startShell compares with.
    std::string value = got.output;
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) {
        value.pop_back();
    }
    return value;
}

void GnomeSession::writeSettings()
{
    std::string enabled = "['" + testExtensionUuid + "'";
    if (options_.extension == ExtensionState::enabled) {
        enabled += ", '" + extensionUuid() + "'";
    }
    if (options_.appIndicator) {
        enabled += ", '" + appIndicatorUuid + "'";
    }
    enabled += "]";
    setSetting("org.gnome.shell", "enabled-extensions", enabled);
    // Turned off as a person does it, in the Extensions app.
    setSetting("org.gnome.shell", "disabled-extensions",
               options_.extension == ExtensionState::disabled ? "['" + extensionUuid() + "']"
                                                              : "@as []");
    setSetting("org.gnome.shell", "disable-user-extensions", "false");
    // A last-shown version above any real Shell's keeps the welcome dialog from appearing.
    setSetting("org.gnome.shell", "welcome-dialog-last-shown-version", "'9999'");
    // A banner ("Logged in as a privileged user") would cover what the screenshots show, and
    // the pointer taken to the top left corner, as the tests do before a click, would open the
    // overview.
    setSetting("org.gnome.desktop.notifications", "show-banners", "false");
    setSetting("org.gnome.desktop.interface", "enable-hot-corners", "false");
}

namespace {

// "@as []" or "['a', 'b']"
std::vector<std::string> uuidsOf(const std::string &list)
{
    // Takes each text between a pair of quotes. For "['a', 'b']", quotes at 1 and 3 give "a", the
    // scan resumes at 4, and quotes at 6 and 8 give "b". "@as []" has no quote and gives nothing.
    // An unpaired quote ends the scan.
    std::vector<std::string> uuids;
    for (size_t at = list.find('\''); at != std::string::npos; at = list.find('\'', at)) {
        const size_t end = list.find('\'', at + 1);
        if (end == std::string::npos) {
            break;
        }
        uuids.push_back(list.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return uuids;
}

// Example: {"a", "b"} gives "['a', 'b']", and an empty vector gives "[]".
std::string listOf(const std::vector<std::string> &uuids)
{
    std::string value = "[";
    for (size_t i = 0; i < uuids.size(); ++i) {
        value += (i ? ", '" : "'") + uuids[i] + "'";
    }
    return value + "]";
}

} // namespace

// Every copy of the uuid is removed before it is appended once, so a list never holds it twice,
// and the other entries keep their order.
void GnomeSession::listExtension(const std::string &key, const std::string &uuid, bool listed)
{
    std::vector<std::string> uuids = uuidsOf(setting("org.gnome.shell", key));
    uuids.erase(std::remove(uuids.begin(), uuids.end(), uuid), uuids.end());
    if (listed) {
        uuids.push_back(uuid);
    }
    setSetting("org.gnome.shell", key, listOf(uuids));
}

// As the Extensions app (and `gnome-extensions`) does it: the Shell lists an extension turned
// off as such, and that list wins. A running Shell that knows the extension is asked through its
// own interface, as the app asks it, and writes the lists itself; they are written here only
// for a Shell that is not running or does not know the extension (installed after it started).
//
// A change that another process writes reaches the Shell on dconf's thread, and there it could
// hold GNOME Shell 43 for good: that thread takes GLib's lock of weak references in
// g_weak_ref_get on a settings object only JavaScript holds and wakes gjs's toggle handler,
// which waits for gjs's toggle lock, while the main thread, collecting garbage, holds that lock
// and waits for GLib's in g_object_unref. A change the Shell writes itself is told only on the
// thread that wrote it.
void GnomeSession::enableExtension(const std::string &uuid, bool enabled)
{
    // The Shell is only asked when it is running. A reply of true means it knows the extension and
    // has written the lists itself.
    if (shellPid_ > 0) {
        const QDBusMessage asked =
            call(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                 QStringLiteral("org.gnome.Shell.Extensions"),
                 enabled ? QStringLiteral("EnableExtension") : QStringLiteral("DisableExtension"),
                 {QString::fromStdString(uuid)});
        if (asked.type() == QDBusMessage::ReplyMessage && asked.arguments().value(0).toBool()) {
            // The Shell hands its writes to dconf on their way: the lists say so a moment later.
            const auto listed = [&](const std::string &key) {
                const std::vector<std::string> uuids = uuidsOf(setting("org.gnome.shell", key));
                return std::find(uuids.begin(), uuids.end(), uuid) != uuids.end();
            };
            // The lists are read back through gsettings until both agree with the request, because
            // the Shell's write reaches dconf a little later.
            if (!waitUntil([&] {
                    return listed("enabled-extensions") == enabled
                        && listed("disabled-extensions") == !enabled;
                })) {
                throw failure("GNOME Shell did not list " + uuid + " as turned "
                              + (enabled ? "on" : "off"));
            }
            return;
        }
    }
    // The fallback takes the uuid out of the opposite list before adding it. For example, enabling
    // drops it from disabled-extensions, then appends it to enabled-extensions.
    listExtension(enabled ? "disabled-extensions" : "enabled-extensions", uuid, false);
    listExtension(enabled ? "enabled-extensions" : "disabled-extensions", uuid, true);
}

void GnomeSession::forgetExtension(const std::string &uuid)
{
    // Leaves the uuid in neither list, so the Shell treats it as neither turned on nor turned off
    // by the user.
    listExtension("enabled-extensions", uuid, false);
    listExtension("disabled-extensions", uuid, false);
}

// The tests' own extension, put together for this Shell as the program's is: the imports of its
// generation in front of the body, its entry point behind.
void GnomeSession::installTestExtension()
{
    // extension.js is the build's head, the shared desktop.js body, and the build's tail, joined
    // in that order.
    const fs::path source(OSTREL_GNOME_TEST_EXTENSION);
    const std::string build = buildForThisShell();
    const fs::path folder = home_ + "/.local/share/gnome-shell/extensions/" + testExtensionUuid;
    fs::create_directories(folder);
    writeFile(folder / "extension.js",
              readFile(source / (build + "-head.js")) + readFile(source / "desktop.js")
                  + readFile(source / (build + "-tail.js")));
    // The declared versions match the build: modules for 45 to 50, legacy for 43 and 44.
    const std::string versions =
        build == "modules" ? "\"45\", \"46\", \"47\", \"48\", \"49\", \"50\"" : "\"43\", \"44\"";
    writeFile(folder / "metadata.json",
              "{\n  \"uuid\": \"" + testExtensionUuid
                  + "\",\n  \"name\": \"Ostrel's test desktop\",\n  \"description\": \"For "
                    "Ostrel's tests only.\",\n  \"shell-version\": ["
                  + versions + "]\n}\n");
}

// Copies this Shell's build into place. With olderShellsOnly, shell-version keeps only versions
// below the running major. Example: on 46, ["45", "46", "47"] becomes ["45"]. On 43, ["43", "44"]
// keeps nothing and becomes ["42"].
void GnomeSession::installExtension(ExtensionPlace place, bool olderShellsOnly)
{
    const fs::path source =
        fs::path(OSTREL_GNOME_EXTENSION_BUILDS) / buildForThisShell() / extensionUuid();
    copyFolder(source, extensionFolder(place));
    if (olderShellsOnly) {
        const std::string path = extensionFolder(place) + "/metadata.json";
        QJsonObject metadata =
            QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path))).object();
        QJsonArray versions;
        for (const QJsonValue version : metadata.value(QStringLiteral("shell-version")).toArray()) {
            if (version.toString().toInt() < shellMajorVersion()) {
                versions.append(version);
            }
        }
        // An empty list is no list to GNOME Shell 43: it would not show the extension at all.
        if (versions.isEmpty()) {
            versions.append(QString::number(shellMajorVersion() - 1));
        }
        metadata.insert(QStringLiteral("shell-version"), versions);
        writeFile(path, QJsonDocument(metadata).toJson().toStdString());
    }
}

void GnomeSession::removeExtension(ExtensionPlace place)
{
    std::error_code ignored;
    // Errors are ignored, so removing a place that holds no copy does nothing.
    fs::remove_all(extensionFolder(place), ignored);
}

// A process that only holds the namespace: a private /tmp (tmpfs), so that Xwayland's sockets
// and lock files there are this session's alone, in which every folder of the machine's /tmp
// (this session's own, a checkout or a build that lies there) is still found at its place; and
// a private network namespace, for Xwayland's abstract sockets.
void GnomeSession::startNamespace()
{
    // The session folder's path inside the tmpfs before that tmpfs is moved onto /tmp. Example:
    // dir_ "/tmp/ostrel-gnome-ab12" gives inside
    // "/tmp/ostrel-gnome-ab12/namespace-tmp/ostrel-gnome-ab12", which becomes
    // "/tmp/ostrel-gnome-ab12" again after the move.
    const std::string privateTmp = dir_ + "/namespace-tmp";
    const std::string inside = privateTmp + dir_.substr(std::string("/tmp").size());
    // The program is resolved before the fork, because the child only makes system calls.
    const std::string sleeper = harness::requireProgram("sleep");
    // Listed here: the child after the fork only makes system calls.
    std::vector<std::pair<std::string, std::string>> kept;
    std::error_code listing;
    // Skips symlinks, non-folders, the session's own folder (bound separately at step 4), and
    // hidden folders ending in "-unix" such as .X11-unix, which the namespace makes its own.
    for (const auto &entry : fs::directory_iterator("/tmp", listing)) {
        const std::string name = entry.path().filename().string();
        std::error_code error;
        if (entry.is_symlink(error) || !entry.is_directory(error) || entry.path() == dir_
            || (name.size() > 5 && name.compare(name.size() - 5, 5, "-unix") == 0
                && name.front() == '.')) {
            continue;
        }
        kept.emplace_back(entry.path().string(), privateTmp + "/" + name);
    }
    char *const args[] = {const_cast<char *>(sleeper.c_str()), const_cast<char *>("infinity"),
                          nullptr};
    // With O_CLOEXEC, a successful execve closes the child's write end without writing. A code
    // arrives only from fail, carrying the step and errno.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw failure("pipe failed");
    }
    // Taken before the fork, so the child can tell whether its parent died before PR_SET_PDEATHSIG
    // took hold.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        throw failure("fork failed");
    }
    if (pid == 0) {
        // The child gets a group of its own, so terminate reaches it as a group. The parent does
        // the same at its end, so the group exists whichever side runs first.
        setpgid(0, 0);
        // The holder, and with it the namespace, is killed if the harness dies.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const auto fail = [&](int step) {
            const int code[2] = {step, errno};
            (void)!write(fds[1], code, sizeof code);
            _exit(125);
        };
        // If the parent already died, the death signal would never come, so the child exits at
        // once.
        if (getppid() != parent) {
            _exit(127);
        }
        // Needs root, as unavailableReason checks.
        if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
            fail(1);
        }
        // Every mount becomes private, so the mounts below stay in this namespace and never reach
        // the machine's /tmp.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail(2);
        }
        // Mode 1777 gives the tmpfs /tmp's usual sticky, world-writable permissions.
        if (mount("tmpfs", privateTmp.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
            fail(3);
        }
        // The session folder is bound in at its own path, so its runtime folder, logs and
        // extensions are found in there.
        if (mkdir(inside.c_str(), 0700) != 0
            || mount(dir_.c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            fail(4);
        }
        // A folder gone meanwhile is simply not there.
        for (const auto &[from, to] : kept) {
            // If mkdir fails, the folder is skipped. A failed bind is not checked.
            if (mkdir(to.c_str(), 0700) == 0) {
                mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
            }
        }
        // The tmpfs, with every bind inside it, moves onto /tmp.
        if (mount(privateTmp.c_str(), "/tmp", nullptr, MS_MOVE, nullptr) != 0) {
            fail(5);
        }
        // chmod follows mkdir because the umask can strip bits from mkdir's mode, and the sticky,
        // world-writable mode is needed here.
        if (mkdir("/tmp/.X11-unix", 01777) != 0 || chmod("/tmp/.X11-unix", 01777) != 0) {
            fail(6);
        }
        // The loopback device comes up, as on any machine.
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s >= 0) {
            ifreq request{};
            std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
            request.ifr_flags = IFF_UP | IFF_RUNNING;
            ioctl(s, SIOCSIFFLAGS, &request);
            ::close(s);
        }
        // stdin and stdout go to /dev/null, and stderr stays the harness's.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        // sleep infinity only keeps the namespaces alive. If execve returns, step 7 is reported.
        execve(sleeper.c_str(), args, environ);
        fail(7);
    }
    // Also set from the parent, so the group exists before any later terminate.
    setpgid(pid, pid);
    ::close(fds[1]);
    int code[2] = {0, 0};
    // Returns 0 once the write end closes on exec or exit. A positive count means a step failed,
    // and the child is then reaped before the error is thrown.
    const ssize_t n = read(fds[0], code, sizeof code);
    ::close(fds[0]);
    if (n > 0) {
        waitpid(pid, nullptr, 0);
        throw failure("the namespace could not be set up (step " + std::to_string(code[0])
                      + "): " + std::strerror(code[1]));
    }
    namespacePid_ = pid;
}

QDBusConnection GnomeSession::bus() const
{
    // Looks up the named connection opened in startBuses, so it is only connected after that step.
    return QDBusConnection(connectionName_);
}

QDBusMessage GnomeSession::call(const QString &service, const QString &path,
                                const QString &interface, const QString &method,
                                const QList<QVariant> &arguments, int timeoutMs) const
{
    // A failed call comes back as an error message rather than an exception. Callers check the
    // type.
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus().call(message, QDBus::Block, timeoutMs);
}

QDBusMessage GnomeSession::callDesktop(const QString &method, const QList<QVariant> &arguments)
{
    const QDBusMessage reply = call(QStringLiteral("local.ostrel.TestDesktop"),
                                    QStringLiteral("/local/ostrel/TestDesktop"),
                                    QStringLiteral("local.ostrel.TestDesktop"), method, arguments);
    // Anything but a reply throws with the Shell's state and its last 3000 log bytes, so one
    // failure message carries the diagnosis.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A Shell that went away says why in its log; one that stays tells where it stands.
        throw failure("the tests' extension did not answer " + method.toStdString() + ": "
                      + reply.errorMessage().toStdString() + "\n" + shellStanding()
                      + "\nThe end of GNOME Shell's log:\n" + shellLog(3000));
    }
    return reply;
}

std::string GnomeSession::shellStanding() const
{
    std::string standing = "The Shell (pid " + std::to_string(shellPid_) + "): ";
    // The third field of /proc/<pid>/stat, after the name in parentheses, is the state (R, S, D,
    // Z, …); wchan names the kernel function a sleeping process waits in.
    const std::string stat = readFile("/proc/" + std::to_string(shellPid_) + "/stat");
    // rfind is used because the process name inside the parentheses may itself hold ')'. In "1234
    // (gnome-shell) S …" the state letter sits two characters after the last ')'.
    const size_t close = stat.rfind(')');
    // A Shell that was never started, or whose stat is unreadable or cut short, counts as gone.
    if (shellPid_ <= 0 || close == std::string::npos || close + 2 >= stat.size()) {
        return standing + "gone.";
    }
    standing += std::string("state ") + stat[close + 2] + ", waiting in "
        + readFile("/proc/" + std::to_string(shellPid_) + "/wchan");
    // The name's owner answers a ping on its connection's own thread, whatever its main loop
    // does: an answer with no reply to the call says the call was lost or the main loop is
    // held; no answer, that the connection itself is stuck or gone.
    standing += nameOwned(QStringLiteral("local.ostrel.TestDesktop"))
        ? "; the tests' extension's name is owned"
        : "; the tests' extension's name has no owner";
    // The ping has a two-second limit, so a stuck connection cannot hold up the failure report.
    const QDBusMessage ping =
        call(QStringLiteral("local.ostrel.TestDesktop"), QStringLiteral("/"),
             QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"), {}, 2000);
    standing += ping.type() == QDBusMessage::ReplyMessage
        ? ", and its connection answers a ping."
        : ", and its connection does not answer a ping (" + ping.errorMessage().toStdString()
            + ").";
    return standing;
}

bool GnomeSession::nameOwned(const QString &name) const
{
    const QDBusMessage reply =
        call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {name});
    // Any error counts as not owned.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

void GnomeSession::startShell()
{
    // A running Shell is left as it is, so calling this twice starts one Shell.
    if (shellPid_ > 0) {
        return;
    }
    // Left by a Shell that crashed soon after its start, it would keep extensions off.
    std::error_code ignored;
    // Old Xwayland authority files are removed too, so waitForShell picks up only the file the new
    // Mutter writes.
    fs::remove(runtime_ + "/gnome-shell-disable-extensions", ignored);
    for (const auto &entry : fs::directory_iterator(runtime_, ignored)) {
        if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
            fs::remove(entry.path(), ignored);
        }
    }
    // The program's extension comes up when it is there for this Shell, turned on, and user
    // extensions are.
    const std::string folder =
        fs::exists(extensionFolder()) ? extensionFolder() : extensionFolder(ExtensionPlace::system);
    const QJsonArray versions =
        QJsonDocument::fromJson(QByteArray::fromStdString(readFile(folder + "/metadata.json")))
            .object()
            .value(QStringLiteral("shell-version"))
            .toArray();
    // All four must hold. The list checks are substring searches on gsettings' text. Example: on
    // Shell 46 with metadata ["45"], this is false, so waitForShell does not wait for
    // local.ostrel.Shell.
    extensionExpected_ = versions.contains(QString::number(shellMajorVersion()))
        && setting("org.gnome.shell", "enabled-extensions").find(extensionUuid())
            != std::string::npos
        && setting("org.gnome.shell", "disabled-extensions").find(extensionUuid())
            == std::string::npos
        && setting("org.gnome.shell", "disable-user-extensions") == "false";
    // Cleared so that waitForShell fills them from the new Shell's Xwayland.
    xDisplay_.clear();
    xauthority_.clear();
    std::vector<std::string> argv{"gnome-shell", "--headless", "--wayland", "--wayland-display",
                                  waylandDisplay_};
    for (const std::string &monitor : options_.monitors) {
        // One --virtual-monitor argument is added for each entry of options_.monitors.
        argv.insert(argv.end(), {"--virtual-monitor", monitor});
    }
    // Opened for appending, so the logs of successive Shells pile up in one shell.log, whose tail
    // shellLog returns.
    const int log =
        open((dir_ + "/shell.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The Shell runs in the namespace without the X and Wayland variables that sessionEnvironment
    // would otherwise give it.
    shellPid_ = spawn(argv, {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"}, true, -1, log);
    ::close(log);
    waitForShell();
}

void GnomeSession::waitForShell()
{
    // One 60-second deadline covers all four waits below: the extension's answer, the authority
    // file, Xwayland, then the program's extension if one is expected.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    const auto failed = [&](const std::string &what) {
        return failure(what + "; the Shell's log ends:\n" + shellLog());
    };
    while (true) {
        if (Clock::now() > deadline) {
            throw failed("the Shell did not come up within a minute");
        }
        int status = 0;
        // WNOHANG reaps a Shell that already ended without blocking. shellPid_ is zeroed so
        // stopShell does not stop it again.
        if (waitpid(shellPid_, &status, WNOHANG) == shellPid_) {
            shellPid_ = 0;
            throw failed("gnome-shell ended at its start ("
                         + (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                : "status " + std::to_string(WEXITSTATUS(status)))
                         + ")");
        }
        // Polls every 20 ms until the tests' extension reports a non-empty X display and Ready.
        if (nameOwned(QStringLiteral("local.ostrel.TestDesktop"))) {
            const QString display =
                callDesktop(QStringLiteral("XDisplay")).arguments().value(0).toString();
            if (!display.isEmpty()
                && callDesktop(QStringLiteral("Ready")).arguments().value(0).toBool()) {
                xDisplay_ = display.toStdString();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Mutter writes the X authority of its Xwayland into the runtime folder.
    while (xauthority_.empty()) {
        std::error_code error;
        // The last matching entry wins. startShell removed any earlier ones.
        for (const auto &entry : fs::directory_iterator(runtime_, error)) {
            if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) {
                xauthority_ = entry.path().string();
            }
        }
        if (xauthority_.empty()) {
            if (Clock::now() > deadline) {
                throw failed("Mutter wrote no X authority");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Runs inside the namespace, where Xwayland's sockets are. Each attempt is capped at 10
    // seconds.
    while (run({"xdpyinfo"}, {}, true, std::chrono::seconds(10)).exitCode != 0) {
        if (Clock::now() > deadline) {
            throw failed("Xwayland on " + xDisplay_ + " did not answer");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Skipped when startShell worked out that the program's extension would not load.
    while (extensionExpected_ && !nameOwned(QStringLiteral("local.ostrel.Shell"))) {
        if (Clock::now() > deadline) {
            throw failed("the program's extension did not come up");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void GnomeSession::stopShell()
{
    // The remote desktop session is stopped first, while the Shell can still answer.
    closeRemoteDesktop();
    if (shellPid_ <= 0) {
        return;
    }
    terminate(shellPid_);
    shellPid_ = 0;
    // Its clients went with it: the Wayland ones lost their compositor, the X ones Xwayland.
    for (const ShellClient &client : clients_) {
        terminate(client.pid);
        if (client.stdinFd >= 0) {
            ::close(client.stdinFd);
        }
    }
    clients_.clear();
    xDisplay_.clear();
}

// Returns the last bytes of the log, or all of it when the log is shorter.
std::string GnomeSession::shellLog(size_t bytes) const
{
    const std::string log = readFile(dir_ + "/shell.log");
    return log.size() > bytes ? log.substr(log.size() - bytes) : log;
}

bool GnomeSession::waitUntil(const std::function<bool()> &condition,
                             std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The condition is checked at least once and polled every 10 ms, and the method returns true
    // as soon as it holds.
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The read end becomes the client's stdin, and the session keeps the write end in clients_ until
// close or stopShell. The window id is unknown here and is filled in by openWindows.
ShellClient GnomeSession::launch(const WindowPlan &plan)
{
    const harness::WindowCommand command = harness::windowCommand(plan);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw failure("pipe failed");
    }
    ShellClient client;
    client.title = plan.title;
    client.pid = spawn(command.argv, command.environment, true, fds[0]);
    ::close(fds[0]);
    client.stdinFd = fds[1];
    clients_.push_back(client);
    return client;
}

ShellClient GnomeSession::openWindow(const WindowPlan &plan)
{
    return openWindows({plan}).front();
}

// All clients are started before one shared wait. Windows are matched by title. The wait is 20
// seconds plus half a second per plan, using integer division, so five plans give 22 seconds.
std::vector<ShellClient> GnomeSession::openWindows(const std::vector<WindowPlan> &plans)
{
    std::vector<ShellClient> opened;
    for (const WindowPlan &plan : plans) {
        opened.push_back(launch(plan));
    }
    std::vector<bool> found(opened.size(), false);
    waitUntil(
        [&] {
            const std::vector<ShellWindow> shown = windows();
            bool all = true;
            for (size_t i = 0; i < opened.size(); ++i) {
                for (const ShellWindow &window : shown) {
                    if (!found[i] && window.title == opened[i].title) {
                        opened[i].window = window.id;
                        found[i] = true;
                    }
                }
                all = all && found[i];
            }
            return all;
        },
        std::chrono::seconds(20 + plans.size() / 2));
    for (size_t i = 0; i < opened.size(); ++i) {
        if (!found[i]) {
            throw failure("the window \"" + opened[i].title + "\" did not appear");
        }
        // The window id is copied into the stored client by pid, so close can later wait for that
        // window to go.
        for (ShellClient &client : clients_) {
            if (client.pid == opened[i].pid) {
                client.window = opened[i].window;
            }
        }
    }
    // Maximized once shown, as a person does it: Mutter 48 leaves an X client that maps itself
    // maximized at its own size, and every Mutter maximizes a window it is asked to.
    for (size_t i = 0; i < opened.size(); ++i) {
        // Only plans that ask for it are maximized, and each must report maximized before the
        // method returns.
        if (!plans[i].maximized) {
            continue;
        }
        setState(opened[i].window, "maximized");
        if (!waitUntil([&] {
                const std::optional<ShellWindow> now = window(opened[i].window);
                return now && now->maximized;
            })) {
            throw failure("the window \"" + opened[i].title + "\" was not maximized");
        }
    }
    return opened;
}

void GnomeSession::close(const ShellClient &client)
{
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [&](const ShellClient &c) { return c.pid == client.pid; });
    // A client this session no longer holds is ignored.
    if (it == clients_.end()) {
        return;
    }
    ::close(it->stdinFd);
    terminate(it->pid);
    clients_.erase(it);
    waitUntil([&] { return !window(client.window); });
}

void GnomeSession::closeAll()
{
    // Each close removes one entry, so the loop ends.
    while (!clients_.empty()) {
        close(clients_.back());
    }
}

std::vector<ShellWindow> GnomeSession::windows()
{
    const QString json = callDesktop(QStringLiteral("Windows")).arguments().value(0).toString();
    std::vector<ShellWindow> out;
    for (const QJsonValue value : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = value.toObject();
        // Windows the extension reports as not shown are dropped, so every method built on this
        // one sees shown windows only.
        if (!o.value(QStringLiteral("shown")).toBool()) {
            continue;
        }
        ShellWindow window;
        window.id = quint64(o.value(QStringLiteral("id")).toDouble());
        window.title = o.value(QStringLiteral("title")).toString().toStdString();
        window.pid = o.value(QStringLiteral("pid")).toInt();
        window.wmClass = o.value(QStringLiteral("wmClass")).toString().toStdString();
        window.client = o.value(QStringLiteral("client")).toString().toStdString();
        window.frame = rectOf(o.value(QStringLiteral("frame")));
        window.minimized = o.value(QStringLiteral("minimized")).toBool();
        window.maximized = o.value(QStringLiteral("maximized")).toBool();
        window.focused = o.value(QStringLiteral("focused")).toBool();
        window.stackPosition = o.value(QStringLiteral("stackPosition")).toInt();
        out.push_back(window);
    }
    return out;
}

std::optional<ShellWindow> GnomeSession::window(quint64 id)
{
    // Returns nothing when the window is gone or not shown.
    for (const ShellWindow &window : windows()) {
        if (window.id == id) {
            return window;
        }
    }
    return std::nullopt;
}

std::vector<ShellMonitor> GnomeSession::monitors()
{
    const QString json = callDesktop(QStringLiteral("Monitors")).arguments().value(0).toString();
    std::vector<ShellMonitor> out;
    for (const QJsonValue value : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonObject o = value.toObject();
        // One entry per element of the extension's JSON, in the order it lists them.
        out.push_back({o.value(QStringLiteral("index")).toInt(),
                       o.value(QStringLiteral("connector")).toString().toStdString(),
                       rectOf(o.value(QStringLiteral("frame"))),
                       o.value(QStringLiteral("scale")).toDouble(),
                       o.value(QStringLiteral("primary")).toBool(),
                       rectOf(o.value(QStringLiteral("workArea")))});
    }
    return out;
}

quint32 GnomeSession::keyBinding(quint32 keycode, quint32 modifiers)
{
    // Returns the first value of the extension's KeyBound reply, as given.
    return callDesktop(QStringLiteral("KeyBound"), {keycode, modifiers})
        .arguments()
        .value(0)
        .toUInt();
}

void GnomeSession::answerProgramOnce(const std::string &what, const QString &json)
{
    // The program's extension uuid is passed along with what and json.
    callDesktop(QStringLiteral("AnswerOnce"),
                {QString::fromStdString(extensionUuid()), QString::fromStdString(what), json});
}

void GnomeSession::moveResize(quint64 window, const ShellRect &frame)
{
    callDesktop(QStringLiteral("MoveResize"),
                {qulonglong(window), frame.x, frame.y, frame.width, frame.height});
    // A person's move is done once the window stands there; a client that keeps its own size
    // leaves the frame elsewhere, which the test then reads.
    waitUntil(
        [&] {
            const std::optional<ShellWindow> now = this->window(window);
            return !now || now->frame == frame;
        },
        std::chrono::seconds(5));
}

void GnomeSession::setState(quint64 window, const std::string &state)
{
    callDesktop(QStringLiteral("SetState"), {qulonglong(window), QString::fromStdString(state)});
}

QString GnomeSession::remoteDesktop()
{
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QString sessionInterface = service + QStringLiteral(".Session");
    // Created and started once, then reused until closeRemoteDesktop clears the path.
    if (remoteDesktop_.isEmpty()) {
        const QDBusMessage created =
            call(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service,
                 QStringLiteral("CreateSession"));
        if (created.type() != QDBusMessage::ReplyMessage) {
            throw failure("no remote desktop session: " + created.errorMessage().toStdString());
        }
        // CreateSession replies with the session's object path, which every later input call is
        // addressed to.
        const QString path = qvariant_cast<QDBusObjectPath>(created.arguments().value(0)).path();
        const QDBusMessage started = call(service, path, sessionInterface, QStringLiteral("Start"));
        if (started.type() != QDBusMessage::ReplyMessage) {
            throw failure("the remote desktop session did not start: "
                          + started.errorMessage().toStdString());
        }
        remoteDesktop_ = path;
    }
    return remoteDesktop_;
}

void GnomeSession::pointerButton(quint32 evdevCode, bool pressed)
{
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    // The evdev code is sent as a signed 32-bit integer.
    const QDBusMessage reply =
        call(service, remoteDesktop(), service + QStringLiteral(".Session"),
             QStringLiteral("NotifyPointerButton"), {qint32(evdevCode), pressed});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw failure("a pointer button did not reach the Shell: "
                      + reply.errorMessage().toStdString());
    }
}

void GnomeSession::pointerMotion(double dx, double dy)
{
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QDBusMessage reply = call(service, remoteDesktop(), service + QStringLiteral(".Session"),
                                    QStringLiteral("NotifyPointerMotionRelative"), {dx, dy});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw failure("a pointer motion did not reach the Shell: "
                      + reply.errorMessage().toStdString());
    }
}

// Keys go down in order and come up in reverse. For {Ctrl, Alt, T}: Ctrl, Alt, T down, then T,
// Alt, Ctrl up. Without awaitShell, the messages are sent without waiting for replies.
void GnomeSession::pressKeys(const std::vector<quint32> &evdevCodes, bool awaitShell)
{
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QString sessionInterface = service + QStringLiteral(".Session");
    // Makes sure remoteDesktop_ holds a started session, because the lambda uses the member
    // directly.
    remoteDesktop();
    auto press = [&](quint32 code, bool down) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, remoteDesktop_, sessionInterface, QStringLiteral("NotifyKeyboardKeycode"));
        message.setArguments({code, down});
        if (!awaitShell) {
            // The Shell takes the messages of one connection in the order they were sent.
            if (!bus().send(message)) {
                throw failure("a key press was not sent: "
                              + bus().lastError().message().toStdString());
            }
            return;
        }
        const QDBusMessage reply = bus().call(message);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            throw failure("a key press did not reach the Shell: "
                          + reply.errorMessage().toStdString());
        }
    };
    for (const quint32 code : evdevCodes) {
        press(code, true);
    }
    for (auto it = evdevCodes.rbegin(); it != evdevCodes.rend(); ++it) {
        press(*it, false);
    }
}

void GnomeSession::closeRemoteDesktop()
{
    if (remoteDesktop_.isEmpty()) {
        return;
    }
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    // The reply is not checked, and the path is cleared anyway, so the next remoteDesktop() makes
    // a new session.
    call(service, remoteDesktop_, service + QStringLiteral(".Session"), QStringLiteral("Stop"));
    remoteDesktop_.clear();
}

namespace {

// What gnome_monitors.py --state says.
QJsonObject monitorsState(GnomeSession &session)
{
    // Runs outside the namespace, because the script only needs the session bus.
    const CommandResult state =
        session.run({"/usr/bin/python3", OSTREL_GNOME_MONITORS_SCRIPT, "--state"}, {}, false);
    if (state.exitCode != 0) {
        throw failure("Mutter did not say what its monitors are: " + state.output);
    }
    // Output that does not parse gives an empty object, which reads as no monitors and no logical
    // layout.
    return QJsonDocument::fromJson(QByteArray::fromStdString(state.output)).object();
}

std::vector<std::string> connectorsOf(const QJsonObject &state)
{
    std::vector<std::string> connectors;
    // Connectors are kept in the order the script lists them.
    for (const QJsonValue monitor : state.value(QStringLiteral("monitors")).toArray()) {
        connectors.push_back(
            monitor.toObject().value(QStringLiteral("connector")).toString().toStdString());
    }
    return connectors;
}

} // namespace

bool GnomeSession::logicalLayout()
{
    return monitorsState(*this).value(QStringLiteral("logical")).toBool();
}

int GnomeSession::layoutWidth(int pixels, double scale)
{
    // Example: 2560 pixels at scale 2 give 1280 in a logical layout and 2560 otherwise. lround
    // rounds halves away from zero.
    return logicalLayout() ? int(std::lround(pixels / scale)) : pixels;
}

std::string GnomeSession::connectorNow(const std::string &connector)
{
    const std::vector<std::string> now = connectorsOf(monitorsState(*this));
    if (std::find(now.begin(), now.end(), connector) != now.end()) {
        return connector;
    }
    // Mutter keeps its monitors in order; one that came back under a new name stands where
    // the old one stood.
    const auto at = std::find(firstConnectors_.begin(), firstConnectors_.end(), connector);
    const size_t index = size_t(at - firstConnectors_.begin());
    if (at == firstConnectors_.end() || index >= now.size()) {
        throw failure("no monitor " + connector);
    }
    return now[index];
}

void GnomeSession::applyMonitors(const std::vector<MonitorPlacement> &placements)
{
    std::vector<std::string> argv{"/usr/bin/python3", OSTREL_GNOME_MONITORS_SCRIPT};
    for (const MonitorPlacement &p : placements) {
        std::ostringstream text;
        // Each placement becomes one argument, "connector,x,y,scale,primary", for example
        // "C,1920,0,1.5,0".
        text << connectorNow(p.connector) << ',' << p.x << ',' << p.y << ',' << p.scale << ','
             << (p.primary ? 1 : 0);
        argv.push_back(text.str());
    }
    const CommandResult applied = run(argv, {}, false);
    if (applied.exitCode != 0) {
        throw failure("the monitors were not applied: " + applied.output);
    }
}

void GnomeSession::screenshot(const ShellRect &area, const std::string &path)
{
    // Area screenshot: the rectangle and the target path go to the extension's ScreenshotArea.
    callDesktop(QStringLiteral("ScreenshotArea"),
                {area.x, area.y, area.width, area.height, QString::fromStdString(path)});
}

void GnomeSession::screenshot(const std::string &path)
{
    // Full-screen screenshot, written to the given path through the extension's Screenshot call.
    callDesktop(QStringLiteral("Screenshot"), {QString::fromStdString(path)});
}

} // namespace ostrel::test
