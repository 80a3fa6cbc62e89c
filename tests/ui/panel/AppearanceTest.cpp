/*
 * Tests that a window given an AppAppearance attachment takes the light or dark palette that the
 * user's preference and the desktop's appearance resolve to. The tests drive the fake desktop
 * through setSystemDark and the preference through the model, then read the window's Window
 * colour. They also check that a switch writes the palette and repaints only when the resolved
 * darkness flips, and that a destroyed window leaves its sources safe. MenuAppearance is checked
 * to carry the same choice to menus, tooltips and a combo box's popup while the application
 * palette stays as it was. A last test measures a menu's separator and edge contrast.
 */
#include "UiTest.h"

#include "platform/AppearancePalettes.h"
#include "ui/panel/AppAppearance.h"
#include "ui/panel/MenuAppearance.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QToolTip>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ostrel {
namespace {

// A child that counts what reaches it.
class Probe : public QWidget {
public:
    // Counts paint events; lastWindowColour keeps the Window colour used by the latest paint, so a
    // test can tell that a repaint used the new palette.
    int paints = 0;
    int paletteChanges = 0;
    QColor lastWindowColour;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        lastWindowColour = palette().color(QPalette::Window);
        QPainter(this).fillRect(rect(), lastWindowColour);
    }
    void changeEvent(QEvent *event) override
    {
        // The comparison adds 1 only for a palette change and 0 for any other event.
        paletteChanges += event->type() == QEvent::PaletteChange;
        QWidget::changeEvent(event);
    }
};

// Event filter that counts the palette changes reaching the object it watches, measuring how often
// an attachment writes a palette.
class PaletteWrites : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::PaletteChange;
        // Returning false lets the window still receive every event it counts.
        return false;
    }
};

class AppearanceTest : public test::UiTest {
protected:
    // Flips the fake desktop appearance and waits until the observer reports it. On a timeout,
    // ASSERT_TRUE only returns from this helper, and the calling test goes on.
    void setSystemDark(bool dark)
    {
        systemAppearance.set(dark);
        ASSERT_TRUE(test::waitUntil([&] { return appearanceObserver->isDark() == dark; }));
    }

    // Only the Window role is compared with the dark palette's, so any other colour counts as
    // light.
    static bool showsDark(const QWidget &window)
    {
        return window.palette().color(QPalette::Window)
            == AppearancePalettes::dark().color(QPalette::Window);
    }
};

TEST_F(AppearanceTest, ThePreferenceAndTheDesktopChooseTheWindowPalette)
{
    start();
    struct Case {
        AppearancePreference preference;
        bool systemDark;
        bool dark;
    };
    // Each preference is paired with both desktop states; only the system preference follows the
    // desktop, as the third field shows.
    for (const Case c : {Case{AppearancePreference::system, false, false},
                         Case{AppearancePreference::system, true, true},
                         Case{AppearancePreference::light, true, false},
                         Case{AppearancePreference::light, false, false},
                         Case{AppearancePreference::dark, false, true},
                         Case{AppearancePreference::dark, true, true}}) {
        SCOPED_TRACE(testing::Message()
                     << rawValue(c.preference).toStdString() << " system dark " << c.systemDark);
        setSystemDark(c.systemDark);
        model->setAppearance(c.preference);
        QWidget window;
        AppAppearance *appearance = AppAppearance::attach(&window, viewEnvironment());
        // Attaching twice to the same window must hand back the existing attachment rather than a
        // second one.
        EXPECT_EQ(AppAppearance::attach(&window, viewEnvironment()), appearance);
        EXPECT_EQ(AppAppearance::of(&window), appearance);
        EXPECT_EQ(appearance->isDark(), c.dark);
        EXPECT_EQ(showsDark(window), c.dark);
        // The static resolver is checked against the same table without a window.
        EXPECT_EQ(AppAppearance::resolvesDark(c.preference, c.systemDark), c.dark);
    }
}

TEST_F(AppearanceTest, WithoutAModelOrObserverAWindowIsLight)
{
    QWidget window;
    // An empty environment gives the attachment no model and no observer to read.
    AppAppearance::attach(&window, ViewEnvironment{});
    EXPECT_FALSE(showsDark(window));
    // The attribute shows the palette was set on the window itself, not merely inherited as the
    // light default.
    EXPECT_TRUE(window.testAttribute(Qt::WA_SetPalette));
}

TEST_F(AppearanceTest, ALiveSwitchRepaintsAnOpenWindowAndAnUnchangedOneWritesNothing)
{
    start();
    model->setAppearance(AppearancePreference::system);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *probe = new Probe;
    probe->setMinimumSize(40, 20);
    layout->addWidget(probe);
    AppAppearance::attach(&window, viewEnvironment());
    PaletteWrites writes;
    // The filter goes on after attaching, so the attachment's first palette write is not counted.
    window.installEventFilter(&writes);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();

    struct Step {
        const char *what;
        std::function<void()> change;
        bool dark;
        int writes;
    };
    // A write is expected only when the resolved darkness flips. Traced: the desktop turning dark
    // gives 1, the same again 0, picking dark while dark 0, the desktop turning light under dark
    // 0, picking system with a light desktop 1, picking light 0, and picking dark 1.
    const std::vector<Step> steps{
        {"desktop turns dark", [&] { setSystemDark(true); }, true, 1},
        {"the same desktop appearance again", [&] { setSystemDark(true); }, true, 0},
        {"the user picks dark", [&] { model->setAppearance(AppearancePreference::dark); }, true, 0},
        {"desktop turns light under dark", [&] { setSystemDark(false); }, true, 0},
        {"the user picks system", [&] { model->setAppearance(AppearancePreference::system); },
         false, 1},
        {"the user picks light", [&] { model->setAppearance(AppearancePreference::light); }, false,
         0},
        {"the user picks dark", [&] { model->setAppearance(AppearancePreference::dark); }, true, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        writes.count = 0;
        const int paintsBefore = probe->paints;
        step.change();
        settle();
        EXPECT_EQ(writes.count, step.writes);
        EXPECT_EQ(showsDark(window), step.dark);
        // A repaint is awaited only after a write, and the probe must have painted with the
        // palette's new Window colour.
        if (step.writes > 0) {
            ASSERT_TRUE(test::waitUntil([&] { return probe->paints > paintsBefore; }));
            EXPECT_EQ(probe->lastWindowColour,
                      AppearancePalettes::forDark(step.dark).color(QPalette::Window));
        }
    }
    // The attachment only reads the choice.
    EXPECT_EQ(model->settings().appearance, AppearancePreference::dark);
}

TEST_F(AppearanceTest, AWindowThatGoesAwayLeavesTheSourcesUntouched)
{
    start();
    {
        // The window and its attachment are destroyed here, before either source changes.
        QWidget window;
        AppAppearance::attach(&window, viewEnvironment());
    }
    // Both sources change after the window is gone; reaching the end without a crash is the check.
    setSystemDark(true);
    model->setAppearance(AppearancePreference::dark);
    settle();
    // Guards the use-after-free of a source calling the destroyed window's attachment (ASan).
    SUCCEED();
}

// Menus and tooltips are windows of their own that take the application's palette: they follow
// the appearance as the windows do, the menus open at the switch too, and a combo box's list
// with them, while the application's palette (what the desktop shows without a preference) stays.
TEST_F(AppearanceTest, MenusAndTooltipsFollowTheAppearanceAndTheApplicationsPaletteStays)
{
    start();
    // Snapshot of the application palette, compared after every step.
    const QPalette application = QGuiApplication::palette();
    model->setAppearance(AppearancePreference::dark);
    MenuAppearance menus(viewEnvironment());
    QWidget window;
    AppAppearance::attach(&window, viewEnvironment());
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("Display 1"), QStringLiteral("Display 2")});
    // Lets the window be shown, so the combo box can open its popup, without appearing on screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    // A menu made before any switch, to check that existing menus are updated as well as new ones.
    QMenu open;
    open.addAction(QStringLiteral("Restore"));

    struct Step {
        const char *what;
        std::function<void()> change;
        bool dark;
    };
    const std::vector<Step> steps{
        {"dark from the start", [] {}, true},
        {"the user picks light", [&] { model->setAppearance(AppearancePreference::light); }, false},
        {"the system, dark",
         [&] {
             setSystemDark(true);
             model->setAppearance(AppearancePreference::system);
         },
         true},
        {"the desktop turns light", [&] { setSystemDark(false); }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        settle();
        EXPECT_EQ(menus.isDark(), step.dark);
        QMenu later;
        // Polishing makes the new menu take its palette before it is read.
        later.ensurePolished();
        EXPECT_EQ(showsDark(later), step.dark) << "a menu made now";
        EXPECT_EQ(showsDark(open), step.dark) << "a menu made before";
        EXPECT_EQ(QToolTip::palette().color(QPalette::Window),
                  AppearancePalettes::forDark(step.dark).color(QPalette::Window));
        combo->showPopup();
        // The popup list is a window of its own, so its top-level widget is checked, not the combo
        // box.
        QWidget *list = combo->view()->window();
        EXPECT_EQ(showsDark(*list), step.dark) << "the combo box's list";
        combo->hidePopup();
        // Equality with the snapshot shows the appearance never wrote the application's palette.
        EXPECT_EQ(QGuiApplication::palette(), application);
    }
}

// The relative luminance of a colour and the contrast of two, as WCAG defines them.
double luminanceOf(QColor colour)
{
    // Turns an sRGB channel in 0 to 1 into its linear value: a small linear segment below the
    // threshold, a power curve above it.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

double contrastOf(QColor a, QColor b)
{
    const double la = luminanceOf(a);
    const double lb = luminanceOf(b);
    // The ratio runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05) =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A menu's separator reads against the menu, and its edge against a black desktop as against a
// white one, in either appearance (the tray's menu on a dark desktop had neither).
TEST_F(AppearanceTest, AMenusSeparatorAndEdgeReadInEitherAppearance)
{
    start();
    MenuAppearance menus(viewEnvironment());
    for (const AppearancePreference appearance :
         {AppearancePreference::dark, AppearancePreference::light}) {
        SCOPED_TRACE(appearance == AppearancePreference::dark ? "dark" : "light");
        model->setAppearance(appearance);
        settle();
        QMenu menu;
        menu.addAction(QStringLiteral("Open Ostrel"));
        QAction *separator = menu.addSeparator();
        menu.addAction(QStringLiteral("Quit Ostrel"));
        menu.ensurePolished();
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        // Scales logical coordinates from actionGeometry into the grabbed image's device pixels.
        const qreal ratio = image.devicePixelRatio();
        const QColor background = menu.palette().color(QPalette::Window);

        // The separator's line, in its middle, against the menu behind it.
        const QRect line = menu.actionGeometry(separator);
        // The separator's line may be thinner than its action's rectangle, so the best contrast
        // over every row at the centre column is kept, starting from 1, the lowest possible.
        double best = 1;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            const QColor pixel = image.pixelColor(int(line.center().x() * ratio), int(y * ratio));
            best = std::max(best, contrastOf(pixel, background));
        }
        EXPECT_GE(best, 1.8) << "the separator";

        // The outermost pixel of the edge, against black and against white.
        const QColor edge = image.pixelColor(0, image.height() / 2);
        EXPECT_GE(contrastOf(edge, Qt::black), 3.0) << "the edge on a black desktop";
        EXPECT_GE(contrastOf(edge, Qt::white), 3.0) << "the edge on a white desktop";
    }
}

} // namespace
} // namespace ostrel
