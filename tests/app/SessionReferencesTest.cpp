/*
 * Tests that a session refresh prunes the model's remembered window references, and when it must
 * leave them alone. The first test saves three windows from two fake applications. It then checks
 * that a refresh changes nothing while a capture is held or while trust is off, and otherwise
 * drops a removed window and every window of a terminated application. The second test pauses a
 * refresh partway through its check, using a fake-desktop hook and a semaphore. It runs a save's
 * capture behind the paused refresh and checks that windows remembered meanwhile survive it.
 */
#include "AppModelFixture.h"

#include "Await.h"

#include "system/AXAttribute.h"

#include <QSemaphore>

#include <atomic>

using namespace ostrel;
using namespace ostrel::test;

class SessionReferences : public AppModelTest {};

TEST_F(SessionReferences, ARefreshDropsWindowsThatClosedOrWhoseApplicationEnded)
{
    const QList<AXElement> editor = addApplication("com.example.editor", "Editor",
                                                   {{100, 100, 600, 400}, {200, 150, 500, 300}});
    const qint32 mailPid = desktop.addApplication("com.example.mail", "Mail");
    desktop.addWindow(mailPid, {700, 200, 500, 500});
    start();
    saveCurrentWindows("Work");
    // Two editor windows plus the mail window give the three references that the later steps count
    // down from.
    ASSERT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 3);

    // While something runs, nothing is re-read.
    desktop.removeElement(editor[1]);
    const std::function<void()> release = holdCapture();
    // editor[1] is already gone here, yet the count stays 3 because the held capture makes this
    // refresh skip its re-read.
    await(sessionUpkeep().refresh());
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 3);
    release();

    desktop.updateApplication(mailPid, [](RunningApplication &app) { app.isTerminated = true; });
    await(sessionUpkeep().refresh());
    // Once released, a refresh sees both the removed editor window and the terminated mail
    // application, so 3 drops to 1.
    ASSERT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 1);
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().begin().value().element, editor[0]);

    // Without trust nothing is re-read either.
    desktop.setTrusted(false);
    // editor[0] is removed while trust is off, so a surviving reference shows the refresh did not
    // re-read.
    desktop.removeElement(editor[0]);
    await(sessionUpkeep().refresh());
    EXPECT_FALSE(model->session().permissionTrusted);
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 1);
}

TEST_F(SessionReferences, WindowsRememberedWhileARefreshChecksAreKept)
{
    const QList<AXElement> editor =
        addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    saveCurrentWindows("Work");
    addApplication("com.example.mail", "Mail", {{700, 200, 500, 500}});

    auto resume = std::make_shared<QSemaphore>(0);
    std::atomic<bool> held{false};
    // Only the first role query on editor[0] blocks; held.exchange makes every later query pass,
    // so the refresh parks exactly once until resume is released.
    desktop.setHook([&, resume](const FakeCall &call) {
        if (call.attribute == AXAttribute::role && call.element == editor[0]
            && !held.exchange(true)) {
            resume->acquire();
        }
    });
    QCoro::Task<void> refreshing = sessionUpkeep().refresh();
    ASSERT_TRUE(waitUntil([&] { return bool(held); }));
    // The check runs on the window service, so the save's capture waits behind it.
    QCoro::Task<bool> capturing = capture().beginSave();
    resume->release();
    EXPECT_TRUE(await(std::move(capturing)));
    EXPECT_EQ(await(capture().savePendingLayout(QStringLiteral("Later"), false)), std::nullopt);
    // The count is checked both before and after the paused refresh completes, so references added
    // during its check must not be dropped when it finishes.
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 3);
    await(std::move(refreshing));
    EXPECT_EQ(test::AppModelTestSeam(model).sessionReferences().size(), 3);
}
