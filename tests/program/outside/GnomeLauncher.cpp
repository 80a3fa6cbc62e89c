// The private GNOME Shell of the outside tests, started through the gnome test harness: headless,
// Wayland with Xwayland, two virtual monitors (Meta-0 1920 × 1080 at 0,0, the primary, and
// Meta-1 1280 × 1024 right of it), its own buses, home and runtime folder, in a namespace of its
// own. Options: --extension enabled|disabled|missing (the program's extension, which answers
// every copy of Ostrel), --app-indicator (the AppIndicator extension, a StatusNotifier host in
// the top bar).
//
// Prints one line "READY" with the session's facts as NAME=VALUE words (namespace: the process
// whose namespaces a program that speaks X enters, e.g. with nsenter; bus, display, xauthority,
// runtime, home, wayland), then answers one line per command read from standard input:
//
//   screenshot <file>                    "ok" once the screen as the Shell draws it is in the
//                                        file (PNG)
//   screenshot-area <x> <y> <w> <h> <file>
//                                        the same of one rectangle
//   windows                              the Shell's windows as one line of JSON
//   monitors                             the monitors as one line of JSON
//   window <gtk3|gtk4|qt|x11> <w> <h> <title...>
//                                        opens a test window (native on Wayland but x11) and
//                                        answers its id once the Shell shows it
//   app-window <gtk3|gtk4> <app-id> <w> <h> <title...>
//                                        the same, with the application id given
//   focus <id>                           gives the window the focus, as a click on it does
//   apply-monitors <connector,x,y,scale,primary>...
//                                        lays the monitors out so (for this login); a connector
//                                        left out is turned off; "ok" once the Shell has them
//   move <id> <x> <y> <w> <h>            moves a window as a person does; "ok" once it stands
//   input                                opens the remote desktop session that clicks and keys
//                                        go through (the Shell shows it in the top bar)
//   click <x> <y>                        a click of the primary button there (the Shell's
//                                        coordinates)
//   keys <evdev code>...                 presses the keys in order and lets them go
//   indicators                           the AppIndicator icons in the top bar, one line of JSON:
//                                        [[x, y, w, h, items of its menu], ...]
//   menu-open                            "yes" while a menu of the top bar is open, else "no"
//   restart-shell                        once the Shell has started again (a new login):
//                                        "display=:N xauthority=<file>" of its new Xwayland
//   quit                                 tears the session down (so does the end of the input)
//
// Every process of the session dies with the launcher.

#include "CommandLoop.h"
#include "GnomeSession.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel::test;

namespace {

std::string json(const std::vector<ShellWindow> &windows)
{
    std::ostringstream out;
    out << '[';
    for (size_t i = 0; i < windows.size(); ++i) {
        const ShellWindow &w = windows[i];
        std::string title;
        for (const char c : w.title) {
            if (c == '"' || c == '\\') {
                title += '\\';
            }
            title += c;
        }
        out << (i ? "," : "") << "{\"id\":" << w.id << ",\"title\":\"" << title
            << "\",\"pid\":" << w.pid << ",\"client\":\"" << w.client << "\",\"frame\":["
            << w.frame.x << ',' << w.frame.y << ',' << w.frame.width << ',' << w.frame.height
            << "],\"minimized\":" << (w.minimized ? "true" : "false")
            << ",\"focused\":" << (w.focused ? "true" : "false") << '}';
    }
    out << ']';
    return out.str();
}

std::string json(const std::vector<ShellMonitor> &monitors)
{
    std::ostringstream out;
    out << '[';
    for (size_t i = 0; i < monitors.size(); ++i) {
        const ShellMonitor &m = monitors[i];
        out << (i ? "," : "") << "{\"connector\":\"" << m.connector << "\",\"frame\":[" << m.frame.x
            << ',' << m.frame.y << ',' << m.frame.width << ',' << m.frame.height
            << "],\"workArea\":[" << m.workArea.x << ',' << m.workArea.y << ',' << m.workArea.width
            << ',' << m.workArea.height << "],\"scale\":" << m.scale
            << ",\"primary\":" << (m.primary ? "true" : "false") << '}';
    }
    out << ']';
    return out.str();
}

std::string answer(GnomeSession &session, const std::vector<std::string> &words)
{
    const std::string &command = words.at(0);
    if (command == "screenshot" && words.size() == 2) {
        session.screenshot(words[1]);
        return "ok";
    }
    if (command == "screenshot-area" && words.size() == 6) {
        session.screenshot(
            {std::stoi(words[1]), std::stoi(words[2]), std::stoi(words[3]), std::stoi(words[4])},
            words[5]);
        return "ok";
    }
    if (command == "windows") {
        return json(session.windows());
    }
    if (command == "monitors") {
        return json(session.monitors());
    }
    if (command == "window" && words.size() >= 5) {
        WindowPlan plan;
        const std::string &kind = words[1];
        plan.toolkit = kind == "gtk4" ? Toolkit::gtk4
            : kind == "qt"            ? Toolkit::qt
            : kind == "x11"           ? Toolkit::x11
                                      : Toolkit::gtk3;
        plan.width = std::stoi(words[2]);
        plan.height = std::stoi(words[3]);
        for (size_t i = 4; i < words.size(); ++i) {
            plan.title += (i > 4 ? " " : "") + words[i];
        }
        plan.appId = "local.ostrel.tests." + kind;
        plan.wmClass = "OstrelTest";
        return std::to_string(session.openWindow(plan).window);
    }
    if (command == "app-window" && words.size() >= 6) {
        WindowPlan plan;
        plan.toolkit = words[1] == "gtk4" ? Toolkit::gtk4 : Toolkit::gtk3;
        plan.appId = words[2];
        plan.width = std::stoi(words[3]);
        plan.height = std::stoi(words[4]);
        for (size_t i = 5; i < words.size(); ++i) {
            plan.title += (i > 5 ? " " : "") + words[i];
        }
        return std::to_string(session.openWindow(plan).window);
    }
    if (command == "focus" && words.size() == 2) {
        const quint64 id = std::stoull(words[1]);
        session.setState(id, "focused");
        session.waitUntil([&] {
            const auto window = session.window(id);
            return window && window->focused;
        });
        return "ok";
    }
    if (command == "apply-monitors" && words.size() >= 2) {
        std::vector<MonitorPlacement> placements;
        for (size_t i = 1; i < words.size(); ++i) {
            std::istringstream fields(words[i]);
            MonitorPlacement p;
            std::string x, y, scale, primary;
            std::getline(fields, p.connector, ',');
            std::getline(fields, x, ',');
            std::getline(fields, y, ',');
            std::getline(fields, scale, ',');
            std::getline(fields, primary, ',');
            p.x = std::stoi(x);
            p.y = std::stoi(y);
            p.scale = std::stod(scale);
            p.primary = primary == "1";
            placements.push_back(p);
        }
        session.applyMonitors(placements);
        session.waitUntil([&] { return session.monitors().size() == placements.size(); });
        return "ok";
    }
    if (command == "move" && words.size() == 6) {
        session.moveResize(
            std::stoull(words[1]),
            {std::stoi(words[2]), std::stoi(words[3]), std::stoi(words[4]), std::stoi(words[5])});
        return "ok";
    }
    if (command == "input") {
        // The Shell shows that a remote desktop session drives the input in the top bar, which
        // moves the icons there: this opens it before anything there is looked at.
        session.pointerMotion(0, 0);
        return "ok";
    }
    if (command == "click" && words.size() == 3) {
        // From the top left corner, where the pointer stops however far it is pushed.
        session.pointerMotion(-100000, -100000);
        session.pointerMotion(std::stod(words[1]), std::stod(words[2]));
        session.pointerButton(272, true);
        session.pointerButton(272, false);
        return "ok";
    }
    if (command == "keys" && words.size() >= 2) {
        std::vector<quint32> codes;
        for (size_t i = 1; i < words.size(); ++i) {
            codes.push_back(quint32(std::stoul(words[i])));
        }
        session.pressKeys(codes);
        return "ok";
    }
    if (command == "indicators") {
        const QDBusMessage reply = session.call(
            QStringLiteral("local.ostrel.TestDesktop"), QStringLiteral("/local/ostrel/TestDesktop"),
            QStringLiteral("local.ostrel.TestDesktop"), QStringLiteral("Indicators"));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return "error: " + reply.errorMessage().toStdString();
        }
        return reply.arguments().value(0).toString().toStdString();
    }
    if (command == "menu-open") {
        const QDBusMessage reply = session.call(
            QStringLiteral("local.ostrel.TestDesktop"), QStringLiteral("/local/ostrel/TestDesktop"),
            QStringLiteral("local.ostrel.TestDesktop"), QStringLiteral("MenuOpen"));
        return reply.arguments().value(0).toBool() ? "yes" : "no";
    }
    if (command == "restart-shell") {
        session.stopShell();
        session.startShell();
        // A new Xwayland, with an authority of its own.
        return "display=" + session.xDisplay() + " xauthority=" + session.xAuthority();
    }
    return "error: unknown command " + command;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    GnomeSessionOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--extension" && i + 1 < argc) {
            const std::string state = argv[++i];
            options.extension = state == "missing" ? ExtensionState::missing
                : state == "disabled"              ? ExtensionState::disabled
                                                   : ExtensionState::enabled;
        } else if (argument == "--app-indicator") {
            options.appIndicator = true;
        } else {
            std::fprintf(stderr, "ostrel_gnome_launcher: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (const std::string why = GnomeSession::unavailableReason(); !why.empty()) {
        std::printf("UNAVAILABLE %s\n", why.c_str());
        return 77;
    }
    try {
        GnomeSession session(options);
        std::printf("READY namespace=%d bus=%s display=%s xauthority=%s runtime=%s home=%s "
                    "wayland=%s\n",
                    int(session.namespaceProcess()), session.busAddress().c_str(),
                    session.xDisplay().c_str(), session.xAuthority().c_str(),
                    session.runtimeFolder().c_str(), session.home().c_str(),
                    session.waylandDisplay().c_str());
        std::fflush(stdout);
        answerCommands([&](const std::vector<std::string> &words) {
            try {
                return answer(session, words);
            } catch (const std::exception &e) {
                return std::string("error: ") + e.what();
            }
        });
    } catch (const std::exception &e) {
        std::printf("FAILED %s\n", e.what());
        return 1;
    }
    return 0;
}
