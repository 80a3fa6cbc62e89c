/*
 * Tests the layout chooser window, starting with the words its summary uses for counts. The
 * fixture adds two fake applications, starts the app, registers the decision windows with the
 * presenter, and finds the chooser's widgets by object name. A typical test saves layouts, opens
 * the chooser through the presenter, and drives a row by click or key. It then checks the model's
 * selected layout and restore status, and whether the chooser window is still open.
 * AppModelTestSeam forces model states that disable rows, the fake desktop's trust flag takes
 * access away, and renderToPng writes pictures of the result.
 */
#include "Await.h"
#include "AppModelTestSeam.h"
#include "KeyboardWalk.h"
#include "Screenshots.h"
#include "UiTest.h"
#include "UserTexts.h"

#include "ui/panel/AppAppearance.h"
#include "ui/panel/HoverRowButton.h"
#include "ui/panel/LineLimitedLabel.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/ShortcutBadge.h"
#include "ui/windows/DecisionWindows.h"
#include "ui/windows/LayoutChooserView.h"
#include "ui/windows/MissingDisplayView.h"
#include "ui/windows/WindowResolutionView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Builds a layout whose only content is `windows` default entries and `displays` default displays,
// which is all the summary test needs to vary.
Layout counted(qsizetype windows, qsizetype displays)
{
    Layout layout;
    layout.entries.resize(windows);
    layout.displays.resize(displays);
    return layout;
}

// Each count picks its own word: 1 takes the singular, and both 0 and 2 take the plural. For
// example, (0, 1) gives "0 windows · 1 display".
TEST(LayoutChooserSummaryTest, WindowsAndDisplaysAreCountedInWords)
{
    EXPECT_EQ(LayoutChooserView::summary(counted(1, 1)), "1 window · 1 display");
    EXPECT_EQ(LayoutChooserView::summary(counted(1, 2)), "1 window · 2 displays");
    EXPECT_EQ(LayoutChooserView::summary(counted(0, 1)), "0 windows · 1 display");
    EXPECT_EQ(LayoutChooserView::summary(counted(3, 2)), "3 windows · 2 displays");
}

class LayoutChooserViewTest : public UiTest {
protected:
    // Each application brings one window on the single default display, so a layout saved later by
    // a test counts "2 windows · 1 display".
    void SetUp() override
    {
        UiTest::SetUp();
        addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
        addApplication("com.example.mail", "Mail", {{700, 200, 500, 500}});
        start();
        registerDecisionWindows(*presenter, viewEnvironment());
    }

    // Returns null while the chooser window is closed, so a test can also use it to see that the
    // window was never built.
    LayoutChooserView *view() const
    {
        QWidget *window = presenter->window(QString(WindowID::chooser));
        return window ? window->findChild<LayoutChooserView *>() : nullptr;
    }
    // ASSERT_NE inside a void helper returns only from this helper, not from the calling test.
    // settle() then lets queued model and layout updates reach the widgets before a test looks at
    // them.
    void open()
    {
        presenter->showChooser();
        ASSERT_NE(view(), nullptr);
        settle();
    }
    // Only widgets named "chooser-row" count as rows, so a row without that object name would not
    // be found.
    QList<HoverRowButton *> rows() const
    {
        return view()->findChildren<HoverRowButton *>("chooser-row");
    }
    // Matches a row by its accessible name, "Restore " followed by the layout name, compared
    // literally, so a name holding markup is found as written. Returns null when no row has that
    // name.
    HoverRowButton *row(const QString &name) const
    {
        for (HoverRowButton *r : rows()) {
            if (r->accessibleName() == "Restore " + name) {
                return r;
            }
        }
        return nullptr;
    }
    QWidget *notice() const { return view()->findChild<QWidget *>("chooser-permission-notice"); }
    // Activates the chooser's window and waits for it before sending the key, so a window-level
    // key such as Escape reaches an active window. A failed wait is recorded, but the key is still
    // sent.
    void press(int key) const
    {
        QWidget *window = view()->window();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(view(), Qt::Key(key));
    }
};

TEST_F(LayoutChooserViewTest, EveryLayoutIsARowWithItsCountsAndShortcut)
{
    // Only "Work" gets a shortcut, so only its row should show a badge. The second name mixes
    // markup, an ampersand and a "%1" placeholder. An empty optional from the awaited call means
    // the shortcut was accepted.
    const Layout work = saveCurrentWindows("Work");
    const Layout plain = saveCurrentWindows("<b>R&D</b> %1");
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(Shortcut{12, 0x100 | 0x800}, work.id)),
              std::nullopt);
    open();
    ASSERT_EQ(rows().size(), 2);
    EXPECT_FALSE(view()->findChild<QWidget *>("chooser-empty")->isVisible());
    HoverRowButton *workRow = row("Work");
    ASSERT_NE(workRow, nullptr);
    const QLabel *summary = workRow->findChild<QLabel *>("chooser-row-summary");
    // The two windows come from the fixture's two applications.
    EXPECT_EQ(summary->text(), "2 windows · 1 display");
    // Drawn in the dimmed secondary style, although it lies inside a button.
    EXPECT_LT(summary->palette().color(summary->foregroundRole()).alphaF(), 0.9);
    EXPECT_EQ(workRow->accessibleDescription(),
              "Selects this layout and restores its saved windows.");
    ASSERT_NE(workRow->findChild<ShortcutBadge *>(), nullptr);
    // The badge writes the shortcut set above in Linux words, as the screenshot checks also
    // demand.
    EXPECT_EQ(workRow->findChild<ShortcutBadge *>()->text(), "Alt+Super+Q");
    // A name from the user is a name, never markup.
    HoverRowButton *plainRow = row("<b>R&D</b> %1");
    ASSERT_NE(plainRow, nullptr);
    // The name label shows the raw string: neither the tags, nor the ampersand, nor "%1" is
    // interpreted.
    EXPECT_EQ(plainRow->findChild<LineLimitedLabel *>("chooser-row-name")->text(), "<b>R&D</b> %1");
    EXPECT_EQ(plainRow->findChild<ShortcutBadge *>(), nullptr);
    for (HoverRowButton *r : rows()) {
        EXPECT_TRUE(r->isEnabled());
    }
    // With access granted, the permission notice stays hidden.
    EXPECT_FALSE(notice()->isVisible());

    // A layout saved while the window is open gets its row.
    saveCurrentWindows("Later");
    // The list follows the model while the window is open; settle() lets the new layout reach the
    // view.
    settle();
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(LayoutChooserViewTest, RowsWaitForAccessAnIdleModelAndUsableStorage)
{
    const Layout work = saveCurrentWindows("Work");
    open();
    HoverRowButton *workRow = row("Work");
    // Each state comes with its undo, so every case starts again from an enabled row.
    struct Case {
        const char *state;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"busy", [&] { AppModelTestSeam(model).setBusy(OperationKind::restoring); },
         [&] { AppModelTestSeam(model).setBusy(std::nullopt); }},
        {"exclusion pending",
         [&] { AppModelTestSeam(model).setPendingMutations({MutationScope::exclusion("x")}); },
         [&] { AppModelTestSeam(model).setPendingMutations({}); }},
        {"storage problem", [&] { AppModelTestSeam(model).setStorageProblem(StorageProblem{}); },
         [&] { AppModelTestSeam(model).setStorageProblem(std::nullopt); }},
    };
    for (const Case &c : cases) {
        c.apply();
        settle();
        EXPECT_FALSE(workRow->isEnabled()) << c.state;
        EXPECT_FALSE(notice()->isVisible()) << c.state;
        // Clicking a disabled row does nothing. A restore shows as busy only in the "busy" case,
        // where the seam itself set it, and the chooser stays open in every case.
        workRow->click();
        EXPECT_EQ(model->restoreStatus().busy == OperationKind::restoring,
                  std::string(c.state) == "busy");
        EXPECT_TRUE(isOpen(WindowID::chooser)) << c.state;
        c.undo();
        settle();
        EXPECT_TRUE(workRow->isEnabled()) << c.state;
    }
}

// setTrusted(false) changes what the fake desktop reports, and refreshPermission(false) makes the
// session read that again, so the chooser opens already without access.
TEST_F(LayoutChooserViewTest, WithoutAccessANoticeSaysWhatAccessNeedsAndOffersARecheck)
{
    saveCurrentWindows("Work");
    desktop.setTrusted(false);
    sessionUpkeep().refreshPermission(false);
    open();
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_FALSE(row("Work")->isEnabled());

    // Nothing on X11 opens a settings pane or asks for access: Recheck is the one button.
    EXPECT_EQ(notice()->findChildren<PanelButton *>().size(), 1);
    EXPECT_NE(notice()->findChild<PanelButton *>("chooser-recheck"), nullptr);
    EXPECT_TRUE(userTexts(notice()).contains("Window Manager Needed"));
    EXPECT_TRUE(
        userTexts(notice()).contains("Run a window manager that supports EWMH, then Recheck."));

    // Access granted meanwhile: Recheck finds it, without reopening the window.
    desktop.setTrusted(true);
    view()->findChild<PanelButton *>("chooser-recheck")->click();
    ASSERT_TRUE(waitUntil([&] { return model->session().permissionTrusted; }));
    settle();
    EXPECT_FALSE(notice()->isVisible());
    EXPECT_TRUE(row("Work")->isEnabled());
}

TEST_F(LayoutChooserViewTest, TabFollowsTheReadingOrderWithNoInvisibleStops)
{
    open();
    ASSERT_NE(view(), nullptr);
    test::expectTabInReadingOrder(view()->window());
}

TEST_F(LayoutChooserViewTest, AClickSelectsRestoresAndCloses)
{
    const Layout work = saveCurrentWindows("Work");
    // "Other" is saved last and becomes the selection, so the click has to move the selection to
    // "Work".
    const Layout other = saveCurrentWindows("Other");
    ASSERT_EQ(model->settings().selectedLayoutID, other.id);
    open();
    // The restore may run to its end within the click on a fast build: what it was busy with is
    // read as it is published.
    std::optional<OperationKind> busy;
    // Destroying `scope` at the end of the test disconnects the lambda, which captures this test's
    // locals by reference.
    QObject scope; // ends the connection with this test's locals
    QObject::connect(model.get(), &AppModel::restoreStatusChanged, &scope,
                     [&] { busy = busy ? busy : model->restoreStatus().busy; });
    row("Work")->click();
    EXPECT_EQ(model->settings().selectedLayoutID, work.id);
    EXPECT_EQ(busy, OperationKind::restoring);
    // The chooser closes at once, before the restore ends. The waitUntil then lets the restore
    // finish, so its result can be checked against "Work".
    EXPECT_FALSE(isOpen(WindowID::chooser));
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    EXPECT_EQ(model->restoreStatus().lastResult->layoutID, work.id);
}

// Return (or the keypad's Enter) on a focused row chooses it as a click does.
TEST_F(LayoutChooserViewTest, EnterOnARowChoosesIt)
{
    const Layout work = saveCurrentWindows("Work");
    saveCurrentWindows("Other");
    // Return and keypad Enter are tried in turn, each on a freshly opened chooser.
    for (const auto &[key, modifiers] :
         {std::pair(Qt::Key_Return, Qt::KeyboardModifiers()),
          std::pair(Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier))}) {
        // Clears the selection first, so a choice left over from the previous pass cannot satisfy
        // the check.
        AppModelTestSeam(model).setSelectedLayoutID(std::nullopt);
        open();
        QWidget *window = view()->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        row("Work")->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(row("Work")->hasFocus());
        QTest::keyClick(row("Work"), key, modifiers);
        EXPECT_EQ(model->settings().selectedLayoutID, work.id);
        EXPECT_FALSE(isOpen(WindowID::chooser));
        ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
        EXPECT_EQ(model->restoreStatus().lastResult->layoutID, work.id);
    }
}

TEST_F(LayoutChooserViewTest, AClickClosesAlsoWhenTheRestoreAsksForADisplay)
{
    // The viewer's window at x 1600 lies on the second screen, which spans 1440 to 3360. Removing
    // that screen before the restore makes the restore ask for the missing display in a window of
    // its own.
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1), screen(2, {1440, 0, 1920, 1080}, 2)}, 1);
    addApplication("com.example.viewer", "Viewer", {{1600, 100, 800, 600}});
    const Layout wide = saveCurrentWindows("Wide");
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
    open();
    row("Wide")->click();
    EXPECT_FALSE(isOpen(WindowID::chooser));
    EXPECT_TRUE(isOpen(WindowID::missingDisplays));
    ASSERT_TRUE(model->restoreStatus().missingDisplayPrompt.has_value());
    EXPECT_EQ(model->restoreStatus().missingDisplayPrompt->layoutID, wide.id);
}

TEST_F(LayoutChooserViewTest, EscapeClosesWithoutChoosing)
{
    const Layout work = saveCurrentWindows("Work");
    AppModelTestSeam(model).setSelectedLayoutID(std::nullopt);
    open();
    // Escape must close the window without choosing a layout and without starting a restore; the
    // close button below must do the same.
    press(Qt::Key_Escape);
    EXPECT_FALSE(isOpen(WindowID::chooser));
    EXPECT_EQ(model->settings().selectedLayoutID, std::nullopt);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);

    open();
    view()->findChild<QPushButton *>("chooser-close")->click();
    EXPECT_FALSE(isOpen(WindowID::chooser));
    EXPECT_EQ(model->settings().selectedLayoutID, std::nullopt);
}

TEST_F(LayoutChooserViewTest, WithoutLayoutsTheWindowSaysWhereToSaveOne)
{
    open();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(view()->findChild<QWidget *>("chooser-empty")->isVisible());
    EXPECT_FALSE(view()->findChild<QWidget *>("chooser-list")->isVisible());
    QStringList texts = userTexts(view());
    EXPECT_TRUE(texts.contains("Open Ostrel in the tray to save one."))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Save layouts from the tray."));
    // With no layouts, the empty state is shown, the list is hidden, and the texts point to where
    // layouts are saved.
    renderToPng(view(), "chooser-empty");

    // Without a tray host the panel is the window titled "Ostrel", and the texts send the user
    // there.
    presenter->close(QString(WindowID::chooser));
    ViewEnvironment windowed = viewEnvironment();
    windowed.panelInTray = false;
    registerDecisionWindows(*presenter, windowed);
    open();
    texts = userTexts(view());
    EXPECT_TRUE(texts.contains("Open the Ostrel window to save one."));
    EXPECT_TRUE(texts.contains("Save layouts from the Ostrel window."));
    // No text may mention the tray at all, not just the two sentences checked above.
    EXPECT_TRUE(texts.filter("tray").isEmpty()) << texts.join(" | ").toStdString();
}

TEST_F(LayoutChooserViewTest, Screenshots)
{
    // The content is picked to stress the layout: a row with a badge, a long name, an ampersand, a
    // layout across two displays, and six spare layouts for a long list.
    const Layout work = saveCurrentWindows("Work");
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(Shortcut{12, 0x100 | 0x800}, work.id)),
              std::nullopt);
    saveCurrentWindows(
        "Evening — reading, mail and the long list of everything else that was open");
    saveCurrentWindows("R&D");
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1), screen(2, {1440, 0, 1920, 1080}, 2)}, 1);
    addApplication("com.example.viewer", "Viewer", {{1600, 100, 800, 600}});
    saveCurrentWindows("Two screens");
    for (int i = 1; i <= 6; ++i) {
        saveCurrentWindows(QStringLiteral("Spare %1").arg(i));
    }
    open();
    renderToPng(view(), "chooser");

    // Paints the same open window again without access, so the second picture shows the notice
    // above the disabled rows.
    desktop.setTrusted(false);
    sessionUpkeep().refreshPermission(false);
    settle();
    renderToPng(view(), "chooser-permission");
}

TEST_F(LayoutChooserViewTest, EveryDecisionWindowFollowsTheAppearanceSetting)
{
    // The missing-display and resolution windows are opened with empty arguments only to get their
    // views for the appearance check.
    presenter->showChooser();
    presenter->showMissingDisplays({});
    presenter->showResolution({});
    const QList<QWidget *> views{
        presenter->window(QString(WindowID::chooser))->findChild<LayoutChooserView *>(),
        presenter->window(QString(WindowID::missingDisplays))->findChild<MissingDisplayView *>(),
        presenter->window(QString(WindowID::resolution))->findChild<WindowResolutionView *>()};
    for (QWidget *content : views) {
        ASSERT_NE(content, nullptr);
        ASSERT_NE(AppAppearance::of(content), nullptr) << content->objectName().toStdString();
        // Each window starts light, turns dark when the setting is dark, and stays dark when the
        // setting follows the system and the fake system appearance is set to dark.
        EXPECT_FALSE(AppAppearance::of(content)->isDark());
    }
    model->setAppearance(AppearancePreference::dark);
    for (QWidget *content : views) {
        EXPECT_TRUE(AppAppearance::of(content)->isDark()) << content->objectName().toStdString();
    }
    model->setAppearance(AppearancePreference::system);
    systemAppearance.set(true);
    settle();
    for (QWidget *content : views) {
        EXPECT_TRUE(AppAppearance::of(content)->isDark()) << content->objectName().toStdString();
    }
}

} // namespace
