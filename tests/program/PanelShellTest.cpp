// The tray panel's placement, hiding and reopening, and the panel window of a desktop without a
// tray, on the offscreen platform (one 800 × 800 screen).

#include "program/PanelShell.h"

#include "Await.h"
#include "KeyboardWalk.h"
#include "TestApplication.h"

#include "system/fake/FakeClock.h"
#include "ui/panel/FocusRing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QAccessible>
#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace ostrel {
namespace {

class PanelShellTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }

    std::unique_ptr<PanelShell> makeShell(PanelShell::Mode mode)
    {
        auto shell = std::make_unique<PanelShell>(
            mode,
            [this] {
                content = new QWidget;
                content->setObjectName(QStringLiteral("content"));
                content->setFixedHeight(200);
                return content;
            },
            QIcon(), PanelShell::Commands{}, &clock);
        shell->setIconGeometrySource([this] { return icon; });
        shell->setPointerSource([this] { return pointer; });
        shell->setWorkAreaSource([this](QPoint) { return area; });
        shell->setPrimaryScreenSource([this] { return std::pair(screen, area); });
        return shell;
    }

    // A window the panel opened (Settings, Save Layout, …), or with a modality an alert it
    // asked, shown and asked to be active; the caller deletes it.
    static QWidget *openWindow(Qt::WindowModality modality = Qt::NonModal)
    {
        auto *opened = new QWidget;
        opened->setWindowModality(modality);
        opened->resize(200, 100);
        opened->show();
        opened->activateWindow();
        return opened;
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    FakeClock clock;
    QWidget *content = nullptr;
    QRect icon;
    QPoint pointer;
    QRect screen{0, 0, 800, 800};
    QRect area{0, 0, 800, 800};
};

TEST_F(PanelShellTest, TheTrayPanelOpensAgainstTheIconOrThePointerOnAPanelInsideTheScreen)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    const QRect topBar(0, 24, 800, 776);
    struct Case {
        const char *what;
        QRect icon;
        QPoint pointer;
        QRect area;
        QPoint topLeft;
    };
    const Case cases[] = {
        {"icon at the top right", {700, 0, 24, 24}, {}, topBar, {404, 24}},
        {"icon at the bottom left", {10, 776, 24, 24}, {}, {0, 0, 800, 776}, {10, 576}},
        // A StatusNotifier tray says nothing of its icon: the click was where the pointer is.
        {"no icon geometry: at the pointer on the top bar", {}, {700, 10}, topBar, {381, 24}},
        {"no icon geometry: at the pointer on a bottom bar",
         {},
         {30, 790},
         {0, 0, 800, 776},
         {30, 576}},
        // A pointer in mid-screen is not on the tray: the corner of the bar instead.
        {"no icon geometry, pointer in mid-screen", {}, {100, 100}, topBar, {480, 24}},
        {"no icon geometry, no bar", {}, {790, 790}, {0, 0, 800, 800}, {480, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        icon = c.icon;
        pointer = c.pointer;
        area = c.area;
        auto shell = makeShell(PanelShell::Mode::tray);
        QWidget *panel = shell->panel();
        EXPECT_EQ(panel->windowType(), Qt::Tool); // no taskbar entry, and not a popup's grab
        EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(panel->isVisible());
        shell->toggle();
        settle();
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->geometry(), QRect(c.topLeft, QSize(PanelShell::panelWidth, 200)));
        shell->toggle();
        EXPECT_FALSE(panel->isVisible());
    }
}

TEST_F(PanelShellTest, WithoutAnIconPositionALaterStartOpensWhereTheTrayLastPlacedThePanel)
{
    area = QRect(0, 0, 800, 770); // a bottom bar
    screen = QRect(0, 0, 800, 800);
    auto shell = makeShell(PanelShell::Mode::tray);
    QWidget *panel = shell->panel();

    // Before the tray ever placed it: the bar's corner, whatever the pointer does.
    pointer = QPoint(300, 300);
    shell->showPanel();
    settle();
    EXPECT_EQ(panel->geometry(), QRect(480, 570, 320, 200));
    shell->hidePanel();

    // A click on the icon in the bar, then a later start with the pointer in mid-screen.
    pointer = QPoint(650, 785);
    shell->toggle();
    settle();
    EXPECT_EQ(panel->geometry(), QRect(331, 570, 320, 200));
    shell->hidePanel();
    pointer = QPoint(100, 100);
    shell->showPanel();
    settle();
    EXPECT_EQ(panel->geometry(), QRect(331, 570, 320, 200));
    shell->hidePanel();
    // The same from the keyboard in the tray: never at the pointer in mid-screen.
    shell->toggle();
    settle();
    EXPECT_EQ(panel->geometry(), QRect(331, 570, 320, 200));
}

TEST_F(PanelShellTest, WithoutAnyPositionThePanelOpensAtTheCornerOfTheBarThatReservesTheMostRoom)
{
    struct Case {
        const char *what;
        QRect area;
        QPoint topLeft;
    };
    const Case cases[] = {
        {"no bar: the top right", {0, 0, 800, 800}, {480, 0}},
        {"a top bar", {0, 24, 800, 776}, {480, 24}},
        {"a bottom bar", {0, 0, 800, 770}, {480, 570}},
        {"a left bar: its bottom", {48, 0, 752, 800}, {48, 600}},
        {"a right bar: its bottom", {0, 0, 752, 800}, {432, 600}},
        {"bars as deep at the top and bottom: the top", {0, 24, 800, 752}, {480, 24}},
        {"a deeper bottom bar", {0, 24, 800, 736}, {480, 560}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        area = c.area;
        pointer = QPoint(400, 400);
        auto shell = makeShell(PanelShell::Mode::tray);
        shell->showPanel();
        settle();
        EXPECT_EQ(shell->panel()->geometry(), QRect(c.topLeft, QSize(PanelShell::panelWidth, 200)));
    }
}

TEST_F(PanelShellTest, TheTrayPanelHasABorderAndUnderACompositorAShadowBeyondIt)
{
    icon = QRect(700, 0, 24, 24);
    area = QRect(0, 24, 800, 776);
    struct Case {
        const char *what;
        PanelShell::Frame frame;
        QRect window;
        QRect panel; // in the window
    };
    const Case cases[] = {
        {"a border", PanelShell::Frame::border, {402, 24, 322, 202}, {0, 0, 322, 202}},
        {"a shadow", PanelShell::Frame::shadow, {388, 13, 350, 230}, {14, 11, 322, 202}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto shell = makeShell(PanelShell::Mode::tray);
        shell->setFrame(c.frame);
        shell->toggle();
        settle();
        QWidget *panel = shell->panel();
        EXPECT_EQ(panel->geometry(), c.window);
        EXPECT_EQ(shell->panelRect(), c.panel);
        // The panel's own edge right under the icon, its right edge at the icon's.
        EXPECT_EQ(shell->panelRect().translated(panel->pos()).topRight(), QPoint(723, 24));
        EXPECT_EQ(QRect(content->mapTo(panel, QPoint(0, 0)), content->size()),
                  c.panel.adjusted(1, 1, -1, -1));
        EXPECT_EQ(panel->testAttribute(Qt::WA_TranslucentBackground),
                  c.frame == PanelShell::Frame::shadow);
        // The border is drawn a shade off the panel's colour.
        const QImage drawn = panel->grab().toImage();
        const QPoint edge = c.panel.topLeft() + QPoint(c.panel.width() / 2, 0);
        const QPoint inside = edge + QPoint(0, 10);
        EXPECT_NE(drawn.pixel(edge), drawn.pixel(inside));
    }
}

TEST_F(PanelShellTest, TheTrayPanelFollowsItsContentsHeightFromTheSameAnchor)
{
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(10, 776, 24, 24); // a bottom bar: the panel grows upwards
    shell->toggle();
    settle();
    ASSERT_EQ(shell->panel()->geometry(), QRect(10, 576, 320, 200));

    content->setFixedHeight(300);
    settle();
    EXPECT_EQ(shell->panel()->geometry(), QRect(10, 476, 320, 300));

    // Taller than the screen (large text on a small screen): the panel stands as tall as the
    // screen and scrolls the content, which keeps its height.
    content->setFixedHeight(900);
    settle();
    EXPECT_EQ(shell->panel()->geometry(), QRect(10, 0, 320, 800));
    EXPECT_EQ(content->size(), QSize(320, 900));
    auto *scroll = shell->panel()->findChild<QScrollArea *>(QStringLiteral("panel-scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 100);
    EXPECT_EQ(scroll->viewport()->width(), 320) << "the bar lies over the content";
    content->setFixedHeight(200);
    settle();
    EXPECT_EQ(shell->panel()->geometry(), QRect(10, 576, 320, 200));
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(PanelShellTest, ThePanelGrowsBackWhenTheMonitorsGiveItTheRoomAgain)
{
    // Opened while a monitor was being turned off and on: its work area, for a moment, shorter
    // than the content.
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(776, 0, 24, 24);
    area = QRect(0, 24, 800, 150);
    shell->toggle();
    settle();
    ASSERT_EQ(shell->panel()->geometry(), QRect(480, 24, 320, 150));

    // The monitors settle: nothing in the content changes, yet the panel stands whole again.
    area = QRect(0, 24, 800, 776);
    shell->monitorsChanged();
    settle();
    EXPECT_EQ(shell->panel()->geometry(), QRect(480, 24, 320, 200));
    auto *scroll = shell->panel()->findChild<QScrollArea *>(QStringLiteral("panel-scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "nothing left to scroll";

    // Several changes at once fit it once they are all in, to the last area.
    area = QRect(0, 24, 800, 120);
    shell->monitorsChanged();
    area = QRect(0, 24, 800, 180);
    shell->monitorsChanged();
    settle();
    EXPECT_EQ(shell->panel()->geometry(), QRect(480, 24, 320, 180));

    // A monitor added on the right: the tray's bar and its icon move to its top right corner,
    // and the open panel with them.
    area = QRect(0, 24, 1600, 776);
    icon = QRect(1576, 0, 24, 24);
    shell->monitorsChanged();
    settle();
    EXPECT_EQ(shell->panel()->geometry(), QRect(1280, 24, 320, 200));
}

TEST_F(PanelShellTest, TheTrayPanelHidesWhenAnotherApplicationTakesActivationOnly)
{
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(700, 0, 24, 24);
    shell->toggle();
    ASSERT_TRUE(shell->panel()->isVisible());

    // An alert the panel asked comes to the front: the panel stays.
    QWidget alert;
    alert.setWindowModality(Qt::ApplicationModal);
    alert.show();
    shell->focusWindowChanged(alert.windowHandle());
    EXPECT_TRUE(shell->panel()->isVisible());
    alert.hide();

    shell->focusWindowChanged(nullptr);
    EXPECT_FALSE(shell->panel()->isVisible());

    // The click on the icon that took the activation away arrives next: it does not reopen.
    clock.advance(std::chrono::milliseconds(100));
    shell->toggle();
    EXPECT_FALSE(shell->panel()->isVisible());
    // The next click does.
    shell->toggle();
    EXPECT_TRUE(shell->panel()->isVisible());

    // A click long after the panel went away opens it at once.
    shell->focusWindowChanged(shell->panel()->windowHandle());
    shell->focusWindowChanged(nullptr);
    clock.advance(std::chrono::seconds(1));
    shell->toggle();
    EXPECT_TRUE(shell->panel()->isVisible());
}

TEST_F(PanelShellTest, ADeactivationThatComesAfterThePanelWasAskedBackLeavesItShown)
{
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(700, 0, 24, 24);
    shell->toggle();
    shell->focusWindowChanged(shell->panel()->windowHandle());

    // Escape, and at once a second start asks for the panel; only then does the deactivation of
    // the panel that Escape hid arrive.
    shell->hidePanel();
    shell->showPanel();
    shell->focusWindowChanged(nullptr);
    EXPECT_TRUE(shell->panel()->isVisible());

    // Once it has been active, losing the activation hides it as ever.
    shell->focusWindowChanged(shell->panel()->windowHandle());
    shell->focusWindowChanged(nullptr);
    EXPECT_FALSE(shell->panel()->isVisible());
}

TEST_F(PanelShellTest, AfterAnAlertItAskedClosesThePanelTakesTheFocusBackAndStillHides)
{
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(700, 0, 24, 24);
    shell->toggle();
    QWidget *panel = shell->panel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    EXPECT_EQ(QApplication::focusWidget(), content) << "the content has the focus when it opens";
    // Elsewhere in the panel meanwhile.
    auto *other = new QWidget(panel);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), other);

    // The panel asks an alert (Delete Layout?, an error), which takes the focus; the user answers
    // it. Qt forgets a focused window that goes without a word: nothing says the focus moved.
    QWidget *opened = openWindow(Qt::ApplicationModal);
    ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
    EXPECT_TRUE(panel->isVisible());
    delete opened;
    settle();

    // The panel has the focus again, so that Escape reaches it and losing it hides the panel;
    // its content is given the focus, to hand on where it wants it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
    EXPECT_EQ(QGuiApplication::focusWindow(), panel->windowHandle());
    EXPECT_EQ(QApplication::focusWidget(), content);
    QTest::keyClick(panel, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(panel->isVisible());

    // Once more: the panel asks an alert again, which the user answers.
    const auto openAndClose = [&] {
        clock.advance(std::chrono::seconds(1));
        shell->toggle();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        auto *another = new QWidget;
        another->setWindowModality(Qt::ApplicationModal);
        another->show();
        another->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(another));
        another->hide();
        delete another;
        settle();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    };

    // The window manager gives the closed alert's focus to a window of its choosing only after
    // it gave the panel the focus back: the panel asks again and stays. Another application
    // taking the activation after that hides it.
    openAndClose();
    clock.advance(PanelShell::focusBackSettle - std::chrono::milliseconds(1));
    shell->focusWindowChanged(nullptr);
    EXPECT_TRUE(panel->isVisible());
    settle();
    EXPECT_EQ(QGuiApplication::focusWindow(), panel->windowHandle());
    shell->focusWindowChanged(nullptr);
    EXPECT_FALSE(panel->isVisible());

    // Another application taking the activation once the closing is over hides it at once.
    openAndClose();
    clock.advance(PanelShell::focusBackSettle);
    shell->focusWindowChanged(nullptr);
    EXPECT_FALSE(panel->isVisible());
}

// Qt puts the focus back where it last was in a window that becomes active again: on the button
// that opened the closed window, or on Quit, where Return does not do what the panel offers first.
// Whether the window manager or the panel itself brings the panel back, the focus is on its
// content's first action: the panel window's after any window it opened, the tray panel's after an
// alert it asked (a window makes it step aside).
TEST_F(PanelShellTest, WhenAWindowItOpenedClosesThePanelHasTheFocusOnItsFirstAction)
{
    for (const PanelShell::Mode mode : {PanelShell::Mode::tray, PanelShell::Mode::window}) {
        for (const bool managerGivesItBack : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (mode == PanelShell::Mode::tray ? "tray" : "window")
                         << (managerGivesItBack ? ", the window manager gives the focus back"
                                                : ", nobody gives the focus back"));
            auto shell = makeShell(mode);
            icon = QRect(700, 0, 24, 24);
            if (mode == PanelShell::Mode::tray) {
                shell->toggle();
            } else {
                shell->showPanel();
            }
            QWidget *panel = shell->panel();
            ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
            // The button that opened the window took the focus at its click.
            auto *opening = new QWidget(panel);
            opening->setFocusPolicy(Qt::StrongFocus);
            opening->show();
            opening->setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), opening);

            const Qt::WindowModality modality =
                mode == PanelShell::Mode::tray ? Qt::ApplicationModal : Qt::NonModal;
            QWidget *opened = openWindow(modality);
            ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
            EXPECT_TRUE(panel->isVisible());
            if (managerGivesItBack) {
                opened->hide();
                panel->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
            }
            delete opened;
            settle();

            EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
            EXPECT_EQ(QApplication::focusWidget(), content);

            // Once there, the focus stays where the person puts it next, across a turn of
            // another window (which puts the tray panel away).
            if (mode == PanelShell::Mode::tray) {
                continue;
            }
            opening->setFocus(Qt::TabFocusReason);
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
            panel->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
            EXPECT_EQ(QApplication::focusWidget(), opening);
        }
    }
}

// The tray panel stands in front of every other window, and at a large text size it covers most
// of the screen: when a window of the program comes to the front (Save Layout, Settings, Choose
// Windows), it steps aside, only once that window has the focus. An alert it asked, a menu
// or a list dropping down from it, keep it. The panel window of a desktop without a tray stays,
// behind the window that came to the front.
TEST_F(PanelShellTest, TheTrayPanelStepsAsideForTheProgramsWindowsNotForItsAlertsOrMenus)
{
    struct Case {
        const char *what;
        Qt::WindowType type;
        Qt::WindowModality modality;
        bool panelStays;
    };
    const Case cases[] = {
        {"a window", Qt::Window, Qt::NonModal, false},
        {"a dialog", Qt::Dialog, Qt::NonModal, false},
        {"an alert", Qt::Dialog, Qt::ApplicationModal, true},
        {"an alert modal to the panel", Qt::Dialog, Qt::WindowModal, true},
        {"a menu", Qt::Popup, Qt::NonModal, true},
        {"a tool tip", Qt::ToolTip, Qt::NonModal, true},
    };
    for (const Case &c : cases) {
        for (const PanelShell::Mode mode : {PanelShell::Mode::tray, PanelShell::Mode::window}) {
            SCOPED_TRACE(::testing::Message()
                         << c.what << (mode == PanelShell::Mode::tray ? ", tray" : ", no tray"));
            auto shell = makeShell(mode);
            icon = QRect(700, 0, 24, 24);
            mode == PanelShell::Mode::tray ? shell->toggle() : shell->showPanel();
            QWidget *panel = shell->panel();
            ASSERT_TRUE(QTest::qWaitForWindowActive(panel));

            QWidget opened(c.type == Qt::Window ? nullptr : panel, c.type);
            opened.setWindowModality(c.modality);
            opened.resize(200, 100);
            opened.show();
            // Shown, it is not in front yet: the panel waits for it to have the focus.
            EXPECT_TRUE(panel->isVisible());
            shell->focusWindowChanged(opened.windowHandle());
            EXPECT_EQ(panel->isVisible(), c.panelStays || mode == PanelShell::Mode::window);
        }
    }
}

// The window manager takes a window as its active one after the X server moved the focus: the
// panel steps aside only once it says so (a panel unmapped before would be the active window
// going, and the focus handed to another application), where it says nothing at once, and after
// a while in any case.
TEST_F(PanelShellTest, TheTrayPanelStepsAsideOnceTheWindowManagerNamesTheWindowInFront)
{
    for (const char *manager : {"names it", "says nothing", "never names it"}) {
        SCOPED_TRACE(manager);
        const std::string says = manager;
        auto shell = makeShell(PanelShell::Mode::tray);
        icon = QRect(700, 0, 24, 24);
        std::optional<quint64> active = 0;
        shell->setActiveWindowSource([&] { return active; });
        shell->toggle();
        QWidget *panel = shell->panel();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        active = panel->winId();

        QWidget opened;
        opened.show();
        shell->focusWindowChanged(opened.windowHandle());
        if (says == "says nothing") {
            active.reset();
        }
        settle();
        if (says != "says nothing") {
            EXPECT_TRUE(panel->isVisible()) << "before the window manager names it";
        }
        if (says == "names it") {
            active = opened.winId();
        } else if (says == "never names it") {
            clock.advance(PanelShell::stepAsideLimit);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }));
    }
}

// Opened by a click on the icon, the panel's focus shows no ring until a key is pressed; opened
// by a later start or the menu, which the keyboard reaches, it does.
TEST_F(PanelShellTest, OnlyThePanelOpenedByAClickKeepsItsFocusRingQuiet)
{
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(700, 0, 24, 24);
    shell->toggle();
    QWidget *panel = shell->panel();
    EXPECT_TRUE(FocusRing::isQuiet(panel));
    shell->hidePanel();
    shell->showPanel();
    EXPECT_FALSE(FocusRing::isQuiet(panel));
}

TEST_F(PanelShellTest, AScreenReaderAskingForTheScrollBarAfterItWentGetsNothing)
{
    // A panel taller than its area scrolls; once it fits again its scroll bar goes, and a screen
    // reader that counted the scroll area's children before that asks for one that is no more.
    area = QRect(0, 0, 800, 120);
    auto shell = makeShell(PanelShell::Mode::window);
    shell->toggle();
    QWidget *panel = shell->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("panel-scroll"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->isVisible(); }));
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(scroll);
    ASSERT_NE(access, nullptr);
    const int before = access->childCount();
    ASSERT_EQ(before, 2) << "the viewport and the scroll bar's container";

    content->setFixedHeight(60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scroll->verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(access->childCount(), 1);
    for (const int stale : {before - 1, before, -1}) {
        EXPECT_EQ(access->child(stale), nullptr) << stale;
    }
    EXPECT_EQ(access->child(0)->object(), scroll->viewport());
}

TEST_F(PanelShellTest, TheTrayIconsMenuHoldsThePanelsCommands)
{
    int settingsOpened = 0;
    int quits = 0;
    auto shell = std::make_unique<PanelShell>(
        PanelShell::Mode::tray, [] { return new QWidget; }, QIcon(),
        PanelShell::Commands{[&] { ++settingsOpened; }, [&] { ++quits; }}, &clock);
    ASSERT_NE(shell->trayMenu(), nullptr);
    EXPECT_EQ(shell->trayIcon()->contextMenu(), shell->trayMenu());
    QStringList texts;
    for (QAction *action : shell->trayMenu()->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    EXPECT_EQ(texts, (QStringList{"Open Ostrel", "—", "Settings…", "Quit Ostrel"}));

    const auto trigger = [&](const QString &text) {
        for (QAction *action : shell->trayMenu()->actions()) {
            if (action->text() == text) {
                action->trigger();
            }
        }
    };
    trigger(QStringLiteral("Open Ostrel"));
    settle();
    EXPECT_TRUE(shell->panel()->isVisible());
    trigger(QStringLiteral("Settings…"));
    trigger(QStringLiteral("Quit Ostrel"));
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(quits, 1);

    auto window = makeShell(PanelShell::Mode::window);
    EXPECT_EQ(window->trayMenu(), nullptr);
}

TEST_F(PanelShellTest, EscapePutsTheTrayPanelAwayAndTheNextClickOpensIt)
{
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(700, 0, 24, 24);
    shell->toggle();
    ASSERT_TRUE(shell->panel()->isVisible());
    test::makeActive(shell->panel());
    settle();
    QTest::keyClick(shell->panel(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shell->panel()->isVisible());
    shell->toggle();
    EXPECT_TRUE(shell->panel()->isVisible()) << "put away by the user, not by a click elsewhere";
}

TEST_F(PanelShellTest, WithoutATrayThePanelIsAWindowThatMinimizesWhenClosed)
{
    // A bar along the top lists the windows.
    area = QRect(0, 30, 800, 770);
    auto shell = makeShell(PanelShell::Mode::window);
    EXPECT_EQ(shell->trayIcon(), nullptr);
    EXPECT_TRUE(shell->taskbarShowsPanel());
    QWidget *panel = shell->panel();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Ostrel"));
    EXPECT_EQ(panel->windowType(), Qt::Window); // a taskbar entry, unlike a tool window
    EXPECT_FALSE(panel->windowFlags() & Qt::FramelessWindowHint);

    shell->showPanel();
    settle();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(PanelShell::panelWidth, 200));

    EXPECT_FALSE(panel->close());
    settle();
    EXPECT_TRUE(panel->isMinimized());
    EXPECT_EQ(shell->panel(), panel);
    EXPECT_EQ(panel->findChild<QWidget *>(QStringLiteral("content")), content);

    // Losing activation changes nothing for a window; asking for the panel brings it back.
    shell->focusWindowChanged(nullptr);
    shell->showPanel();
    settle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isMinimized());
}

// A window manager alone (Mutter, openbox) reserves no bar: nothing would list a minimized panel,
// so closing it leaves it on the desktop behind the other windows, and a minimized one comes back.
TEST_F(PanelShellTest, WithoutATrayOrATaskbarThePanelWindowStaysWithinReach)
{
    auto shell = makeShell(PanelShell::Mode::window);
    EXPECT_FALSE(shell->taskbarShowsPanel());
    QWidget *panel = shell->panel();
    shell->showPanel();
    settle();
    ASSERT_TRUE(panel->isVisible());

    EXPECT_FALSE(panel->close());
    settle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isMinimized());

    // Minimized by the window manager's own button or key.
    panel->setWindowState(panel->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(test::waitUntil([&] { return !panel->isMinimized(); }));
    EXPECT_TRUE(panel->isVisible());
}

// A press outside the program's windows (the bare desktop, where some window managers move no
// focus) puts the tray panel away as losing activation does; one on the panel does not, and the
// tray's activation that may follow the press on its icon does not bring it back.
TEST_F(PanelShellTest, APressOutsideTheProgramsWindowsPutsTheTrayPanelAway)
{
    auto shell = makeShell(PanelShell::Mode::tray);
    icon = QRect(700, 0, 24, 24);
    shell->toggle();
    QWidget *panel = shell->panel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));

    shell->pointerPressed(panel->frameGeometry().center());
    EXPECT_TRUE(panel->isVisible()) << "a press on the panel";
    shell->pointerPressed(icon.center());
    EXPECT_TRUE(panel->isVisible()) << "a press on the icon, which the tray answers";

    // An alert the panel asked, which keeps it open.
    QWidget other;
    other.setWindowModality(Qt::ApplicationModal);
    other.setGeometry(20, 500, 200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    shell->pointerPressed(QPoint(50, 550));
    EXPECT_TRUE(panel->isVisible()) << "a press on another window of the program";
    other.hide();

    shell->pointerPressed(QPoint(400, 700));
    EXPECT_FALSE(panel->isVisible()) << "a press on the bare desktop";
    shell->toggle();
    EXPECT_FALSE(panel->isVisible()) << "the same click's activation of the icon";
    clock.advance(std::chrono::seconds(1));
    shell->toggle();
    EXPECT_TRUE(panel->isVisible()) << "a later click on the icon";

    // Without a tray the panel is an ordinary window: presses elsewhere leave it.
    auto window = makeShell(PanelShell::Mode::window);
    window->showPanel();
    settle();
    window->pointerPressed(QPoint(400, 700));
    EXPECT_TRUE(window->panel()->isVisible());
}

} // namespace
} // namespace ostrel
