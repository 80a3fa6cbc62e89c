/*
 * Helpers that find, start, watch and end the harness's child processes. startChild forks each
 * child into its own process group that dies with the test process by SIGKILL, optionally inside
 * given network and mount namespaces and a given root, with its output sent to a log or to given
 * descriptors. runToEnd builds on it: it hands the start function a pipe, reads the child's output
 * until end of file, waits for the exit and, when the time runs out, ends the whole group with
 * terminateGroup. readLine, readToEnd and waitForExit take an absolute deadline rather than a
 * duration, so several steps in a row share one timeout.
 */
#include "ChildProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// This process's environment, which environmentWith copies.
extern char **environ;

namespace ostrel::test::harness {

namespace {

// Milliseconds left until the deadline, clamped to 0 through 2^30 so the count fits poll's int
// timeout; a deadline already past gives 0.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 1 << 30));
}

} // namespace

// A name with a slash is checked as given; otherwise each PATH entry is tried in order (an empty
// entry means the current folder, and "/usr/bin:/bin" stands in when PATH is unset), and the first
// executable match wins.
std::optional<std::string> findProgram(const std::string &program)
{
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0 ? std::optional(program) : std::nullopt;
    }
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string requireProgram(const std::string &program)
{
    if (std::optional<std::string> found = findProgram(program)) {
        return *found;
    }
    throw std::runtime_error(program + " is not installed (see scripts/packages.txt)");
}

// A change "NAME=VALUE" sets NAME, and a change without '=' removes it, because nameOf then
// returns the whole entry. Example: changes {"HOME=/x", "DISPLAY"} drop HOME and DISPLAY from the
// copy of environ, then append HOME=/x.
std::vector<std::string> environmentWith(const std::vector<std::string> &changes)
{
    std::vector<std::string> out;
    auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced =
            std::any_of(changes.begin(), changes.end(),
                        [&](const std::string &c) { return nameOf(c) == nameOf(entry); });
        if (!replaced) {
            out.push_back(entry);
        }
    }
    for (const std::string &change : changes) {
        if (change.find('=') != std::string::npos) {
            // Removing earlier matches first means that of two changes with the same name, only
            // the last one stays.
            out.erase(
                std::remove_if(out.begin(), out.end(),
                               [&](const std::string &e) { return nameOf(e) == nameOf(change); }),
                out.end());
            out.push_back(change);
        }
    }
    return out;
}

// Missing parent folders are created and errors from that are ignored; the result tells only
// whether the stream is still good after the write.
bool writeFile(const std::string &path, const std::string &text)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return bool(out);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tail(const std::string &path, size_t bytes)
{
    const std::string all = readFile(path);
    return all.size() > bytes ? all.substr(all.size() - bytes) : all;
}

// `buffer` keeps the bytes read past the newline, so a later call with the same buffer returns the
// next line without reading again. The line excludes the '\n'. The result is false at the
// deadline, on a poll error, at end of file or on a read error; any partial line stays in the
// buffer.
bool readLine(int fd, std::string &buffer, std::string &line, Clock::time_point deadline)
{
    for (;;) {
        const auto newline = buffer.find('\n');
        if (newline != std::string::npos) {
            line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            return true;
        }
        const int left = millisecondsUntil(deadline);
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, left);
        // A poll interrupted by a signal is retried, and the time left is worked out again from
        // the deadline.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, size_t(n));
    }
}

// One-shot form: any bytes after the first line are lost.
bool readLine(int fd, std::string &line, Clock::time_point deadline)
{
    std::string buffer;
    return readLine(fd, buffer, line, deadline);
}

// The result is true at end of file or on a read error, and false at the deadline. A poll that
// times out or fails loops back, so the deadline check is what ends the loop.
bool readToEnd(int fd, std::string &output, Clock::time_point deadline)
{
    char chunk[4096];
    for (;;) {
        const int left = millisecondsUntil(deadline);
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) {
            continue;
        }
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            return true;
        }
        output.append(chunk, size_t(n));
    }
}

// The child is checked with WNOHANG every 2 ms, which also reaps it. The result is its exit code,
// -1 if it died by a signal, or nullopt at the deadline.
std::optional<int> waitForExit(pid_t pid, Clock::time_point deadline)
{
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

// When kill on the group fails with ESRCH, no member is left. Otherwise /proc is scanned for any
// process in the group that is not a zombie or dead, so a group that holds only zombies counts as
// ended.
bool groupRuns(pid_t group)
{
    if (kill(-group, 0) != 0 && errno == ESRCH) {
        return false;
    }
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses.
        const size_t end = stat.rfind(')');
        if (end == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(end + 1));
        char state = 0;
        long parent = 0, processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z'
            && state != 'X') {
            return true;
        }
    }
    return false;
}

// SIGTERM goes to the group and also to pid itself. The loop waits for pid to be reaped (ECHILD
// counts as reaped) and for the group to empty. After `patience`, SIGKILL goes to the group, and a
// pid not yet reaped is killed and waited for with blocking. A pid of 0 or less is ignored, since
// kill(-0) would signal this process's own group.
void terminateGroup(pid_t pid, std::chrono::milliseconds patience)
{
    if (pid <= 0) {
        return;
    }
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + patience;
    bool reaped = false;
    while (Clock::now() < deadline) {
        if (!reaped) {
            const pid_t r = waitpid(pid, nullptr, WNOHANG);
            reaped = r == pid || (r < 0 && errno == ECHILD);
        }
        if (reaped && !groupRuns(pid)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(-pid, SIGKILL); // whatever ignored its SIGTERM
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

pid_t startChild(const ChildStart &start)
{
    // Everything that allocates happens before fork.
    std::vector<char *> args;
    for (const std::string &a : start.argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &v : start.environment) {
        envp.push_back(const_cast<char *>(v.c_str()));
    }
    envp.push_back(nullptr);
    // The log is opened close-on-exec; dup2 clears that flag only on the copies at 1 and 2.
    const int logFd = start.logPath.empty()
        ? -1
        : open(start.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The working folder is read before fork so that the child, after its chroot into rootFd, can
    // return to the same path inside the new root, or to "/" if that path is not there.
    char folder[4096] = {};
    if (start.rootFd >= 0 && !getcwd(folder, sizeof folder)) {
        folder[0] = '/';
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        if (logFd >= 0) {
            close(logFd);
        }
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The parent repeats setpgid at 578, so the group exists whichever side runs first;
        // terminateGroup relies on pid being the group id.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the death signal would never come, so the
        // child quits.
        if (getppid() != parent) {
            _exit(127);
        }
        // Exit code 126 marks a failure to join a namespace or the root, apart from 127 for a
        // failed exec.
        if ((start.netNamespaceFd >= 0 && setns(start.netNamespaceFd, CLONE_NEWNET) != 0)
            || (start.mountNamespaceFd >= 0 && setns(start.mountNamespaceFd, CLONE_NEWNS) != 0)) {
            _exit(126);
        }
        if (start.rootFd >= 0) {
            if (fchdir(start.rootFd) != 0 || chroot(".") != 0) {
                _exit(126);
            }
            if (chdir(folder) != 0) {
                (void)!chdir("/");
            }
        }
        // stdin defaults to /dev/null; stdout and stderr default to the log, and stay inherited
        // when there is none.
        dup2(start.stdinFd >= 0 ? start.stdinFd : open("/dev/null", O_RDONLY), STDIN_FILENO);
        if (const int out = start.stdoutFd >= 0 ? start.stdoutFd : logFd; out >= 0) {
            dup2(out, STDOUT_FILENO);
        }
        if (const int err = start.stderrFd >= 0 ? start.stderrFd : logFd; err >= 0) {
            dup2(err, STDERR_FILENO);
        }
        // dup2(3, 3) would leave close-on-exec set, so a descriptor already at 3 only has the flag
        // cleared.
        if (start.fd3 == 3) {
            fcntl(3, F_SETFD, 0);
        } else if (start.fd3 >= 0) {
            dup2(start.fd3, 3);
        }
        for (const int fd : start.keepFds) {
            fcntl(fd, F_SETFD, 0);
        }
        // execve does not search PATH, so `program` must be a path, such as one from
        // requireProgram.
        execve(start.program.c_str(), args.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);
    if (logFd >= 0) {
        close(logFd);
    }
    return pid;
}

// Both ends of the pipe are close-on-exec, so only the copy the child duplicates survives exec.
// The write end is closed here after start returns, so end of file comes once the child's copies
// close. If start throws, both ends are closed and the exception passes on.
CommandResult runToEnd(const std::function<pid_t(int outputFd)> &start,
                       std::chrono::milliseconds timeout)
{
    CommandResult result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        result.output = "no pipe for the command's output";
        return result;
    }
    pid_t pid = 0;
    try {
        pid = start(out[1]);
    } catch (...) {
        close(out[0]);
        close(out[1]);
        throw;
    }
    close(out[1]);
    const auto deadline = Clock::now() + timeout;
    // Reading and waiting share one deadline. A descendant that keeps the pipe open holds
    // readToEnd until the deadline, and on a timeout the output is cut short and exitCode keeps
    // its default.
    readToEnd(out[0], result.output, deadline);
    close(out[0]);
    if (const std::optional<int> exitCode = waitForExit(pid, deadline)) {
        result.exitCode = *exitCode;
        return result;
    }
    terminateGroup(pid, std::chrono::seconds(3));
    result.output += "\n(the command did not end in time)";
    return result;
}

} // namespace ostrel::test::harness
