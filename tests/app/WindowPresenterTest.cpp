/*
 * Tests WindowPresenter, which opens the program's windows by identifier from content factories
 * and sizes them against a main screen height read through a callback. A close action runs only
 * when the user closes a window, and registered windows are tracked and closed as well. Focus
 * retries run on a clock, and alerts and destructive confirmations come back as coroutine tasks
 * that can be awaited. The fixture points QSettings at a temporary folder, passes a fake clock
 * that only moves under test::advance, and installs counting factories for six identifiers. Tests
 * read state through window(id) and activeAlert(), end alerts with answerAlert or through the box
 * itself, and then await the returned task.
 */
#include "app/WindowPresenter.h"
#include "platform/SystemAppearanceObserver.h"
#include "platform/WorkAreas.h"
#include "system/fake/FakeSystemAppearance.h"

#include "VirtualTime.h"

#include "Await.h"
#include "TestApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace ostrel {
namespace {

class WindowPresenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A QApplication has to exist before any QWidget is created, and every test here builds
        // widgets.
        test::ensureApplication();
        ASSERT_TRUE(settingsDir_.isValid());
        // Both the native and INI user-scope paths are redirected, so the appearance values later
        // tests write land in the temporary folder and not in the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
        // The fake clock holds back every timed step, such as the focus retries, until a test
        // advances it explicitly.
        presenter_ = std::make_unique<WindowPresenter>(&clock_);
        // The callback reads screenHeight_ each time it is called, so a test can change the height
        // (or set nullopt for no screen) before showing a window.
        presenter_->setMainScreenHeight([this] { return screenHeight_; });
        // Each factory captures id by value, so it keeps its own identifier after the loop ends.
        for (const QString &id : {QString(WindowID::chooser), QString(WindowID::missingDisplays),
                                  QString(WindowID::resolution), QString(WindowID::saveLayout),
                                  QString(WindowID::layoutDetails), QString(WindowID::settings)}) {
            presenter_->setContentFactory(id, [this, id]() {
                // made_ counts the contents built for each identifier, which lets a test tell a
                // reused window from a newly built one.
                ++made_[id];
                auto *content = new QWidget;
                // Naming the content "<id>-content" lets tests find it inside the window with
                // findChild.
                content->setObjectName(id + QStringLiteral("-content"));
                return content;
            });
        }
    }

    void TearDown() override
    {
        presenter_.reset();
        // Lets a look still waiting on the clock end.
        test::advance(clock_, std::chrono::seconds(1));
        // Windows closed through deleteLater are destroyed here, so none of them outlives the
        // fixture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget *window(const QString &id) const { return presenter_->window(id); }

    QTemporaryDir settingsDir_;
    FakeClock clock_;
    std::optional<double> screenHeight_ = 1000.0;
    std::unique_ptr<WindowPresenter> presenter_;
    QHash<QString, int> made_;
};

// The cases show the rule: the cap, or the visible height less 100 when that is smaller, never
// below minimumWindowHeight. For example, cap 813 with 700 visible gives 600, and cap 813 with
// 1000 visible keeps 813 because 900 is larger. A missing height or NaN gives the cap unchanged.
TEST(WindowHeight, IsTheCapOrTheVisibleHeightLess100WithAUsableFloor)
{
    struct Case {
        int cap;
        std::optional<double> visible;
        int height;
    };
    // clang-format off
    const Case cases[] = {
        {813, 1000.0, 813}, {875, 1000.0, 875}, {813, 700.0, 600}, {875, 700.0, 600},
        {575, 600.0, 500},  {650, std::nullopt, 650}, {875, std::nullopt, 875},
        // Below the floor: a tiny or wrongly reported screen still gives a usable window.
        {575, 400.0, WindowPresenter::minimumWindowHeight},
        {575, 50.0, WindowPresenter::minimumWindowHeight},
        {575, -300.0, WindowPresenter::minimumWindowHeight},
        {575, std::numeric_limits<double>::quiet_NaN(), 575},
    };
    // clang-format on
    for (const auto &c : cases) {
        // The -1 only labels the nullopt case in failure output; it is not an input to
        // windowHeight.
        SCOPED_TRACE(testing::Message() << c.cap << " on " << c.visible.value_or(-1));
        EXPECT_EQ(WindowPresenter::windowHeight(c.cap, c.visible), c.height);
    }
}

TEST_F(WindowPresenterTest, OpensEachWindowWithItsTitleAndSize)
{
    // A 600-pixel screen leaves 500 after the 100 subtraction, and that is below every window's
    // cap, so all six expected heights are 500.
    screenHeight_ = 600.0;
    presenter_->showChooser();
    presenter_->showMissingDisplays([] {});
    presenter_->showResolution([] {});
    presenter_->showSaveLayout();
    presenter_->showLayoutDetails();
    presenter_->showSettings();

    struct Expect {
        QString id;
        QString title;
        QSize size;
    };
    const Expect expected[] = {
        {WindowID::chooser, "Restore Layout", {440, 500}},
        {WindowID::missingDisplays, "Choose a Display", {640, 500}},
        {WindowID::resolution, "Choose Windows", {640, 500}},
        {WindowID::saveLayout, "Save Layout", {640, 500}},
        {WindowID::layoutDetails, "Layout Details", {640, 500}},
        {WindowID::settings, "Ostrel Settings", {640, 500}},
    };
    // Each window is checked for visibility, its identifier as object name, its title, its size,
    // and the content its factory produced.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        QWidget *w = window(e.id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->objectName(), e.id);
        EXPECT_EQ(w->windowTitle(), e.title);
        EXPECT_EQ(w->size(), e.size);
        EXPECT_NE(w->findChild<QWidget *>(e.id + "-content"), nullptr);
    }
    // Decision windows have a fixed size; the layout windows can be resized.
    EXPECT_EQ(window(WindowID::chooser)->minimumSize(), window(WindowID::chooser)->maximumSize());
    // Because the save-layout window's minimum and maximum sizes differ, it can be resized.
    EXPECT_NE(window(WindowID::saveLayout)->minimumSize(),
              window(WindowID::saveLayout)->maximumSize());
}

TEST_F(WindowPresenterTest, ShowingAnOpenWindowAgainReusesItAndReplacesItsCloseAction)
{
    int first = 0;
    int second = 0;
    // Calling show directly takes the title, size and close action that the showX helpers
    // otherwise supply.
    presenter_->show(WindowID::resolution, "Choose Windows", {640, 500}, [&] { ++first; });
    QWidget *opened = window(WindowID::resolution);
    // A second show for the same open identifier updates the title and size and replaces the
    // stored action, without calling the factory again.
    presenter_->show(WindowID::resolution, "Pick", {600, 400}, [&] { ++second; });

    EXPECT_EQ(window(WindowID::resolution), opened);
    EXPECT_EQ(made_[WindowID::resolution], 1);
    EXPECT_EQ(opened->windowTitle(), "Pick");
    EXPECT_EQ(opened->size(), QSize(600, 400));

    opened->close(); // the user's close button
    // Only the latest action runs, since the first was replaced at the second show.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(WindowPresenterTest, TheSettingsWindowIsOneWindowAtItsOwnSizeBroughtBackAsItIs)
{
    struct Case {
        std::optional<double> screen;
        QSize size;
    };
    // A content that does not size itself gets the most the screen allows: the visible height
    // less 100, with the floor of every window below it; 750 without a screen.
    const Case cases[] = {
        {900.0, {640, 800}},
        {800.0, {640, 700}},
        {std::nullopt, {640, 750}},
        {200.0, {640, WindowPresenter::minimumWindowHeight}},
    };
    // Each pass closes the settings window at its end, so the next showSettings builds it again.
    // That is why four passes give four contents at the end.
    for (const Case &c : cases) {
        screenHeight_ = c.screen;
        presenter_->showSettings();
        QWidget *window = this->window(WindowID::settings);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->size(), c.size);
        // Equal minimum and maximum sizes mean the settings window keeps a fixed size.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());

        // Asked again while open: the same window, where the user left it.
        window->move(window->pos() + QPoint(37, 21));
        const QPoint moved = window->pos();
        presenter_->showSettings();
        EXPECT_EQ(this->window(WindowID::settings), window);
        EXPECT_EQ(window->pos(), moved);
        presenter_->close(WindowID::settings);
        // The closed window is deleted here, before the next pass asks for a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(made_[WindowID::settings], 4);
}

TEST_F(WindowPresenterTest, ClosingEverythingAtQuitRunsNoCloseActionAndEndsTheAlerts)
{
    int closedByUser = 0;
    presenter_->showResolution([&] { ++closedByUser; });
    presenter_->showSettings();
    // This widget belongs to the test and lives on the stack; the test only checks that closeAll
    // hides it.
    QWidget registered;
    presenter_->registerWindow(WindowID::saveLayout, &registered);
    registered.show();
    bool alertEnded = false;
    // The coroutine stays suspended at co_await until the alert ends, and only then sets the flag.
    auto alert = [](WindowPresenter &presenter, bool &ended) -> QCoro::Task<void> {
        co_await presenter.presentAlert(QStringLiteral("Title"), QStringLiteral("Message"));
        ended = true;
    };
    // Creating the task runs the coroutine up to its co_await, which leaves the alert open.
    QCoro::Task<void> waiting = alert(*presenter_, alertEnded);

    // Ending the alert inside closeAll resumes the coroutine right away, so alertEnded is true
    // here with no await.
    presenter_->closeAll();
    EXPECT_EQ(window(WindowID::resolution), nullptr);
    EXPECT_EQ(window(WindowID::settings), nullptr);
    EXPECT_FALSE(registered.isVisible());
    EXPECT_EQ(closedByUser, 0);
    EXPECT_TRUE(alertEnded);
    EXPECT_EQ(presenter_->activeAlert(), nullptr);
}

TEST_F(WindowPresenterTest, OnlyTheUsersCloseRunsTheCloseAction)
{
    int cancelled = 0;
    presenter_->showMissingDisplays([&] { ++cancelled; });
    // A close called from code discards the action without running it.
    presenter_->close(WindowID::missingDisplays);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(window(WindowID::missingDisplays), nullptr);

    // A new window with fresh content; the user closes it: the action runs once.
    presenter_->showMissingDisplays([&] { ++cancelled; });
    // Two contents were built, because the programmatic close removed the first window together
    // with its content.
    EXPECT_EQ(made_[WindowID::missingDisplays], 2);
    window(WindowID::missingDisplays)->close();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(window(WindowID::missingDisplays), nullptr);

    // The action was used up with the window.
    presenter_->showMissingDisplays(nullptr);
    window(WindowID::missingDisplays)->close();
    EXPECT_EQ(cancelled, 1);
}

TEST_F(WindowPresenterTest, ClosingAWindowThatIsNotOpenLeavesNoMarkBehind)
{
    int cancelled = 0;
    // A reset closes every identifier, open or not.
    presenter_->close(WindowID::resolution);
    // The earlier close of an identifier that was never opened must leave nothing behind that
    // would stop this new action from running.
    presenter_->showResolution([&] { ++cancelled; });
    window(WindowID::resolution)->close();
    EXPECT_EQ(cancelled, 1);
}

TEST_F(WindowPresenterTest, TheChooserStoresNoCloseActionAndDropsAnOldOne)
{
    int ran = 0;
    // The chooser opened with an action is then closed from code, which drops that action without
    // running it.
    presenter_->show(WindowID::chooser, "Restore Layout", {440, 500}, [&] { ++ran; });
    presenter_->close(WindowID::chooser);
    presenter_->show(WindowID::chooser, "Restore Layout", {440, 500}, [&] { ++ran; });
    presenter_->showChooser();
    window(WindowID::chooser)->close();
    EXPECT_EQ(ran, 0);
}

TEST_F(WindowPresenterTest, FocusLooksSixTimesForAWindowThatRegistersItselfLater)
{
    // Looks at 0, 0.1, … 0.5 s after the call.
    struct Case {
        std::chrono::milliseconds registersAt;
        std::optional<std::chrono::milliseconds> broughtForwardAt;
    };
    // The looks come 100 ms apart. Registering at 250 ms is caught by the look at 300 ms and 450
    // ms by the one at 500 ms. At 550 ms all six looks have passed, so the window is never brought
    // forward.
    const Case cases[] = {{0ms, 0ms}, {250ms, 300ms}, {450ms, 500ms}, {550ms, std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.registersAt.count());
        QWidget scene;
        // In the 0 ms case the window is registered before focus, so the first look finds it at
        // once; the later registration is then a repeat of the same widget.
        if (c.registersAt == 0ms) {
            presenter_->registerWindow(WindowID::saveLayout, &scene);
        }
        presenter_->focus(WindowID::saveLayout);
        test::advance(clock_, c.registersAt);
        presenter_->registerWindow(WindowID::saveLayout, &scene);
        if (c.broughtForwardAt) {
            if (*c.broughtForwardAt > c.registersAt) {
                // Stopping 10 ms before the expected look checks that the window is not shown
                // early.
                test::advance(clock_, *c.broughtForwardAt - c.registersAt - 10ms);
                EXPECT_FALSE(scene.isVisible());
                test::advance(clock_, 10ms);
            }
            EXPECT_TRUE(scene.isVisible());
        }
        test::advance(clock_, 1s);
        EXPECT_EQ(scene.isVisible(), c.broughtForwardAt.has_value());
        // No sleep is pending once the remaining looks are used up, so a case cannot leak timers
        // into the next one.
        EXPECT_EQ(clock_.pendingSleeps(), 0);
        // The stack widget dies at the end of each pass, so it is unregistered first.
        presenter_->unregisterWindow(WindowID::saveLayout, &scene);
    }
}

TEST_F(WindowPresenterTest, RegisteredWindowsAreClosedDirectlyAndUnregisterOnlyThemselves)
{
    QWidget first;
    QWidget second;
    presenter_->registerWindow(WindowID::layoutDetails, &first);
    presenter_->registerWindow(WindowID::layoutDetails, &second);
    // Unregistering acts only when the pointer matches the current registration, so removing first
    // leaves second in place.
    presenter_->unregisterWindow(WindowID::layoutDetails, &first);
    EXPECT_EQ(window(WindowID::layoutDetails), &second);

    second.show();
    // A registered window has no factory content, and close hides it directly.
    presenter_->close(WindowID::layoutDetails);
    EXPECT_FALSE(second.isVisible());
}

TEST_F(WindowPresenterTest, AWindowAccessorRegistersTheWindowItSitsIn)
{
    auto host = std::make_unique<QWidget>();
    // The accessor is a child widget and registers its parent as the window for the identifier.
    auto *accessor = new WindowAccessor(WindowID::saveLayout, *presenter_, host.get());
    EXPECT_EQ(window(WindowID::saveLayout), host.get());

    // Moved to another window: the old registration goes, the new one comes.
    QWidget other;
    // Reparenting moves the registration to the new parent.
    accessor->setParent(&other);
    EXPECT_EQ(window(WindowID::saveLayout), &other);
    // The accessor is deleted before host so that its unregistration happens while both widgets
    // still exist.
    delete accessor;
    EXPECT_EQ(window(WindowID::saveLayout), nullptr);
}

TEST_F(WindowPresenterTest, AnAlertCompletesWhenTheUserDismissesIt)
{
    // The box is open as soon as presentAlert returns; the task completes only once the alert is
    // answered.
    auto alert = presenter_->presentAlert("Accessibility Access Needed", "Allow Ostrel.");
    QMessageBox *box = presenter_->activeAlert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Accessibility Access Needed");
    EXPECT_EQ(box->informativeText(), "Allow Ostrel.");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->buttons().size(), 1);
    // Modal like the platform's alerts, yet awaited: no nested event loop runs.
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse) << "texts can be copied";
    // answerAlert picks a button by its text and returns true only while an alert is open, as the
    // false result afterwards shows.
    EXPECT_TRUE(presenter_->answerAlert("OK"));
    test::await(std::move(alert));
    EXPECT_EQ(presenter_->activeAlert(), nullptr);
    EXPECT_FALSE(presenter_->answerAlert("OK"));
}

// Under a bar along the top (the offscreen screen is 800 × 800, the work area below a 45-pixel
// bar), an alert opens over the window that asked, or over the program's active window, inside
// the work area; with no window of the program to go over, in the middle of the work area.
TEST_F(WindowPresenterTest, AnAlertOpensOverTheWindowThatAskedInsideTheWorkArea)
{
    const QRect area(0, 45, 800, 755);
    // A single monitor with its work area below the bar; the source is reset after the loop so
    // later tests get the normal one.
    WorkAreas::setSource([area] { return QList<WorkAreas::Monitor>{{{0, 0, 800, 800}, area}}; });
    struct Case {
        const char *what;
        QRect window; // empty: none
        bool named;   // given to the alert, else only the active window
    };
    const Case cases[] = {
        {"named, in the middle", {300, 300, 320, 300}, true},
        {"named, at the top right under the bar", {480, 45, 320, 300}, true},
        {"the active window", {40, 400, 320, 300}, false},
        {"no window", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> window;
        if (!c.window.isEmpty()) {
            window = std::make_unique<QWidget>();
            window->setGeometry(c.window);
            window->show();
            window->activateWindow();
            // Waiting for activation makes sure the unnamed case has an active window to open
            // over.
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        auto confirmation = presenter_->confirmDestructiveAction(
            "Delete Layout?", "Gone.", "Delete", c.named ? window.get() : nullptr);
        QMessageBox *box = presenter_->activeAlert();
        ASSERT_NE(box, nullptr);
        // Processing events lets the box's placement take effect before its frame is read.
        QCoreApplication::processEvents();
        const QRect frame = box->frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height();
        // The expected frame is the box centred on the window, or on the work area when there is
        // none, then kept inside the area. In the top-right case a centred box can reach past the
        // area's edge, and keptInside moves it back.
        const QRect over = c.window.isEmpty() ? area : c.window;
        QRect expected(QPoint(), frame.size());
        expected.moveCenter(over.center());
        EXPECT_EQ(frame.topLeft(), WorkAreas::keptInside(expected, area).topLeft());
        EXPECT_TRUE(presenter_->answerAlert("Cancel"));
        // Cancel resolves the confirmation to false.
        EXPECT_FALSE(test::await(std::move(confirmation)));
    }
    WorkAreas::setSource({});
}

TEST_F(WindowPresenterTest, ADestructiveConfirmationIsTrueOnlyForItsAction)
{
    enum class Answer { action, cancel, escape, closed };
    struct Case {
        Answer answer;
        bool confirmed;
    };
    for (const Case c : {Case{Answer::action, true}, Case{Answer::cancel, false},
                         Case{Answer::escape, false}, Case{Answer::closed, false}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        auto confirmation = presenter_->confirmDestructiveAction(
            "Delete “Desk”?", "This cannot be undone.", "Delete");
        QMessageBox *box = presenter_->activeAlert();
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->buttons().size(), 2);
        // Return triggers the default button, and with Cancel as the default that key never
        // confirms the destructive action.
        EXPECT_EQ(box->defaultButton()->text(), "Cancel") << "Return never erases anything";
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        switch (c.answer) {
        case Answer::action:
            presenter_->answerAlert("Delete");
            break;
        case Answer::cancel:
            presenter_->answerAlert("Cancel");
            break;
        // Escape is sent straight to the box, as the keyboard would deliver it.
        case Answer::escape: {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &escape);
        } break;
        case Answer::closed:
            box->close();
            break;
        }
        // Only the action button gives true; Cancel, Escape and closing the box all give false.
        EXPECT_EQ(test::await(std::move(confirmation)), c.confirmed);
    }
}

TEST_F(WindowPresenterTest, AConfirmationGivenAWindowBelongsToItAndEndsWithIt)
{
    enum class End { closed, deleted };
    for (const End end : {End::closed, End::deleted}) {
        SCOPED_TRACE(static_cast<int>(end));
        // The widget is created on the heap so that the deleted case can destroy it while the
        // confirmation is still open.
        auto *window = new QWidget;
        auto *inner = new QWidget(window);
        window->show();
        auto confirmation =
            presenter_->confirmDestructiveAction("Delete Layout?", "Gone.", "Delete", inner);
        QMessageBox *box = presenter_->activeAlert();
        ASSERT_NE(box, nullptr);
        // The box is parented to the top-level window of the widget passed in, not to that widget
        // itself.
        EXPECT_EQ(box->parentWidget(), window) << "the alert belongs to the inner widget's window";
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        switch (end) {
        case End::closed:
            // Closing the owning window ends the confirmation as false; the window is deleted
            // afterwards.
            window->close();
            EXPECT_FALSE(test::await(std::move(confirmation)));
            delete window;
            break;
        case End::deleted:
            // Deleting the window first, which also destroys its child box, still completes the
            // task as false.
            delete window;
            EXPECT_FALSE(test::await(std::move(confirmation)));
            break;
        }
        EXPECT_EQ(presenter_->activeAlert(), nullptr);
    }
}

TEST_F(WindowPresenterTest, AlertTextsFromDataShowLiterally)
{
    auto alert =
        presenter_->presentAlert("“<b>R&D</b>” couldn’t be restored.", "<img src=x> & more");
    QMessageBox *box = presenter_->activeAlert();
    ASSERT_NE(box, nullptr);
    // Plain-text format keeps markup and entities in data-derived titles from being rendered.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The informative label is found by the object name QMessageBox gives it internally.
    const auto *informative = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), "<img src=x> & more");
    presenter_->answerAlert("OK");
    test::await(std::move(alert));
}

TEST_F(WindowPresenterTest, AlertsTakeTheAppearanceChosenInTheProgram)
{
    struct Case {
        const char *stored;
        int expected; // -1 darker than mid-grey, 1 lighter, 0 the application's palette
    };
    // An unknown value such as "sepia", or no value at all, falls back to the application's
    // palette, as "system" does.
    for (const Case c : {Case{"dark", -1}, Case{"light", 1}, Case{"system", 0}, Case{"sepia", 0},
                         Case{nullptr, 0}}) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        {
            // The inner block destroys the QSettings object, so the value is written before
            // presentAlert reads it.
            QSettings settings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel"));
            if (c.stored) {
                settings.setValue("appearance", QString::fromLatin1(c.stored));
            } else {
                settings.remove("appearance");
            }
        }
        auto alert = presenter_->presentAlert("Title", "Message");
        QMessageBox *box = presenter_->activeAlert();
        ASSERT_NE(box, nullptr);
        const QColor background = box->palette().color(QPalette::Window);
        if (c.expected == 0) {
            EXPECT_EQ(background, QApplication::palette(box).color(QPalette::Window));
        } else {
            // A Window colour lightness above 128 counts as light, otherwise as dark.
            EXPECT_EQ(background.lightness() > 128, c.expected > 0);
        }
        presenter_->answerAlert("OK");
        test::await(std::move(alert));
    }
}

TEST_F(WindowPresenterTest, UnderTheSystemAppearanceAlertsFollowTheObserverTheyAreGiven)
{
    // With "system" stored, the alert's palette follows the observer handed to the presenter.
    QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel")).setValue("appearance", "system");
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
        FakeSystemAppearance desktop(dark);
        SystemAppearanceObserver observer(&desktop);
        // A separate presenter is built here because the fixture's presenter was created without
        // an observer.
        WindowPresenter presenter(&clock_, &observer);
        auto alert = presenter.presentAlert("Title", "Message");
        QMessageBox *box = presenter.activeAlert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->palette().color(QPalette::Window).lightness() > 128, !dark);
        presenter.answerAlert("OK");
        test::await(std::move(alert));
    }
}

TEST_F(WindowPresenterTest, AnAlertStillOpenWhenThePresenterGoesAwayEndsAsCancelled)
{
    auto confirmation = presenter_->confirmDestructiveAction("Delete?", "Gone for good.", "Delete");
    // Destroying the presenter while a confirmation is open must still complete the task, with
    // false.
    presenter_.reset();
    EXPECT_FALSE(test::await(std::move(confirmation)));
}

} // namespace
} // namespace ostrel
