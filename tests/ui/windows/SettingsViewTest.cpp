/*
 * Tests for the settings window. Two table tests pin the window size derived from the main
 * screen's visible height and the About page's version line with its fallbacks. The fixture tests
 * start the settings state with startSettings, open the window through the presenter, and call
 * settle after each change so layout and signals apply before the checks. They cover tab titles
 * and symbols, reopening versus rebuilding, page-driven window height within a screen bound,
 * Escape, Tab reading order, the About texts and layout, and screenshots of every page.
 */
#include "SettingsFixture.h"
#include "AppModelTestSeam.h"
#include "Child.h"
#include "KeyboardWalk.h"

#include "Screenshots.h"

#include "system/kwin/KWinAccessTexts.h"
#include "ui/panel/NaturalHeight.h"
#include "ui/panel/PanelButton.h"
#include "ui/windows/AboutSettingsPage.h"
#include "ui/windows/ApplicationPicker.h"
#include "ui/windows/ApplicationsSettingsPage.h"
#include "ui/windows/SettingsTabBar.h"
#include "ui/windows/ShortcutsSettingsPage.h"
#include "ui/windows/StorageSettingsPage.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel::test {
namespace {

// By the table, the height is the visible height minus 100 (1080 gives 980, 800 gives 700) and
// never drops below WindowPresenter::minimumWindowHeight. An unknown height falls back to 750, and
// the width is 640 in every case.
TEST(SettingsWindowSize, TheMostItMayBeFollowsTheMainScreensHeightAboveItsFloor)
{
    struct Case {
        std::optional<double> visibleHeight;
        int height;
    };
    const Case cases[] = {
        {1080, 980},
        {900, 800},
        {800, 700},
        {std::nullopt, 750},
        // A tiny or oddly reported screen still gets a usable window.
        {300, WindowPresenter::minimumWindowHeight},
        {-50, WindowPresenter::minimumWindowHeight},
        {std::numeric_limits<double>::quiet_NaN(), 750},
    };
    for (const Case &c : cases) {
        // The streamed height labels a failing case; an unknown height prints as -1.
        EXPECT_EQ(SettingsView::windowSize(c.visibleHeight), QSize(640, c.height))
            << c.visibleHeight.value_or(-1);
    }
}

// Version and build fall back separately: an empty version or a blank build counts as missing, and
// the last case keeps a given version with the fallback build.
TEST(AboutVersion, ShowsTheVersionAndBuildOrTheirFallbacks)
{
    struct Case {
        std::optional<QString> version;
        std::optional<QString> build;
        QString line;
    };
    const Case cases[] = {
        {"2.3", "41", "Version 2.3 (41)"},
        {std::nullopt, std::nullopt, "Version 1.0.0 (1)"},
        {"", " ", "Version 1.0.0 (1)"},
        {"0.1.0", std::nullopt, "Version 0.1.0 (1)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AboutSettingsPage::versionLine(c.version, c.build), c.line);
    }
}

// A named subclass gives these tests their own suite while sharing SettingsTest's presenter, state
// and helpers.
class SettingsViewTest : public SettingsTest {};

TEST_F(SettingsViewTest, OpensOnGeneralWithTheFiveTabsInOrder)
{
    presenter->setMainScreenHeight([] { return std::optional<double>(800); });
    startSettings();
    SettingsView *settings = open();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->objectName(), "settings-window");
    EXPECT_EQ(settings->width(), 640);
    // The view fills its top-level window exactly, so sizing the view sizes the window.
    EXPECT_EQ(settings->window()->size(), settings->size());
    SettingsTabBar *tabs = child<SettingsTabBar>(settings, "settings-tabs");
    QStringList titles;
    QStringList symbols;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << tabs->tabText(i);
        symbols << tabs->symbol(i);
    }
    EXPECT_EQ(titles, (QStringList{"General", "Shortcuts", "Applications", "Storage", "About"}));
    EXPECT_EQ(symbols,
              (QStringList{"gearshape", "keyboard", "app.badge", "externaldrive", "info.circle"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(child<QStackedWidget>(settings, "settings-pages")->currentWidget()->objectName(),
              "settings-general");
    // Index 3 is Storage in the title list, and changing the tab bar's index switches the stacked
    // page with it.
    tabs->setCurrentIndex(3);
    EXPECT_EQ(child<QStackedWidget>(settings, "settings-pages")->currentWidget()->objectName(),
              "settings-storage");

    // Asked for again, the open window comes forward as it is.
    presenter->showSettings();
    // settle lets the repeated showSettings run before the same object and its tab index are
    // checked.
    settle();
    EXPECT_EQ(view(), settings);
    EXPECT_EQ(child<SettingsTabBar>(view(), "settings-tabs")->currentIndex(), 3);
    // A window made anew starts on General.
    close();
    EXPECT_EQ(child<SettingsTabBar>(open(), "settings-tabs")->currentIndex(), 0);
}

// Each page takes its own height within the screen: it scrolls only where the screen is too
// short for it, and no page leaves an empty band below its last row; the window follows.
TEST_F(SettingsViewTest, TheWindowIsAsTallAsThePageItShowsWithinTheScreen)
{
    // A page counts as scrolling when any of its visible scroll areas has a vertical range; hidden
    // areas are ignored.
    const auto scrolls = [](SettingsView *settings) {
        QWidget *page = child<QStackedWidget>(settings, "settings-pages")->currentWidget();
        const QList<QScrollArea *> areas = page->findChildren<QScrollArea *>();
        return std::any_of(areas.begin(), areas.end(), [](QScrollArea *area) {
            return area->isVisible() && area->verticalScrollBar()->maximum() > 0;
        });
    };
    const SettingsView::Page pages[] = {SettingsView::general, SettingsView::shortcuts,
                                        SettingsView::applications, SettingsView::storage,
                                        SettingsView::about};
    // At 1056 the bound is 956 and every page is expected to fit. At 600 the bound is 500 and
    // taller pages are clamped to it.
    for (const double screen : {1056.0, 600.0}) {
        SCOPED_TRACE(screen);
        presenter->setMainScreenHeight([screen] { return std::optional<double>(screen); });
        // The second screen height reuses the state set up on the first pass.
        if (!state) {
            startSettings();
        }
        // Heights are keyed by the page's enum value so pages can be compared after the loop.
        QMap<int, int> heights;
        for (const SettingsView::Page page : pages) {
            SCOPED_TRACE(int(page));
            SettingsView *settings = open(page);
            ASSERT_NE(settings, nullptr);
            settle();
            heights[page] = settings->height();
            EXPECT_EQ(settings->window()->height(), settings->height());
            EXPECT_LE(settings->height(), int(screen) - 100);
            // This is the height the view would take at the fixed window width. A page needing 620
            // gets exactly 620 under the 956 bound, but is clamped to 500 on the short screen.
            const int natural = NaturalHeight::of(settings, SettingsView::windowWidth);
            if (natural <= int(screen) - 100) {
                EXPECT_EQ(settings->height(), natural) << "no empty band, no scrolling";
                EXPECT_FALSE(scrolls(settings));
            } else {
                EXPECT_EQ(settings->height(), int(screen) - 100) << "as tall as the screen allows";
            }
        }
        if (screen > 1000) {
            // On a tall screen no page scrolls, and they are not all of one height.
            EXPECT_NE(heights[SettingsView::general], heights[SettingsView::about]);
            EXPECT_NE(heights[SettingsView::general], heights[SettingsView::shortcuts]);
        }
        // Closing makes the next pass build a new window that reads the new screen height.
        close();
    }
}

TEST_F(SettingsViewTest, EscapeClosesTheWindowAsItClosesEveryOther)
{
    startSettings();
    SettingsView *settings = open(SettingsView::storage);
    ASSERT_NE(settings, nullptr);
    QWidget *window = settings->window();
    // Keys reach only the active window, so the Escape is sent once activation is confirmed.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(settings, Qt::Key_Escape);
    settle();
    // view() is null once the window is gone.
    EXPECT_EQ(view(), nullptr);
}

TEST_F(SettingsViewTest, TabFollowsTheReadingOrderOnEveryPageWithNoInvisibleStops)
{
    // One application window and one saved layout give the pages something to list while tabbing.
    addApplication("org.example.Editor", "Editor", {{100, 100, 600, 400}});
    startSettings();
    saveCurrentWindows("Desk");
    for (const SettingsView::Page page :
         {SettingsView::general, SettingsView::shortcuts, SettingsView::applications,
          SettingsView::storage, SettingsView::about}) {
        SCOPED_TRACE(int(page));
        SettingsView *settings = open(page);
        ASSERT_NE(settings, nullptr);
        // tabWalk gathers the focus stops reached by tabbing through the window.
        const QList<QWidget *> stops = tabWalk(settings->window());
        ASSERT_FALSE(stops.isEmpty());
        EXPECT_TRUE(stops.contains(child<SettingsTabBar>(settings, "settings-tabs")))
            << "the tabs are reached";
        for (QWidget *stop : stops) {
            // Each stop must show focus and belong to either the tab bar or the current page,
            // never a hidden page.
            EXPECT_TRUE(showsFocus(stop)) << stopName(stop).toStdString();
            EXPECT_TRUE(stop == child<SettingsTabBar>(settings, "settings-tabs")
                        || child<QStackedWidget>(settings, "settings-pages")
                               ->currentWidget()
                               ->isAncestorOf(stop))
                << stopName(stop).toStdString() << " is on another page";
        }
        // From the tabs on, down the page.
        QList<QWidget *> fromTabs = stops;
        // The walk is circular, so rotating puts the tab bar first: stops [b, c, tabs, a] become
        // [tabs, a, b, c], and the order is checked from the top of the window down.
        std::rotate(fromTabs.begin(),
                    fromTabs.begin()
                        + fromTabs.indexOf(child<SettingsTabBar>(settings, "settings-tabs")),
                    fromTabs.end());
        // An empty fault list means no stop was out of reading order.
        EXPECT_EQ(readingOrderFaults(fromTabs), QList<QString>{});
        close();
    }
}

TEST_F(SettingsViewTest, AboutTellsWhatTheProgramIs)
{
    startSettings();
    open(SettingsView::about);
    EXPECT_EQ(part<QLabel>("about-name")->text(), "Ostrel");
    EXPECT_EQ(part<QLabel>("about-version")->text(), AboutSettingsPage::currentVersionLine());
    // The build part varies between builds, so only the prefix up to the parenthesis is fixed.
    EXPECT_TRUE(part<QLabel>("about-version")->text().startsWith("Version 0.1.0 ("));
    EXPECT_EQ(part<QLabel>("about-description")->text(),
              "Save the arrangement of open windows and bring it back when you need it.");
    EXPECT_EQ(part<QLabel>("about-requirements")->text(),
              "X11 desktop with an EWMH window manager · " + QSysInfo::buildCpuArchitecture());
    // On another desktop it names that one, as the desktop's backend words it.
    desktop.setAccessTexts(kwin::scriptAccessTexts());
    setTrust(true);
    settle();
    EXPECT_EQ(part<QLabel>("about-requirements")->text(),
              "KDE Plasma on Wayland · " + QSysInfo::buildCpuArchitecture());
    EXPECT_EQ(part<QLabel>("about-footer")->text(),
              "Everything stays on this computer. No account, tracking, or cloud sync.");
    // The description wraps within 360, whole and centred.
    QLabel *description = part<QLabel>("about-description");
    // The label stays within 360 wide, is at least as tall as its text needs at that width, and is
    // taller than one line, so the text wraps without being clipped.
    EXPECT_LE(description->width(), 360);
    EXPECT_GE(description->height(), description->heightForWidth(description->width()));
    EXPECT_GT(description->height(), description->fontMetrics().height());
    // The tolerance of 1 covers rounding of the centre on odd widths.
    EXPECT_NEAR(description->geometry().center().x(),
                child<AboutSettingsPage>(view(), "settings-about")->width() / 2, 1);
    // The footer sits on the page's bottom edge, 28 in.
    QWidget *page = child<AboutSettingsPage>(view(), "settings-about");
    const QRect footer = part("about-footer")->geometry();
    // QRect::bottom is top + height - 1, hence the extra 1 when measuring the gap below the
    // footer.
    EXPECT_EQ(page->height() - footer.bottom() - 1, 28);
}

// Every page in both appearances, and the longer pages scrolled to their end.
TEST_F(SettingsViewTest, Screenshots)
{
    // A name with markup and an ampersand shows in the pictures how such names are drawn.
    installed.install("org.example.Markup", "<b>Bold</b> & Co", "/apps/markup.desktop");
    startSettings();
    addApplication("org.example.Editor", "Editor", {{100, 100, 600, 400}});
    const Layout desk = saveCurrentWindows("Desk");
    // A long layout name shows how long names lay out.
    saveCurrentWindows("Evening — reading, mail and the long list of everything else");
    // These calls yield an error value, which is nullopt on success, so the asserts stop the test
    // if the setup fails.
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(
                  Shortcut{12, Shortcut::command | Shortcut::option}, desk.id)),
              std::nullopt);
    ASSERT_EQ(await(edits().associateAutomation(desk.id)), std::nullopt);
    // The error is set directly so the Shortcuts page shows its error text in the picture.
    AppModelTestSeam(model).setShortcutsError(
        QStringLiteral("Ctrl+Alt+A is in use or reserved. Choose another shortcut."));
    state->addApplications({"/apps/org.example.Editor.desktop", "/apps/markup.desktop"});
    // Adding runs in the background; rendering waits until it has finished.
    ASSERT_TRUE(waitUntil([&] { return !state->isAdding(); }));
    open();

    // Moves every scroll area of the current page to its end, then settles so the render shows the
    // moved content.
    const auto scrollToEnd = [&] {
        for (QScrollArea *area : child<QStackedWidget>(view(), "settings-pages")
                                     ->currentWidget()
                                     ->findChildren<QScrollArea *>()) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        }
        settle();
    };
    renderToPng(view(), "settings-general");
    scrollToEnd();
    renderToPng(view(), "settings-general-end");

    view()->showPage(SettingsView::shortcuts);
    settle();
    renderToPng(view(), "settings-shortcuts");
    scrollToEnd();
    renderToPng(view(), "settings-shortcuts-end");

    view()->showPage(SettingsView::applications);
    settle();
    scrollToEnd();
    renderToPng(view(), "settings-applications");
    // A desktop file from another folder yields the picture named as the applications error.
    state->addApplications({"/somewhere/stray.desktop"});
    ASSERT_TRUE(waitUntil([&] { return !state->isAdding(); }));
    settle();
    scrollToEnd();
    renderToPng(view(), "settings-applications-error");
    child<ApplicationsSettingsPage>(view(), "settings-applications")->showPicker();
    settle();
    ASSERT_NE(child<ApplicationsSettingsPage>(view(), "settings-applications")->picker(), nullptr);
    renderToPng(child<ApplicationsSettingsPage>(view(), "settings-applications")->picker(),
                "settings-application-picker");
    // Rejecting the picker closes it before the next page is shown.
    child<ApplicationsSettingsPage>(view(), "settings-applications")->picker()->reject();
    settle();

    view()->showPage(SettingsView::storage);
    settle();
    renderToPng(view(), "settings-storage");
    // Replacing the backup file with a directory at the same path makes Back Up Now run against a
    // path that is now a folder, for the storage end picture.
    QFile::remove(paths.backup);
    QDir().mkpath(paths.backup + "/blocked");
    child<PanelButton>(child<StorageSettingsPage>(view(), "settings-storage"), "back-up-now")
        ->click();
    ASSERT_TRUE(waitUntil([&] { return !state->isBackingUp(); }));
    settle();
    scrollToEnd();
    renderToPng(view(), "settings-storage-end");

    view()->showPage(SettingsView::about);
    settle();
    renderToPng(view(), "settings-about");
}

} // namespace
} // namespace ostrel::test
