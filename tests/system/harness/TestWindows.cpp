/*
 * Turns a WindowPlan into the argv and environment changes that start its window: the Python GTK
 * script told which GTK version to load, the Qt window program, or the X test client. Each branch
 * maps the plan's flags onto that program's own option names. The environment entries use the
 * NAME=VALUE or bare-NAME form that environmentWith takes.
 */
#include "TestWindows.h"

namespace ostrel::test::harness {

namespace {

// Formats a size as WIDTHxHEIGHT, e.g. 400 and 300 give "400x300", the form the Qt window splits
// at 'x'.
std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

WindowCommand windowCommand(const WindowPlan &plan)
{
    WindowCommand command;
    std::vector<std::string> &argv = command.argv;
    const std::string size = sizeText(plan.width, plan.height);
    switch (plan.toolkit) {
    case Toolkit::gtk3:
    case Toolkit::gtk4:
        argv = {"/usr/bin/python3",
                OSTREL_TEST_GTK_WINDOW,
                "--gtk",
                plan.toolkit == Toolkit::gtk3 ? "3" : "4",
                "--title",
                plan.title,
                "--app-id",
                plan.appId,
                "--size",
                size};
        if (plan.minSize) {
            argv.insert(argv.end(), {"--min", sizeText(plan.minSize->first, plan.minSize->second)});
        }
        if (plan.fixed) {
            argv.push_back("--fixed");
        }
        if (plan.maximized) {
            argv.push_back("--maximized");
        }
        if (plan.fullscreen) {
            argv.push_back("--fullscreen");
        }
        command.environment.push_back(plan.xwayland ? "GDK_BACKEND=x11" : "GDK_BACKEND=wayland");
        // Without a GPU, GTK 4's own renderers fall back only after a try that may fail.
        if (plan.toolkit == Toolkit::gtk4) {
            command.environment.push_back("GSK_RENDERER=cairo");
        }
        break;
    case Toolkit::qt:
        argv = {OSTREL_QT_TEST_WINDOW, plan.title, size};
        // The plan's default app id is the GTK window's; left at it, the Qt window gets no app id
        // argument and sets its own default desktop file name.
        if (plan.appId != WindowPlan().appId) {
            argv.push_back(plan.appId);
        }
        command.environment.push_back(plan.xwayland ? "QT_QPA_PLATFORM=xcb"
                                                    : "QT_QPA_PLATFORM=wayland");
        break;
    case Toolkit::x11:
        // WM_CLASS goes as "instance,class", the class standing in for an empty instance, e.g.
        // "OstrelTest,OstrelTest"; the geometry adds the position, e.g. "400x300+100+100".
        argv = {OSTREL_X11_TEST_CLIENT,
                "--class",
                (plan.wmInstance.empty() ? plan.wmClass : plan.wmInstance) + "," + plan.wmClass,
                "--title",
                plan.title,
                "--geometry",
                size + "+" + std::to_string(plan.x) + "+" + std::to_string(plan.y)};
        if (plan.fixed) {
            argv.push_back("--fixed-size");
        }
        if (plan.minSize) {
            argv.insert(argv.end(),
                        {"--min-size", sizeText(plan.minSize->first, plan.minSize->second)});
        }
        if (plan.maximized) {
            argv.push_back("--maximized");
        }
        if (plan.fullscreen) {
            argv.push_back("--fullscreen");
        }
        if (!plan.gtkApplicationId.empty()) {
            argv.insert(argv.end(), {"--gtk-application-id", plan.gtkApplicationId});
        }
        if (plan.noPid) {
            argv.push_back("--no-pid");
        }
        // An X client only: on a Wayland socket a toolkit's helpers would go native.
        command.environment.push_back("WAYLAND_DISPLAY");
        break;
    }
    // For x11, the environment entry is the bare name WAYLAND_DISPLAY, which takes that variable
    // out of the child's environment.
    return command;
}

std::string x11TestClient()
{
    return OSTREL_X11_TEST_CLIENT;
}

} // namespace ostrel::test::harness
