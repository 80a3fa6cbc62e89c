/*
 * End-to-end tests of the undo pass, run on a fake desktop. Each test first restores a layout, so
 * the service journals where the windows were, then undoes it. The checks cover the outcome of
 * each window, the summary, the progress reports and how many windows are left in the journal.
 * Scripted hooks on the fake desktop's calls revoke access, close windows or cancel midway, to
 * show which windows stay journaled for a later undo. The later tests cancel a restore at every
 * desktop call, restore and undo seeded random layouts, and check that all window writes are sent
 * before any answer is awaited.
 */
#include "DeferredWrites.h"
#include "RestoreDesk.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace ostrel;
using namespace ostrel::test;

namespace {

using O = EntryOutcome;

// A relative frame that puts a window at a known place away from its start, so a restore always
// moves it.
constexpr RelativeFrame quarter{0.25, 0.2, 0.25, 0.25};

// A desk with `count` windows restored from their starting frames; the journal holds them all.
struct Restored {
    RestoreDesk desk;
    QList<AXElement> windows;
    QList<RectD> starts;
    Layout layout;

    // Window i starts 30 pt further right and 20 pt lower than window i − 1 and has its own bundle
    // ID. Its layout entry places it at relative x 0.1·i, so the restore moves every window. The
    // progress from the restore is cleared so that each test sees only the undo's reports.
    explicit Restored(int count)
    {
        QList<WindowEntry> entries;
        for (int i = 0; i < count; ++i) {
            const QString bundle = QStringLiteral("org.example.app%1").arg(i);
            const RectD start{100.0 + 30 * i, 100.0 + 20 * i, 700, 500};
            windows.append(desk.addWindow(bundle, QStringLiteral("App %1").arg(i), start));
            starts.append(start);
            entries.append(RestoreDesk::entry(bundle, QStringLiteral("App %1").arg(i),
                                              RelativeFrame{0.1 * i, 0.3, 0.25, 0.25}));
        }
        layout = desk.layout(entries);
        const RestoreResult result = desk.restore(layout);
        EXPECT_EQ(result.movedWindowCount, count);
        desk.progress.clear();
    }

    // Compares frames exactly, because an undo that succeeds writes back the exact journaled
    // frame.
    bool allBack()
    {
        for (int i = 0; i < windows.size(); ++i) {
            if (desk.frameOf(windows[i]) != starts[i]) {
                return false;
            }
        }
        return true;
    }
};

// Turns each result entry into an outcome and detail pair. A missing detail becomes an empty
// string, so a whole result can be compared in one assertion.
QList<std::pair<EntryOutcome, QString>> outcomes(const RestoreResult &r)
{
    QList<std::pair<EntryOutcome, QString>> list;
    for (const EntryResult &e : r.entries) {
        list.append({e.outcome, e.detail.value_or(QString())});
    }
    return list;
}

} // namespace

TEST(UndoPass, NothingToUndo)
{
    RestoreDesk desk;
    // Calls are cleared first so that the check below sees only the undo's calls. No trust call
    // means an empty journal is answered before window access is checked.
    desk.desktop.clearCalls();
    EXPECT_FALSE(desk.undo());
    EXPECT_TRUE(desk.progress.isEmpty());
    for (const FakeCall &call : desk.desktop.calls()) {
        EXPECT_NE(call.kind, FakeCall::Kind::trust);
    }
}

TEST(UndoPass, PutsEveryWindowBackAndClearsTheJournal)
{
    Restored r(1);
    const std::optional<RestoreResult> result = r.desk.undo();
    ASSERT_TRUE(result);
    EXPECT_TRUE(r.allBack());
    EXPECT_EQ(outcomes(*result),
              (QList<std::pair<EntryOutcome, QString>>{{O::restored, QString()}}));
    EXPECT_EQ(result->summary, QStringLiteral("1 restored"));
    EXPECT_EQ(result->kind, ResultKind::undo);
    EXPECT_FALSE(result->layoutID);
    EXPECT_TRUE(result->operationID);
    EXPECT_EQ(result->movedWindowCount, 1);
    EXPECT_EQ(result->deferredCount, 0);
    // Undo results get new entry IDs, not the IDs of the layout entries.
    EXPECT_NE(result->entries[0].entryID, r.layout.entries[0].id);
    ASSERT_EQ(r.desk.progress.size(), 1);
    // One report, with 0 completed out of 1, shows that progress is reported before each window is
    // handled, not after it.
    EXPECT_EQ(r.desk.progress[0].completed, 0);
    EXPECT_EQ(r.desk.progress[0].total, 1);
    EXPECT_FALSE(r.desk.undoInfo());
}

TEST(UndoPass, AccessOffKeepsTheJournal)
{
    Restored r(2);
    const std::optional<UndoInfo> before = r.desk.undoInfo();
    r.desk.desktop.setTrusted(false);
    const std::optional<RestoreResult> result = r.desk.undo();
    ASSERT_TRUE(result);
    // With access off, the result reports every journaled window as failed, labelled by app name.
    EXPECT_EQ(result->summary, QStringLiteral("Window access is off"));
    EXPECT_EQ(result->failedCount, 2);
    EXPECT_EQ(result->entries[1].label, QStringLiteral("App 1"));
    // The journal is left exactly as it was, so the undo can be tried again once access returns.
    EXPECT_EQ(r.desk.undoInfo(), before);

    // A reset of saved data forgets it.
    r.desk.service.clearUndo();
    EXPECT_FALSE(r.desk.undoInfo());
    EXPECT_FALSE(r.desk.undo());
}

TEST(UndoPass, WindowsThatCannotGoBackStayForALaterUndo)
{
    struct Row {
        const char *name;
        std::function<void(Restored &)> script;
        QList<std::pair<EntryOutcome, QString>> outcomes;
        QString summary;
        // The number of windows still journaled, read from the undo info after the pass.
        qint64 left; // windows still journaled
        // The completed counts of each progress report, in order.
        QList<qint64> progress;
        QSet<QString> exclusions = {};
        bool cancelled = false;
        bool displaysGiven = true; // false: the pass reads the displays itself
    };
    const QString revoked = QStringLiteral("Window access was revoked");
    const QList<Row> rows = {
        {"the first of three is excluded: it leaves the journal",
         [](Restored &) {},
         {{O::excluded, QStringLiteral("Excluded app")},
          {O::restored, QString()},
          {O::restored, QString()}},
         QStringLiteral("2 restored · 1 excluded"),
         0,
         {1, 2},
         {QStringLiteral("org.example.app0")}},
        {"a window closed since the restore leaves the journal",
         [](Restored &r) { r.desk.desktop.removeElement(r.windows[1]); },
         {{O::restored, QString()},
          {O::notOpen, QStringLiteral("The window is no longer open")},
          {O::restored, QString()}},
         QStringLiteral("2 restored · 1 not open"),
         0,
         {0, 1, 2}},
        {"access revoked after the first window: the rest stay",
         [](Restored &r) {
             // The hook runs on each desktop call. Once window 0 is back at its start, the next
             // trust check fails, so window 0 is restored and the other two are reported as
             // revoked.
             r.desk.desktop.setHook([&r](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::trust
                     && r.desk.frameOf(r.windows[0]) == r.starts[0]) {
                     r.desk.desktop.setTrusted(false);
                 }
             });
         },
         {{O::restored, QString()}, {O::failed, revoked}, {O::failed, revoked}},
         QStringLiteral("Window access was lost"),
         2,
         {0}},
        {"access lost while the window is checked: it stays, it is not reported closed",
         [](Restored &r) {
             r.desk.desktop.setHook([&r](const FakeCall &call) {
                 // The revalidation reads the role after its own trust check.
                 if (call.kind == FakeCall::Kind::read && call.element == r.windows[1]
                     && call.attribute == AXAttribute::role) {
                     r.desk.desktop.setTrusted(false);
                 }
             });
         },
         {{O::restored, QString()}, {O::failed, revoked}, {O::failed, revoked}},
         QStringLiteral("Window access was lost"),
         2,
         {0, 1}},
        {"cancelled before the first window: all stay",
         [](Restored &) {},
         {{O::cancelled, QStringLiteral("Cancelled before this window was restored")},
          {O::cancelled, QStringLiteral("Cancelled before this window was restored")},
          {O::cancelled, QStringLiteral("Cancelled before this window was restored")}},
         QStringLiteral("Cancelled · 3 cancelled"),
         3,
         {},
         {},
         true},
        {"no display connected: every open window stays",
         [](Restored &r) { r.desk.desktop.setScreens({}, std::nullopt); },
         {{O::failed, QStringLiteral("No display is available for this window")},
          {O::failed, QStringLiteral("No display is available for this window")},
          {O::failed, QStringLiteral("No display is available for this window")}},
         QStringLiteral("3 failed"),
         3,
         {0, 1, 2},
         {},
         false,
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Restored r(3);
        row.script(r);
        auto flag = std::make_shared<CancellationFlag>();
        if (row.cancelled) {
            flag->cancel();
        }
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const std::optional<RestoreResult> result = r.desk.undo(
            flag, row.exclusions, row.displaysGiven ? r.desk.displays() : QList<CurrentDisplay>{});
        ASSERT_TRUE(result);
        EXPECT_EQ(outcomes(*result), row.outcomes);
        EXPECT_EQ(result->summary, row.summary);
        QList<qint64> reported;
        for (const RestoreProgress &p : r.desk.progress) {
            reported.append(p.completed);
            EXPECT_EQ(p.total, 3);
        }
        EXPECT_EQ(reported, row.progress);
        const std::optional<UndoInfo> info = r.desk.undoInfo();
        EXPECT_EQ(info ? info->entryCount : 0, row.left);
        // Whenever windows remain, the journal is marked partial and its date is refreshed to the
        // time of this pass.
        if (info) {
            EXPECT_TRUE(info->partial);
            EXPECT_GE(info->date, before);
        }
    }
}

TEST(UndoPass, ASecondUndoTriesOnlyTheWindowsLeft)
{
    Restored r(3);
    // Uses the same revoke-after-window-0 hook as the table, then restores access, so the second
    // undo starts from a journal that holds two windows.
    r.desk.desktop.setHook([&r](const FakeCall &call) {
        if (call.kind == FakeCall::Kind::trust && r.desk.frameOf(r.windows[0]) == r.starts[0]) {
            r.desk.desktop.setTrusted(false);
        }
    });
    r.desk.undo();
    r.desk.desktop.setHook({});
    r.desk.desktop.setTrusted(true);
    r.desk.progress.clear();
    const std::optional<RestoreResult> second = r.desk.undo();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->entries.size(), 2);
    EXPECT_EQ(second->summary, QStringLiteral("2 restored"));
    EXPECT_TRUE(r.allBack());
    EXPECT_FALSE(r.desk.undoInfo());
}

TEST(UndoPass, TargetsFollowTheDisplaysNow)
{
    // Already back where it was: the write changes nothing, which the note says.
    {
        Restored r(1);
        // The window is put back to its start before the undo, so the undo's write changes
        // nothing. It still counts as restored, with a note, and the moved count is 0.
        r.desk.desktop.setFrame(r.windows[0], r.starts[0]);
        const auto result = r.desk.undo();
        EXPECT_EQ(outcomes(*result),
                  (QList<std::pair<EntryOutcome, QString>>{
                      {O::restored, QStringLiteral("The window could not be moved")}}));
        EXPECT_EQ(result->movedWindowCount, 0);
    }
    // The display it was on is gone: it goes where its restored frame lies, with a note.
    {
        Restored r(1);
        // Only the side screen remains. The window lands on Side at x 1920 with its start's y and
        // size.
        r.desk.desktop.setScreens(
            {RestoreDesk::screen(2, QStringLiteral("Side"), RestoreDesk::sideFrame,
                                 RestoreDesk::sideFrame)},
            2);
        const auto result = r.desk.undo();
        EXPECT_EQ(outcomes(*result),
                  (QList<std::pair<EntryOutcome, QString>>{
                      {O::restored, QStringLiteral("Original display missing. Placed on Side.")}}));
        EXPECT_EQ(r.desk.frameOf(r.windows[0]), (RectD{1920, 100, 700, 500}));
    }
}

TEST(UndoPass, MergedJournalKeepsTheFirstPreviousFrame)
{
    RestoreDesk desk;
    const RectD start{100, 100, 700, 500};
    const AXElement w = desk.addWindow(QStringLiteral("org.example.a"), QStringLiteral("A"), start);
    const AXElement v = desk.addWindow(QStringLiteral("org.example.b"), QStringLiteral("B"), start);
    RestoreOptions options;
    options.operationID = QUuid::createUuid();
    // The first restore moves only A under this operation ID.
    desk.restore(desk.layout({RestoreDesk::entry(QStringLiteral("org.example.a"),
                                                 QStringLiteral("A"), quarter)},
                             QStringLiteral("First")),
                 options);
    options.mergeUndo = true;
    const RelativeFrame elsewhere{0.5, 0.5, 0.25, 0.25};
    // The second restore has the same operation ID and merging on. It moves A again and moves B,
    // so the journal holds both windows and takes the new name. A keeps its frame from before the
    // first restore, which is why it goes all the way back to start.
    desk.restore(
        desk.layout(
            {RestoreDesk::entry(QStringLiteral("org.example.a"), QStringLiteral("A"), elsewhere),
             RestoreDesk::entry(QStringLiteral("org.example.b"), QStringLiteral("B"), elsewhere)},
            QStringLiteral("Second")),
        options);
    const std::optional<UndoInfo> info = desk.undoInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->entryCount, 2);
    EXPECT_EQ(info->layoutName, QStringLiteral("Second"));
    desk.undo();
    EXPECT_EQ(desk.frameOf(w), start);
    EXPECT_EQ(desk.frameOf(v), start);

    // A third restore of another operation replaces the journal instead.
    const QUuid first = QUuid::createUuid();
    options.operationID = first;
    options.mergeUndo = false;
    desk.restore(desk.layout({RestoreDesk::entry(QStringLiteral("org.example.a"),
                                                 QStringLiteral("A"), quarter)}),
                 options);
    options.operationID = QUuid::createUuid();
    options.mergeUndo = true;
    desk.restore(desk.layout({RestoreDesk::entry(QStringLiteral("org.example.b"),
                                                 QStringLiteral("B"), quarter)}),
                 options);
    EXPECT_EQ(desk.undoInfo()->entryCount, 1);
}

TEST(RestoreAndUndo, CancellationAtEveryCheckpointCanBeUndone)
{
    // Count the desktop calls of a whole restore, then cancel at each one in turn.
    const auto setUp = [](RestoreDesk &desk, QList<AXElement> &windows, QList<RectD> &starts) {
        QList<WindowEntry> entries;
        for (int i = 0; i < 3; ++i) {
            const QString bundle = QStringLiteral("org.example.app%1").arg(i);
            starts.append(RectD{100.0 + 40 * i, 100, 600, 400});
            windows.append(desk.addWindow(bundle, QStringLiteral("App %1").arg(i), starts.last()));
            entries.append(RestoreDesk::entry(bundle, QStringLiteral("App %1").arg(i),
                                              RelativeFrame{0.2 * i, 0.4, 0.3, 0.3}));
        }
        return desk.layout(entries);
    };
    // The number of desktop calls in a full, uncancelled restore sets how many cancel points the
    // loop below tries.
    int total = 0;
    {
        RestoreDesk desk;
        QList<AXElement> windows;
        QList<RectD> starts;
        const Layout layout = setUp(desk, windows, starts);
        desk.desktop.setHook([&total](const FakeCall &) { ++total; });
        EXPECT_FALSE(desk.restore(layout).wasCancelled);
    }
    // More than 10 calls means the loop cancels at several different stages, not only at the first
    // call.
    ASSERT_GT(total, 10);
    for (int at = 1; at <= total; ++at) {
        SCOPED_TRACE(at);
        RestoreDesk desk;
        QList<AXElement> windows;
        QList<RectD> starts;
        const Layout layout = setUp(desk, windows, starts);
        auto flag = std::make_shared<CancellationFlag>();
        int calls = 0;
        // Cancels exactly at the at-th desktop call, so every checkpoint between calls is tested
        // once.
        desk.desktop.setHook([&](const FakeCall &) {
            if (++calls == at) {
                flag->cancel();
            }
        });
        const RestoreResult result = desk.restore(layout, {}, flag);
        desk.desktop.setHook({});
        EXPECT_TRUE(result.wasCancelled);
        EXPECT_TRUE(result.summary.startsWith(QStringLiteral("Cancelled")));
        // Whatever the cancel point, every layout entry is reported, in layout order. An entry is
        // either restored, and then its window has moved, or cancelled.
        ASSERT_EQ(result.entries.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(result.entries[i].entryID, layout.entries[i].id);
            if (result.entries[i].outcome == O::restored) {
                EXPECT_NE(desk.frameOf(windows[i]), starts[i]);
            } else {
                EXPECT_EQ(result.entries[i].outcome, O::cancelled);
            }
        }
        // The undo must return every window to its start, including a window that was moved before
        // the cancel.
        desk.undo();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(desk.frameOf(windows[i]), starts[i]) << "window " << i;
        }
    }
}

TEST(RestoreAndUndo, UndoPutsGeneratedLayoutsBack)
{
    // Seed 8 makes the 40 rounds the same on every run, so a failing round can be repeated.
    QRandomGenerator random(8);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        RestoreDesk desk;
        const int count = 1 + int(random.bounded(6));
        QList<AXElement> windows;
        QList<RectD> starts;
        QList<WindowEntry> entries;
        for (int i = 0; i < count; ++i) {
            const QString bundle = QStringLiteral("org.example.gen%1").arg(i);
            const bool onSide = random.bounded(2) == 1;
            const RectD display = onSide ? RestoreDesk::sideFrame : RestoreDesk::mainVisible;
            const double w = 100 + random.bounded(900);
            const double h = 80 + random.bounded(700);
            // The start lies wholly inside the chosen display, because the random offset is
            // bounded by the space left over after the window's size.
            const RectD start{display.x + random.bounded(int(display.width - w)),
                              display.y + random.bounded(int(display.height - h)), w, h};
            starts.append(start);
            windows.append(desk.addWindow(bundle, QStringLiteral("Gen %1").arg(i), start));
            if (random.bounded(4) == 0) {
                // Some applications keep a minimum size no larger than the window is now.
                desk.desktop.setBehaviour(windows.last(),
                                          {AXSize{w * 0.8, h * 0.8}, std::nullopt, {}, false});
            }
            // The saved x ranges from −0.1 to 0.7, so some windows are placed partly off their
            // display and have to be fitted.
            const RelativeFrame saved{
                random.generateDouble() * 0.8 - 0.1, random.generateDouble() * 0.8,
                0.05 + random.generateDouble() * 0.9, 0.05 + random.generateDouble() * 0.9};
            entries.append(RestoreDesk::entry(bundle, QStringLiteral("Gen %1").arg(i), saved,
                                              random.bounded(2) ? RestoreDesk::mainKey()
                                                                : RestoreDesk::sideKey()));
        }
        const RestoreResult restored = desk.restore(desk.layout(entries));
        const std::optional<RestoreResult> undone = desk.undo();
        for (int i = 0; i < count; ++i) {
            // A 4 pt tolerance allows for the start frame being stored through the restore's
            // fitting, rather than for exact equality.
            EXPECT_TRUE(desk.frameOf(windows[i]).isApproximatelyEqual(starts[i], 4.0))
                << "window " << i;
        }
        // A restore that moved nothing may leave no journal, so the undo is required only when
        // something moved. Its moved count must then match the restore's.
        if (restored.movedWindowCount > 0) {
            ASSERT_TRUE(undone);
            EXPECT_EQ(undone->movedWindowCount, restored.movedWindowCount);
        }
    }
}

// Every window's write goes out before any answer is waited for: in a manual restore, in an
// automatic restore that asks its mouse-button gate before each window and each write, and in
// the undo. Every window still lands and comes back.
TEST(RestoreAndUndo, EveryWindowsWriteGoesOutBeforeAnyAnswerIsAwaited)
{
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        RestoreDesk desk;
        // The deferred element layer wraps the fake desktop's elements, and a separate service is
        // built on it. This lets the test see when writes are sent and when answers are awaited.
        desk.desktop.setWritesFramesInOneRequest(true);
        DeferredWrites deferred(*desk.desktop.backend().elements);
        SystemBackend backend = desk.desktop.backend();
        backend.elements = &deferred;
        WindowService windows(backend);
        RestoreService service(windows, backend, [&desk] { return desk.displays(); });
        QList<WindowEntry> entries;
        QList<AXElement> opened;
        QList<RectD> starts;
        for (int i = 0; i < 3; ++i) {
            const QString bundle = QStringLiteral("org.example.app%1").arg(i);
            starts.append(RectD{100.0 + 30 * i, 100.0 + 20 * i, 700, 500});
            opened.append(desk.addWindow(bundle, QStringLiteral("App %1").arg(i), starts[i]));
            // The names map element handles to the app names shown in the noted call log that is
            // printed on failure.
            deferred.names.insert(opened[i].handle, QStringLiteral("App %1").arg(i));
            entries.append(RestoreDesk::entry(bundle, QStringLiteral("App %1").arg(i),
                                              RelativeFrame{0.1 * i, 0.3, 0.25, 0.25}));
        }
        const Layout layout = desk.layout(entries);
        RestoreOptions options;
        options.operationID = QUuid::createUuid();
        options.layoutID = layout.id;
        options.isAutomation = automatic;
        int asked = 0;
        if (automatic) {
            // The gate counts its calls and always lets the write go ahead, so the count shows how
            // often it is asked.
            options.writeGate = [&asked]() -> QCoro::Task<bool> {
                ++asked;
                co_return true;
            };
        }
        const RestoreResult restored = await(service.restore(
            layout, desk.displays(), {}, options, std::make_shared<CancellationFlag>(), {}));
        EXPECT_EQ(restored.summary, QStringLiteral("3 restored"));
        // 3 means all three windows' writes were sent before the first wait for an answer.
        EXPECT_EQ(deferred.sentBeforeFirstWait(), 3) << deferred.noted.join(", ").toStdString();
        if (automatic) {
            // Once before the moves, and for each window before its move, its size and its
            // position.
            EXPECT_EQ(asked, 10);
        }

        // The log is cleared so that the same count is measured for the undo alone.
        deferred.noted.clear();
        const std::optional<RestoreResult> undone =
            await(service.undo(desk.displays(), {}, std::make_shared<CancellationFlag>(), {}));
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->summary, QStringLiteral("3 restored"));
        EXPECT_EQ(deferred.sentBeforeFirstWait(), 3) << deferred.noted.join(", ").toStdString();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(desk.frameOf(opened[i]), starts[i]);
        }
    }
}
