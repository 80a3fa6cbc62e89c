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
//   gtk3|gtk4|qt <title> <app id> <w> <h>, qt <title> <w> <h>, x11 <title> <class> <w> <h>
//                                     "pid N": a test window of that toolkit (Qt's own app id
//                                     where none is given; x11 on Xwayland)
//   quit                              tears the desktop down (so does the end of the input)

#include "KWinSession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <map>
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

// The window a command asks for: "gtk3", "gtk4", "qt" or "x11" and its words.
std::optional<ostrel::test::WindowPlan> windowPlan(const std::string &command,
                                                   const std::vector<std::string> &words)
{
    using ostrel::test::Toolkit;
    const std::map<std::string, Toolkit> toolkits{{"gtk3", Toolkit::gtk3},
                                                  {"gtk4", Toolkit::gtk4},
                                                  {"qt", Toolkit::qt},
                                                  {"x11", Toolkit::x11}};
    const auto toolkit = toolkits.find(command);
    const bool qtOwnId = command == "qt" && words.size() == 3;
    if (toolkit == toolkits.end() || (words.size() != 4 && !qtOwnId)) {
        return std::nullopt;
    }
    ostrel::test::WindowPlan plan;
    plan.toolkit = toolkit->second;
    plan.title = words[0];
    if (plan.toolkit == Toolkit::x11) {
        plan.wmClass = words[1];
    } else if (!qtOwnId) {
        plan.appId = words[1];
    }
    plan.width = std::stoi(words[words.size() - 2]);
    plan.height = std::stoi(words.back());
    return plan;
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
            } else {
                std::cout << "unknown command" << std::endl;
            }
        } catch (const std::exception &error) {
            std::cout << "failed: " << error.what() << std::endl;
        }
    }
    return 0;
}
