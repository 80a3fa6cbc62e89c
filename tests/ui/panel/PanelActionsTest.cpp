// The panel's work that outlives the panel: capture into the save window, deletion behind its
// confirmation, and the alert bound to the model's error.

#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"

#include "ui/panel/PanelActions.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSemaphore>

#include <atomic>

using namespace ostrel;
using namespace ostrel::test;

// Runs PanelActions against the fixture's model and presenter. actions exists only after
// startPanel, so a test can destroy it partway through to check that work it started still
// finishes.
class PanelActionsTest : public AppModelTest {
protected:
    // Reset in TearDown before the base teardown, since it was built from references to the model
    // and presenter.
    std::unique_ptr<PanelActions> actions;
    QList<AXElement> editor;

    void SetUp() override
    {
        AppModelTest::SetUp();
        // The save window is opened with a plain label as its content, so the tests only watch
        // whether it opens.
        presenter->setContentFactory(QString(WindowID::saveLayout),
                                     [] { return new QLabel(QStringLiteral("Save")); });
        // One application with one window gives a capture something to find. The "nothing to
        // capture" case removes that window.
        editor = addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    }

    void TearDown() override
    {
        actions.reset();
        AppModelTest::TearDown();
    }

    void startPanel()
    {
        start();
        actions = std::make_unique<PanelActions>(*model, *presenter);
    }

    // The presenter's alert on screen, or null when none is up.
    QMessageBox *alert() const { return presenter->activeAlert(); }

    void publishError(const QString &title, const QString &message)
    {
        // Each call makes a new id, so the panel sees each published error as a different error.
        AppModelTestSeam(model).setActiveError(
            UserFacingError{QUuid::createUuid(), title, message});
    }

    // Holds the next scan of the running applications on the window service's thread.
    struct Held {
        // Returns once the hook has started blocking the first applications scan.
        std::function<void()> reached;
        // Clears the hook first, so later scans pass through, then lets the blocked scan go on.
        std::function<void()> release;
    };
    Held holdNextScan()
    {
        // The semaphore starts at zero, so acquire blocks until release adds one.
        auto gate = std::make_shared<QSemaphore>(0);
        auto held = std::make_shared<std::atomic<bool>>(false);
        desktop.setHook([gate, held](const FakeCall &call) {
            // exchange(true) returns false only the first time, so exactly one applications call
            // blocks, on the thread that made it.
            if (call.kind == FakeCall::Kind::applications && !held->exchange(true)) {
                gate->acquire();
            }
        });
        return {[held] { ASSERT_TRUE(waitUntil([&] { return bool(*held); })); },
                [this, gate] {
                    desktop.setHook({});
                    gate->release();
                }};
    }
};

TEST_F(PanelActionsTest, ACaptureOpensTheSaveWindowOnlyWhenItIsReady)
{
    startPanel();
    Held scan = holdNextScan();
    actions->saveCurrentLayout();
    scan.reached();
    // The model reports capturing while the scan is held, and the save window stays closed until
    // the capture finishes.
    EXPECT_EQ(model->restoreStatus().busy, OperationKind::capturing);
    EXPECT_FALSE(isOpen(WindowID::saveLayout));
    scan.release();
    ASSERT_TRUE(waitUntil([&] { return isOpen(WindowID::saveLayout); }));
    EXPECT_TRUE(model->windowRequests().pendingCapture.has_value());
    // Once the capture finishes, the pending capture is left for the save window and the model is
    // no longer busy.
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
}

TEST_F(PanelActionsTest, ARefusedOrFailedCaptureOpensNothing)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *alert;
    };
    const Case cases[] = {
        {"no trust", [&] { setTrust(false); }, "Window Manager Needed"},
        {"nothing to capture", [&] { desktop.removeElement(editor[0]); },
         "Couldn’t Capture Windows"},
    };
    startPanel();
    // Both cases share one started panel. Each answers its alert and turns trust back on, so the
    // next case starts with trust.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        actions->saveCurrentLayout();
        // Waits for both the published error and the end of the busy state, since either can
        // arrive first.
        ASSERT_TRUE(waitUntil([&] {
            return model->windowRequests().activeError.has_value() && !model->restoreStatus().busy;
        }));
        // Lets the alert come up before its title is checked.
        settle();
        EXPECT_EQ(model->windowRequests().activeError->title, QString::fromUtf8(c.alert));
        EXPECT_FALSE(isOpen(WindowID::saveLayout));
        EXPECT_FALSE(model->windowRequests().pendingCapture.has_value());
        presenter->answerAlert("OK");
        setTrust(true);
    }
}

TEST_F(PanelActionsTest, ACaptureThatEndsAfterItsStarterIsGoneStillOpensTheSaveWindow)
{
    startPanel();
    Held scan = holdNextScan();
    actions->saveCurrentLayout();
    // The scan is blocked here, and actions is destroyed before it continues.
    scan.reached();
    // The panel, and with it whatever started the capture, goes away meanwhile.
    actions.reset();
    scan.release();
    ASSERT_TRUE(waitUntil([&] { return isOpen(WindowID::saveLayout); }));
    // The capture still ends in the save window with its pending capture.
    EXPECT_TRUE(model->windowRequests().pendingCapture.has_value());
}

TEST_F(PanelActionsTest, DeletingAsksFirstAndDeletesOnlyOnDelete)
{
    enum class Answer { remove, cancel, escape };
    struct Case {
        Answer answer;
        bool deleted;
    };
    startPanel();
    for (const Case c :
         {Case{Answer::cancel, false}, Case{Answer::escape, false}, Case{Answer::remove, true}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // The name contains markup and an ampersand, to check the confirmation shows it as literal
        // text.
        const Layout desk = saveCurrentWindows("<b>R&D</b>");
        actions->confirmDelete(desk);
        QMessageBox *box = alert();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Delete Layout?");
        EXPECT_EQ(box->informativeText(), "Delete “<b>R&D</b>”? Your windows stay open.");
        // The name is data: shown as it is, never as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        // The label that shows the informative text is found by QMessageBox's internal object
        // name, and its own text format is checked too.
        auto *informative = box->findChild<QLabel *>("qt_msgbox_informativelabel");
        ASSERT_NE(informative, nullptr);
        EXPECT_EQ(informative->textFormat(), Qt::PlainText);
        switch (c.answer) {
        case Answer::remove:
            presenter->answerAlert("Delete");
            break;
        case Answer::cancel:
            presenter->answerAlert("Cancel");
            break;
        case Answer::escape: {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &escape);
            break;
        }
        }
        // Waits until the model has no queued edits, then settles so the stored state is final
        // before the layout and the database are compared.
        ASSERT_TRUE(waitUntil([&] { return model->savedData().pendingMutations.isEmpty(); }));
        settle();
        EXPECT_EQ(model->savedData().layout(desk.id).has_value(), !c.deleted);
        // The layouts table holds at most this one row, because kept layouts are deleted at the
        // end of each iteration.
        EXPECT_EQ(rows("SELECT name FROM layouts").size(), c.deleted ? 0 : 1);
        EXPECT_EQ(alert(), nullptr);
        if (!c.deleted) {
            // Removes the kept layout so the next case again starts from an empty table.
            await(edits().deleteLayout(desk.id));
        }
    }
}

TEST_F(PanelActionsTest, AFailedDeletionShowsTheModelsMessageUnderTheLayoutsName)
{
    startPanel();
    const Layout desk = saveCurrentWindows("Desk");
    actions->confirmDelete(desk);
    // The model refuses once the user has confirmed: a capture runs by then.
    const std::function<void()> release = holdCapture();
    presenter->answerAlert("Delete");
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->text(), "Couldn’t Delete “Desk”");
    EXPECT_EQ(alert()->informativeText(), "Wait for the current operation to finish.");
    presenter->answerAlert("OK");
    release();
    // The refused delete left the layout in place.
    EXPECT_TRUE(model->savedData().layout(desk.id).has_value());
}

TEST_F(PanelActionsTest, AConfirmationLeftOpenWhenItsStarterGoesAwayIsClean)
{
    startPanel();
    const Layout desk = saveCurrentWindows("Desk");
    actions->confirmDelete(desk);
    ASSERT_NE(alert(), nullptr);
    // actions is destroyed while its confirmation is still up; answering Delete afterwards still
    // deletes.
    actions.reset();
    presenter->answerAlert("Delete");
    ASSERT_TRUE(waitUntil([&] { return !model->savedData().layout(desk.id).has_value(); }));
}

TEST_F(PanelActionsTest, TheErrorAlertFollowsTheModelsError)
{
    startPanel();
    publishError("Accessibility Access Needed", "Enable <b>access</b> & recheck.");
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Accessibility Access Needed");
    EXPECT_EQ(box->informativeText(), "Enable <b>access</b> & recheck.");
    // The panel remembers the id of the error its alert shows.
    EXPECT_EQ(actions->shownErrorID(), model->windowRequests().activeError->id);

    // The same error published again changes nothing.
    AppModelTestSeam(model).setActiveError(model->windowRequests().activeError);
    EXPECT_EQ(alert(), box);

    // A newer error while the alert is up takes its place; dismissing clears that one.
    publishError("No Displays Available", "Ostrel could not read any connected displays.");
    // A new id reuses the open box and replaces its text. Answering OK then clears the model's
    // error.
    EXPECT_EQ(alert(), box);
    EXPECT_EQ(box->text(), "No Displays Available");
    presenter->answerAlert("OK");
    settle();
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);
    EXPECT_EQ(alert(), nullptr);

    // Cleared by the model while shown: the alert goes with it.
    publishError("Saving Exclusions", "Try again shortly.");
    ASSERT_NE(alert(), nullptr);
    // When the model clears the error itself, the alert closes.
    AppModelTestSeam(model).setActiveError(std::nullopt);
    settle();
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(PanelActionsTest, DismissingTheAlertKeepsAnErrorPublishedWhileItCloses)
{
    startPanel();
    publishError("First", "One.");
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    // A new error is published from inside the button click that dismisses the first one.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&] { publishError("Second", "Two."); });
    presenter->answerAlert("OK");
    settle();
    // The dismissal did not wipe the newer error, and a new alert shows it.
    ASSERT_TRUE(model->windowRequests().activeError.has_value());
    EXPECT_EQ(model->windowRequests().activeError->title, "Second");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), "Second");
    presenter->answerAlert("OK");
    settle();
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);
}
