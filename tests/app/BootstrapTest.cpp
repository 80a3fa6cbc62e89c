/*
 * Tests how the model opens its storage. It covers how an open failure becomes a storage problem
 * whose title, message and details follow the error's kind, and how the remembered layout
 * selection is repaired. It also checks that a retry closes the old store before reopening and
 * refuses edits in between, how the storage folder is revealed, that hand-edited rows still load
 * and work, and that moving the storage folder under a running model raises a storage problem. The
 * fixture's openFailure, afterOpen, openCount, folderOpens and revealedFolders act on or observe
 * the opening; model.reset() ends a session so the next start() reads the database afresh.
 */
#include "AppModelFixture.h"
#include "AppModelTestSeam.h"

#include "Await.h"

#include "model/Preferences.h"
#include "model/StorageError.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>

#include <atomic>
#include <stdexcept>

using namespace ostrel;
using namespace ostrel::test;

// Uses the plain fixture. Each test arranges its opening hooks first and then calls start()
// itself, because the hooks must be in place before the store opens.
class Bootstrap : public AppModelTest {};

TEST_F(Bootstrap, AFailedOpenBecomesAStorageProblemChosenByTheError)
{
    // Each failure is thrown during the opening, and the problem must carry exactly the title,
    // message and details given here.
    struct Case {
        std::function<void()> fail;
        QString title;
        QString message;
        QString details;
    };
    // Shared by the corruption and failed-recovery cases, which both leave the original files for
    // inspection.
    const QString keep =
        "Ostrel kept the original files. Reveal the storage folder to inspect them.";
    const QString disk = "Check that the storage folder is available and there is enough disk "
                         "space, then try again.";
    // For every StorageError, the details are its errorDescription. The last case is a plain
    // std::runtime_error, whose what() text becomes the details under the general title and
    // message.
    const Case cases[] = {
        {[] { throw StorageError::futureSchema(7, "/x/Ostrel.sqlite"); }, "Update Ostrel",
         "Update Ostrel to continue. Your saved data is unchanged.",
         StorageError::futureSchema(7, "/x/Ostrel.sqlite").errorDescription()},
        {[] { throw StorageError::corrupted("bad page"); }, "Couldn’t Recover Layouts", keep,
         StorageError::corrupted("bad page").errorDescription()},
        {[] { throw StorageError::recoveryFailed("locked"); }, "Couldn’t Recover Layouts", keep,
         StorageError::recoveryFailed("locked").errorDescription()},
        {[] { throw StorageError::storageUnavailable("full"); }, "Storage Unavailable", disk,
         StorageError::storageUnavailable("full").errorDescription()},
        {[] { throw StorageError::openFailed("denied"); }, "Couldn’t Open Layouts", disk,
         StorageError::openFailed("denied").errorDescription()},
        {[] { throw StorageError::migrationFailed("step 2"); }, "Couldn’t Open Layouts",
         "Your original file was kept. Check storage, then try again.",
         StorageError::migrationFailed("step 2").errorDescription()},
        {[] { throw StorageError::readFailed("row"); }, "Couldn’t Open Layouts",
         "Try again. If it keeps happening, reveal the storage folder.",
         StorageError::readFailed("row").errorDescription()},
        {[] { throw std::runtime_error("the disk caught fire"); }, "Couldn’t Open Layouts",
         "Check the details, then retry.", "the disk caught fire"},
    };
    for (const Case &c : cases) {
        // Each lambda throws during the opening, so the model sees that exact error.
        openFailure = c.fail;
        start();
        ASSERT_TRUE(model->storageStatus().storageProblem.has_value()) << c.title.toStdString();
        const StorageProblem &problem = *model->storageStatus().storageProblem;
        EXPECT_EQ(problem.title, c.title);
        EXPECT_EQ(problem.message, c.message);
        EXPECT_EQ(problem.details, c.details);
        // The problem names the default paths, so the folder can still be revealed.
        EXPECT_EQ(problem.databasePath, paths.database);
        EXPECT_EQ(problem.backupPath, paths.backup);
        EXPECT_TRUE(problem.canRetry);
        EXPECT_FALSE(model->storageStatus().isBootstrapping);
        // A failed open leaves no store behind, which is why edits are refused while the problem
        // shows.
        EXPECT_FALSE(test::AppModelTestSeam(model).hasStore());
        EXPECT_EQ(model->storageStatus().storePaths, paths);
        // Ends the model so the next case opens from scratch.
        model.reset();
    }
}

TEST_F(Bootstrap, TheRememberedSelectionFallsBackToTheOldestLayout)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    const Layout first = saveCurrentWindows("First");
    const Layout second = saveCurrentWindows("Second");
    // The newest save becomes the selection.
    EXPECT_EQ(model->settings().selectedLayoutID, second.id);
    model.reset();

    // A second start reads the remembered selection back unchanged.
    start();
    EXPECT_EQ(model->settings().selectedLayoutID, second.id);
    model.reset();

    // Points the preference at a layout that does not exist. On start the model falls back to the
    // oldest layout, "First", and writes that choice back to the preferences.
    Preferences::setSelectedLayoutID(QUuid::createUuid());
    start();
    EXPECT_EQ(model->settings().selectedLayoutID, first.id);
    EXPECT_EQ(Preferences::selectedLayoutID(), first.id);
    ASSERT_EQ(model->savedData().layouts.size(), 2);
    model.reset();

    // With no layouts at all, both the model and the preferences hold no selection.
    execute("DELETE FROM layouts");
    start();
    EXPECT_EQ(model->settings().selectedLayoutID, std::nullopt);
    EXPECT_EQ(Preferences::selectedLayoutID(), std::nullopt);
}

TEST_F(Bootstrap, ALoadFailureKeepsWhatLoadedAndTheRetryClosesTheOldStoreFirst)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    // One layout and one exclusion give the loads two kinds of rows, so the test can show which
    // one survives the damage.
    saveCurrentWindows("Work");
    ASSERT_EQ(await(edits().excludeApp("com.example.mail", "Mail")), std::nullopt);
    model.reset();

    // Opening checks every row; damage done right after it is found by the loads.
    afterOpen = [this] { execute("UPDATE exclusions SET app_name = ''"); };
    start();
    afterOpen = {};
    ASSERT_TRUE(model->storageStatus().storageProblem.has_value());
    EXPECT_EQ(model->storageStatus().storageProblem->title, "Couldn’t Open Layouts");
    // The layouts loaded before the exclusions failed remain listed, while the damaged exclusions
    // are left out.
    EXPECT_EQ(model->savedData().layouts.size(), 1);
    EXPECT_TRUE(model->savedData().exclusions.isEmpty());
    // The store that opened stays; its paths are replaced by the defaults with the problem.
    EXPECT_TRUE(test::AppModelTestSeam(model).hasStore());
    EXPECT_EQ(model->storageStatus().storePaths, paths);
    // Edits are refused while the problem is shown, even though a store is open.
    EXPECT_EQ(await(edits().renameLayout(model->savedData().layouts.first().id, "Other")),
              "Storage is unavailable.");

    // The retry waits in the opening; by then the old store is closed and nothing reaches it.
    // The last connection to close takes the write-ahead log with it.
    ASSERT_TRUE(QFile::exists(paths.database + "-wal"));
    std::atomic<bool> oldClosedBeforeOpening = false;
    std::atomic<bool> reached = false;
    // The semaphore parks the opening until the test releases it. The lambda holds its own
    // shared_ptr, so the semaphore outlives any copy of the hook.
    auto opening = std::make_shared<QSemaphore>(0);
    openFailure = [&, opening] {
        oldClosedBeforeOpening = !QFile::exists(paths.database + "-wal");
        reached = true;
        opening->acquire();
    };
    // The retry clears the problem at once and then waits inside the opening.
    storage().retryStorage();
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return bool(reached); }));
    EXPECT_TRUE(oldClosedBeforeOpening);
    EXPECT_FALSE(test::AppModelTestSeam(model).hasStore());
    EXPECT_TRUE(model->storageStatus().isBootstrapping);
    EXPECT_EQ(await(edits().renameLayout(model->savedData().layouts.first().id, "Other")),
              "Storage is unavailable.");
    // A second run while this one opens returns at once, and so does the one a retry starts.
    await(storage().bootstrap());
    storage().retryStorage();
    EXPECT_EQ(openCount, 3);

    // Repairs the row before releasing the opening, so the loads that follow succeed.
    execute("UPDATE exclusions SET app_name = 'Mail'");
    openFailure = {};
    opening->release();
    ASSERT_TRUE(waitUntil([&] { return !model->storageStatus().isBootstrapping; }));
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    EXPECT_EQ(model->savedData().exclusions.size(), 1);
    // After release, no second opening follows, so the calls made during the wait were absorbed
    // rather than queued.
    EXPECT_EQ(openCount, 3);
}

TEST_F(Bootstrap, ASuccessfulOpenReplacesAnEarlierNotice)
{
    start();
    AppModelTestSeam(model).setStorageNotice(
        StorageNotice{"Recovered", "Something happened.", std::nullopt});
    // The start is the first opening and this bootstrap is the second. A successful open clears
    // the notice set in between.
    await(storage().bootstrap());
    EXPECT_EQ(model->storageStatus().storageNotice, std::nullopt);
    EXPECT_EQ(openCount, 2);
    EXPECT_TRUE(test::AppModelTestSeam(model).hasStore());
}

TEST_F(Bootstrap, RevealsTheStorageFolderOnlyWhenItExists)
{
    // The open fails before the folder is created, so the first reveal finds nothing and does
    // nothing.
    openFailure = [] { throw StorageError::openFailed("denied"); };
    start();
    storage().revealStorageFolder();
    EXPECT_TRUE(revealedFolders.isEmpty());
    QDir().mkpath(paths.directory);
    storage().revealStorageFolder();
    EXPECT_EQ(revealedFolders, QStringList{paths.directory});
    // An empty error means the desktop opened the folder.
    EXPECT_FALSE(model->windowRequests().activeError.has_value()) << "the desktop opened it";
}

TEST_F(Bootstrap, AFolderNothingOpensIsNamedInAnAlert)
{
    // The fake desktop refuses to open folders, so the reveal must report the failure itself.
    folderOpens = false;
    start();
    QDir().mkpath(paths.directory);
    storage().revealStorageFolder();
    ASSERT_TRUE(model->windowRequests().activeError.has_value());
    EXPECT_EQ(model->windowRequests().activeError->title, "Couldn’t Open the Folder");
    // The path ends the message on a line of its own.
    EXPECT_TRUE(model->windowRequests().activeError->message.endsWith("\n" + paths.directory))
        << model->windowRequests().activeError->message.toStdString();
}

// Rows that the program never writes but older files and hand edits hold: each layout is listed
// as it is stored, and restoring, renaming and deleting it work as for any other.
TEST_F(Bootstrap, LayoutsWithOddNamesOrWithoutDisplaysOrWindowsAreListedAndCanBeUsed)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    const Layout unnamed = saveCurrentWindows("Unnamed");
    const Layout windowless = saveCurrentWindows("Windowless");
    const Layout empty = saveCurrentWindows("Empty");
    const Layout spaced = saveCurrentWindows("Spaced");
    model.reset();

    // Blanks the first layout's name and deletes the windows of the second and third, plus the
    // displays of the third. The fourth is renamed to two spaces, "Spaced", a space, and 130 'x'
    // characters from printf('%.130c'). IDs are written uppercase without braces, the form the
    // rows store.
    execute(QStringLiteral(
                "UPDATE layouts SET name = '' WHERE id = '%1';"
                "DELETE FROM windows WHERE layout_id IN ('%2', '%3');"
                "DELETE FROM displays WHERE layout_id = '%3';"
                "UPDATE layouts SET name = '  Spaced ' || printf('%.130c', 'x') WHERE id = '%4';")
                .arg(unnamed.id.toString(QUuid::WithoutBraces).toUpper(),
                     windowless.id.toString(QUuid::WithoutBraces).toUpper(),
                     empty.id.toString(QUuid::WithoutBraces).toUpper(),
                     spaced.id.toString(QUuid::WithoutBraces).toUpper()));
    start();
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    ASSERT_EQ(model->savedData().layouts.size(), 4);
    // Finds a listed layout by ID. A missing one fails the test and yields an empty layout, so the
    // checks after it still run.
    const auto loaded = [&](const Layout &saved) {
        for (const Layout &layout : model->savedData().layouts) {
            if (layout.id == saved.id) {
                return layout;
            }
        }
        ADD_FAILURE() << "not listed";
        return Layout{};
    };
    EXPECT_EQ(loaded(unnamed).name, QString());
    EXPECT_TRUE(loaded(windowless).entries.isEmpty());
    EXPECT_FALSE(loaded(windowless).displays.isEmpty());
    EXPECT_TRUE(loaded(empty).displays.isEmpty() && loaded(empty).entries.isEmpty());
    // The stored name is listed exactly as it is, with its spaces kept and not cut to any length.
    EXPECT_EQ(loaded(spaced).name, "  Spaced " + QString(130, 'x'));

    // Each layout is selected and restored in turn, and each restore must finish. Any alert it
    // raised is dismissed so the next restore starts without one.
    for (const Layout &layout : model->savedData().layouts) {
        model->selectLayout(layout.id);
        restores().restoreLayout(layout.id);
        ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
        dismissError();
    }
    EXPECT_EQ(await(edits().renameLayout(unnamed.id, "Named")), std::nullopt);
    EXPECT_EQ(await(edits().deleteLayout(empty.id)), std::nullopt);
    // Deleting one of the four layouts leaves three.
    EXPECT_EQ(model->savedData().layouts.size(), 3);
    EXPECT_EQ(loaded(unnamed).name, "Named");
}

// Edits went on being acknowledged into the moved folder, where the next start never looks, and
// nothing said so.
TEST_F(Bootstrap, TheStorageFolderMovedUnderTheRunningModelShowsTheStorageProblem)
{
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    const Layout work = saveCurrentWindows("Work");
    const QString moved = dir.filePath("Ostrel moved");
    // The folder is renamed while the model still holds its store.
    ASSERT_TRUE(QDir().rename(paths.directory, moved));

    // Whether the folder's watch or the refused change tells first, the change is not made and
    // the storage problem shows.
    const std::optional<Refusal> refusal = await(edits().renameLayout(work.id, "Other"));
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->text.startsWith("Storage is unavailable.")) << refusal->text.toStdString();
    // The folder watch may report the move later than the refusal, so the test polls for the
    // problem.
    ASSERT_TRUE(waitUntil([&] { return model->storageStatus().storageProblem.has_value(); }));
    const StorageProblem problem = *model->storageStatus().storageProblem;
    EXPECT_EQ(problem.title, "Storage Unavailable");
    EXPECT_EQ(problem.details,
              StorageError::storageUnavailable(
                  "The storage folder “" + paths.directory
                  + "” was moved, renamed or removed while Ostrel was running: a change saved "
                    "now would be missing at the next start. Put the folder back, then try "
                    "again.")
                  .errorDescription());
    // A backup is refused like any other write while the folder is gone.
    EXPECT_EQ(await(storage().backupNow()), "Storage is unavailable.");

    // Put back, the folder opens again with everything in it.
    ASSERT_TRUE(QDir().rename(moved, paths.directory));
    // Once the folder is back under its old name, a retry reopens the same data.
    storage().retryStorage();
    ASSERT_TRUE(waitUntil([&] { return !model->storageStatus().isBootstrapping; }));
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    ASSERT_EQ(model->savedData().layouts.size(), 1);
    EXPECT_EQ(model->savedData().layouts.first().name, "Work");
    EXPECT_EQ(await(edits().renameLayout(work.id, "Other")), std::nullopt);
}

// Only the folder's own move counts: its files changing, a backup among them, shows nothing.
TEST_F(Bootstrap, TheStoresOwnWorkInItsFolderIsNoProblem)
{
    // Writing a backup and a stray file inside the folder are changes to its contents, not a move
    // of the folder itself.
    addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    start();
    saveCurrentWindows("Work");
    EXPECT_EQ(await(storage().backupNow()), std::nullopt);
    QFile stray(QDir(paths.directory).filePath("notes.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    // Twenty rounds of up to 5 ms each give the folder watch time to deliver anything it would
    // report.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
}
