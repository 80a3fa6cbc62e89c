// The private X server of the outside tests, started through the X11 test harness so that they
// run on the same desktop as every other X11 test: Xorg with the dummy driver and two monitors,
// and openbox (or the window manager `--window-manager` names, as the harness knows them). Prints
// "DISPLAY :N" once the desktop is up, then answers one line per command read from standard input:
//
//   grab <key> [super|ctrl|alt|shift]...   "held" when another client grabs that key on the root
//                                          window, else "free" (the launcher's own trial grab is
//                                          let go at once)
//   close <window>                         "ok" once the window was asked to close, as a window
//                                          manager's close button asks it (WM_DELETE_WINDOW)
//   stop-window-manager                    "ok" once openbox has ended
//   start-window-manager                   "ok" once openbox runs
//   screenshot <x> <y> <w> <h> <file>      "ok" once that rectangle of the root window (root
//                                          coordinates) is written to the file as a binary PPM:
//                                          what the screen shows, read from the server's frame
//                                          buffer (a per-window reader such as xwd shows windows
//                                          of their own colormap, and the holes of shaped ones,
//                                          as black)
//   compositing                            "yes" while a compositing manager runs (the selection
//                                          _NET_WM_CM_S0 has an owner), else "no"
//   owned <selection>                      "yes" while the selection (_NET_SYSTEM_TRAY_S0, say)
//                                          has an owner, else "no"
//   xsettings <name>=<value>...            "ok" once a settings daemon of the launcher's own
//                                          publishes these XSETTINGS (a value "i:N" is an
//                                          integer, any other a text), as a desktop's settings
//                                          daemon does (Net/ThemeName, Gtk/FontName, Xft/DPI;
//                                          "%20" in a text is a blank); each call replaces what
//                                          the last one published
//   quit                                   tears the desktop down (so does the end of the input)
//
// Every process of the desktop dies with the launcher.

#include "CommandLoop.h"
#include "XSession.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

xcb_keysym_t keysymNamed(const std::string &name)
{
    static const std::map<std::string, xcb_keysym_t> named = {
        {"space", XK_space},
        {"comma", XK_comma},
        {"return", XK_Return},
        {"escape", XK_Escape},
    };
    if (const auto it = named.find(name); it != named.end()) {
        return it->second;
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        return static_cast<xcb_keysym_t>(std::tolower(static_cast<unsigned char>(name[0])));
    }
    return 0;
}

uint16_t modifierNamed(const std::string &name)
{
    if (name == "super") {
        return XCB_MOD_MASK_4;
    }
    if (name == "ctrl") {
        return XCB_MOD_MASK_CONTROL;
    }
    if (name == "alt") {
        return XCB_MOD_MASK_1;
    }
    if (name == "shift") {
        return XCB_MOD_MASK_SHIFT;
    }
    return 0;
}

// Whether another client holds a passive grab of the key with exactly these modifiers.
std::string grabState(const std::string &display, const std::vector<std::string> &words)
{
    if (words.size() < 2) {
        return "error: grab needs a key";
    }
    const xcb_keysym_t keysym = keysymNamed(words[1]);
    if (keysym == 0) {
        return "error: unknown key " + words[1];
    }
    uint16_t modifiers = 0;
    for (size_t i = 2; i < words.size(); ++i) {
        const uint16_t modifier = modifierNamed(words[i]);
        if (modifier == 0) {
            return "error: unknown modifier " + words[i];
        }
        modifiers |= modifier;
    }
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return "error: no X server";
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    std::string state = "error: no key code";
    if (codes && codes[0] != XCB_NO_SYMBOL) {
        xcb_generic_error_t *error =
            xcb_request_check(c,
                              xcb_grab_key_checked(c, 1, root, modifiers, codes[0],
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        state = error && error->error_code == 10 /* BadAccess */ ? "held" : "free";
        std::free(error);
        xcb_ungrab_key(c, codes[0], root, modifiers);
        xcb_flush(c);
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return state;
}

xcb_atom_t atomNamed(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::string closeWindow(const std::string &display, const std::vector<std::string> &words)
{
    if (words.size() != 2) {
        return "error: close needs a window";
    }
    const auto window = static_cast<uint32_t>(std::stoul(words[1], nullptr, 0));
    return ostrel::test::askToClose(display, window) ? "ok" : "error: no such window";
}

// The root window's pixels in a rectangle, as the screen shows them. Read in bands, so no
// single reply comes near the server's request size limit.
std::string grabRoot(const std::string &display, const std::vector<std::string> &words)
{
    if (words.size() != 6) {
        return "error: screenshot needs x y width height file";
    }
    int x = 0, y = 0, width = 0, height = 0;
    try {
        x = std::stoi(words[1]);
        y = std::stoi(words[2]);
        width = std::stoi(words[3]);
        height = std::stoi(words[4]);
    } catch (const std::exception &) {
        return "error: screenshot needs numbers";
    }
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return "error: no X server";
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > screen->width_in_pixels
        || y + height > screen->height_in_pixels || screen->root_depth != 24) {
        xcb_disconnect(c);
        return "error: not a rectangle of the 24-bit root";
    }
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    constexpr int band = 64;
    for (int top = y; top < y + height; top += band) {
        const int rows = std::min(band, y + height - top);
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(top), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(rows), ~0u),
            nullptr);
        if (!image || xcb_get_image_data_length(image) < width * rows * 4) {
            std::free(image);
            xcb_disconnect(c);
            return "error: the server gave no image";
        }
        const uint8_t *data = xcb_get_image_data(image);
        for (int i = 0; i < width * rows; ++i) {
            // 32 bits per pixel, little-endian BGRX, as the test server lays out depth 24.
            pixels.push_back(data[i * 4 + 2]);
            pixels.push_back(data[i * 4 + 1]);
            pixels.push_back(data[i * 4]);
        }
        std::free(image);
    }
    xcb_disconnect(c);
    FILE *out = std::fopen(words[5].c_str(), "wb");
    if (!out) {
        return "error: cannot write " + words[5];
    }
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    const bool written = std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && written ? "ok" : "error: cannot write " + words[5];
}

std::string owned(const std::string &display, const std::string &selection)
{
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return "error: no X server";
    }
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, atomNamed(c, selection.c_str())), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    xcb_disconnect(c);
    return owned ? "yes" : "no";
}

// A settings daemon of the launcher's own: a window that owns _XSETTINGS_S0 and holds the
// settings in _XSETTINGS_SETTINGS, little-endian, laid out as GTK and Qt read them.
class SettingsDaemon {
public:
    ~SettingsDaemon()
    {
        if (c_) {
            xcb_disconnect(c_);
        }
    }

    std::string publish(const std::string &display, const std::vector<std::string> &words)
    {
        if (!c_) {
            c_ = xcb_connect(display.c_str(), nullptr);
            if (xcb_connection_has_error(c_)) {
                xcb_disconnect(c_);
                c_ = nullptr;
                return "error: no X server";
            }
            const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
            window_ = xcb_generate_id(c_);
            xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_set_selection_owner(c_, window_, atomNamed(c_, "_XSETTINGS_S0"), XCB_CURRENT_TIME);
        }
        std::string value;
        const auto put32 = [&](uint32_t number) {
            for (int i = 0; i < 4; ++i) {
                value.push_back(static_cast<char>((number >> (8 * i)) & 0xff));
            }
        };
        const auto pad = [&] {
            while (value.size() % 4 != 0) {
                value.push_back('\0');
            }
        };
        value.append(4, '\0'); // little-endian, then padding
        put32(++serial_);
        put32(static_cast<uint32_t>(words.size() - 1));
        for (size_t i = 1; i < words.size(); ++i) {
            const size_t equals = words[i].find('=');
            if (equals == std::string::npos) {
                return "error: xsettings needs name=value";
            }
            const std::string name = words[i].substr(0, equals);
            std::string text;
            for (size_t at = equals + 1; at < words[i].size(); ++at) {
                if (words[i].compare(at, 3, "%20") == 0) {
                    text.push_back(' ');
                    at += 2;
                } else {
                    text.push_back(words[i][at]);
                }
            }
            const bool integer = text.rfind("i:", 0) == 0;
            value.push_back(integer ? 0 : 1);
            value.push_back('\0');
            value.push_back(static_cast<char>(name.size() & 0xff));
            value.push_back(static_cast<char>(name.size() >> 8));
            value += name;
            pad();
            put32(serial_);
            if (integer) {
                put32(static_cast<uint32_t>(std::stol(text.substr(2))));
            } else {
                put32(static_cast<uint32_t>(text.size()));
                value += text;
                pad();
            }
        }
        const xcb_atom_t property = atomNamed(c_, "_XSETTINGS_SETTINGS");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, property, property, 8,
                            static_cast<uint32_t>(value.size()), value.data());
        xcb_get_input_focus_reply_t *sync =
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
        std::free(sync);
        return "ok";
    }

private:
    xcb_connection_t *c_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    uint32_t serial_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    ostrel::test::XSessionOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-window-manager") == 0) {
            options.windowManager = ostrel::test::WindowManager::none;
        } else if (std::strcmp(argv[i], "--window-manager") == 0 && i + 1 < argc
                   && ostrel::test::windowManagerNamed(argv[i + 1])) {
            options.windowManager = *ostrel::test::windowManagerNamed(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--no-window-manager | --window-manager NAME]\n",
                         argv[0]);
            return 2;
        }
    }
    try {
        ostrel::test::XSession session(options);
        SettingsDaemon settings;
        std::cout << "DISPLAY " << session.display() << std::endl;
        ostrel::test::answerCommands([&](const std::vector<std::string> &words) -> std::string {
            if (words[0] == "grab") {
                return grabState(session.display(), words);
            }
            if (words[0] == "close") {
                return closeWindow(session.display(), words);
            }
            if (words[0] == "compositing") {
                return owned(session.display(), "_NET_WM_CM_S0");
            }
            if (words[0] == "owned" && words.size() == 2) {
                return owned(session.display(), words[1]);
            }
            if (words[0] == "xsettings") {
                return settings.publish(session.display(), words);
            }
            if (words[0] == "screenshot") {
                return grabRoot(session.display(), words);
            }
            if (words[0] == "stop-window-manager") {
                session.stopWindowManager();
                return "ok";
            }
            if (words[0] == "start-window-manager") {
                session.startWindowManager();
                return "ok";
            }
            return "error: unknown command " + words[0];
        });
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
