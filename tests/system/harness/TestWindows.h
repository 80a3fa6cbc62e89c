#pragma once

// The test windows that every Wayland desktop's harness (KWin's, GNOME Shell's) opens alike:
// what a window is to be, and the command that opens it. No test framework, so benchmarks use it
// too.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

enum class Toolkit { gtk3, gtk4, qt, x11 };

// A test window: GTK (3 or 4) or Qt, native on Wayland unless `xwayland`, or a plain X client
// (always on Xwayland) at `x`, `y`. Each lives until its standard input closes.
struct WindowPlan {
    Toolkit toolkit = Toolkit::gtk3;
    std::string title;
    // The Wayland app id (GTK: the application's id; Qt: the desktop file name), where not the
    // toolkit's own default.
    std::string appId = "local.ostrel.tests.GtkWindow";
    int width = 400;
    int height = 300;
    int x = 100;
    int y = 100;
    // The smallest size the window takes (GTK: its content's size request; X: size hints).
    std::optional<std::pair<int, int>> minSize = std::nullopt;
    bool fixed = false;
    bool maximized = false;
    // In full screen from the start (GTK and X clients).
    bool fullscreen = false;
    bool xwayland = false;
    // X clients: WM_CLASS class and instance (the class again where empty), the GTK application
    // id a GTK application on X sets (_GTK_APPLICATION_ID), and whether the client leaves
    // _NET_WM_PID unset.
    std::string wmClass = "OstrelTest";
    std::string wmInstance = "";
    std::string gtkApplicationId = "";
    bool noPid = false;
};

namespace harness {

// How to start a window of the plan: its program with arguments, and what its environment needs
// on top of the session's (NAME=VALUE, or a bare NAME for one it must not see).
struct WindowCommand {
    std::vector<std::string> argv;
    std::vector<std::string> environment;
};

WindowCommand windowCommand(const WindowPlan &plan);

// The X test client's path, for a window the plan has no words for (its options are those of
// tests/system/x11/harness/TestClient.cpp).
std::string x11TestClient();

} // namespace harness
} // namespace ostrel::test
