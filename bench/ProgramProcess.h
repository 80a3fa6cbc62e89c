#pragma once

// The built `ostrel` executable as a user's session starts it, for the benchmarks that measure
// the program from outside: a home folder of its own (store, settings, runtime folder), a process
// started on a given display, its readiness (it listens for later starts only once its panel can
// show the layouts) and its orderly end.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::bench {

// A home folder of the benchmark's user: XDG_DATA_HOME (the store's parent), XDG_CONFIG_HOME
// (the settings), XDG_CACHE_HOME and XDG_RUNTIME_DIR (the socket) inside it. `pattern` names the
// folder as QTemporaryDir takes it.
struct ProgramHome {
    QTemporaryDir dir;
    std::string runtime;
    std::vector<std::string> environment;

    ProgramHome(const QString &pattern, const std::string &display)
        : dir(pattern)
    {
        runtime = dir.filePath(QStringLiteral("runtime")).toStdString();
        QDir().mkpath(QString::fromStdString(runtime));
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        const std::string home = dir.path().toStdString();
        environment = {
            "PATH=/usr/bin:/bin",
            "DISPLAY=" + display,
            "HOME=" + home,
            "XDG_DATA_HOME=" + dataFolder().toStdString(),
            "XDG_CONFIG_HOME=" + configFolder().toStdString(),
            "XDG_CACHE_HOME=" + home + "/cache",
            "XDG_RUNTIME_DIR=" + runtime,
            "QT_QPA_PLATFORM=xcb",
            // No buses: nothing of the machine's own session takes part.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-session-bus",
            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + home + "/no-system-bus",
        };
    }

    // The store lives in "Ostrel" here, as StorePaths::inFolder makes it.
    QString dataFolder() const { return dir.filePath(QStringLiteral("data")); }
    // QSettings' user folder: the settings file is "Ostrel/Ostrel.conf" here.
    QString configFolder() const { return dir.filePath(QStringLiteral("config")); }
    std::string socketPath() const { return runtime + "/ostrel.socket"; }
};

// Starts `argv` (its first word looked up in PATH) in `home`, with `extraEnvironment` added; its
// standard error goes to `standardError` (appended) when that is not empty. 0 when it could not
// be started.
inline pid_t startProgram(const std::vector<std::string> &argv, const ProgramHome &home,
                          const std::vector<std::string> &extraEnvironment = {},
                          const std::string &standardError = {})
{
    std::vector<std::string> entries = home.environment;
    entries.insert(entries.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char *> env;
    for (const std::string &entry : entries) {
        env.push_back(const_cast<char *>(entry.c_str()));
    }
    env.push_back(nullptr);
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!standardError.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardError.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : 0;
}

// A connection to the program's socket, or -1 while it does not listen.
inline int connectTo(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until the program listens for later starts (its store is open, its hot keys grabbed and
// its panel's content built), without asking it for anything; false when it ended first or did
// not get there before the timeout.
inline bool waitUntilListening(pid_t pid, const ProgramHome &home,
                               std::chrono::milliseconds timeout = std::chrono::minutes(3))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = connectTo(home.socketPath());
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The processor time every thread of the process has had so far (the scheduler's own count, in
// nanoseconds), whatever else the machine runs; zero when the process is gone.
inline std::chrono::nanoseconds processorTime(pid_t pid)
{
    std::chrono::nanoseconds total{0};
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedule(task.path() / "schedstat");
        long long onProcessor = 0;
        if (schedule >> onProcessor) {
            total += std::chrono::nanoseconds(onProcessor);
        }
    }
    return total;
}

// Asks the program to quit as a session's end does, and waits for it; its exit status.
inline int stopProgram(pid_t pid)
{
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace ostrel::bench
