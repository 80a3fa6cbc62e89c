/*
 * Runs one headless GNOME Shell for the whole test executable through a gtest global environment
 * that registers itself during static initialization. Static initializers elsewhere may first set
 * session options and ask for the Qt application on GNOME; SetUp reads both. SetUp exits with the
 * skip code when no Shell can run here. Otherwise it starts the session, optionally points this
 * process at its Xwayland, and records the starting monitors. Tests reach the session through
 * gnomeSession, and resetGnomeSession closes their windows and restores those monitors.
 */
#include "GnomeEnvironment.h"

#include "TestApplication.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace ostrel::test {

namespace {

// A function-local static is built on first use, so setGnomeSessionOptions called from another
// file's static initializer finds it ready whatever the initialization order.
std::optional<GnomeSessionOptions> &pendingOptions()
{
    static std::optional<GnomeSessionOptions> options;
    return options;
}

bool applicationOnGnome = false;

// Xwayland's abstract socket is in the session's network namespace: X connections that this
// thread makes from now on reach it.
void joinSessionDisplay(GnomeSession &session)
{
    session.joinNetworkNamespace();
    // These must be set before ensureApplication runs, which SetUp keeps by calling this first.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(session.xDisplay()));
    qputenv("XAUTHORITY", QByteArray::fromStdString(session.xAuthority()));
    qputenv("WAYLAND_DISPLAY", QByteArray::fromStdString(session.waylandSocket()));
    qputenv("XDG_SESSION_TYPE", "wayland");
}

class GnomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string unavailable = GnomeSession::unavailableReason();
        if (!unavailable.empty()) {
            std::fprintf(stderr, "SKIPPED: no headless GNOME Shell here: %s\n",
                         unavailable.c_str());
            std::fflush(stderr);
            // Exiting, not failing, lets CTest read the code as a skip.
            std::exit(gnomeSkipReturnCode);
        }
        try {
            session =
                std::make_unique<GnomeSession>(pendingOptions().value_or(GnomeSessionOptions{}));
            if (applicationOnGnome) {
                joinSessionDisplay(*session);
            }
            ensureApplication();
            std::vector<MonitorPlacement> placements;
            for (const ShellMonitor &monitor : session->monitors()) {
                placements.push_back({monitor.connector, monitor.frame.x, monitor.frame.y,
                                      monitor.scale, monitor.primary});
            }
            firstMonitors = placements;
        } catch (const std::exception &e) {
            // GTEST_FAIL returns from SetUp, so session may stay null, and gnomeSession then
            // throws.
            GTEST_FAIL() << e.what();
        }
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<GnomeSession> session;
    std::vector<MonitorPlacement> firstMonitors;
};

GnomeEnvironment *const environment =
    static_cast<GnomeEnvironment *>(::testing::AddGlobalTestEnvironment(new GnomeEnvironment));

} // namespace

GnomeSession &gnomeSession()
{
    if (!environment->session) {
        throw std::runtime_error("the GNOME test session did not start");
    }
    return *environment->session;
}

void setGnomeSessionOptions(GnomeSessionOptions options)
{
    pendingOptions() = std::move(options);
}

const std::vector<MonitorPlacement> &firstGnomeMonitors()
{
    return environment->firstMonitors;
}

void showApplicationOnGnome()
{
    applicationOnGnome = true;
}

void resetGnomeSession()
{
    GnomeSession &shell = gnomeSession();
    shell.closeAll();
    const std::vector<ShellMonitor> now = shell.monitors();
    // Compares by index and ignores connectors. For example, with one of two monitors turned off,
    // the sizes are 1 and 2, so the first monitors are reapplied.
    bool same = now.size() == environment->firstMonitors.size();
    for (size_t i = 0; same && i < now.size(); ++i) {
        const MonitorPlacement &first = environment->firstMonitors[i];
        same = now[i].frame.x == first.x && now[i].frame.y == first.y && now[i].scale == first.scale
            && now[i].primary == first.primary;
    }
    if (!same) {
        shell.applyMonitors(environment->firstMonitors);
        // Waits only until the count matches, not for positions or scales.
        shell.waitUntil(
            [&] { return shell.monitors().size() == environment->firstMonitors.size(); });
    }
}

} // namespace ostrel::test
