// The gnome backend on a private headless GNOME Shell: every window, native and Xwayland, listed
// and moved to the pixel through the program's extension, honest answers for windows that do not
// take the frame asked, the monitors with their changes and scale, the mouse buttons held, and
// global shortcuts pressed through Mutter.

#include "GnomeEnvironment.h"

#include "Await.h"
#include "BackendTestWindows.h"
#include "Printing.h"

#include "system/AXAttribute.h"
#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeHotKeys.h"
#include "system/wayland/WaylandBackend.h"
#include "system/wayland/WaylandEvents.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::gnome {
namespace {

using namespace std::chrono_literals;
using test::ShellRect;
using test::ShellWindowPlan;
using test::Toolkit;
using wayland::BridgeWindow;
using wayland::WaylandBackend;

RectD rectOf(const ShellRect &r)
{
    return RectD{double(r.x), double(r.y), double(r.width), double(r.height)};
}

class GnomeBackendTest : public test::GnomeTest {
protected:
    void SetUp() override
    {
        // The notes window's application has a desktop entry, as an installed one has.
        QFile entry(
            QString::fromStdString(shell.home())
            + QStringLiteral("/.local/share/applications/local.ostrel.tests.Notes.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Test Notes\nExec=notes\n");
        entry.close();
        bus = QDBusConnection::connectToBus(QString::fromStdString(shell.busAddress()),
                                            QStringLiteral("gnome-backend-test"));
        ASSERT_TRUE(bus.isConnected());
        bridge = std::make_unique<GnomeBridge>(bus);
        ASSERT_TRUE(bridge->start()) << "the extension did not answer";
        EXPECT_EQ(bridge->reach(), GnomeBridge::Reach::answering);
        backend = std::make_unique<WaylandBackend>(
            *bridge,
            WaylandBackend::Options{{QString::fromStdString(shell.home() + "/.local/share")},
                                    QStringLiteral("/sys/class/drm")});
    }
    void TearDown() override
    {
        backend.reset();
        bridge.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome-backend-test"));
        GnomeTest::TearDown();
    }

    // The window titled so, as the bridge reports it.
    std::optional<BridgeWindow> reported(const std::string &title)
    {
        return test::awaitBridgeWindow(*bridge, QString::fromStdString(title), false);
    }

    AXElement element(const BridgeWindow &window) { return test::elementOf(*backend, window); }

    RectD frameOf(AXElement e) { return test::frameOf(*backend, e); }

    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<GnomeBridge> bridge;
    std::unique_ptr<WaylandBackend> backend;
};

TEST_F(GnomeBackendTest, NativeAndXwaylandWindowsAreListedAndMovedToThePixel)
{
    struct Case {
        ShellWindowPlan plan;
        QString bundleID;
        RectD target;
    };
    const std::vector<Case> cases = {
        {{.toolkit = Toolkit::gtk3, .title = "gtk3 window", .appId = "local.ostrel.tests.Notes"},
         QStringLiteral("local.ostrel.tests.Notes"),
         {10, 40, 640, 400}},
        {{.toolkit = Toolkit::gtk4, .title = "gtk4 window", .appId = "local.ostrel.tests.Four"},
         QStringLiteral("local.ostrel.tests.Four"),
         {700, 40, 500, 380}},
        {{.toolkit = Toolkit::qt, .title = "qt window"}, QString(), {1930, 50, 600, 420}},
        {{.toolkit = Toolkit::x11, .title = "xwayland window", .wmClass = "XClient"},
         QStringLiteral("xclient"),
         {2300, 500, 700, 450}},
    };
    std::vector<test::ShellClient> clients;
    for (const Case &c : cases) {
        clients.push_back(shell.openWindow(c.plan));
    }

    AccessibilityElements &elements = *backend->backend().elements;
    QList<std::shared_ptr<AXPendingFrameWrite>> writes;
    QList<AXElement> moved;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.plan.title);
        const std::optional<BridgeWindow> window = reported(c.plan.title);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->pid, clients[i].pid);
        const AXElement e = element(*window);
        EXPECT_EQ(frameOf(e), rectOf(shell.window(clients[i].window)->frame));
        EXPECT_EQ(std::get<QString>(elements.copyAttributeValue(e, AXAttribute::subrole).value),
                  QString(AXRoleValue::standardWindow));
        const auto app = backend->backend().applications->application(window->pid);
        ASSERT_TRUE(app);
        if (!c.bundleID.isEmpty()) {
            EXPECT_EQ(app->bundleIdentifier, c.bundleID);
        }
        EXPECT_EQ(app->activationPolicy, ActivationPolicy::regular);
        const auto windows = elements.copyAttributeValue(elements.applicationElement(window->pid),
                                                         AXAttribute::windows);
        EXPECT_TRUE(std::get<QList<AXElement>>(windows.value).contains(e));
        // All moves on their way together, as a restore sends them.
        writes.append(elements.beginSizeAndPosition(e, AXSize{c.target.width, c.target.height},
                                                    AXPoint{c.target.x, c.target.y}));
        moved.append(e);
    }
    EXPECT_EQ(backend->backend().applications->application(clients[0].pid)->localizedName,
              QStringLiteral("Test Notes"));

    elements.awaitSizesAndPositions(writes, writes.size());
    for (qsizetype i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(cases[size_t(i)].plan.title);
        ASSERT_TRUE(writes[i]->answer);
        EXPECT_EQ(*writes[i]->answer, (AXFrameWriteResult{AXError::success, AXError::success}));
        // What the program reads right after the answer is where the Shell has the window.
        EXPECT_EQ(frameOf(moved[i]), cases[size_t(i)].target);
        EXPECT_EQ(rectOf(shell.window(clients[size_t(i)].window)->frame), cases[size_t(i)].target);
    }

    // The window list shows them all, front to back, with the frames the Shell gives.
    std::vector<RectD> targets;
    for (const Case &c : cases) {
        targets.push_back(c.target);
    }
    EXPECT_TRUE(test::listedAt(*backend, moved, targets));

    // A window a person moves is read where it stands.
    shell.moveResize(clients[1].window, {300, 500, 420, 300});
    EXPECT_TRUE(test::waitUntil([&] { return frameOf(moved[1]) == RectD{300, 500, 420, 300}; }));

    // A closed window is gone for every read.
    const AXElement xwayland = moved.last();
    shell.close(clients.back());
    EXPECT_TRUE(test::awaitGone(elements, xwayland));
}

TEST_F(GnomeBackendTest, MaximizedWindowsAreRestoredAndTooSmallFramesSettleElsewhere)
{
    const test::ShellClient big =
        shell.openWindow({.toolkit = Toolkit::x11, .title = "maximized window", .maximized = true});
    shell.openWindow({.toolkit = Toolkit::gtk3,
                      .title = "small window",
                      .width = 320,
                      .height = 240,
                      .minSize = std::pair(300, 200)});
    const auto maximized = reported("maximized window");
    const auto fixed = reported("small window");
    ASSERT_TRUE(maximized && fixed);
    ASSERT_TRUE(shell.waitUntil([&] { return shell.window(big.window)->maximized; }));
    ASSERT_TRUE(test::awaitMaximized(*bridge, maximized->id));

    const RectD target{100, 100, 800, 500};
    auto move = bridge->beginMove(maximized->id, target, 5s);
    bridge->awaitMoves({move}, 1);
    ASSERT_TRUE(move->answer());
    EXPECT_EQ(move->answer()->outcome, wayland::MoveOutcome::reached);
    EXPECT_EQ(frameOf(element(*maximized)), target);
    EXPECT_TRUE(test::waitUntil([&] {
        const auto after = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
        return !after->find(maximized->id)->maximized;
    }));

    // A window that takes another size than asked (GTK keeps its minimum) is never "reached":
    // its frame settles elsewhere, and the answer comes once it has, at the place asked.
    const RectD tiny{600, 100, 40, 30};
    auto refused = bridge->beginMove(fixed->id, tiny, 5s);
    bridge->awaitMoves({refused}, 1);
    ASSERT_TRUE(refused->answer());
    EXPECT_EQ(refused->answer()->outcome, wayland::MoveOutcome::settled);
    const RectD landed = frameOf(element(*fixed));
    EXPECT_NE(landed, tiny);
    EXPECT_EQ(landed.x, tiny.x);
    EXPECT_EQ(landed.y, tiny.y);
    EXPECT_EQ(refused->answer()->frame, landed);
}

TEST_F(GnomeBackendTest, MonitorsTheirIdentityScaleAndChanges)
{
    ScreenList &screens = *backend->backend().screens;
    QList<Screen> list = screens.screens();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("Meta-0"));
    EXPECT_EQ(list[1].name, QStringLiteral("Meta-1"));
    EXPECT_EQ(list[0].frame, (RectD{0, 0, 1920, 1080}));
    EXPECT_EQ(list[1].frame, (RectD{1920, 0, 1280, 1024}));
    // The top bar takes its height from the work area.
    EXPECT_EQ(list[0].visibleFrame, rectOf(shell.monitors()[0].workArea));
    EXPECT_EQ(list[1].visibleFrame, list[1].frame);
    EXPECT_EQ(list[1].pixelWidth, 1280);
    // Virtual monitors have no EDID: 0-0 with their place in the list.
    EXPECT_EQ(list[0].identity, (DisplayIdentity{0, 0, 0, 0}));
    EXPECT_EQ(list[1].identity, (DisplayIdentity{0, 0, 0, 1}));
    EXPECT_EQ(screens.mainDisplayNumber(), list[0].displayNumber);

    wayland::WaylandDisplayEvents events(*bridge, screens);
    QSignalSpy changed(&events, &DisplayEvents::screenParametersChanged);
    const auto settle = [&](int count) {
        return test::waitUntil([&] { return changed.count() >= count; });
    };
    shell.applyMonitors({{"Meta-0", 0, 0, 1.0, true}});
    ASSERT_TRUE(settle(1));
    EXPECT_EQ(screens.screens().size(), 1);
    shell.applyMonitors({{"Meta-0", 0, 0, 1.0, true}, {"Meta-1", 1920, 0, 1.0, false}});
    ASSERT_TRUE(settle(2));
    ASSERT_TRUE(test::waitUntil([&] { return screens.screens().size() == 2; }));
    // The same monitor, by what it is (its display number may be new: Mutter 48 and 50 give a
    // virtual monitor turned on again another connector).
    EXPECT_EQ(screens.screens()[1].identity, list[1].identity);
    EXPECT_EQ(screens.screens()[1].frame, list[1].frame);

    // The primary monitor on the right: the global space starts at its top left.
    shell.applyMonitors({{"Meta-0", 1280, 0, 1.0, true}, {"Meta-1", 0, 0, 1.0, false}});
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<Screen> now = screens.screens();
        return now.size() == 2 && now[0].frame == RectD{0, 0, 1920, 1080}
        && now[1].frame == RectD{-1280, 0, 1280, 1024};
    }));

    // At scale 2 Mutter 43 keeps the monitor's pixels as its size (its "physical" layout) and
    // doubles what it draws, the top bar too; the Shell lays the top bar out again a moment
    // after the scale changed, so the work area is waited for at its new height. Mutter 48 and
    // 50 lay monitors out in logical size: there the first one ends at 960, the second must
    // start there, and the top bar keeps its logical height.
    const bool logical = shell.logicalLayout();
    const int wide = shell.layoutWidth(1920, 2.0);
    shell.applyMonitors({{"Meta-0", 0, 0, 2.0, true}, {"Meta-1", wide, 0, 1.0, false}});
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<Screen> now = screens.screens();
        return now.size() == 2 && now[0].scale == 2.0 && (logical || now[0].visibleFrame.y > 32)
            && now[0].visibleFrame == rectOf(shell.monitors()[0].workArea);
    }));
    list = screens.screens();
    EXPECT_EQ(list[0].frame, (RectD{0, 0, double(wide), wide == 1920 ? 1080.0 : 540.0}));
    EXPECT_EQ(list[1].frame.x, wide);
    EXPECT_EQ(list[0].pixelWidth, 1920);
}

TEST_F(GnomeBackendTest, TheMouseButtonsHeldAreRead)
{
    PointerButtons &pointer = *backend->backend().pointer;
    EXPECT_EQ(pointer.pressedMouseButtons(), 0u);
    // Over a window that does nothing with clicks: on the desktop's background a right click
    // would open the Shell's menu there, and on the top bar the overview.
    shell.openWindow({.toolkit = Toolkit::x11,
                      .title = "clicked",
                      .width = 600,
                      .height = 400,
                      .x = 200,
                      .y = 200});
    shell.pointerMotion(-10000, -10000);
    shell.pointerMotion(400, 400);
    struct Case {
        std::vector<quint32> held; // evdev: 272 left, 273 right, 274 middle
        quint32 buttons;
    };
    for (const Case &c : {Case{{272}, 1}, Case{{273}, 2}, Case{{274}, 4}, Case{{272, 273}, 3}}) {
        for (const quint32 button : c.held) {
            shell.pointerButton(button, true);
        }
        EXPECT_TRUE(test::waitUntil([&] { return pointer.pressedMouseButtons() == c.buttons; }))
            << "held " << c.buttons << ", read " << pointer.pressedMouseButtons();
        for (const quint32 button : c.held) {
            shell.pointerButton(button, false);
        }
        EXPECT_TRUE(test::waitUntil([&] { return pointer.pressedMouseButtons() == 0u; }));
    }
}

TEST_F(GnomeBackendTest, GlobalShortcutsArePressedThroughMutterAndRefusedWhenHeld)
{
    GnomeHotKeys hotKeys(bus, *bridge);
    QList<HotKeyID> pressed;
    ASSERT_EQ(hotKeys.installHandler([&](HotKeyID id) { pressed.append(id); }).status,
              HotKeyStatus::success);
    // Ctrl+Alt+Shift+F9, and the Shell's own Alt+F4 and Alt+Tab.
    const auto mine = hotKeys.registerHotKey(101, 0x1000 | 0x800 | 0x200, HotKeyID{1, 7});
    ASSERT_EQ(mine.status, HotKeyStatus::success);
    EXPECT_EQ(hotKeys.registerHotKey(118, 0x800, HotKeyID{1, 8}).status, HotKeyStatus::inUse);
    EXPECT_EQ(hotKeys.registerHotKey(48, 0x800, HotKeyID{1, 8}).status, HotKeyStatus::inUse);
    // A key with no place on a Linux keyboard.
    EXPECT_EQ(hotKeys.registerHotKey(0xFFFF, 0x1000, HotKeyID{1, 9}).status,
              HotKeyStatus::invalidArgument);

    // Pressed once the Shell holds the binding.
    const auto binding = GnomeHotKeys::binding(101, 0x1000 | 0x800 | 0x200);
    ASSERT_TRUE(binding);
    ASSERT_TRUE(shell.waitUntil(
        [&] { return shell.keyBinding(binding->keycode, binding->modifiers) != 0; }));
    shell.pressKeys({29, 56, 42, 67});
    ASSERT_TRUE(test::waitUntil([&] { return !pressed.isEmpty(); }));
    EXPECT_EQ(pressed, (QList<HotKeyID>{{1, 7}}));

    // Given up, the key is free again.
    EXPECT_EQ(hotKeys.unregisterHotKey(*mine.hotKey), HotKeyStatus::success);
    EXPECT_EQ(shell.keyBinding(binding->keycode, binding->modifiers), 0u);
}

} // namespace
} // namespace ostrel::gnome
