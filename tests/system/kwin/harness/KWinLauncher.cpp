// A private KDE Plasma Wayland desktop for looking at the program by hand: KWin with two outputs
// and Xwayland, started through the KWin test harness, its outputs shown on a private Xvfb.
// Prints the session's environment once it is up ("DISPLAY :N", "WAYLAND_DISPLAY name",
// "DBUS_SESSION_BUS_ADDRESS address", "XDG_RUNTIME_DIR folder", then "ready"), then answers one
// line per command read from standard input:
//
//   screenshot [<x> <y> <w> <h>] <file>
//                                     "ok" once the picture of the whole desktop is written as
//                                     a PNG (a binary PPM for a ".ppm" file, as the X11
//                                     launcher writes it): the outputs side by side as KWin draws
//                                     them (it shows them on a private Xvfb here, since its
//                                     screenshot interface needs OpenGL compositing)
//   output <name> <change>            "ok" once KWin applied it (enable, disable, scale=F,
//                                     position=X,Y)
//   keys <evdev>...                   "ok" once pressed through KWin and released
//   gtk3|gtk4 <title> <app id> <w> <h>, qt <title> <w> <h> [<app id>], x11 <argument>...
//                                     "pid N": a test window of that toolkit
//   program <argument>...             "pid N": any X client on Xwayland (xlogo, ...)
//   move <title> <x> <y> <w> <h>      "ok" once the window titled so stands there (or where it
//                                     settled), moved as a person drags it (a KWin script of the
//                                     launcher's own)
//   frame <title>                     "x y w h": where KWin has that window now
//   activate <title>                  "ok" once KWin gave that window the focus
//   outputs                           the names of KWin's enabled outputs, left to right
//   close <window>                    "ok" once the X window (on Xwayland) was asked to close, as
//                                     its frame's close button asks it (WM_DELETE_WINDOW)
//   quit                              tears the desktop down (so does the end of the input)

#include "KWinSession.h"

#include "system/kwin/KWinBridge.h"
#include "system/kwin/KdeOutputDevices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the host X server shows: KWin's outputs side by side, read with GetImage of its root.
bool screenshot(const ostrel::test::KWinSession &session, const std::string &file, QRect area)
{
    xcb_connection_t *c = xcb_connect(session.hostDisplay().c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_image_reply_t *reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr);
    bool saved = false;
    if (reply && reply->depth == 24) {
        const int width = screen->width_in_pixels;
        const int height = screen->height_in_pixels;
        const QImage image(xcb_get_image_data(reply), width, height, width * 4,
                           QImage::Format_RGB32);
        const QImage cut = image.copy(area.isEmpty() ? image.rect() : area);
        const QString path = QString::fromStdString(file);
        // A binary PPM where the file asks for one, as the X11 launcher writes them.
        saved = path.endsWith(QLatin1String(".ppm"))
            ? cut.convertToFormat(QImage::Format_RGB888).save(path, "PPM")
            : cut.save(path, "PNG");
    }
    free(reply);
    xcb_disconnect(c);
    return saved;
}

// The native window a command asks for: "gtk3" or "gtk4" with a title, app id and size, or "qt"
// with a title, size and app id where not Qt's own.
std::optional<ostrel::test::WindowPlan> windowPlan(const std::string &command,
                                                   const std::vector<std::string> &words)
{
    using ostrel::test::Toolkit;
    ostrel::test::WindowPlan plan;
    if ((command == "gtk3" || command == "gtk4") && words.size() == 4) {
        plan.toolkit = command == "gtk3" ? Toolkit::gtk3 : Toolkit::gtk4;
        plan.appId = words[1];
        plan.width = std::stoi(words[2]);
        plan.height = std::stoi(words[3]);
    } else if (command == "qt" && (words.size() == 3 || words.size() == 4)) {
        plan.toolkit = Toolkit::qt;
        plan.width = std::stoi(words[1]);
        plan.height = std::stoi(words[2]);
        if (words.size() == 4) {
            plan.appId = words[3];
        }
    } else {
        return std::nullopt;
    }
    plan.title = words[0];
    return plan;
}

std::optional<ostrel::wayland::BridgeWindow> windowTitled(ostrel::kwin::KWinBridge &hands,
                                                          const std::string &title)
{
    const auto snapshot =
        hands.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    for (const auto &w : snapshot ? snapshot->windows : QList<ostrel::wayland::BridgeWindow>()) {
        if (w.title == QString::fromStdString(title)) {
            return w;
        }
    }
    return std::nullopt;
}

xcb_atom_t atomNamed(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool closeWindow(const std::string &display, xcb_window_t window)
{
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atomNamed(c, "WM_PROTOCOLS");
    message.data.data32[0] = atomNamed(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_generic_error_t *error =
        xcb_request_check(c,
                          xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                 reinterpret_cast<const char *>(&message)));
    std::free(error);
    xcb_disconnect(c);
    return error == nullptr;
}

// Gives the window titled so the focus, through a script loaded for that alone.
bool activate(QDBusConnection &bus, const std::string &title)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("activate.js"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QString quoted = QString::fromStdString(title);
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    file.write(
        QStringLiteral(
            "var list = workspace.windowList ? workspace.windowList() : workspace.clientList();\n"
            "for (var i = 0; i < list.length; ++i) {\n"
            "    if (String(list[i].caption) !== '%1') continue;\n"
            "    if (workspace.windowList) workspace.activeWindow = list[i];\n"
            "    else workspace.activeClient = list[i];\n"
            "}\n")
            .arg(quoted)
            .toUtf8());
    file.close();
    const auto scripting = [&](const QString &member, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), member);
        call.setArguments(arguments);
        return bus.call(call);
    };
    const QString name = QStringLiteral("ostrel-launcher-activate");
    scripting(QStringLiteral("unloadScript"), {name});
    const QDBusMessage loaded = scripting(QStringLiteral("loadScript"), {path, name});
    const int id = loaded.arguments().value(0).toInt();
    bool ran = false;
    for (const QString &object :
         {QStringLiteral("/Scripting/Script%1").arg(id), QStringLiteral("/%1").arg(id)}) {
        QDBusMessage run = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), object,
                                                          QStringLiteral("org.kde.kwin.Script"),
                                                          QStringLiteral("run"));
        if (!ran && bus.call(run).type() == QDBusMessage::ReplyMessage) {
            ran = true;
        }
    }
    // KWin reads the file on its own thread once run: the script is left loaded until the next
    // activation or the desktop's end.
    return ran;
}

} // namespace

int main(int argc, char **argv)
{
    // Only Qt Gui's image writer is used; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (!ostrel::test::KWinSession::isInstalled()) {
        std::cout << "KWin is not installed" << std::endl;
        return 77;
    }
    ostrel::test::KWinSessionOptions options;
    options.nested = true;
    ostrel::test::KWinSession session(options);
    // The launcher's own hands on the windows, as a person's dragging them.
    QDBusConnection bus = QDBusConnection::connectToBus(
        QString::fromStdString(session.busAddress()), QStringLiteral("ostrel-launcher"));
    ostrel::kwin::KWinBridge::Options handsOptions;
    handsOptions.scriptName = QStringLiteral("ostrel-launcher-hands");
    handsOptions.readOutputDevices = false;
    ostrel::kwin::KWinBridge hands(bus, handsOptions);
    hands.start();
    std::cout << "DISPLAY " << session.display() << "\nWAYLAND_DISPLAY " << session.waylandSocket()
              << "\nDBUS_SESSION_BUS_ADDRESS " << session.busAddress() << "\nXDG_RUNTIME_DIR "
              << qgetenv("XDG_RUNTIME_DIR").toStdString() << "\nHOME " << session.home()
              << "\nready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::vector<std::string> rest;
        for (std::string word; words >> word;) {
            rest.push_back(word);
        }
        try {
            if (command == "quit") {
                break;
            } else if (command == "screenshot" && (rest.size() == 1 || rest.size() == 5)) {
                // As the X11 launcher takes it: the rectangle first, then the file.
                const QRect area = rest.size() == 5 ? QRect(std::stoi(rest[0]), std::stoi(rest[1]),
                                                            std::stoi(rest[2]), std::stoi(rest[3]))
                                                    : QRect();
                std::cout << (screenshot(session, rest.back(), area) ? "ok" : "failed")
                          << std::endl;
            } else if (command == "output" && rest.size() == 2) {
                session.configureOutput(rest[0], rest[1]);
                std::cout << "ok" << std::endl;
            } else if (command == "keys") {
                std::vector<int> codes;
                for (const std::string &code : rest) {
                    codes.push_back(std::stoi(code));
                }
                session.pressKeys(codes);
                std::cout << "ok" << std::endl;
            } else if (const auto plan = windowPlan(command, rest)) {
                std::cout << "pid " << session.openWindow(*plan) << std::endl;
            } else if (command == "x11") {
                std::vector<std::string> argv{ostrel::test::harness::x11TestClient()};
                argv.insert(argv.end(), rest.begin(), rest.end());
                std::cout << "pid " << session.start(argv, {{"WAYLAND_DISPLAY", ""}}) << std::endl;
            } else if (command == "program" && !rest.empty()) {
                std::cout << "pid " << session.start(rest, {{"WAYLAND_DISPLAY", ""}}) << std::endl;
            } else if (command == "move" && rest.size() == 5) {
                const auto window = windowTitled(hands, rest[0]);
                if (!window) {
                    std::cout << "failed: no such window" << std::endl;
                    continue;
                }
                auto move = hands.beginMove(window->id,
                                            ostrel::RectD{std::stod(rest[1]), std::stod(rest[2]),
                                                          std::stod(rest[3]), std::stod(rest[4])},
                                            std::chrono::seconds(5));
                hands.awaitMoves({move}, 1);
                std::cout << "ok" << std::endl;
            } else if (command == "frame" && rest.size() == 1) {
                const auto window = windowTitled(hands, rest[0]);
                if (!window) {
                    std::cout << "failed: no such window" << std::endl;
                    continue;
                }
                std::cout << window->frame.x << " " << window->frame.y << " " << window->frame.width
                          << " " << window->frame.height << std::endl;
            } else if (command == "outputs") {
                ostrel::kwin::KdeOutputDevices devices(
                    {}, QString::fromStdString(session.waylandSocket()));
                QList<ostrel::kwin::OutputDevice> list = devices.devices();
                std::sort(list.begin(), list.end(),
                          [](const auto &a, const auto &b) { return a.geometry.x < b.geometry.x; });
                std::string names;
                for (const auto &device : list) {
                    if (!names.empty()) {
                        names += ' ';
                    }
                    names += device.name.toStdString();
                }
                std::cout << names << std::endl;
            } else if (command == "close" && rest.size() == 1) {
                const auto window = xcb_window_t(std::stoul(rest[0], nullptr, 0));
                std::cout << (closeWindow(session.display(), window) ? "ok" : "failed")
                          << std::endl;
            } else if (command == "activate" && rest.size() == 1) {
                std::cout << (activate(bus, rest[0]) ? "ok" : "failed") << std::endl;
            } else {
                std::cout << "unknown command" << std::endl;
            }
        } catch (const std::exception &error) {
            std::cout << "failed: " << error.what() << std::endl;
        }
    }
    return 0;
}
