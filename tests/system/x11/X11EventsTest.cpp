// Display and application events against a real X server with openbox (see harness/).
#include "Await.h"
#include "ConnectedX11Test.h"
#include "TestApplication.h"

#include "system/x11/X11ApplicationEvents.h"
#include "system/x11/X11DisplayEvents.h"
#include "system/x11/X11EventPump.h"
#include "system/x11/X11SystemEvents.h"
#include "system/x11/X11TrustEvents.h"
#include "system/x11/X11Appearance.h"
#include "system/x11/XSettings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace ostrel::x11 {
namespace {

using test::MonitorSetup;
using test::TestWindowPlan;

// Tests the X11 display, application, trust and appearance event sources against a live X server,
// plus the XSETTINGS and X resource readers on fixed input. Each fixture builds one event source
// on the backend's shared connection and counts its signals in lambdas. The "checked" signals
// (screensChecked, clientsChecked, trustChecked) are used as barriers: once one fires after an
// action, the events caused by that action have been looked at. Only then can a test say that no
// change signal came. SettingsDaemon publishes XSETTINGS and X resources on a second connection,
// so readers on the backend connection see them as they would from another program.
const MonitorSetup primary{"DUMMY0", 1920, 1080, 1280, 0, true};
// Together with primary this is the layout that the xrandr call in
// RepeatedSettingsAndUnchangedWorkAreasAreNoChange sets again: DUMMY1 at 0x0 to the left of the
// primary DUMMY0 at 1280x0.
const MonitorSetup left{"DUMMY1", 1280, 1024, 0, 0, false};

class X11EventsTest : public test::ConnectedX11Test {
protected:
    void SetUp() override
    {
        // Called before the base SetUp so that the Qt application object exists before anything in
        // the fixture builds QObjects or waits on an event loop.
        test::ensureApplication();
        ASSERT_NO_FATAL_FAILURE(ConnectedX11Test::SetUp());
        // Kept in a fixture field, so the pump for the backend's shared connection stays alive for
        // the whole test and not just for SetUp.
        pump = X11EventPump::forConnection(backend->sharedConnection());
    }

    std::shared_ptr<X11EventPump> pump;
};

class DisplayEventsTest : public X11EventsTest {
protected:
    void SetUp() override
    {
        X11EventsTest::SetUp();
        // The lambdas below write only to fixture fields, so the test body reads counts and the
        // last screen list without further synchronisation.
        events = std::make_unique<X11DisplayEvents>(backend->desktop(), *system.screens);
        QObject::connect(events.get(), &X11DisplayEvents::screenParametersChanged, [this] {
            ++changes;
            // The new setup must be readable by the time the signal arrives.
            seen = system.screens->screens();
        });
        QObject::connect(events.get(), &X11DisplayEvents::screensChecked, [this] { ++checks; });
    }
    void TearDown() override
    {
        // The event source is destroyed before the base teardown runs, so none of its signals can
        // reach the counters while the base fixture is being torn down.
        events.reset();
        X11EventsTest::TearDown();
    }

    // Rewrites the window manager's work area unchanged: the events of everything done before
    // are then looked at by the time the screens have been checked once more.
    void settle()
    {
        const int before = checks;
        x.setProperty32(x.root(), "_NET_WORKAREA", "CARDINAL",
                        x.property32(x.root(), "_NET_WORKAREA"));
        ASSERT_TRUE(test::waitUntil([&] { return checks > before; }));
    }

    RectD visibleFrameOf(const QString &name)
    {
        // Searches the screen list captured by the last screenParametersChanged, not a fresh read,
        // so it checks what a listener saw when the signal came.
        for (const Screen &s : seen) {
            if (s.name == name) {
                return s.visibleFrame;
            }
        }
        // An empty RectD for an unknown name makes the caller's comparison fail instead of
        // crashing.
        return {};
    }

    std::unique_ptr<X11DisplayEvents> events;
    int changes = 0;
    int checks = 0;
    QList<Screen> seen;
};

TEST_F(DisplayEventsTest, EachRealChangeOfTheMonitorsIsOneSignal)
{
    struct Step {
        const char *what;
        std::vector<MonitorSetup> monitors;
        // Global coordinates put the primary's top-left corner at the origin, with y growing
        // downwards. The primary sits at 1280,0 in X but is 0,0 here.
        RectD primaryFrame; // global coordinates
        // The number of screens expected in the signalled list.
        int count;
    };
    MonitorSetup moved = left;
    moved.y = 56;
    const Step steps[] = {
        {"switch the left output off", {primary}, {0, 0, 1920, 1080}, 1},
        {"switch it on again", {primary, left}, {0, 0, 1920, 1080}, 2},
        {"move it down", {primary, moved}, {0, 0, 1920, 1080}, 2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const int before = changes;
        x.setMonitors(step.monitors);
        // Waits for exactly one more signal, so a step that raised two signals would leave changes
        // at before + 2 and the wait would time out.
        ASSERT_TRUE(test::waitUntil([&] { return changes == before + 1; }));
        EXPECT_EQ(int(seen.size()), step.count);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.first().frame, step.primaryFrame);
    }
    // The left output at X 0,56 ends up at 0 - 1280 = -1280 and 56 in global coordinates, because
    // the primary's X origin 1280,0 is shifted to 0,0.
    EXPECT_EQ(seen.last().frame, (RectD{-1280, 56, 1280, 1024}));
    // After settle no late duplicate can be pending, so three steps must have given exactly three
    // signals.
    settle();
    EXPECT_EQ(changes, 3);
}

TEST_F(DisplayEventsTest, AMoveIsSeenAtOnceWithoutAWindowManager)
{
    // Nothing but RandR itself says that anything changed: no window manager rewrites its
    // properties, and the root window keeps its size.
    x.stopWindowManager();
    MonitorSetup moved = left;
    moved.y = 56;
    x.setMonitors({primary, moved});
    // Waits for exactly one signal. RandR's notification is the only source here, so a count of
    // one shows it is watched directly.
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.last().frame, (RectD{-1280, 56, 1280, 1024}));
}

TEST_F(DisplayEventsTest, RepeatedSettingsAndUnchangedWorkAreasAreNoChange)
{
    const int before = checks;
    // Applies the very setup the harness already has. The server still sends RandR events, but the
    // screens do not change.
    x.xrandr({"--output", "DUMMY0", "--mode", "1920x1080", "--pos", "1280x0", "--primary",
              "--output", "DUMMY1", "--mode", "1280x1024", "--pos", "0x0"});
    settle();
    // Proves the re-applied setup and the rewritten work area were looked at, so a changes count
    // of zero is a real "no change" and not a missed event.
    EXPECT_GT(checks, before);
    EXPECT_EQ(changes, 0);
}

TEST_F(DisplayEventsTest, WorkAreaChangesAreOneSignalEach)
{
    TestWindowPlan dockPlan;
    dockPlan.type = "dock";
    dockPlan.x = 1280;
    dockPlan.y = 0;
    dockPlan.width = 1920;
    dockPlan.height = 30;
    // In EWMH order this reserves 30 pixels at the top over root x 1280 to 3199, which is 1280 +
    // 1920 - 1, the span of the primary only.
    dockPlan.strutPartial = {0, 0, 30, 0, 0, 0, 0, 0, 1280, 3199, 0, 0};
    test::TestClient dock;

    struct Step {
        const char *what;
        std::function<void()> act;
        RectD primaryVisible;
    };
    const Step steps[] = {
        {"a dock reserves the top", [&] { dock = x.openWindow(dockPlan); }, {0, 30, 1920, 1050}},
        {"the dock grows",
         [&] {
             x.setProperty32(dock.window(), "_NET_WM_STRUT_PARTIAL", "CARDINAL",
                             {0, 0, 40, 0, 0, 0, 0, 0, 1280, 3199, 0, 0});
         },
         {0, 40, 1920, 1040}},
        {"the window manager publishes per-monitor work areas",
         [&] {
             // Two x,y,w,h rectangles, the second covering the primary at root 1280,50. Shifted to
             // global coordinates that is 0,50,1920,1030, and it overrides the 40-pixel strut, as
             // the expected frame shows.
             x.setProperty32(x.root(), "_GTK_WORKAREAS_D0", "CARDINAL",
                             {0, 0, 1280, 1000, 1280, 50, 1920, 1030});
         },
         {0, 50, 1920, 1030}},
        {"and withdraws them",
         [&] { x.deleteProperty(x.root(), "_GTK_WORKAREAS_D0"); },
         {0, 40, 1920, 1040}},
        {"the dock goes", [&] { x.stop(dock); }, {0, 0, 1920, 1080}},
    };
    // Each step must add exactly one signal, so the expected count goes up by one per step.
    int expected = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ++expected;
        ASSERT_TRUE(test::waitUntil([&] { return changes == expected; }));
        EXPECT_EQ(visibleFrameOf("DUMMY0"), step.primaryVisible);
    }
    settle();
    EXPECT_EQ(changes, expected);
}

TEST_F(DisplayEventsTest, OrdinaryWindowsComingAndGoingAreNoChange)
{
    const test::TestClient client = x.openWindow();
    // Opening and closing a plain window changes the client list but not the strut-based work
    // areas, so no screen signal may come.
    x.stop(client);
    settle();
    EXPECT_EQ(changes, 0);
}

// Stands in for the Qt application object, whose state changes come from the platform.
class FakeApplication : public QObject {
    Q_OBJECT
signals:
    // Declared with the signature of QGuiApplication::applicationStateChanged, so tests can emit
    // state changes by hand.
    void applicationStateChanged(Qt::ApplicationState state);
};

class ApplicationEventsTest : public X11EventsTest {
protected:
    void SetUp() override
    {
        X11EventsTest::SetUp();
        // The fake application object is passed as the source of state changes.
        events = std::make_unique<X11ApplicationEvents>(backend->desktop(), &application);
        QObject::connect(events.get(), &X11ApplicationEvents::applicationTerminated, [this] {
            ++terminated;
            // A snapshot taken inside the slot, so it records the running list as it was when the
            // termination was announced.
            running = system.applications->runningApplications();
        });
        QObject::connect(events.get(), &X11ApplicationEvents::applicationDidBecomeActive,
                         [this] { ++activated; });
        QObject::connect(events.get(), &X11ApplicationEvents::clientsChecked, [this] { ++checks; });
    }

    // Opens windows and lets the events see them, as a running program would before they go.
    test::TestClient open(const TestWindowPlan &windowPlan = {})
    {
        // Counts checks from before the window opens. A later check means the new client has been
        // seen, so its process is known before the test ends it.
        const int before = checks;
        test::TestClient client = x.openWindow(windowPlan);
        // EXPECT, not ASSERT, because gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(test::waitUntil([&] { return checks > before; }));
        return client;
    }
    void TearDown() override
    {
        // Destroyed before the base teardown, in the same order as in DisplayEventsTest.
        events.reset();
        X11EventsTest::TearDown();
    }

    bool isRunning(pid_t pid) const
    {
        return std::any_of(running.begin(), running.end(),
                           [pid](const RunningApplication &a) { return a.pid == pid; });
    }

    // Declared before events, so it is destroyed after the X11ApplicationEvents that holds a
    // pointer to it.
    FakeApplication application;
    std::unique_ptr<X11ApplicationEvents> events;
    int terminated = 0;
    int activated = 0;
    int checks = 0;
    QList<RunningApplication> running;
};

TEST_F(ApplicationEventsTest, AProcessEndsWithItsLastWindow)
{
    TestWindowPlan two;
    // The first client opens two windows, so its process must be reported ended once, not once per
    // window.
    two.count = 2;
    const test::TestClient client = open(two);
    const test::TestClient other = open();
    // Refreshes the snapshot by hand, since no termination has set it yet.
    running = system.applications->runningApplications();
    ASSERT_TRUE(isRunning(client.pid));

    x.stop(client);
    ASSERT_TRUE(test::waitUntil([&] { return terminated == 1; }));
    // Reads the snapshot taken in the slot, so the ended process was already missing from the list
    // when the signal fired.
    EXPECT_FALSE(isRunning(client.pid));
    EXPECT_TRUE(isRunning(other.pid));
}

TEST_F(ApplicationEventsTest, AProcessThatOutlivesItsWindowsEndsWhenItExits)
{
    const test::TestClient lingering = open();
    const test::TestClient witness = open();
    // Withdrawn by another client, the window leaves the list while its process runs on.
    x.xdotool({"windowunmap", "--sync", std::to_string(lingering.window())});
    ASSERT_TRUE(x.waitUntil([&] {
        const auto list = x.clientList();
        return std::find(list.begin(), list.end(), lingering.window()) == list.end();
    }));
    // Ending another process afterwards shows the list change has been looked at.
    x.stop(witness);
    ASSERT_TRUE(test::waitUntil([&] { return terminated >= 1; }));
    // Only the witness has ended. Leaving the client list alone did not end the lingering process.
    EXPECT_EQ(terminated, 1);

    x.stop(lingering);
    // The second termination comes from the lingering process exiting, with no window of its own
    // left to remove.
    ASSERT_TRUE(test::waitUntil([&] { return terminated == 2; }));
}

TEST_F(ApplicationEventsTest, AWindowNamingAnotherProcessDoesNotEndIt)
{
    const test::TestClient owner = open();
    TestWindowPlan borrowed;
    // The borrower's window claims the owner's process ID instead of its own.
    borrowed.claimedPid = owner.pid;
    const test::TestClient borrower = open(borrowed);
    x.stop(owner);
    // The owner's process is gone, but a window still names it: it still runs as far as the
    // desktop can tell.
    const int before = terminated;
    const test::TestClient witness = open();
    x.stop(witness);
    ASSERT_TRUE(test::waitUntil([&] { return terminated > before; }));
    // Only the witness counts. The owner's exit is not reported while the borrower's window still
    // names its ID.
    EXPECT_EQ(terminated, 1);

    x.stop(borrower);
    // Closing the last window that names the pid gives the second termination.
    ASSERT_TRUE(test::waitUntil([&] { return terminated == 2; }));
}

TEST_F(ApplicationEventsTest, BecomingTheActiveApplicationIsReported)
{
    // Emitted directly on the same thread, so each slot runs before emit returns and no waiting is
    // needed.
    emit application.applicationStateChanged(Qt::ApplicationInactive);
    emit application.applicationStateChanged(Qt::ApplicationActive);
    emit application.applicationStateChanged(Qt::ApplicationHidden);
    emit application.applicationStateChanged(Qt::ApplicationActive);
    // Only the two changes into ApplicationActive count. Inactive and Hidden raise nothing.
    EXPECT_EQ(activated, 2);
}

// The window manager leaving and coming back (as at a login that starts the program first): each
// is one change, announced once the trust reads the new answer; a window manager that only
// rewrites its properties changes nothing.
TEST_F(X11EventsTest, TheTrustFollowsTheWindowManagerLeavingAndArriving)
{
    X11TrustEvents events(backend->desktop(), *system.trust);
    QList<bool> changes;
    int checks = 0;
    QObject::connect(&events, &TrustEvents::trustChanged,
                     [&] { changes.append(system.trust->isProcessTrusted()); });
    QObject::connect(&events, &X11TrustEvents::trustChecked, [&] { ++checks; });
    ASSERT_TRUE(system.trust->isProcessTrusted());

    // Rewrites _NET_SUPPORTED with its present value: a property event with no real change, which
    // must be checked without raising trustChanged.
    x.setProperty32(x.root(), "_NET_SUPPORTED", "ATOM", x.property32(x.root(), "_NET_SUPPORTED"));
    ASSERT_TRUE(test::waitUntil([&] { return checks > 0; }));
    EXPECT_EQ(changes, QList<bool>());

    x.stopWindowManager();
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes, QList<bool>{false});

    x.startWindowManager();
    ASSERT_TRUE(test::waitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes, (QList<bool>{false, true}));
}

// The way the program (and a test of the whole model) builds its signals: one backend, buses
// that may be absent.
TEST_F(X11EventsTest, TheWholeSetStandsOnOneBackendWithoutBuses)
{
    FakeApplication application;
    // The named QDBusConnections refer to no connection that was ever opened, which is how the
    // buses are left absent here.
    X11SystemEvents events(*backend, QDBusConnection(QStringLiteral("none")),
                           QDBusConnection(QStringLiteral("none")), &application);
    int displayChanges = 0;
    int ended = 0;
    int activated = 0;
    QObject::connect(&events.displays(), &DisplayEvents::screenParametersChanged,
                     [&] { ++displayChanges; });
    QObject::connect(&events.applications(), &ApplicationEvents::applicationTerminated,
                     [&] { ++ended; });
    QObject::connect(&events.applications(), &ApplicationEvents::applicationDidBecomeActive,
                     [&] { ++activated; });
    // With no session bus the session source reports a default-constructed state.
    EXPECT_EQ(events.session().sessionState(), SessionState{});

    int checks = 0;
    QObject::connect(&events.applications(), &X11ApplicationEvents::clientsChecked,
                     [&] { ++checks; });
    const test::TestClient client = x.openWindow();
    // Waits until the new client has been seen, so its end can be reported as a termination.
    ASSERT_TRUE(test::waitUntil([&] { return checks > 0; }));
    x.stop(client);
    ASSERT_TRUE(test::waitUntil([&] { return ended == 1; }));
    x.setMonitors({primary});
    ASSERT_TRUE(test::waitUntil([&] { return displayChanges == 1; }));
    emit application.applicationStateChanged(Qt::ApplicationActive);
    // Counted at once for the same reason as in BecomingTheActiveApplicationIsReported: the slot
    // runs inside emit.
    EXPECT_EQ(activated, 1);
}

} // namespace
} // namespace ostrel::x11

#include "X11EventsTest.moc"

namespace ostrel::x11 {
namespace {

// A settings daemon of the test's own: a window that owns _XSETTINGS_S0 and publishes
// Net/ThemeName (and an integer before it, as daemons publish many settings).
class SettingsDaemon {
public:
    // Opens a connection of its own to the given display, so properties it writes reach the
    // backend's connection as another client's changes would.
    explicit SettingsDaemon(const std::string &display)
    {
        c_ = xcb_connect(display.c_str(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        // A 1x1 input-only window placed off-screen. It only serves as the selection owner and the
        // holder of the settings property.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c_, window_, atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    }
    ~SettingsDaemon()
    {
        // Destroying the window gives up the selection and drops its settings, so later tests see
        // no daemon.
        xcb_destroy_window(c_, window_);
        xcb_disconnect(c_);
    }

    // One setting: a text, or an integer where `text` is empty.
    struct Setting {
        std::string name;
        std::string text;
        // Used only when text is empty, so an empty string setting cannot be written.
        qint32 number = 0;
    };

    void publishTheme(const std::string &theme)
    {
        // The integer goes first so that readers must skip a non-text entry to reach the theme
        // name.
        publish({{"Net/CursorBlinkTime", {}, 1200}, {"Net/ThemeName", theme}});
    }

    void publish(const std::vector<Setting> &settings)
    {
        QByteArray value;
        // Writes in host byte order, which is the order announced in the first byte of the value.
        const auto u32 = [&](quint32 v) { value.append(reinterpret_cast<const char *>(&v), 4); };
        const auto padded = [&](const std::string &text) {
            value.append(text.data(), qsizetype(text.size()));
            // Pads to a multiple of four. A 13-byte name gets (4 - 13 % 4) % 4 = 3 zero bytes,
            // making 16, and a 12-byte one gets (4 - 0) % 4 = 0.
            value.append(QByteArray(qsizetype((4 - text.size() % 4) % 4), '\0'));
        };
        value.append(char(QSysInfo::ByteOrder == QSysInfo::BigEndian ? 1 : 0));
        value.append(QByteArray(3, '\0'));
        // The serial goes up with every publish and starts at 1.
        u32(++serial_);
        u32(quint32(settings.size()));
        for (const Setting &setting : settings) {
            // The type byte: 0 for an integer, 1 for a string.
            value.append(char(setting.text.empty() ? 0 : 1));
            value.append('\0');
            const quint16 length = quint16(setting.name.size());
            value.append(reinterpret_cast<const char *>(&length), 2);
            padded(setting.name);
            // The setting's last-change serial, always written as 0.
            u32(0);
            if (setting.text.empty()) {
                u32(quint32(setting.number));
            } else {
                u32(quint32(setting.text.size()));
                padded(setting.text);
            }
        }
        const xcb_atom_t property = atom("_XSETTINGS_SETTINGS");
        // Format 8 with the property atom reused as its type. The whole value replaces what was
        // there before.
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, property, property, 8,
                            quint32(value.size()), value.constData());
        sync();
    }

    // Xft.dpi in the X resources, as xrdb writes it; nothing removes them.
    void setResources(const std::string &resources)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        if (resources.empty()) {
            // An empty string deletes RESOURCE_MANAGER instead of writing an empty value.
            xcb_delete_property(c_, screen->root, XCB_ATOM_RESOURCE_MANAGER);
        } else {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, screen->root, XCB_ATOM_RESOURCE_MANAGER,
                                XCB_ATOM_STRING, 8, quint32(resources.size()), resources.data());
        }
        sync();
    }

private:
    // Once this returns the server has made the change, so a read on another connection sees it;
    // a flush alone only sends it on its way.
    void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

    xcb_atom_t atom(const char *name)
    {
        // only_if_exists is 0, so the atom is created if it is new.
        auto *reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        // A failed request yields XCB_ATOM_NONE. free on a null reply does nothing.
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    xcb_connection_t *c_ = nullptr;
    xcb_window_t window_ = 0;
    // Starts at 0, so the first published value carries serial 1.
    quint32 serial_ = 0;
};

TEST_F(X11EventsTest, WithoutAPortalTheXSettingsThemeNameTellsWhetherTheDesktopIsDark)
{
    SettingsDaemon daemon(x.display());
    daemon.publishTheme("Adwaita-dark");
    // The name refers to no opened connection, so no portal can answer and the appearance comes
    // from XSETTINGS alone.
    const QDBusConnection noBus(QStringLiteral("ostrel-no-portal-bus"));
    X11Appearance appearance(noBus, backend->sharedConnection());
    // Read straight after the one publish, with no wait, because publish returns only after a
    // server round trip.
    EXPECT_EQ(appearance.prefersDark(), std::optional<bool>(true));

    int changes = 0;
    QObject context;
    appearance.onChanged(&context, [&] { ++changes; });
    daemon.publishTheme("Adwaita");
    ASSERT_TRUE(test::waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(appearance.prefersDark(), std::optional<bool>(false));
    // Greybird is light after the light Adwaita, so it may raise no signal. The wait is on the
    // resulting value instead of a count.
    daemon.publishTheme("Greybird");
    daemon.publishTheme("BlackMATE");
    ASSERT_TRUE(
        test::waitUntil([&] { return appearance.prefersDark() == std::optional<bool>(true); }));
}

// What the desktop says about its text, read once before the program's windows are made: the
// toolkits' font and DPI from XSETTINGS, and Xft.dpi from the X resources, which Qt reads itself.
TEST_F(X11EventsTest, TheDesktopsTextSettingsAreReadOnce)
{
    const auto connection = backend->sharedConnection();
    // Every field defaults to empty when no selection owner or resources exist.
    EXPECT_EQ(XSettings::readText(*connection), XSettings::Text{}) << "no daemon, no resources";

    SettingsDaemon daemon(x.display());
    daemon.publish({{"Net/ThemeName", "Adwaita"},
                    {"Gtk/FontName", "Sans Bold 14"},
                    {"Xft/DPI", {}, 144 * 1024},
                    {"Xft/Antialias", {}, 1}});
    daemon.setResources("Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n");
    XSettings::Text text = XSettings::readText(*connection);
    EXPECT_EQ(text.fontName, std::optional<QString>("Sans Bold 14"));
    EXPECT_EQ(text.dpi, std::optional<qint32>(144 * 1024));
    // Read from the X resources string, apart from the XSETTINGS Xft/DPI entry.
    EXPECT_EQ(text.resourceDpi, std::optional<double>(120));

    // A daemon that leaves the DPI to the toolkits publishes -1, which Qt acts on too.
    daemon.publish({{"Gtk/FontName", "Cantarell 11"}, {"Xft/DPI", {}, -1}});
    // Deletes RESOURCE_MANAGER, so no X resource DPI is left to read.
    daemon.setResources({});
    text = XSettings::readText(*connection);
    EXPECT_EQ(text.fontName, std::optional<QString>("Cantarell 11"));
    EXPECT_EQ(text.dpi, std::optional<qint32>(-1));
    // Without resources there is no X resource DPI, whatever XSETTINGS publishes.
    EXPECT_EQ(text.resourceDpi, std::nullopt);
}

TEST(XSettingsValue, ReadsTheResourcesDpi)
{
    EXPECT_EQ(XSettings::resourceDpi("Xft.dpi:\t144\n"), std::optional<double>(144));
    // Other resources come first, the separator is a space and there is no final newline. The
    // fractional value still reads.
    EXPECT_EQ(XSettings::resourceDpi("*background: grey\nXft.dpi: 96.5"),
              std::optional<double>(96.5));
    EXPECT_EQ(XSettings::resourceDpi("Xft.dpi:\tlarge\n"), std::nullopt);
    // A value that is not a number, a -1, a missing key and an empty string all give no DPI.
    EXPECT_EQ(XSettings::resourceDpi("Xft.dpi:\t-1\n"), std::nullopt);
    EXPECT_EQ(XSettings::resourceDpi("Xcursor.size: 24\n"), std::nullopt);
    EXPECT_EQ(XSettings::resourceDpi({}), std::nullopt);
}

TEST(XSettingsValue, ReadsTheTextsOfEitherByteOrderAndRefusesAShortValue)
{
    // Little-endian: one text "Net/ThemeName" = "Arc-Dark".
    QByteArray little("\0\0\0\0"
                      "\x07\0\0\0"
                      "\x01\0\0\0"
                      "\x01\0\x0d\0"
                      "Net/ThemeName\0\0\0"
                      "\0\0\0\0"
                      "\x08\0\0\0"
                      "Arc-Dark",
                      4 + 4 + 4 + 4 + 16 + 4 + 4 + 8);
    EXPECT_EQ(XSettings::parseTexts(little).value("Net/ThemeName"), "Arc-Dark");
    QByteArray big("\x01\0\0\0"
                   "\0\0\0\x07"
                   "\0\0\0\x01"
                   "\x01\0\0\x0d"
                   "Net/ThemeName\0\0\0"
                   "\0\0\0\0"
                   "\0\0\0\x07"
                   "Adwaita\0",
                   4 + 4 + 4 + 4 + 16 + 4 + 4 + 8);
    EXPECT_EQ(XSettings::parseTexts(big).value("Net/ThemeName"), "Adwaita");
    // Cut off inside the name, the value is refused as a whole instead of being read in part.
    EXPECT_TRUE(XSettings::parseTexts(little.left(30)).isEmpty());
    EXPECT_TRUE(XSettings::parseTexts(QByteArray()).isEmpty());
    // Each of these names is dark by isDarkTheme, and each name below is light.
    for (const char *dark : {"Adwaita-dark", "Breeze-Dark", "BlackMATE", "HighContrastInverse"}) {
        EXPECT_TRUE(X11Appearance::isDarkTheme(QString::fromLatin1(dark))) << dark;
    }
    for (const char *light : {"Adwaita", "Greybird", "Clearlooks", "Menta"}) {
        EXPECT_FALSE(X11Appearance::isDarkTheme(QString::fromLatin1(light))) << light;
    }
}

} // namespace
} // namespace ostrel::x11
