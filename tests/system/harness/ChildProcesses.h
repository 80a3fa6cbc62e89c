#pragma once

// What every test desktop's harness (the X server's, KWin's, GNOME Shell's) does alike with the
// processes it starts and the files it writes: finds programs, builds a sealed environment,
// starts a child in a process group of its own that dies with the tests, reads its lines and
// output, and ends the whole group. No test framework, so benchmarks use it too.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::test {

// What a command run to its end said, and how it ended: -1 when a signal ended it or it was still
// running at its deadline.
struct CommandResult {
    int exitCode = -1;
    std::string output;
};

} // namespace ostrel::test

namespace ostrel::test::harness {

using Clock = std::chrono::steady_clock;

// The program's path: found on PATH, or itself where it names a path; nothing where it cannot
// be run.
std::optional<std::string> findProgram(const std::string &program);
// The same, for a program the harness cannot do without: throws std::runtime_error naming it
// where it is not installed. Resolved before fork: the child may only make async-signal-safe
// calls, and a PATH search may allocate.
std::string requireProgram(const std::string &program);

// This process's environment with `changes` replacing or adding entries (NAME=VALUE) or taking
// them out (a bare NAME); of two changes of one name the later wins. Built before fork: the
// child may only make async-signal-safe calls.
std::vector<std::string> environmentWith(const std::vector<std::string> &changes);

// Writes the file whole, making its folder first; false when that failed.
bool writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);
// The file's last `bytes`, for a failure that quotes a log.
std::string tail(const std::string &path, size_t bytes);

// Reads one line from `fd` until the deadline, keeping what came after it in `buffer` for the
// next call; false on timeout or at the end of the file.
bool readLine(int fd, std::string &buffer, std::string &line, Clock::time_point deadline);
// The same for a stream of which only one line is read.
bool readLine(int fd, std::string &line, Clock::time_point deadline);

// Reads what `fd` gives into `output` until its end (true) or the deadline (false).
bool readToEnd(int fd, std::string &output, Clock::time_point deadline);
// The child's exit status once it has ended (-1 when a signal ended it); nothing when it still
// runs at the deadline.
std::optional<int> waitForExit(pid_t pid, Clock::time_point deadline);

// Whether a process of the group still runs (a zombie no longer counts: once its parent is gone
// nobody here may reap it).
bool groupRuns(pid_t group);

// Gives the whole group its SIGTERM and up to `patience` to act on it (the leader reaped and
// every process of the group gone) before whatever is left is killed.
void terminateGroup(pid_t pid, std::chrono::milliseconds patience);

// One child to start.
struct ChildStart {
    // The program's path (see `findProgram`) and its arguments, the first naming it.
    std::string program;
    std::vector<std::string> argv;
    // The child's whole environment.
    std::vector<std::string> environment;
    // Where the child's output goes unless `stdoutFd` or `stderrFd` takes it (appended); none
    // when empty.
    std::string logPath;
    // -1: /dev/null (stdin), the log (stdout and stderr).
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    // Handed on as the child's descriptor 3, where not -1.
    int fd3 = -1;
    // Handed on at their own numbers.
    std::vector<int> keepFds;
    // Namespaces (from /proc/<pid>/ns) the child joins before it runs the program; -1: none.
    int netNamespaceFd = -1;
    int mountNamespaceFd = -1;
    // The root the child takes once in the mount namespace (/proc/<pid>/root of a process
    // there), keeping its working folder's path; -1: the namespace's own root. Joining a mount
    // namespace leaves a chroot (a Debian root the tests run in), which this keeps.
    int rootFd = -1;
};

// Starts the child in a process group of its own, so that ending the group ends whatever it
// starts, and makes it die with this process. Throws std::runtime_error when fork fails.
pid_t startChild(const ChildStart &start);

// Runs a command to its end, bounded by `timeout`: `start` starts it with its output going to the
// descriptor it is handed and answers its process; one still running at the deadline is ended
// with its group, and its output says so.
CommandResult runToEnd(const std::function<pid_t(int outputFd)> &start,
                       std::chrono::milliseconds timeout);

} // namespace ostrel::test::harness
