// The program's road on a private X server (Xorg dummy with two monitors, a session bus and an
// XEmbed tray at the top of the primary monitor) with 20, and then 100, real client windows of as
// many processes, once under each common window manager (each window count under each window
// manager in a process of its own, since the program's own windows live on the server they
// arrange):
// - as a person meets it: the built `ostrel` executable started as a session starts it (its tray
//   icon, its panel, its overlays, its hot key), a cold start each time; the global shortcut
//   typed through XTest 3 s after the windows last moved, timed from the moment the key went to
//   the X server until every window stands within 4 px of its saved place, read from outside as
//   a person sees it. The first restore after each start, behind a keyboard switch (the first key
//   of one keyboard after another typed: the first key after login, a switch between a laptop's
//   keyboard and a plugged-in one; a second keyboard of the server's, the X server's test input
//   driver, types before the shortcut) or behind a key of the keyboard that typed last; the later
//   restores of the same run; the floor behind each kind of key (the same moves sent at once
//   by another client right behind such a key, timed the same way); the reacting floor behind
//   each kind of key (the same moves sent by another client the moment it reads a shortcut of
//   its own); beside them the program's processor time (all its threads) from the key press
//   until the windows stood, its own part (from the key until its first write left) and the
//   writes it made per window, both from its debug lines, and how long the X server left another
//   client's request unanswered meanwhile;
// - the program's wiring in this process, from the key press until the restore's result is
//   published, every window moved back with verification;
// - the undo of that restore, from the call until its result is published, every window moved
//   back to where the user had put it, with verification;
// - beside it, in the same run on the same server, two references for the same moves from the
//   same places: the floor (all sent at once by one client and not verified, until every window
//   stands in place) and what a user would script (a loop that runs one `wmctrl` process per
//   window, not verified, until every window stands within 4 px of its place);
// - one capture, as the save button starts it, until the preview is published.
//
// With OSTREL_BENCH_LOGS naming a folder, each start of the executable writes its debug lines
// there (one file per window manager, window count and start), each line stamped with the
// monotonic clock's seconds (Qt's "%{time boot}"), and the benchmark adds when it typed the key
// and when it saw every window in place, on the same clock.

#include "ProgramProcess.h"
#include "RoadCommon.h"
#include "SecondKeyboard.h"
#include "XSession.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/RestoreCoordinator.h"
#include "app/ShortcutCoordinator.h"
#include "platform/RestoredWindowFlashService.h"
#include "program/ProgramWiring.h"

#include "system/KeyPositions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

extern char **environ;

using namespace ostrel;
using bench::median;
using bench::ratio;
using bench::ResultWatch;
using bench::runUntil;

#ifndef OSTREL_EXECUTABLE
#error "OSTREL_EXECUTABLE must name the ostrel executable"
#endif

namespace {

// With the program's debug lines on (QT_LOGGING_RULES="ostrel.*.debug=true"), the marks of the
// wiring's steps among them, on the same clock: when the undo was asked for and when its result
// came.
Q_LOGGING_CATEGORY(benchLog, "ostrel.bench", QtWarningMsg)

// One window in each process; the child run's count comes from `windowCountVariable`.
constexpr int windowCounts[] = {20, 100};
int windowCount = 20;
constexpr int iterations = 10;
// How many times the executable is started for its first restore (half of them behind a keyboard
// switch, half behind a key of the keyboard that typed last: medians of ten each), and how many
// restores follow the first in each of those runs.
constexpr int firstStarts = 20;
constexpr int laterRestoresPerStart = 2;
const Shortcut globalShortcut{40, Shortcut::control | Shortcut::option}; // ⌃⌥K
// Names the window manager of a child run; the parent run starts one child per window manager.
constexpr const char *windowManagerVariable = "OSTREL_BENCH_WINDOW_MANAGER";
constexpr const char *windowCountVariable = "OSTREL_BENCH_WINDOW_COUNT";
// What the user's script waits for, and what a person sees as in place: every window within
// this many pixels of its place.
constexpr int scriptTolerance = 4;
// How long a person has left the desktop alone when the shortcut is typed.
constexpr auto quietBeforeKeyPress = std::chrono::seconds(3);
// Longer than the restore's outlines stay on screen. The floor's moves are followed by the same
// pause before the windows go back: a window manager given the next burst of moves while still
// busy with the last one was measured slower on the step after (on Mutter, Muffin and KWin).
constexpr auto outlinesGone = std::chrono::seconds(2);
// Each timed step starts on a window manager that has finished with the work before it, as a
// user's shortcut press does. A compositing one is still busy for a while after all windows
// stand in place, and longer after the restore's outlines of 100 windows have come and gone:
// with half a second before each step, Mutter at 100 windows took about 500 ms for the floor's
// moves in the restore's loop against 70 ms for the program's first restore after a start. So
// every step, the references included, starts after the same two quiet seconds.
constexpr int quietBeforeEachStepMs = 2000;

void settle()
{
    bench::settle(quietBeforeEachStepMs);
}

// The summary of a result, and the first window's outcome that is not "restored", for a run
// that must say why it stopped.
std::string described(const RestoreResult &result)
{
    QString text = result.summary;
    for (const EntryResult &entry : result.entries) {
        if (entry.outcome != EntryOutcome::restored) {
            text += QStringLiteral(" (%1: %2)").arg(entry.label, entry.detail.value_or(QString()));
            break;
        }
    }
    return text.toStdString();
}

// A client rectangle in root coordinates.
using Rect = test::XSession::Rect;
using SteadyClock = std::chrono::steady_clock;

double milliseconds(SteadyClock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Another client that asks the X server nothing but the input focus, again and again, while a
// step is timed: its longest wait tells how long the server left a client that asks next to
// nothing unanswered, time in which the program's requests, or the floor's, waited just as long.
// Behind a keyboard switch some window managers keep the server busy for tens of milliseconds
// with their work on the new keyboard's map, and this shows how much of a step that was.
class ServerSilence {
public:
    explicit ServerSilence(const std::string &display)
        : connection_(xcb_connect(display.c_str(), nullptr))
    {
    }
    ~ServerSilence()
    {
        stop();
        xcb_disconnect(connection_);
    }
    ServerSilence(const ServerSilence &) = delete;
    ServerSilence &operator=(const ServerSilence &) = delete;

    // One request: when it was sent and how long its answer took.
    struct Wait {
        SteadyClock::time_point asked;
        double milliseconds = 0;
    };

    void start()
    {
        stop();
        waits_.clear();
        asking_ = true;
        thread_ = std::thread([this] {
            while (asking_ && !xcb_connection_has_error(connection_)) {
                const SteadyClock::time_point asked = SteadyClock::now();
                std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                                    nullptr));
                waits_.push_back({asked, milliseconds(SteadyClock::now() - asked)});
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }

    // Every wait since `start`.
    std::vector<Wait> stop()
    {
        asking_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        return waits_;
    }

    // The longest of the waits, in ms; with `until`, only their parts before it.
    static double longest(const std::vector<Wait> &waits,
                          std::optional<SteadyClock::time_point> until = std::nullopt)
    {
        double most = 0;
        for (const Wait &wait : waits) {
            const double part = until
                ? std::min(wait.milliseconds, milliseconds(*until - wait.asked))
                : wait.milliseconds;
            most = std::max(most, part);
        }
        return most;
    }

private:
    xcb_connection_t *connection_;
    std::thread thread_;
    std::atomic<bool> asking_{false};
    std::vector<Wait> waits_; // written by the thread while it runs, read after it ended
};

// Another X client: types on the server's keyboard, and moves windows the way the floor is
// measured: every request sent at once, then nothing but looking until all stand in place.
class OtherClient {
public:
    explicit OtherClient(const std::string &display)
        : c_(xcb_connect(display.c_str(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const char name[] = "_NET_MOVERESIZE_WINDOW";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        moveResize_ = reply ? reply->atom : 0;
        std::free(reply);
    }
    ~OtherClient() { xcb_disconnect(c_); }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    void press(quint32 virtualKeyCode) { key(XCB_KEY_PRESS, virtualKeyCode); }
    void release(quint32 virtualKeyCode) { key(XCB_KEY_RELEASE, virtualKeyCode); }
    void flush() { xcb_flush(c_); }
    // Returns once the server has handled everything sent before.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    // Asks the window manager to put the client at `client`, its frame grown by `extents`
    // (left, right, top, bottom), as a pager does: NorthWest gravity, position and size at once.
    void move(uint32_t window, const Rect &client, const std::vector<uint32_t> &extents)
    {
        constexpr uint32_t northWest = 1, position = 3u << 8, size = 3u << 10, pager = 2u << 12;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = moveResize_;
        event.data.data32[0] = northWest | position | size | pager;
        event.data.data32[1] = uint32_t(client.x - int(extents[0]));
        event.data.data32[2] = uint32_t(client.y - int(extents[2]));
        event.data.data32[3] = uint32_t(client.width);
        event.data.data32[4] = uint32_t(client.height);
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
    }

    // Whether every window's client stands where asked (within `tolerance` pixels on each
    // value), read in one batch.
    bool allPlaced(const std::vector<uint32_t> &windows, const std::vector<Rect> &clients,
                   int tolerance = 0)
    {
        std::vector<bool> placed(windows.size(), false);
        return placeEach(windows, clients, tolerance, placed);
    }

    // Reads, in one batch, the windows not yet marked in `placed` and marks those that stand
    // where asked; whether all are marked now.
    bool placeEach(const std::vector<uint32_t> &windows, const std::vector<Rect> &clients,
                   int tolerance, std::vector<bool> &placed)
    {
        std::vector<size_t> looked;
        std::vector<xcb_get_geometry_cookie_t> sizes;
        std::vector<xcb_translate_coordinates_cookie_t> origins;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (!placed[i]) {
                looked.push_back(i);
                sizes.push_back(xcb_get_geometry(c_, windows[i]));
                origins.push_back(xcb_translate_coordinates(c_, windows[i], root_, 0, 0));
            }
        }
        const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
        for (size_t k = 0; k < looked.size(); ++k) {
            const size_t i = looked[k];
            xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c_, sizes[k], nullptr);
            xcb_translate_coordinates_reply_t *o =
                xcb_translate_coordinates_reply(c_, origins[k], nullptr);
            placed[i] = g && o && near(o->dst_x, clients[i].x) && near(o->dst_y, clients[i].y)
                && near(g->width, clients[i].width) && near(g->height, clients[i].height);
            std::free(g);
            std::free(o);
        }
        return std::all_of(placed.begin(), placed.end(), [](bool p) { return p; });
    }

    // Looks about once a millisecond until every window stands within `tolerance` of its place,
    // as a person watching the screen sees them arrive; when the look that found the last of
    // them was sent. Nothing after 10 s.
    std::optional<SteadyClock::time_point> waitUntilNear(const std::vector<uint32_t> &windows,
                                                         const std::vector<Rect> &clients,
                                                         int tolerance)
    {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
        std::vector<bool> placed(windows.size(), false);
        while (SteadyClock::now() < deadline) {
            const SteadyClock::time_point looked = SteadyClock::now();
            if (placeEach(windows, clients, tolerance, placed)) {
                // One that arrived early may have been sent elsewhere since.
                if (allPlaced(windows, clients, tolerance)) {
                    return looked;
                }
                placed.assign(windows.size(), false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    // Takes every press of the key with exactly these modifiers, as a program's global shortcut
    // does.
    void grabKey(quint32 virtualKeyCode, uint16_t modifiers)
    {
        const xcb_keycode_t code =
            xcb_keycode_t(KeyPositions::xKeyCode(virtualKeyCode).value_or(0));
        xcb_grab_key(c_, 0, root_, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        sync();
    }

    // Waits for a press of a grabbed key, then sends every window to its place at once; when
    // the press was read and when the moves left. Nothing when no press came within 5 s.
    struct Reaction {
        SteadyClock::time_point heard, sent;
    };
    std::optional<Reaction> moveOnKeyPress(const std::vector<uint32_t> &windows,
                                           const std::vector<Rect> &clients,
                                           const std::vector<std::vector<uint32_t>> &extents)
    {
        const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
        while (SteadyClock::now() < deadline) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c_)) {
                const bool pressed = (event->response_type & 0x7f) == XCB_KEY_PRESS;
                std::free(event);
                if (pressed) {
                    Reaction reaction;
                    reaction.heard = SteadyClock::now();
                    for (size_t i = 0; i < windows.size(); ++i) {
                        move(windows[i], clients[i], extents[i]);
                    }
                    flush();
                    reaction.sent = SteadyClock::now();
                    return reaction;
                }
            }
            pollfd readable{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&readable, 1, 100);
        }
        return std::nullopt;
    }

    // Whether a client owns the selection (an atom's name), such as a tray's.
    bool selectionOwned(const std::string &name)
    {
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr);
        if (!atom) {
            return false;
        }
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        return owned;
    }

private:
    void key(uint8_t type, quint32 virtualKeyCode)
    {
        const xcb_keycode_t code =
            xcb_keycode_t(KeyPositions::xKeyCode(virtualKeyCode).value_or(0));
        xcb_test_fake_input(c_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    xcb_connection_t *c_;
    xcb_window_t root_ = 0;
    xcb_atom_t moveResize_ = 0;
};

constexpr quint32 shiftKey = 56;
// The same key as the second keyboard's driver takes it: an X key code.
constexpr uint8_t xShiftKey = 50;
constexpr quint32 controlKey = 59;
constexpr quint32 optionKey = 58;
constexpr quint32 kKey = 40;
// The reacting floor's own shortcut, ⌃⌥J.
constexpr quint32 jKey = 38;
constexpr uint16_t controlAndAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Applications with one window each, half of them on the monitor left of the primary, saved
// as "Work" and then moved elsewhere by the user.
struct Road {
    test::XSession session;
    // The user's home folder: the store and settings the executable and the wiring here share.
    bench::ProgramHome home;
    pid_t sessionBus = 0;
    pid_t accessibilityBus = 0;
    pid_t trayHost = 0;
    std::vector<uint32_t> windows;
    std::vector<std::vector<uint32_t>> extents;
    std::vector<Rect> saved; // the clients where the layout was saved
    std::vector<Rect> moved; // the clients where the user put them afterwards
    std::unique_ptr<ProgramWiring> program;
    pid_t executable = 0;
    std::unique_ptr<OtherClient> other;
    std::unique_ptr<ServerSilence> silence;
    // The client of the reacting floor: it holds its own shortcut and moves the windows when it
    // is pressed.
    std::unique_ptr<OtherClient> reacting;
    // The keyboard that types a key before the shortcut when the shortcut is to come behind a
    // keyboard switch (the shortcut and every other key come through XTest).
    std::unique_ptr<test::SecondKeyboard> keyboard;
    std::string problem;

    explicit Road(test::WindowManager windowManager)
        : session([windowManager] {
            test::XSessionOptions options;
            options.windowManager = windowManager;
            options.secondKeyboard = true;
            return options;
        }())
        , home(QDir::tempPath() + QStringLiteral("/bench_road-XXXXXX"), session.display())
    {
        other = std::make_unique<OtherClient>(session.display());
        silence = std::make_unique<ServerSilence>(session.display());
        reacting = std::make_unique<OtherClient>(session.display());
        reacting->grabKey(jKey, controlAndAlt);
        keyboard = std::make_unique<test::SecondKeyboard>(session.secondKeyboardSocket());
        for (int i = 0; i < windowCount; ++i) {
            // Beyond 20 windows the places repeat, a few pixels apart.
            const int j = i % 20, k = i / 20;
            test::TestWindowPlan windowPlan =
                test::windowOf("RoadApp" + std::to_string(i), (i % 2 ? 60 : 1400) + 25 * j + 7 * k,
                               80 + 25 * j + 7 * k, 500, 350);
            windows.push_back(session.openWindow(windowPlan).window());
        }
        // After the windows: the session takes a window it did not open for a stray one.
        if (!startSessionBus()) {
            std::printf("-- no session bus (dbus-daemon): the program runs without one\n");
        }
        startTrayHost();
        for (uint32_t w : windows) {
            std::vector<uint32_t> e = session.property32(w, "_NET_FRAME_EXTENTS");
            e.resize(4, 0);
            extents.push_back(e);
            saved.push_back(session.clientGeometry(w).value_or(Rect{}));
        }
    }

    ~Road()
    {
        stopExecutable();
        for (pid_t helper : {trayHost, accessibilityBus, sessionBus}) {
            if (helper > 0) {
                bench::stopProgram(helper);
            }
        }
    }

    Road(const Road &) = delete;
    Road &operator=(const Road &) = delete;

    // A session bus of the road's own, as a login starts one, with the accessibility bus's
    // launcher on it; the tray and the program use it. False when it did not start.
    bool startSessionBus()
    {
        const QString config = home.dir.filePath(QStringLiteral("session-bus.conf"));
        {
            std::ofstream out(config.toStdString());
            out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir="
                << home.runtime
                << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                   "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
                   "own=\"*\"/></policy></busconfig>\n";
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const std::string configArgument = "--config-file=" + config.toStdString();
        const char *args[] = {"dbus-daemon", configArgument.c_str(), "--nofork",
                              "--print-address=1", nullptr};
        const int spawned = posix_spawnp(&sessionBus, "dbus-daemon", &actions, nullptr,
                                         const_cast<char **>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string address;
        char c = 0;
        while (spawned == 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            address += c;
        }
        ::close(fds[0]);
        if (spawned != 0 || address.empty()) {
            sessionBus = 0;
            return false;
        }
        for (std::string &entry : home.environment) {
            if (entry.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0) {
                entry = "DBUS_SESSION_BUS_ADDRESS=" + address;
            }
        }
        accessibilityBus = bench::startProgram(
            {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, home, {}, "/dev/null");
        // Started as a login starts it: the program finds it there, with the desktop's
        // accessibility support off, as most people have it.
        if (accessibilityBus > 0) {
            session.waitUntil([&] {
                const test::CommandResult asked = session.run(
                    {"env", "DBUS_SESSION_BUS_ADDRESS=" + address, "dbus-send", "--session",
                     "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"});
                return asked.output.find("boolean true") != std::string::npos;
            });
        }
        return true;
    }

    // A tray at the top right of the primary monitor, as a desktop's panel holds one: the
    // program then lives there, as it does for most people. Without trayer it shows its panel
    // as a window, and says so.
    void startTrayHost()
    {
        trayHost = bench::startProgram({"trayer", "--edge", "top", "--align", "right", "--monitor",
                                        "primary", "--widthtype", "pixel", "--width", "100",
                                        "--height", "24"},
                                       home, {"NO_AT_BRIDGE=1"}, "/dev/null");
        const bool owned = trayHost > 0
            && session.waitUntil([this] { return other->selectionOwned("_NET_SYSTEM_TRAY_S0"); });
        if (!owned) {
            std::printf("-- no tray host (trayer): the program shows its panel as a window\n");
        }
    }

    // Sends every move at once and waits until all stand in place; false after 10 s.
    bool moveAll(const std::vector<Rect> &clients)
    {
        for (size_t i = 0; i < windows.size(); ++i) {
            other->move(windows[i], clients[i], extents[i]);
        }
        other->flush();
        return session.waitUntil([&] { return other->allPlaced(windows, clients); },
                                 std::chrono::seconds(10));
    }

    // The user's script: one `wmctrl` process per window, each run to its end before the next
    // (as a shell loop runs them), then nothing but looking until all stand within 4 px; false
    // after 10 s. wmctrl's -e takes the frame's top left and the client's size.
    bool scriptAll(const std::vector<Rect> &clients)
    {
        for (size_t i = 0; i < windows.size(); ++i) {
            const std::string id = std::to_string(windows[i]);
            const std::string geometry = "0," + std::to_string(clients[i].x - int(extents[i][0]))
                + "," + std::to_string(clients[i].y - int(extents[i][2])) + ","
                + std::to_string(clients[i].width) + "," + std::to_string(clients[i].height);
            const char *args[] = {"wmctrl",         "-i",   "-r", id.c_str(), "-e",
                                  geometry.c_str(), nullptr};
            pid_t child = 0;
            if (posix_spawnp(&child, "wmctrl", nullptr, nullptr, const_cast<char **>(args), environ)
                != 0) {
                return false;
            }
            int status = 0;
            waitpid(child, &status, 0);
        }
        return session.waitUntil(
            [&] { return other->allPlaced(windows, clients, scriptTolerance); },
            std::chrono::seconds(10));
    }

    // Starts the program's wiring in this process on the session's server, with the store and
    // settings of this road; false when its store did not open.
    bool startProgram()
    {
        ProgramWiring::Setup setup;
        setup.display = session.display();
        setup.storePaths = StorePaths::inFolder(home.dataFolder());
        program = std::make_unique<ProgramWiring>(setup);
        AppModel &model = program->model();
        if (!runUntil([&] { return !model.storageStatus().isBootstrapping; })
            || model.storageStatus().storageProblem) {
            problem = "the store did not open";
            return false;
        }
        return true;
    }

    // The wiring in this process, started once; false when it could not be.
    bool ensureProgram() { return program || startProgram(); }

    // Needs the application object, so it runs after the server is up.
    void start()
    {
        // The settings file the executable reads too.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.configFolder());
        if (!startProgram()) {
            return;
        }
        AppModel &model = program->model();
        if (!QCoro::waitFor(model.coordinators().capture.beginSave())
            || model.windowRequests().pendingCapture->entries.size() != windowCount
            || QCoro::waitFor(
                model.coordinators().capture.savePendingLayout(QStringLiteral("Work"), false))) {
            problem = "the layout was not saved";
            return;
        }
        if (model.coordinators().shortcuts.setGlobalShortcut(globalShortcut)) {
            problem = "the shortcut did not register";
            return;
        }
        // Gone before the executable starts: the hot key is the executable's to grab, and the
        // first restore meets nothing that the capture made ready.
        program.reset();
        // The user moves every window: to the other monitor, at another size.
        for (int i = 0; i < windowCount; ++i) {
            const int j = i % 20, k = i / 20;
            const int x = (i % 2 ? 1500 : 80) + 20 * j + 7 * k;
            moved.push_back(
                Rect{x + int(extents[i][0]), 120 + 25 * j + 7 * k + int(extents[i][2]), 420, 300});
        }
        if (!moveAll(moved)) {
            problem = "the window manager did not move the windows where the user puts them";
            return;
        }
    }

    // The floor: every move to the saved places sent at once by another client, timed from the
    // moment they went to the X server until every window stands within 4 px of its place;
    // nothing when they did not all land.
    std::optional<double> timeFloor()
    {
        for (size_t i = 0; i < windows.size(); ++i) {
            other->move(windows[i], saved[i], extents[i]);
        }
        const SteadyClock::time_point sent = SteadyClock::now();
        other->flush();
        const std::optional<SteadyClock::time_point> placed =
            other->waitUntilNear(windows, saved, scriptTolerance);
        if (!placed) {
            return std::nullopt;
        }
        return milliseconds(*placed - sent);
    }

    // A key typed (and let go) on the keyboard that is to have typed last before the next key:
    // XTest's, or the second keyboard. The first key of one keyboard after the other typed makes
    // the server hand the core keyboard the new keyboard's map and tell every client, and each
    // window manager works through that before anything behind it.
    void typeLast(bool onSecondKeyboard)
    {
        if (onSecondKeyboard) {
            keyboard->press(xShiftKey);
            keyboard->release(xShiftKey);
            keyboard->sync();
        } else {
            other->press(shiftKey);
            other->release(shiftKey);
            other->flush();
            other->sync();
        }
    }

    // The floor right behind a key: a key typed through XTest and the floor's moves sent at once
    // behind it, timed from the key until every window stands within 4 px of its place. Behind
    // a keyboard switch when the second keyboard typed last. Nothing when they did not all land.
    std::optional<double> timeFloorBehindAKey(SteadyClock::time_point &placedAt)
    {
        other->press(shiftKey);
        other->release(shiftKey);
        for (size_t i = 0; i < windows.size(); ++i) {
            other->move(windows[i], saved[i], extents[i]);
        }
        const SteadyClock::time_point typed = SteadyClock::now();
        other->flush();
        const std::optional<SteadyClock::time_point> placed =
            other->waitUntilNear(windows, saved, scriptTolerance);
        if (!placed) {
            return std::nullopt;
        }
        placedAt = *placed;
        return milliseconds(*placed - typed);
    }

    // The floor of a client that reacts to a key as the program does: another client's own
    // shortcut (⌃⌥J) typed through XTest, and that client's moves sent at once when it reads the
    // press, timed from the key until every window stands within 4 px of its place. Unlike the
    // floor's moves, which go with the key, these come after the key like the program's, so
    // behind a keyboard switch they meet whatever the other clients ask of the server for the
    // new keyboard map. Beside it, how long the press took to reach that client. Nothing when the
    // press did not come or the windows did not all land.
    struct ReactingFloor {
        double time = 0;
        double delivery = 0;
        SteadyClock::time_point placed;
    };
    std::optional<ReactingFloor> timeReactingFloor()
    {
        std::optional<OtherClient::Reaction> reaction;
        std::thread listener([&] { reaction = reacting->moveOnKeyPress(windows, saved, extents); });
        other->press(controlKey);
        other->press(optionKey);
        other->press(jKey);
        other->release(jKey);
        other->release(optionKey);
        other->release(controlKey);
        const SteadyClock::time_point typed = SteadyClock::now();
        other->flush();
        const std::optional<SteadyClock::time_point> placed =
            other->waitUntilNear(windows, saved, scriptTolerance);
        listener.join();
        if (!placed || !reaction) {
            return std::nullopt;
        }
        return ReactingFloor{milliseconds(*placed - typed), milliseconds(reaction->heard - typed),
                             *placed};
    }

    // Starts the built program as a login does, on this road's home, and waits until it
    // listens for later starts (its store open, its keys grabbed, its panel built); false when
    // it did not get there. `log`, when not empty, receives its debug lines.
    bool startExecutable(const std::string &log)
    {
        // The frame writes' debug lines count the writes and tell when the first one left.
        const std::vector<std::string> extra = {
            "QT_LOGGING_RULES=ostrel.*.debug=true",
            "QT_MESSAGE_PATTERN=%{time boot} %{category}: %{message}"};
        // Another build of the program (the one before a change) on the same road.
        const char *other = std::getenv("OSTREL_BENCH_EXECUTABLE");
        executable =
            bench::startProgram({other && *other ? other : OSTREL_EXECUTABLE}, home, extra, log);
        if (executable <= 0 || !bench::waitUntilListening(executable, home)) {
            problem = "the program did not start";
            return false;
        }
        return true;
    }

    void stopExecutable()
    {
        if (executable > 0) {
            bench::stopProgram(executable);
            executable = 0;
        }
    }

    // Types the global shortcut; when the key went to the X server.
    SteadyClock::time_point pressShortcut()
    {
        other->press(controlKey);
        other->press(optionKey);
        other->press(kKey);
        other->release(kKey);
        other->release(optionKey);
        other->release(controlKey);
        const SteadyClock::time_point sent = SteadyClock::now();
        other->flush();
        return sent;
    }
};

std::unique_ptr<Road> theRoad;
std::string windowManagerName;

// The monotonic clock in seconds, as Qt's "%{time boot}" stamps the program's debug lines.
double seconds(SteadyClock::time_point when)
{
    return std::chrono::duration<double>(when.time_since_epoch()).count();
}

// The time point `seconds` gives `count` seconds for.
SteadyClock::time_point atSeconds(double count)
{
    return SteadyClock::time_point(
        std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(count)));
}

std::string bootSeconds(SteadyClock::time_point when)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f",
                  std::chrono::duration<double>(when.time_since_epoch()).count());
    return text;
}

// The values with `decimals` digits after the point, separated by commas.
std::string joined(const std::vector<double> &values, int decimals = 0)
{
    std::string each;
    for (double value : values) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        each += (each.empty() ? "" : ", ") + std::string(text);
    }
    return each;
}

std::string loadAverage()
{
    double load[3] = {};
    if (getloadavg(load, 3) < 1) {
        return "unknown";
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// What the program's debug lines tell of one restore: how many frame writes it made, and when the
// first of them left for the window manager (the monotonic clock's seconds, as the lines are
// stamped). A write's line says how long it waited, so its start is known even from a build
// that does not say when the requests left.
struct Writes {
    int count = 0;
    std::optional<double> firstSent;
    // When the program heard the key (a build that says so).
    std::optional<double> heard;
};

Writes writesIn(const std::string &log, double from, double until)
{
    static const std::regex stamped(R"(^\s*([0-9.]+) )");
    // The write's own wait, the first "after": the window manager's answer comes after it.
    static const std::regex written(
        R"(frame write to window 0x[0-9a-f]+, turn \d+: [^,]*? after (\d+) ms)");
    static const std::regex sent(R"(frame requests sent to the window manager)");
    static const std::regex pressed(R"(Hot key \d+ pressed)");
    Writes writes;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch stamp;
        if (!std::regex_search(line, stamp, stamped)) {
            continue;
        }
        const double at = std::stod(stamp[1]);
        if (at < from || at > until) {
            continue;
        }
        std::smatch write;
        if (std::regex_search(line, write, written)) {
            ++writes.count;
            const double started = at - std::stod(write[1]) / 1000;
            if (!writes.firstSent || started < *writes.firstSent) {
                writes.firstSent = started;
            }
        } else if (std::regex_search(line, sent)) {
            if (!writes.firstSent || at < *writes.firstSent) {
                writes.firstSent = at;
            }
        } else if (std::regex_search(line, pressed) && !writes.heard) {
            writes.heard = at;
        }
    }
    return writes;
}

// One kind of restore's figures: the time from the key until every window stood in place; from
// the key until the program's first write left, split where the program says when it heard the
// key into the key's way to it (the X server's and the window manager's part) and its own part;
// its processor time; and the writes it made per window.
struct Figures {
    std::vector<double> times, toFirstWrite, deliveries, ownParts, writesPerWindow, work;
    // The X server's longest wait to answer another client: before the program's first write
    // left, and until the windows stood.
    std::vector<double> serverWaitsBeforeWrite, serverWaits;
    void add(double time, double key, const Writes &writes, double cpu,
             const std::vector<ServerSilence::Wait> &waits, SteadyClock::time_point placed)
    {
        times.push_back(time);
        serverWaits.push_back(ServerSilence::longest(waits, placed));
        if (writes.firstSent) {
            serverWaitsBeforeWrite.push_back(
                ServerSilence::longest(waits, atSeconds(*writes.firstSent)));
            toFirstWrite.push_back((*writes.firstSent - key) * 1000);
            if (writes.heard) {
                deliveries.push_back((*writes.heard - key) * 1000);
                ownParts.push_back((*writes.firstSent - *writes.heard) * 1000);
            }
        }
        writesPerWindow.push_back(double(writes.count) / windowCount);
        work.push_back(cpu);
    }
};

// Each iteration starts the built program (not timed) as a login does and leaves it alone for
// 3 s, then, each after the windows have stood still for 3 s, from the moment the typed
// shortcut reached the X server until every window stands within 4 px of its saved place:
// - the first restore of this start, behind a keyboard switch in every other start (the second
//   keyboard typed last before the program started) and behind a key of the keyboard that typed
//   last in the others (the benchmark's own time is the first restore);
// - `laterRestoresPerStart` more restores of the same run, behind keys of the same keyboard;
// - the floor behind each kind of key: the same moves sent by another client right behind a key
//   that switches keyboards, and behind one of the keyboard that typed last;
// - the reacting floor behind each kind of key: the same moves sent by another client when it
//   reads a press of its own shortcut, the best any client that reacts to a key can do.
// After each, the windows go back where the user put them. Reported: the medians of each kind
// with the ratios to their floors, the program's own part of each kind (from the key until its
// first write left, from its debug lines), its processor time, the writes it made per window, and
// the X server's longest wait to answer another client during each step (`ServerSilence`).
void asAPersonMeetsIt(benchmark::State &state)
{
    Road &road = *theRoad;
    if (!road.problem.empty()) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    const QString logs = qEnvironmentVariable("OSTREL_BENCH_LOGS");
    const std::string loadBefore = loadAverage();
    Figures switched, same, later;
    std::vector<double> switchFloors, sameFloors, switchFloorServerWaits, sameFloorServerWaits;
    struct ReactingFloors {
        std::vector<double> times, deliveries, serverWaits;
    } switchReactingFloors, sameReactingFloors;
    int start = 0;
    for (auto _ : state) {
        ++start;
        const bool switching = start % 2 == 1;
        const QString folder = logs.isEmpty() ? road.home.dir.path() : logs;
        const std::string log = QDir(folder)
                                    .filePath(QStringLiteral("%1-%2-start%3.log")
                                                  .arg(QString::fromStdString(windowManagerName))
                                                  .arg(windowCount)
                                                  .arg(start))
                                    .toStdString();
        const auto note = [&log](const std::string &what, SteadyClock::time_point when) {
            std::ofstream(log, std::ios::app) << bootSeconds(when) << " bench: " << what << "\n";
        };
        // One restore from the key press into `figures`; false when the windows did not all
        // arrive.
        const auto restore = [&](Figures &figures) {
            std::this_thread::sleep_for(quietBeforeKeyPress);
            const std::chrono::nanoseconds workBefore = bench::processorTime(road.executable);
            road.silence->start();
            const SteadyClock::time_point pressed = road.pressShortcut();
            const std::optional<SteadyClock::time_point> placed =
                road.other->waitUntilNear(road.windows, road.saved, scriptTolerance);
            const std::vector<ServerSilence::Wait> waits = road.silence->stop();
            const std::chrono::nanoseconds work =
                bench::processorTime(road.executable) - workBefore;
            note("the shortcut went to the X server", pressed);
            if (!placed) {
                return false;
            }
            note("every window stands in its saved place", *placed);
            // The writes end with the windows' settling, well within this.
            std::this_thread::sleep_for(outlinesGone);
            const double key = seconds(pressed);
            figures.add(milliseconds(*placed - pressed), key,
                        writesIn(log, key, seconds(SteadyClock::now())), milliseconds(work), waits,
                        *placed);
            return road.moveAll(road.moved);
        };
        const auto floorBehindAKey = [&](bool switchingKeyboards) -> std::optional<double> {
            road.typeLast(switchingKeyboards);
            std::this_thread::sleep_for(quietBeforeKeyPress);
            road.silence->start();
            SteadyClock::time_point placed;
            const std::optional<double> floor = road.timeFloorBehindAKey(placed);
            const std::vector<ServerSilence::Wait> waits = road.silence->stop();
            if (floor) {
                (switchingKeyboards ? switchFloorServerWaits : sameFloorServerWaits)
                    .push_back(ServerSilence::longest(waits, placed));
            }
            std::this_thread::sleep_for(outlinesGone);
            if (!floor || !road.moveAll(road.moved)) {
                return std::nullopt;
            }
            return floor;
        };

        const auto reactingFloorBehindAKey =
            [&](bool switchingKeyboards) -> std::optional<Road::ReactingFloor> {
            road.typeLast(switchingKeyboards);
            std::this_thread::sleep_for(quietBeforeKeyPress);
            road.silence->start();
            const std::optional<Road::ReactingFloor> floor = road.timeReactingFloor();
            const std::vector<ServerSilence::Wait> waits = road.silence->stop();
            std::this_thread::sleep_for(outlinesGone);
            if (!floor || !road.moveAll(road.moved)) {
                return std::nullopt;
            }
            ReactingFloors &kind = switchingKeyboards ? switchReactingFloors : sameReactingFloors;
            kind.times.push_back(floor->time);
            kind.deliveries.push_back(floor->delivery);
            kind.serverWaits.push_back(ServerSilence::longest(waits, floor->placed));
            return floor;
        };

        // The keyboard that types last before the program starts: the shortcut, typed through
        // XTest, switches keyboards when it was the second one.
        road.typeLast(switching);
        if (!road.startExecutable(log)) {
            state.SkipWithError(road.problem.c_str());
            break;
        }
        if (!restore(switching ? switched : same)) {
            state.SkipWithError("the first restore did not put every window in its place");
            break;
        }
        state.SetIterationTime((switching ? switched : same).times.back() / 1000);
        bool failed = false;
        for (int i = 0; i < laterRestoresPerStart && !failed; ++i) {
            failed = !restore(later);
        }
        if (failed) {
            state.SkipWithError("a later restore did not put every window in its place");
            break;
        }
        const std::optional<double> switchFloor = floorBehindAKey(true);
        const std::optional<double> sameFloor = floorBehindAKey(false);
        const std::optional<Road::ReactingFloor> switchReacting = reactingFloorBehindAKey(true);
        const std::optional<Road::ReactingFloor> sameReacting = reactingFloorBehindAKey(false);
        if (!switchReacting || !sameReacting) {
            state.SkipWithError("the reacting floor's moves did not all land");
            break;
        }
        if (!switchFloor || !sameFloor) {
            state.SkipWithError("the floor's moves did not all land");
            break;
        }
        switchFloors.push_back(*switchFloor);
        sameFloors.push_back(*sameFloor);
        road.stopExecutable();
    }
    road.stopExecutable();
    const double firstSwitch = median(switched.times);
    const double firstSame = median(same.times);
    const double laterTime = median(later.times);
    const double switchFloor = median(switchFloors);
    const double sameFloor = median(sameFloors);
    state.counters["windows"] = windowCount;
    state.counters["first_switch_ms"] = firstSwitch;
    state.counters["first_same_ms"] = firstSame;
    state.counters["later_ms"] = laterTime;
    state.counters["floor_switch_ms"] = switchFloor;
    state.counters["floor_same_ms"] = sameFloor;
    state.counters["first_switch_times_floor"] = ratio(firstSwitch, switchFloor);
    state.counters["first_same_times_floor"] = ratio(firstSame, sameFloor);
    state.counters["later_times_floor"] = ratio(laterTime, sameFloor);
    state.counters["to_first_write_switch_ms"] = median(switched.toFirstWrite);
    state.counters["to_first_write_same_ms"] = median(same.toFirstWrite);
    state.counters["to_first_write_later_ms"] = median(later.toFirstWrite);
    state.counters["own_first_switch_ms"] = median(switched.ownParts);
    state.counters["own_first_same_ms"] = median(same.ownParts);
    state.counters["own_later_ms"] = median(later.ownParts);
    std::vector<double> writes = switched.writesPerWindow;
    writes.insert(writes.end(), same.writesPerWindow.begin(), same.writesPerWindow.end());
    writes.insert(writes.end(), later.writesPerWindow.begin(), later.writesPerWindow.end());
    state.counters["writes_per_window"] = median(writes);
    const auto line = [](const char *what, const std::vector<double> &values) {
        std::printf("    %s %s (median %.1f)\n", what, joined(values, 1).c_str(), median(values));
    };
    // One figure for each kind of restore.
    const auto eachRestore = [&](std::vector<double> Figures::*figure) {
        line("first behind a switch", switched.*figure);
        line("first behind the same keyboard", same.*figure);
        line("later", later.*figure);
    };
    std::printf("%s, %d windows, as a person meets it (load %s, then %s), ms:\n"
                "  first restore behind a keyboard switch %s, median %.1f; floor behind a switch "
                "%s, median %.1f; %.2f times the floor\n"
                "  first restore behind a key of the same keyboard %s, median %.1f; later "
                "restores %s, median %.1f; floor behind such a key %s, median %.1f; first %.2f "
                "and later %.2f times the floor\n",
                windowManagerName.c_str(), windowCount, loadBefore.c_str(), loadAverage().c_str(),
                joined(switched.times).c_str(), firstSwitch, joined(switchFloors).c_str(),
                switchFloor, ratio(firstSwitch, switchFloor), joined(same.times).c_str(), firstSame,
                joined(later.times).c_str(), laterTime, joined(sameFloors).c_str(), sameFloor,
                ratio(firstSame, sameFloor), ratio(laterTime, sameFloor));
    std::printf("  from the key until the program's first write left:\n");
    eachRestore(&Figures::toFirstWrite);
    std::printf("  of that, the key's way to the program (X server, window manager):\n");
    eachRestore(&Figures::deliveries);
    std::printf("  and the program's own part, from hearing the key to its first write:\n");
    eachRestore(&Figures::ownParts);
    std::printf("  its processor time until the windows stood:\n");
    eachRestore(&Figures::work);
    std::printf("  frame writes per window, each restore: %s (median %.2f)\n",
                joined(writes, 2).c_str(), median(writes));
    std::printf("  the X server's longest wait to answer another client, from the key until the "
                "program's first write left:\n");
    eachRestore(&Figures::serverWaitsBeforeWrite);
    std::printf("  and until the windows stood:\n");
    eachRestore(&Figures::serverWaits);
    line("floor behind a switch", switchFloorServerWaits);
    line("floor behind the same keyboard", sameFloorServerWaits);
    std::printf("  the reacting floor (another client's moves sent when it reads its own key), "
                "until the windows stood:\n");
    line("behind a switch", switchReactingFloors.times);
    line("behind a key of the same keyboard", sameReactingFloors.times);
    std::printf("  of that, the key's way to that client:\n");
    line("behind a switch", switchReactingFloors.deliveries);
    line("behind a key of the same keyboard", sameReactingFloors.deliveries);
    std::printf("  and the X server's longest wait to answer another client meanwhile:\n");
    line("behind a switch", switchReactingFloors.serverWaits);
    line("behind a key of the same keyboard", sameReactingFloors.serverWaits);
    const double switchReacting = median(switchReactingFloors.times);
    state.counters["reacting_floor_switch_ms"] = switchReacting;
    state.counters["reacting_floor_same_ms"] = median(sameReactingFloors.times);
    state.counters["first_switch_times_reacting_floor"] = ratio(firstSwitch, switchReacting);
    state.counters["server_wait_before_write_switch_ms"] = median(switched.serverWaitsBeforeWrite);
    state.counters["server_wait_switch_ms"] = median(switched.serverWaits);
    state.counters["server_wait_floor_switch_ms"] = median(switchFloorServerWaits);
}

// Each iteration, from the places the user moved the windows to, each timed step after two quiet
// seconds:
// - the program: from the key press until the model publishes the result of restoring all the
//   windows (the counter "loop_free_ms": until the main thread is free again, after the restore
//   flash has started);
// - the undo: once the restore's flash has ended, from the call until the model publishes the
//   result of putting every window back where the user had moved it;
// - the floor: the same moves sent at once by another client, until all stand in place; then,
//   after two quiet seconds, back where the user put them the same way: the undo's floor;
// - the script: the same moves by one wmctrl process per window, until all stand within 4 px;
//   then back (not timed).
// Reported: the program's time (the benchmark's own), and the medians of the restore, the undo
// and the references with the ratios between them (the undo against its own floor).
void shortcutToResult(benchmark::State &state)
{
    Road &road = *theRoad;
    if (!road.problem.empty() || !road.ensureProgram()) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    AppModel &model = road.program->model();
    ResultWatch watch(model);
    int &results = watch.results;
    QElapsedTimer &timer = watch.timer;
    const qint64 &publishedAt = watch.publishedAt;
    double loopFree = 0;
    std::vector<double> programTimes, undoTimes, floorTimes, undoFloorTimes, scriptTimes;
    const QString everyWindow = QStringLiteral("%1 restored").arg(windowCount);
    for (auto _ : state) {
        const int before = results;
        settle();
        timer.start();
        road.pressShortcut();
        if (!runUntil([&] { return results > before && !model.restoreStatus().busy; })) {
            state.SkipWithError("no result arrived");
            break;
        }
        state.SetIterationTime(double(publishedAt) / 1e9);
        programTimes.push_back(double(publishedAt) / 1e6);
        loopFree += double(timer.nsecsElapsed()) / 1e6;
        if (model.restoreStatus().lastResult->summary != everyWindow) {
            state.SkipWithError(described(*model.restoreStatus().lastResult).c_str());
            break;
        }
        // The undo of the same windows, once the flash of the restore has ended and the window
        // manager is quiet again.
        RestoredWindowFlashService &flash = road.program->flash();
        if (!runUntil([&] { return flash.panels().isEmpty() && !flash.isTracking(); })) {
            state.SkipWithError("the flash did not end");
            break;
        }
        settle();
        timer.start();
        qCDebug(benchLog, "Asking for the undo.");
        model.coordinators().restores.undoLastRestore();
        if (!runUntil([&] { return results > before + 1 && !model.restoreStatus().busy; })) {
            state.SkipWithError("the undo did not end");
            break;
        }
        undoTimes.push_back(double(publishedAt) / 1e6);
        qCDebug(benchLog, "The undo's result came after %.1f ms.", undoTimes.back());
        if (model.restoreStatus().lastResult->summary != everyWindow) {
            state.SkipWithError(described(*model.restoreStatus().lastResult).c_str());
            break;
        }

        settle();
        timer.start();
        if (!road.moveAll(road.saved)) {
            state.SkipWithError("the floor's moves did not all land");
            break;
        }
        floorTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The undo's own floor: the same moves as the undo, back where the user put the
        // windows, from the same places.
        settle();
        timer.start();
        if (!road.moveAll(road.moved)) {
            state.SkipWithError("the windows did not go back where the user put them");
            break;
        }
        undoFloorTimes.push_back(double(timer.nsecsElapsed()) / 1e6);

        settle();
        timer.start();
        if (!road.scriptAll(road.saved)) {
            state.SkipWithError("the wmctrl loop's moves did not all land");
            break;
        }
        scriptTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!road.moveAll(road.moved)) {
            state.SkipWithError("the windows did not go back where the user put them");
            break;
        }
    }
    const double program = median(programTimes);
    const double undo = median(undoTimes);
    const double floor = median(floorTimes);
    const double undoFloor = median(undoFloorTimes);
    const double script = median(scriptTimes);
    state.counters["windows"] = windowCount;
    state.counters["loop_free_ms"] =
        benchmark::Counter(loopFree, benchmark::Counter::kAvgIterations);
    state.counters["program_median_ms"] = program;
    state.counters["undo_median_ms"] = undo;
    state.counters["floor_median_ms"] = floor;
    state.counters["undo_floor_median_ms"] = undoFloor;
    state.counters["undo_times_its_floor"] = ratio(undo, undoFloor);
    state.counters["wmctrl_median_ms"] = script;
    state.counters["times_floor"] = ratio(program, floor);
    state.counters["times_wmctrl"] = ratio(program, script);
    std::printf("%s, %d windows, the wiring in this process (load %s): restore %.1f ms, undo %.1f "
                "ms, floor %.1f ms, the undo's floor %.1f ms, wmctrl loop %.1f ms (medians of "
                "%zu); restore %.2f times the floor, undo %.2f times its floor and %.2f times the "
                "restore, restore %.2f times the wmctrl loop\n",
                windowManagerName.c_str(), windowCount, loadAverage().c_str(), program, undo, floor,
                undoFloor, script, programTimes.size(), ratio(program, floor),
                ratio(undo, undoFloor), ratio(undo, program), ratio(program, script));
}

// The save button's capture of the windows on both monitors, until the preview is published.
void capture(benchmark::State &state)
{
    Road &road = *theRoad;
    if (!road.problem.empty() || !road.ensureProgram()) {
        state.SkipWithError(road.problem.c_str());
        return;
    }
    AppModel &model = road.program->model();
    for (auto _ : state) {
        if (!QCoro::waitFor(model.coordinators().capture.beginSave())
            || model.windowRequests().pendingCapture->entries.size() != windowCount) {
            state.SkipWithError("the capture did not see every window");
            break;
        }
        model.coordinators().capture.discardPendingCapture(
            model.windowRequests().pendingCapture->id);
    }
    state.counters["windows"] = windowCount;
}

// One window manager: the server, the program and the benchmarks, in this process.
int runUnder(test::WindowManager windowManager, int argc, char **argv)
{
    windowManagerName = test::windowManagerName(windowManager);
    theRoad = std::make_unique<Road>(windowManager); // exports DISPLAY for the application
    // The program's own windows (the restore flash) live on the same server as the clients.
    qputenv("QT_QPA_PLATFORM", "xcb");
    {
        QApplication application(argc, argv);
        theRoad->start();
        const std::string suffix = windowManagerName + "/" + std::to_string(windowCount);
        benchmark::RegisterBenchmark(("asAPersonMeetsIt/" + suffix).c_str(), asAPersonMeetsIt)
            ->UseManualTime()
            ->Iterations(firstStarts)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("shortcutToResult/" + suffix).c_str(), shortcutToResult)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("capture/" + suffix).c_str(), capture)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        theRoad->program.reset();
    }
    theRoad.reset();
    return 0;
}

// Every window manager that is installed (or only the one named by OSTREL_BENCH_ONLY), each
// window count in a child process of this program; one that is not installed is said so.
int runUnderEach(char **argv)
{
    int status = 0;
    const char *only = std::getenv("OSTREL_BENCH_ONLY");
    for (test::WindowManager windowManager : test::supportedWindowManagers()) {
        const std::string name = test::windowManagerName(windowManager);
        if (only && *only && name != only) {
            continue;
        }
        if (!test::isInstalled(windowManager)) {
            std::printf("-- %s is not installed: skipped\n", name.c_str());
            continue;
        }
        for (int count : windowCounts) {
            // OSTREL_BENCH_WINDOW_COUNTS=20 runs one count alone.
            const char *counts = std::getenv("OSTREL_BENCH_WINDOW_COUNTS");
            if (counts && *counts
                && (std::string(",") + counts + ",").find("," + std::to_string(count) + ",")
                    == std::string::npos) {
                continue;
            }
            std::printf("-- under %s, %d windows\n", name.c_str(), count);
            std::fflush(stdout);
            setenv(windowManagerVariable, name.c_str(), 1);
            setenv(windowCountVariable, std::to_string(count).c_str(), 1);
            pid_t child = 0;
            if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
                std::printf("-- %s: could not start the run\n", name.c_str());
                status = 1;
                continue;
            }
            int childStatus = 0;
            waitpid(child, &childStatus, 0);
            if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) {
                std::printf("-- %s, %d windows: the run failed\n", name.c_str(), count);
                status = 1;
            }
        }
    }
    unsetenv(windowManagerVariable);
    unsetenv(windowCountVariable);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    const char *asked = std::getenv(windowManagerVariable);
    if (!asked || !*asked) {
        return runUnderEach(argv);
    }
    const std::optional<test::WindowManager> windowManager = test::windowManagerNamed(asked);
    if (!windowManager) {
        std::fprintf(stderr, "%s names no window manager the harness knows: %s\n",
                     windowManagerVariable, asked);
        return 2;
    }
    if (const char *count = std::getenv(windowCountVariable); count && std::atoi(count) > 0) {
        windowCount = std::atoi(count);
    }
    return runUnder(*windowManager, argc, argv);
}
