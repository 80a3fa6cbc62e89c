/*
 * Implements the AppModelTest fixture: SetUp readies the application, points settings and the
 * store into a temporary folder and gives the fake desktop one display, then start() builds an
 * AppModel over a fake environment whose store opening and folder revealing tests can fail or
 * watch. The hold helpers stop a real operation part way through. They either park the first
 * desktop call made off the main thread on a semaphore, through the fake desktop's hook, or park
 * the store's executor. Each returns a release that lets the operation go and waits until the
 * model shows it has ended. rows and execute open a second SQLite connection to the store's file,
 * beside the model's own.
 */
#include "AppModelFixture.h"

#include "Await.h"
#include "TestApplication.h"

#include "model/Preferences.h"
#include "model/StorageError.h"
#include "storage/SQLiteDatabase.h"
#include "storage/StoreEnvironment.h"
#include "storage/SQLiteStatement.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QThread>

#include <atomic>

#include <sqlite3.h>

#include <ostream>
#include <stdexcept>

// Prints only the refusal's text, through the global PrintTo for that text's type, so a failing
// assertion shows the refusal's wording.
void ostrel::PrintTo(const Refusal &refusal, std::ostream *out)
{
    ::PrintTo(refusal.text, out);
}

namespace ostrel::test {

void AppModelTest::SetUp()
{
    ensureApplication();
    ASSERT_TRUE(dir.isValid());
    // User-scope native settings go to a file in the temporary folder, so each test starts from
    // empty settings and never touches the real ones.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
    paths = StorePaths::inFolder(dir.filePath("data"));
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1)}, 1);
    makeWindowServices();
    // 875 is the height of the visible frame that screen() gives this 900-high display (900 − 25).
    presenter->setMainScreenHeight([] { return std::optional<double>(875); });
}

void AppModelTest::TearDown()
{
    // The model goes first, while the window services it was built with still exist.
    model.reset();
    dropWindowServices();
    // Waits that were still sleeping on the virtual clock wake up and find their owners gone.
    desktop.clock().advance(std::chrono::minutes(1));
    // Let tasks that were still waiting on a thread see that the model is gone.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

AppEnvironment AppModelTest::environment()
{
    AppEnvironment environment = FakeAppServices::environment(paths);
    // Each attempt is counted, even one that openFailure stops by throwing; such an attempt opens
    // nothing and leaves openedStore at the store opened before.
    environment.openStore = [this]() {
        ++openCount;
        if (openFailure) {
            openFailure();
        }
        StorageOpenResult opened = LayoutStore::open(paths, storeEnvironment);
        // A raw pointer: the store belongs to the result handed to the model, so it is valid only
        // while the model keeps that store.
        openedStore = opened.store.get();
        if (afterOpen) {
            afterOpen();
        }
        return opened;
    };
    // Every folder is recorded; when folderOpens is false the model's fallback is called at once,
    // as if nothing on the desktop could open it.
    environment.revealFolder = [this](const QString &folder, std::function<void()> unopened) {
        revealedFolders.append(folder);
        if (!folderOpens) {
            unopened();
        }
    };
    return environment;
}

void AppModelTest::startWithoutWaiting()
{
    model = std::make_unique<AppModel>(environment());
    // Only the last-seen values are cleared; the histories keep what earlier models published.
    seenBusy.reset();
    seenProgress.reset();
    // Only changes are appended: three status signals in a row with busy at the same value add
    // that value once.
    QObject::connect(model.get(), &AppModel::restoreStatusChanged, [this] {
        const RestoreStatus &status = model->restoreStatus();
        if (status.busy != seenBusy) {
            seenBusy = status.busy;
            busyHistory.append(status.busy);
        }
        if (status.progress != seenProgress) {
            seenProgress = status.progress;
            progressHistory.append(status.progress);
        }
    });
}

AppModel &AppModelTest::start()
{
    startWithoutWaiting();
    // A timeout is an EXPECT failure, not an abort, so the caller still gets the model.
    EXPECT_TRUE(waitUntil([this] { return !model->storageStatus().isBootstrapping; }));
    return *model;
}

void AppModelTest::settle()
{
    // Ten rounds of at most 2 ms each, enough for queued signals posted by one another to be
    // delivered.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
}

void AppModelTest::advance(double seconds)
{
    // Rounded to whole 100 ms steps: advance(2.4) runs 24 steps, advance(0.05) runs one, and
    // advance(0.04) runs none.
    const int steps = int(seconds * 10 + 0.5);
    for (int i = 0; i < steps; ++i) {
        desktop.clock().advance(std::chrono::milliseconds(100));
        settle();
    }
}

bool AppModelTest::isOpen(QLatin1StringView id) const
{
    // A decision window that was never created counts as closed.
    QWidget *window = presenter->window(QString(id));
    return window && window->isVisible();
}

Screen AppModelTest::screen(quint32 number, const RectD &frame, quint32 unit)
{
    Screen s;
    s.displayNumber = number;
    s.name = QStringLiteral("Display %1").arg(unit);
    s.frame = frame;
    // The top 25 points are left out of the visible frame: a frame of 0, 0, 1440, 900 gives 0, 25,
    // 1440, 875.
    s.visibleFrame = {frame.x, frame.y + 25, frame.width, frame.height - 25};
    // Only the last part of the identity varies, with unit, so screens made with different units
    // have different identities.
    s.identity = {16, 32, 0, unit};
    s.pixelWidth = qint64(frame.width);
    s.pixelHeight = qint64(frame.height);
    return s;
}

QList<AXElement> AppModelTest::addApplication(const QString &bundleID, const QString &name,
                                              const QList<RectD> &frames)
{
    // All windows belong to one process and come back in the order of their frames.
    const qint32 pid = desktop.addApplication(bundleID, name);
    QList<AXElement> windows;
    for (const RectD &frame : frames) {
        windows.append(desktop.addWindow(pid, frame));
    }
    return windows;
}

Layout AppModelTest::saveCurrentWindows(const QString &name)
{
    EXPECT_TRUE(await(capture().beginSave()));
    EXPECT_EQ(await(capture().savePendingLayout(name, false)), std::nullopt);
    const std::optional<Layout> saved = model->savedData().layoutNamed(name);
    EXPECT_TRUE(saved.has_value());
    // On a failed save the failures are already recorded and an empty Layout lets the test carry
    // on.
    return saved.value_or(Layout{});
}

void AppModelTest::setTrust(bool trusted)
{
    desktop.setTrusted(trusted);
    sessionUpkeep().refreshPermission(false);
}

void AppModelTest::dismissError()
{
    // With no error shown this does nothing.
    if (model->windowRequests().activeError) {
        model->dismissActiveError(model->windowRequests().activeError->id);
    }
}

namespace {

// Holds the first call the services make on the desktop from a thread of theirs (never the
// main thread, which the test itself runs on) once `begin` has run, until the returned gate is
// released; then runs `then` in that call.
std::shared_ptr<QSemaphore> holdServiceCall(FakeDesktop &desktop,
                                            const std::function<void()> &begin,
                                            std::function<void()> then)
{
    // The gate starts at zero, so the held call blocks at acquire until the test releases it.
    auto gate = std::make_shared<QSemaphore>(0);
    auto held = std::make_shared<std::atomic<bool>>(false);
    QThread *main = QCoreApplication::instance()->thread();
    desktop.setHook([gate, held, main, then = std::move(then)](const FakeCall &) {
        // exchange lets only the first call off the main thread be held; later calls and all
        // main-thread calls pass straight through. Holding a call on the main thread would block
        // the test itself.
        if (QThread::currentThread() != main && !held->exchange(true)) {
            gate->acquire();
            if (then) {
                // Runs inside the held call once released: for failFirstServiceCall it throws out
                // of the desktop call.
                then();
            }
        }
    });
    begin();
    // Returns only once a call is actually parked. If none comes, the failure is recorded and the
    // gate is returned all the same.
    EXPECT_TRUE(waitUntil([&] { return bool(*held); }));
    return gate;
}

std::function<void()> holdFirstServiceCall(FakeDesktop &desktop, const std::function<void()> &begin,
                                           const std::function<bool()> &done)
{
    const std::shared_ptr<QSemaphore> gate = holdServiceCall(desktop, begin, {});
    // Captures the desktop by reference, so the release must run while the fixture lives. The hook
    // is cleared before the gate opens, so nothing later is held.
    return [&desktop, gate, done] {
        desktop.setHook({});
        gate->release();
        ASSERT_TRUE(waitUntil(done));
    };
}

} // namespace

std::function<void()> AppModelTest::holdRestore()
{
    return holdRestore([this] { restores().restoreSelectedLayout(); });
}

std::function<void()> AppModelTest::holdRestore(const std::function<void()> &begin)
{
    // The operation counts as ended once the restore status no longer shows it busy.
    return holdFirstServiceCall(desktop, begin, [this] { return !model->restoreStatus().busy; });
}

std::function<void()> AppModelTest::failFirstServiceCall(const std::function<void()> &begin,
                                                         const QString &error)
{
    const std::shared_ptr<QSemaphore> gate =
        holdServiceCall(desktop, begin, [error] { throw std::runtime_error(error.toStdString()); });
    // This release only opens the gate: it does not wait for the failure to reach the model. The
    // hook stays set, but it already holds nothing more.
    return [gate] { gate->release(); };
}

std::function<void()> AppModelTest::holdCapture()
{
    return holdFirstServiceCall(
        desktop, [this] { (void)capture().beginSave(); },
        [this] { return !model->restoreStatus().busy; });
}

std::function<void()> AppModelTest::holdEdit(const std::function<void()> &begin)
{
    // The store's thread is parked first, so the write the edit queues waits behind it.
    const std::function<void()> releaseStore = holdStore();
    begin();
    return [this, releaseStore] {
        releaseStore();
        // The edit counts as written once no mutation is pending.
        ASSERT_TRUE(waitUntil([this] { return model->savedData().pendingMutations.isEmpty(); }));
    };
}

std::function<void()> AppModelTest::breakStorage()
{
    // Every open now throws before touching the file, so the retry ends its bootstrap with a
    // storage problem.
    openFailure = [] { throw StorageError::openFailed(QStringLiteral("The disk went away.")); };
    storage().retryStorage();
    EXPECT_TRUE(waitUntil([this] { return !model->storageStatus().isBootstrapping; }));
    return [this] {
        openFailure = {};
        storage().retryStorage();
        ASSERT_TRUE(waitUntil([this] { return !model->storageStatus().isBootstrapping; }));
    };
}

std::function<void()> AppModelTest::holdStore()
{
    auto gate = std::make_shared<QSemaphore>(0);
    auto started = std::make_shared<QSemaphore>(0);
    // Needs a store the model has opened; before start() this pointer is null.
    LayoutStore *store = openedStore;
    // The task runs to its end on its own; only the semaphores tie it to the test.
    (void)store->executor().run([gate, started] {
        started->release();
        gate->acquire();
    });
    // Blocks until the task is running, so the store is surely parked when this returns.
    started->acquire();
    return [gate] { gate->release(); };
}

QStringList AppModelTest::rows(const QString &sql)
{
    SQLiteDatabase database(paths.database, SQLiteOpenMode::readOnly,
                            SQLiteJournalPolicy::unchanged, 2000);
    SQLiteStatement statement(database, sql.toUtf8().constData());
    QStringList result;
    while (statement.step()) {
        QStringList columns;
        for (int column = 0; column < sqlite3_column_count(statement.get()); ++column) {
            // A row of 1, NULL and Work reads "1|NULL|Work".
            columns.append(statement.isNull(column) ? QStringLiteral("NULL")
                                                    : statement.text(column));
        }
        result.append(columns.join('|'));
    }
    return result;
}

void AppModelTest::execute(const QString &sql)
{
    // Writable, so a test can damage what the model will read.
    SQLiteDatabase database(paths.database, SQLiteOpenMode::readWrite,
                            SQLiteJournalPolicy::unchanged, 2000);
    database.execute(sql);
}

} // namespace ostrel::test
