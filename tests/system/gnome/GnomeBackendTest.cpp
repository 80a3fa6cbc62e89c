// The gnome backend on a private headless GNOME Shell: the contract of every bridge
// (BridgeContractTest.cpp), and what GNOME alone does: monitors arranged with the primary on the
// right and at scale 2 in Mutter's physical layout, and the mouse buttons held.

#include "BridgeTest.h"
#include "GnomeTestDesktop.h"

#include "Await.h"
#include "Printing.h"

#include "system/PointerButtons.h"
#include "system/wayland/WaylandBackend.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel::gnome {
namespace {

using test::BridgeContractTest;
using test::GnomeTestDesktop;
using test::rectOf;
using test::Toolkit;

INSTANTIATE_TEST_SUITE_P(Gnome, BridgeContractTest,
                         testing::Values(test::factoryOf<GnomeTestDesktop>("GNOME Shell")));

class GnomeBackendTest : public test::BridgeTestOn<GnomeTestDesktop> {
protected:
    test::GnomeSession &shell() { return own().shell(); }
};

TEST_F(GnomeBackendTest, MonitorsWithThePrimaryOnTheRightAndAtScaleTwo)
{
    ScreenList &screens = *backend->backend().screens;
    ASSERT_EQ(screens.screens().size(), 2);

    // The primary monitor on the right: the global space starts at its top left.
    shell().applyMonitors({{"Meta-0", 1280, 0, 1.0, true}, {"Meta-1", 0, 0, 1.0, false}});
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
    const bool logical = shell().logicalLayout();
    const int wide = shell().layoutWidth(1920, 2.0);
    shell().applyMonitors({{"Meta-0", 0, 0, 2.0, true}, {"Meta-1", wide, 0, 1.0, false}});
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<Screen> now = screens.screens();
        return now.size() == 2 && now[0].scale == 2.0 && (logical || now[0].visibleFrame.y > 32)
            && now[0].visibleFrame == rectOf(shell().monitors()[0].workArea);
    }));
    const QList<Screen> list = screens.screens();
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
    shell().openWindow({.toolkit = Toolkit::x11,
                        .title = "clicked",
                        .width = 600,
                        .height = 400,
                        .x = 200,
                        .y = 200});
    shell().pointerMotion(-10000, -10000);
    shell().pointerMotion(400, 400);
    struct Case {
        std::vector<quint32> held; // evdev: 272 left, 273 right, 274 middle
        quint32 buttons;
    };
    for (const Case &c : {Case{{272}, 1}, Case{{273}, 2}, Case{{274}, 4}, Case{{272, 273}, 3}}) {
        for (const quint32 button : c.held) {
            shell().pointerButton(button, true);
        }
        EXPECT_TRUE(test::waitUntil([&] { return pointer.pressedMouseButtons() == c.buttons; }))
            << "held " << c.buttons << ", read " << pointer.pressedMouseButtons();
        for (const quint32 button : c.held) {
            shell().pointerButton(button, false);
        }
        EXPECT_TRUE(test::waitUntil([&] { return pointer.pressedMouseButtons() == 0u; }));
    }
}

} // namespace
} // namespace ostrel::gnome
