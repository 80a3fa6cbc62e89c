/*
 * End-to-end tests of RestoreService's restore pass on a RestoreDesk. A Scenario scripts the
 * desktop by adding windows and their layout entries in step, and may set options, gates,
 * exclusions and hooks on fake calls. check() restores the layout and compares each entry's
 * outcome and detail, the summary, moved and journaled counts and the deferred reason with the
 * Row, then runs the row's own verify. Hooks keyed on FakeCall kinds change the desktop at exact
 * moments, such as a write, a trust check or a settle wait, to show how the pass reacts when
 * windows, access and gates change under it.
 */
#include "RestoreDesk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

using namespace ostrel;
using namespace ostrel::test;

namespace {

using O = EntryOutcome;

// editor and viewer are named bundles for rows that need to exclude an application or put two
// windows in one application.
const QString editor = QStringLiteral("org.example.editor");
const QString viewer = QStringLiteral("org.example.viewer");
// Detail and deferred reason given when the write gate closes.
const QString activeGesture =
    QStringLiteral("A window is being moved. Finish, then choose Restore.");
// Detail and deferred reason given when the session gate closes with no reason of its own.
const QString sessionInactive =
    QStringLiteral("Automation paused. It resumes when the session is active.");

// The standard saved place: a quarter of Main's visible frame, which restores to this target.
constexpr RelativeFrame quarter{0.25, 0.2, 0.25, 0.25};
// Derived from quarter on Main's visible frame: x 0.25 × 1920 = 480, y 25 + 0.2 × 1055 = 236,
// width 480, height 0.25 × 1055 = 263.75, which comes out as 264.
constexpr RectD target{480, 236, 480, 264};
// Where windows open unless a row says otherwise; far enough from target that a move is needed.
constexpr RectD start{100, 100, 800, 600};
// A saved place that reaches past the right edge of Main's visible frame (1920 wide), and the
// target kept inside it.
constexpr RelativeFrame pastTheEdge{0.9, 0.2, 0.25, 0.25};
// 0.9 × 1920 = 1728: the x the layout asks for, where a 480-wide window would end at 2208, past
// Main's right edge.
constexpr double pastTheEdgeX = 1728;
// 1920 − 480 = 1440: the x that keeps the same 480 × 264 frame inside Main.
constexpr RectD keptInside{1440, 236, 480, 264};

// One restore on a scripted desktop. `add` opens a window for a new entry of its own
// application (or of a given one) and keeps both in step by index.
struct Scenario {
    RestoreDesk desk;
    QList<WindowEntry> entries;
    // windows[i] belongs to entries[i]; addClosed puts a null element here so the indexes stay
    // aligned.
    QList<AXElement> windows;
    RestoreOptions options;
    // Shared so hooks and callbacks can cancel the running restore.
    std::shared_ptr<CancellationFlag> flag = std::make_shared<CancellationFlag>();
    QSet<QString> exclusions;
    // Counts calls to the write gate set by gate(), so rows can check how often the pass asked.
    int gateCalls = 0;

    // Without a bundle, each call makes its own application org.example.appN named "App N", so
    // progress labels and pids can be found by index. With a bundle, the window joins that
    // bundle's existing application.
    int add(RectD frame = start, RelativeFrame saved = quarter, QString bundleID = QString())
    {
        const int index = int(entries.size());
        if (bundleID.isEmpty()) {
            bundleID = QStringLiteral("org.example.app%1").arg(index);
        }
        const QString name = QStringLiteral("App %1").arg(index);
        windows.append(desk.addWindow(bundleID, name, frame));
        entries.append(RestoreDesk::entry(bundleID, name, saved));
        return index;
    }
    // An entry whose application has no window.
    int addClosed(const QString &bundleID = QStringLiteral("org.example.closed"))
    {
        entries.append(RestoreDesk::entry(bundleID, QStringLiteral("Closed"), quarter));
        windows.append(AXElement{});
        return int(entries.size()) - 1;
    }
    // Exact equality with target, so a window left a fraction away does not count as placed.
    bool placed(int index) { return desk.frameOf(windows[index]) == target; }

    // Wraps a plain predicate as the coroutine write gate. Each call is counted before the
    // predicate runs, so a predicate can close the gate after a given number of asks.
    void gate(std::function<bool()> open)
    {
        options.writeGate = [this, open]() -> QCoro::Task<bool> {
            ++gateCalls;
            co_return open();
        };
    }
};

// Rows use positional initialization, so fields must keep this order: name, script, outcomes,
// summary, moved, journaled, then the optional deferredReason and verify.
struct Row {
    const char *name;
    std::function<void(Scenario &)> script;
    QList<std::pair<EntryOutcome, QString>> outcomes;
    QString summary;
    // Expected movedWindowCount: windows the pass reports as moved, which leaves out windows
    // already in place and writes that changed nothing.
    qint64 moved;
    qint64 journaled; // windows the undo journal holds afterwards (0: no journal)
    std::optional<QString> deferredReason = std::nullopt;
    std::function<void(Scenario &, const RestoreResult &)> verify = {};
};

// The script runs before the layout is built, so every entry it adds is saved, and the layout
// snapshots the displays as the script left them.
void check(const Row &row)
{
    SCOPED_TRACE(row.name);
    Scenario s;
    row.script(s);
    const Layout layout = s.desk.layout(s.entries);
    // The flag and exclusions come from the Scenario, so a script can cancel early or exclude
    // bundles before the restore starts.
    const RestoreResult result = s.desk.restore(layout, s.options, s.flag, s.exclusions);

    QList<std::pair<EntryOutcome, QString>> outcomes;
    for (const EntryResult &e : result.entries) {
        // A missing detail becomes an empty string, so rows can name outcomes without optional
        // values.
        outcomes.append({e.outcome, e.detail.value_or(QString())});
    }
    EXPECT_EQ(outcomes, row.outcomes);
    EXPECT_EQ(result.summary, row.summary);
    EXPECT_EQ(result.movedWindowCount, row.moved);
    EXPECT_EQ(result.deferredReason, row.deferredReason);
    // No undo info counts as zero journaled windows, which rows write as 0.
    const std::optional<UndoInfo> info = s.desk.undoInfo();
    EXPECT_EQ(info ? info->entryCount : 0, row.journaled);
    // Only the access-off result names no layout.
    const bool accessOff = result.summary == QStringLiteral("Window access is off");
    EXPECT_EQ(result.layoutID, accessOff ? std::nullopt : std::optional(layout.id));
    // Every pass in this file is a restore, never an undo.
    EXPECT_EQ(result.kind, ResultKind::restore);
    if (row.verify) {
        row.verify(s, result);
    }
}

} // namespace

TEST(RestorePass, MovesAndClassifiesEachWindow)
{
    const QList<Row> rows = {
        {"a window is moved to its saved place and journaled",
         [](Scenario &s) { s.add(); },
         {{O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             // The window now stands at target and the entry reports the desktop's window number
             // for it.
             EXPECT_TRUE(s.placed(0));
             EXPECT_EQ(r.entries[0].frame, target);
             EXPECT_EQ(r.entries[0].windowID, s.desk.desktop.windowNumber(s.windows[0]));
             // One report before the move and one at the end.
             ASSERT_EQ(s.desk.progress.size(), 2);
             EXPECT_EQ(s.desk.progress[0].completed, 0);
             EXPECT_EQ(s.desk.progress[0].currentLabel, QStringLiteral("App 0"));
             EXPECT_EQ(s.desk.progress[1].completed, 1);
             EXPECT_EQ(s.desk.progress[1].total, 1);
             EXPECT_FALSE(s.desk.progress[1].currentLabel);
         }},
        {"4.0 points off in every value is already in place",
         [](Scenario &s) {
             // Each of x, y, width and height is 4 points off target (480, 236, 480, 264), at the
             // limit the row name gives, so nothing is written or journaled.
             s.add({484, 232, 476, 268});
         },
         {{O::restored, QStringLiteral("Already in place")}},
         QStringLiteral("1 restored"),
         0,
         0,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             EXPECT_EQ(r.entries[0].frame, (RectD{484, 232, 476, 268}));
             EXPECT_EQ(s.desk.progress.size(), 1); // only the final 0 of 0
         }},
        {"4.5 points off in one value is moved",
         [](Scenario &s) {
             // 4.5 points off in x alone is enough for a write.
             s.add({484.5, 236, 480, 264});
         },
         {{O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored"),
         1,
         1},
        // Kept inside its display or grown to the smallest size, a window cannot stand where
        // the layout says: as close as it can is adjusted.
        {"a tiny saved frame grows to 80 × 60",
         [](Scenario &s) {
             // A 1% frame at the middle of Main: x 0.5 × 1920 = 960, y 25 + 0.5 × 1055 = 552.5,
             // which lands at 553, and the size grows to 80 × 60.
             s.add(start, RelativeFrame{0.5, 0.5, 0.01, 0.01});
         },
         {{O::adjusted, QStringLiteral("Adjusted to fit this display.")}},
         QStringLiteral("1 adjusted"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             EXPECT_EQ(s.desk.frameOf(s.windows[0]), (RectD{960, 553, 80, 60}));
         }},
        {"a window saved reaching past its display's edge is kept inside it",
         [](Scenario &s) { s.add(start, pastTheEdge); },
         {{O::adjusted, QStringLiteral("Adjusted to fit this display.")}},
         QStringLiteral("1 adjusted"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             EXPECT_EQ(s.desk.frameOf(s.windows[0]), keptInside);
         }},
        {"one the window manager puts where the layout says after all is restored there",
         [](Scenario &s) {
             s.add(start, pastTheEdge);
             // The point is an offset of 1728 − 1440 = 288 that this window adds to each position
             // written, so writing the kept-inside x of 1440 puts it at the 1728 the layout asked
             // for.
             s.desk.desktop.setBehaviour(
                 s.windows[0],
                 {std::nullopt, std::nullopt, AXPoint{pastTheEdgeX - keptInside.x, 0}, false});
         },
         {{O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored"),
         1,
         1,
         std::nullopt,
         [](Scenario &, const RestoreResult &r) {
             // The reported frame is where the window stands after the offset, not where it was
             // written.
             EXPECT_EQ(r.entries[0].frame,
                       (RectD{pastTheEdgeX, keptInside.y, keptInside.width, keptInside.height}));
         }},
        {"one that stands where the layout says beyond the edge is already in place",
         [](Scenario &s) {
             // Already at 1728, where the layout says, even though that reaches past Main: nothing
             // is written.
             s.add({pastTheEdgeX, 236, 480, 264}, pastTheEdge);
         },
         {{O::restored, QStringLiteral("Already in place")}},
         QStringLiteral("1 restored"),
         0,
         0},
        {"a window with a minimum size ends adjusted",
         [](Scenario &s) {
             s.add();
             // A minimum size of 600 × 400, larger than the 480 × 264 target, so the window ends
             // bigger than asked.
             s.desk.desktop.setBehaviour(s.windows[0], {AXSize{600, 400}, std::nullopt, {}, false});
         },
         {{O::adjusted, QStringLiteral("The app adjusted the position or size.")}},
         QStringLiteral("1 adjusted"),
         1,
         1},
        // The next pass finds it there: as close as it can stand, which is no failure.
        {"one that already stands as close as its minimum size lets it is adjusted again",
         [](Scenario &s) {
             // Already at target's origin with the minimum size: no write is made and the result
             // is still adjusted.
             s.add(RectD{target.x, target.y, 600, 400});
             s.desk.desktop.setBehaviour(s.windows[0], {AXSize{600, 400}, std::nullopt, {}, false});
         },
         {{O::adjusted, QStringLiteral("The app adjusted the position or size.")}},
         QStringLiteral("1 adjusted"),
         0,
         0},
        // Size and place both kept elsewhere: the write changed nothing, which is no adjustment.
        {"a window that keeps its frame where it was did not move",
         [](Scenario &s) {
             s.add();
             // Both sizes set to start's size and a position offset of start − target, so a window
             // written to target lands back exactly at start.
             s.desk.desktop.setBehaviour(s.windows[0],
                                         {AXSize{start.width, start.height},
                                          AXSize{start.width, start.height},
                                          AXPoint{start.x - target.x, start.y - target.y}, false});
         },
         {{O::failed, QStringLiteral("The window did not move")}},
         QStringLiteral("1 failed"),
         0,
         0},
        {"a window that refuses both writes fails and is not journaled",
         [](Scenario &s) {
             s.add();
             // Both size and position writes fail as unsupported, so nothing changed and no
             // journal is kept.
             s.desk.desktop.failWrites(s.windows[0], AXAttribute::size,
                                       {AXError::attributeUnsupported});
             s.desk.desktop.failWrites(s.windows[0], AXAttribute::position,
                                       {AXError::attributeUnsupported});
         },
         {{O::failed, QStringLiteral("The app does not allow moving or resizing this window")}},
         QStringLiteral("1 failed"),
         0,
         0},
        {"a window manager that does not answer is named, not the app",
         [](Scenario &s) {
             s.add();
             // Both attributes are given two windowManagerSilent failures, so the detail names the
             // window manager rather than the app.
             for (const QString attribute : {AXAttribute::size, AXAttribute::position}) {
                 s.desk.desktop.failWrites(
                     s.windows[0], attribute,
                     {AXError::windowManagerSilent, AXError::windowManagerSilent});
             }
         },
         {{O::failed, QStringLiteral("The window manager did not answer")}},
         QStringLiteral("1 failed"),
         0,
         0},
        // Its requests stay on its queue: the window is read once more before the result.
        {"a window the silent window manager moved after all before the result is restored",
         [](Scenario &s) {
             s.add();
             const AXElement w = s.windows[0];
             for (const QString attribute : {AXAttribute::size, AXAttribute::position}) {
                 s.desk.desktop.failWrites(
                     w, attribute, {AXError::windowManagerSilent, AXError::windowManagerSilent});
             }
             // Counters are shared pointers so they outlive the script and persist across hook
             // calls.
             auto writes = std::make_shared<int>(0);
             auto readsAfter = std::make_shared<int>(0);
             s.desk.desktop.setHook([&s, w, writes, readsAfter](const FakeCall &call) {
                 if (call.element != w) {
                     return;
                 }
                 // Writes to this window are counted; only after the fourth does a position read
                 // count toward readsAfter, so the frame is set once, on the second such read.
                 if (call.kind == FakeCall::Kind::write) {
                     ++*writes;
                 } else if (call.kind == FakeCall::Kind::read && *writes == 4
                            && call.attribute == AXAttribute::position && ++*readsAfter == 2) {
                     // The write's own read-back is done; the window lands before the next read.
                     s.desk.desktop.setFrame(w, target);
                 }
             });
         },
         {{O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored"),
         1,
         1},
        {"a window whose frame cannot be read back fails but is journaled",
         [](Scenario &s) {
             s.add();
             const AXElement w = s.windows[0];
             // The position write itself goes through, and every position read afterwards fails,
             // so the pass wrote the window but cannot confirm where it stands.
             s.desk.desktop.setHook([&s, w](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::write && call.element == w
                     && call.attribute == AXAttribute::position) {
                     s.desk.desktop.failReads(w, AXAttribute::position, AXError::cannotComplete);
                 }
             });
         },
         {{O::failed,
           QStringLiteral("The window’s position could not be read back. Couldn’t "
                          "verify the window’s position or size")}},
         QStringLiteral("1 failed"),
         0,
         1},
        {"a window that left the active desktop fails alone",
         [](Scenario &s) {
             s.add();
             s.add();
             // The first report with a label and nothing completed comes before any move, so
             // window 0 leaves the active desktop before its turn while window 1 is untouched.
             s.desk.onProgress = [&s](const RestoreProgress &p) {
                 if (p.completed == 0 && p.currentLabel) {
                     s.desk.desktop.setOnScreen(s.windows[0], false);
                 }
             };
         },
         {{O::failed, QStringLiteral("The window is no longer on the active desktop")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 failed"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             EXPECT_EQ(s.desk.frameOf(s.windows[0]), start);
         }},
        {"trust lost between two moves",
         [](Scenario &s) {
             s.add();
             s.add();
             // Trust turns off at the first trust check made after window 0 reached target, so
             // window 1 is never written.
             s.desk.desktop.setHook([&s](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::trust && s.placed(0)) {
                     s.desk.desktop.setTrusted(false);
                 }
             });
         },
         {{O::restored, QStringLiteral("Placed on Main")},
          {O::failed, QStringLiteral("Window access was revoked")}},
         QStringLiteral("Window access was lost"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             EXPECT_TRUE(r.permissionLost);
             // The second window stays at start because the revocation came before its turn.
             EXPECT_EQ(s.desk.frameOf(s.windows[1]), start);
         }},
        {"trust lost in the middle of a write",
         [](Scenario &s) {
             s.add();
             s.add();
             const AXElement w = s.windows[0];
             // Any write to window 0 turns trust off, so both entries end revoked and neither
             // counts as moved.
             s.desk.desktop.setHook([&s, w](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::write && call.element == w) {
                     s.desk.desktop.setTrusted(false);
                 }
             });
         },
         {{O::failed, QStringLiteral("Window access was revoked")},
          {O::failed, QStringLiteral("Window access was revoked")}},
         QStringLiteral("Window access was lost"),
         0,
         1}, // the write was attempted and its result could not be read: journaled
        {"automatic restore: the write gate closes after the first move",
         [](Scenario &s) {
             s.add();
             s.add();
             s.options.isAutomation = true;
             // The gate stays open only while window 0 is not at target, so it closes for window 1
             // once the first move lands.
             s.gate([&s]() { return !s.placed(0); });
         },
         {{O::restored, QStringLiteral("Placed on Main")}, {O::deferred, activeGesture}},
         QStringLiteral("1 restored · 1 deferred"),
         1,
         1,
         activeGesture,
         [](Scenario &s, const RestoreResult &r) {
             EXPECT_EQ(r.deferredCount, 1);
             EXPECT_EQ(s.desk.frameOf(s.windows[1]), start);
         }},
        {"automatic restore: the write gate is closed before the loop",
         [](Scenario &s) {
             s.add();
             s.add();
             s.options.isAutomation = true;
             // Closed from the first ask; the verify below shows the pass asks once, before any
             // move, and defers every entry.
             s.gate([]() { return false; });
         },
         {{O::deferred, activeGesture}, {O::deferred, activeGesture}},
         QStringLiteral("2 deferred"),
         0,
         0,
         activeGesture,
         [](Scenario &s, const RestoreResult &) {
             EXPECT_EQ(s.gateCalls, 1);
             // The only report is the final one, with a total of 0.
             ASSERT_EQ(s.desk.progress.size(), 1);
             EXPECT_EQ(s.desk.progress[0].total, 0);
         }},
        {"automatic restore: the session gate closes between moves",
         [](Scenario &s) {
             s.add();
             s.add();
             s.options.isAutomation = true;
             // The session gate is built open here, as the restored first window shows, and is
             // closed by the hook below.
             s.options.eligibility = std::make_shared<SessionEligibilityGate>();
             auto gate = s.options.eligibility;
             s.desk.desktop.setHook([&s, gate](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::trust && s.placed(0)) {
                     // Closed with no reason, so the detail is the default sessionInactive text.
                     gate->set(false, std::nullopt);
                 }
             });
         },
         {{O::restored, QStringLiteral("Placed on Main")}, {O::deferred, sessionInactive}},
         QStringLiteral("1 restored · 1 deferred"),
         1,
         1,
         sessionInactive},
        {"automatic restore: the session gate is closed before the first move",
         [](Scenario &s) {
             s.add();
             s.add({484, 236, 480, 264}); // already in place: decided before the gate
             s.options.isAutomation = true;
             // Closed from the start with its own reason, which becomes both the detail and the
             // deferred reason.
             s.options.eligibility =
                 std::make_shared<SessionEligibilityGate>(false, QStringLiteral("Screen locked."));
         },
         {{O::deferred, QStringLiteral("Screen locked.")},
          {O::restored, QStringLiteral("Already in place")}},
         QStringLiteral("1 restored · 1 deferred"),
         0,
         0,
         QStringLiteral("Screen locked."),
         [](Scenario &s, const RestoreResult &) { EXPECT_TRUE(s.desk.progress.isEmpty()); }},
        {"automatic restore: the write gate closes in the middle of a write",
         [](Scenario &s) {
             s.add();
             s.add();
             s.options.isAutomation = true;
             // Open before the loop, before the move and before the size write; closed before
             // the position write, when the size has already changed.
             s.gate([&s]() { return s.gateCalls < 4; });
         },
         {{O::deferred, activeGesture}, {O::deferred, activeGesture}},
         QStringLiteral("2 deferred"),
         0,
         1,
         activeGesture,
         [](Scenario &s, const RestoreResult &) {
             // The size write landed (480 × 264) but the position is still start's 100, 100; the
             // half-written window is still journaled.
             EXPECT_EQ(s.desk.frameOf(s.windows[0]), (RectD{100, 100, 480, 264}));
             EXPECT_EQ(s.desk.frameOf(s.windows[1]), start);
         }},
        {"cancelled once the first window's request went out: that window is read back and "
         "reported, the later ones are not written",
         [](Scenario &s) {
             s.add();
             s.add();
             s.add();
             // Frames go out as one request, which the fake reports as a frameWrite call for the
             // hook to catch.
             s.desk.desktop.setWritesFramesInOneRequest(true);
             const AXElement w = s.windows[0];
             s.desk.desktop.setHook([&s, w](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::frameWrite && call.element == w) {
                     // Cancels the moment window 0's request goes out; that window is still read
                     // back, and the later windows are not written.
                     s.flag->cancel();
                 }
             });
         },
         {{O::restored, QStringLiteral("Placed on Main")},
          {O::cancelled, QStringLiteral("Cancelled before this window was moved")},
          {O::cancelled, QStringLiteral("Cancelled before this window was moved")}},
         QStringLiteral("Cancelled · 1 restored · 2 cancelled"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             EXPECT_TRUE(r.wasCancelled);
             EXPECT_EQ(s.desk.frameOf(s.windows[1]), start);
             EXPECT_EQ(s.desk.frameOf(s.windows[2]), start);
         }},
        {"a manual restore ignores the gates it is given",
         [](Scenario &s) {
             s.add();
             // Both gates are closed, yet a manual restore still moves the window and never asks
             // the write gate.
             s.options.eligibility = std::make_shared<SessionEligibilityGate>(false, std::nullopt);
             s.gate([]() { return false; });
         },
         {{O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) { EXPECT_EQ(s.gateCalls, 0); }},
    };
    for (const Row &row : rows) {
        check(row);
    }
}

TEST(RestorePass, DecidesEntriesBeforeMoving)
{
    const QList<Row> rows = {
        {"skipped, excluded and on a display that is gone",
         [](Scenario &s) {
             // The index is kept so the skipped entry's id can be named in the options.
             const int skipped = s.add();
             s.add(start, quarter, editor);
             s.add();
             // A display key that no connected display has, so this entry cannot be placed.
             s.entries[2].displayKey = QStringLiteral("1-1-9");
             s.options.skippedEntryIDs = {s.entries[skipped].id};
             s.exclusions = {editor};
         },
         {{O::skipped, QStringLiteral("Skipped for this restore")},
          {O::excluded, QStringLiteral("Excluded app")},
          {O::failed, QStringLiteral("The saved display is not available")}},
         QStringLiteral("1 failed · 1 excluded · 1 skipped"),
         0,
         0},
        {"skipped wins over excluded; excluded wins over a missing display",
         [](Scenario &s) {
             // Entry 0 is both skipped and excluded (editor); entry 1 is both excluded (viewer)
             // and on a missing display. Each result shows which rule wins.
             s.add(start, quarter, editor);
             s.add(start, quarter, viewer);
             s.entries[1].displayKey = QStringLiteral("1-1-9");
             s.options.skippedEntryIDs = {s.entries[0].id};
             s.exclusions = {editor, viewer};
         },
         {{O::skipped, QStringLiteral("Skipped for this restore")},
          {O::excluded, QStringLiteral("Excluded app")}},
         QStringLiteral("1 excluded · 1 skipped"),
         0,
         0},
        {"an application without windows is not open",
         [](Scenario &s) { s.addClosed(); },
         {{O::notOpen, QStringLiteral("Not open on the active desktop")}},
         QStringLiteral("No matching open windows"),
         0,
         0},
        {"a window in full screen is open, and kept out of the restore",
         [](Scenario &s) {
             s.add();
             // Window 0 is in full screen; window 1 is added after it as a normal window that must
             // still be restored.
             s.desk.desktop.setAttribute(s.windows[0], AXAttribute::fullScreen, 1.0);
             s.add();
         },
         {{O::skipped,
           QStringLiteral("In full screen. Leave full screen, then try Restore again.")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 skipped"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             EXPECT_EQ(s.desk.frameOf(s.windows[0]), start);
         }},
        {"two windows for one entry need a choice",
         [](Scenario &s) {
             s.add(start, quarter, editor);
             // A second editor window joins the same application without an entry of its own, so
             // entry 0 sees two candidates.
             s.desk.addWindow(editor, QStringLiteral("App 0"), {50, 50, 300, 300});
         },
         {{O::needsSelection, QStringLiteral("Choose a matching window.")}},
         QStringLiteral("1 needs selection"),
         0,
         0,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             ASSERT_EQ(r.ambiguous.size(), 1);
             EXPECT_EQ(r.ambiguous[0].entryID, s.entries[0].id);
             ASSERT_EQ(r.ambiguous[0].candidates.size(), 2);
             // Candidates run top to bottom: y 50 comes before start's y 100.
             EXPECT_EQ(r.ambiguous[0].candidates[0].frame, (RectD{50, 50, 300, 300}));
         }},
        {"an application read in part is deferred",
         [](Scenario &s) {
             s.add(start, quarter, editor);
             s.add();
             // Reading the editor application's window list fails, so its entry cannot be decided
             // while the other entry still restores.
             s.desk.desktop.failReads(s.desk.desktop.applicationElement(s.desk.pids[editor]),
                                      AXAttribute::windows, AXError::cannotComplete);
         },
         {{O::deferred, QStringLiteral("Couldn’t read all windows. Try Restore again shortly.")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 deferred"),
         1,
         1,
         QStringLiteral("Couldn’t read all windows. Try Restore again shortly."),
         [](Scenario &, const RestoreResult &r) { EXPECT_EQ(r.deferredCount, 1); }},
        {"a hidden application read in part is not deferred",
         [](Scenario &s) {
             s.add(start, quarter, editor);
             const qint32 pid = s.desk.pids[editor];
             s.desk.desktop.failReads(s.desk.desktop.applicationElement(pid), AXAttribute::windows,
                                      AXError::cannotComplete);
             // The same failed read on a hidden application gives not open rather than deferred.
             s.desk.desktop.updateApplication(pid,
                                              [](RunningApplication &a) { a.isHidden = true; });
         },
         {{O::notOpen, QStringLiteral("Not open on the active desktop")}},
         QStringLiteral("No matching open windows"),
         0,
         0},
        {"the scan runs out of time: unread applications wait, read ones are not open",
         [](Scenario &s) {
             // Applications are read by name: "App 0" has nothing on screen and completes; time
             // runs out before "App 1" is reached.
             s.addClosed(QStringLiteral("org.example.app0"));
             // A running application for the closed entry's bundle that has no windows, read first
             // by its name.
             const qint32 first =
                 s.desk.desktop.addApplication(QStringLiteral("org.example.app0"), "App 0");
             s.add();
             const AXElement firstElement = s.desk.desktop.applicationElement(first);
             // When the scan sets a timeout on App 0's element, the fake clock jumps 7 seconds,
             // past the scan's time limit before App 1 is read.
             s.desk.desktop.setHook([&s, firstElement](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::timeout && call.element == firstElement) {
                     s.desk.desktop.clock().advance(seconds(7));
                 }
             });
         },
         {{O::notOpen, QStringLiteral("Not found before the window scan timed out")},
          {O::deferred, QStringLiteral("Window scan timed out. Try Restore again.")}},
         QStringLiteral("1 not open · 1 deferred"),
         0,
         0,
         QStringLiteral("Window scan timed out. Try Restore again.")},
        {"entries all decided before the scan: still one scan, final progress 0 of 0",
         [](Scenario &s) {
             s.add();
             s.options.skippedEntryIDs = {s.entries[0].id};
         },
         {{O::skipped, QStringLiteral("Skipped for this restore")}},
         QStringLiteral("1 skipped"),
         0,
         0,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             // Counts window-list calls to show that the pass scans once even though no entry
             // needs it.
             int scans = 0;
             for (const FakeCall &call : s.desk.desktop.calls()) {
                 scans += call.kind == FakeCall::Kind::windowList ? 1 : 0;
             }
             EXPECT_EQ(scans, 1);
             ASSERT_EQ(s.desk.progress.size(), 1);
             EXPECT_EQ(s.desk.progress[0].total, 0);
         }},
        {"a scan that finds access withdrawn reports every entry, decided ones too",
         [](Scenario &s) {
             s.add();
             s.add();
             s.options.skippedEntryIDs = {s.entries[0].id};
             // Access is withdrawn as the scan lists windows, so even the skipped entry reports
             // access off.
             s.desk.desktop.setHook([&s](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::windowList) {
                     s.desk.desktop.setTrusted(false);
                 }
             });
         },
         {{O::failed, QStringLiteral("Window access is off")},
          {O::failed, QStringLiteral("Window access is off")}},
         QStringLiteral("Window access is off"),
         0,
         0},
        {"no access at the start: every entry fails",
         [](Scenario &s) {
             s.add();
             s.addClosed();
             // Access is off before the restore begins, so both the open and the closed entry fail
             // the same way.
             s.desk.desktop.setTrusted(false);
         },
         {{O::failed, QStringLiteral("Window access is off")},
          {O::failed, QStringLiteral("Window access is off")}},
         QStringLiteral("Window access is off"),
         0,
         0},
        {"cancelled before the scan: nothing is read",
         [](Scenario &s) {
             s.add();
             // Cancelled before the restore begins; the verify checks that no window list was
             // read.
             s.flag->cancel();
         },
         {{O::cancelled, QStringLiteral("Cancelled before the window scan finished")}},
         QStringLiteral("Cancelled · 1 cancelled"),
         0,
         0,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             EXPECT_TRUE(r.wasCancelled);
             for (const FakeCall &call : s.desk.desktop.calls()) {
                 EXPECT_NE(call.kind, FakeCall::Kind::windowList);
             }
         }},
        {"a preferred window that closed: matched as if none were preferred",
         [](Scenario &s) {
             s.add(start, quarter, editor);
             const AXElement gone =
                 s.desk.addWindow(editor, QStringLiteral("App 0"), {9, 9, 99, 99});
             // A scan gives the WindowReference the preferred map needs for the extra window.
             auto scan = await(s.desk.windows.scan(s.desk.displays(), {}, {}, std::nullopt, true));
             for (const WindowReference &w : scan.windows) {
                 if (w.element == gone) {
                     s.options.preferredWindows.insert(s.entries[0].id, w);
                 }
             }
             // The preferred window is gone before the restore, so the entry falls back to its
             // single remaining window.
             s.desk.desktop.removeElement(gone);
         },
         {{O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored"),
         1,
         1},
        {"a preferred window settles the choice between two",
         [](Scenario &s) {
             s.add(start, quarter, editor);
             s.desk.addWindow(editor, QStringLiteral("App 0"), {50, 50, 300, 300});
             auto scan = await(s.desk.windows.scan(s.desk.displays(), {}, {}, std::nullopt, true));
             for (const WindowReference &w : scan.windows) {
                 // Preferring the entry's own first window settles the choice that two open
                 // windows would otherwise leave to the user.
                 if (w.element == s.windows[0]) {
                     s.options.preferredWindows.insert(s.entries[0].id, w);
                 }
             }
         },
         {{O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) { EXPECT_TRUE(s.placed(0)); }},
        {"two entries preferring one window both go back to the user",
         [](Scenario &s) {
             s.add(start, quarter, editor);
             s.add(start, quarter, editor);
             // Both entries prefer the first scanned window, so neither may take it and both need
             // a choice.
             auto scan = await(s.desk.windows.scan(s.desk.displays(), {}, {}, std::nullopt, true));
             s.options.preferredWindows.insert(s.entries[0].id, scan.windows[0]);
             s.options.preferredWindows.insert(s.entries[1].id, scan.windows[0]);
         },
         {{O::needsSelection, QStringLiteral("Choose a matching window.")},
          {O::needsSelection, QStringLiteral("Choose a matching window.")}},
         QStringLiteral("2 need selection"),
         0,
         0},
    };
    for (const Row &row : rows) {
        check(row);
    }
}

TEST(RestorePass, EmptyLayoutAndAccessOff)
{
    RestoreDesk desk;
    const Layout empty = desk.layout({});
    RestoreOptions options;
    options.operationID = QUuid::createUuid();
    // An empty layout still carries its operation and layout ids through to the result.
    const RestoreResult result = desk.restore(empty, options);
    EXPECT_EQ(result.summary, QStringLiteral("No matching open windows"));
    EXPECT_EQ(result.operationID, options.operationID);
    EXPECT_EQ(result.layoutID, empty.id);
    EXPECT_TRUE(result.entries.isEmpty());

    desk.desktop.setTrusted(false);
    // The same options with access off give a result with no operation id and permissionLost set.
    const RestoreResult off = desk.restore(empty, options);
    EXPECT_EQ(off.summary, QStringLiteral("Window access is off"));
    EXPECT_TRUE(off.permissionLost);
    EXPECT_FALSE(off.operationID);
}

TEST(RestorePass, AutomationDoesNotSearchTheArrangement)
{
    // The side display was saved under another identity at the same place: only the
    // arrangement search can map it, and automation never runs that search.
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        RestoreDesk desk;
        const AXElement w = desk.addWindow(editor, QStringLiteral("Editor"), start);
        // The entry is saved on key 1-1-7, which no connected display has.
        Layout layout = desk.layout(
            {RestoreDesk::entry(editor, QStringLiteral("Editor"), {0, 0, 0.5, 0.5}, "1-1-7")});
        // The layout's second saved display takes serial 7 so it matches the entry's key but no
        // connected display's identity.
        layout.displays[1].identity.serial = 7;
        RestoreOptions options;
        options.isAutomation = automatic;
        const RestoreResult result = desk.restore(layout, options);
        ASSERT_EQ(result.entries.size(), 1);
        if (automatic) {
            EXPECT_EQ(result.entries[0].detail,
                      QStringLiteral("The saved display is not available"));
        } else {
            EXPECT_EQ(result.entries[0].detail, QStringLiteral("Placed on Side"));
            // Side's top-left half: x 1920, width 0.5 × 1280 = 640, height 0.5 × 1024 = 512.
            EXPECT_EQ(desk.frameOf(w), (RectD{1920, 0, 640, 512}));
        }
    }
}

// The model maps the saved displays once, for its own checks, and hands that mapping on: the
// pass places each entry by the mapping it is given and maps nothing again.
TEST(RestorePass, EntriesGoWhereTheMappingHandedOnSays)
{
    RestoreDesk desk;
    const AXElement w = desk.addWindow(editor, QStringLiteral("Editor"), start);
    const Layout layout = desk.layout({RestoreDesk::entry(
        editor, QStringLiteral("Editor"), {0, 0, 0.5, 0.5}, RestoreDesk::sideKey())});
    const QList<CurrentDisplay> displays = desk.displays();
    DisplayMapping toMain; // the side display's windows go to the main display
    toMain.displays.insert(RestoreDesk::sideKey(), displays.first());
    RestoreOptions options;
    options.operationID = QUuid::createUuid();
    options.layoutID = layout.id;
    // This restore overload takes the mapping directly, so the test decides where each saved
    // display goes.
    const auto restore = [&](const DisplayMapping &mapping) {
        return await(desk.service.restore(layout, displays, mapping, {}, options,
                                          std::make_shared<CancellationFlag>(),
                                          [](const RestoreProgress &) {}));
    };

    // The entry saved on Side goes to Main through the mapping: the left half of Main starts at x
    // 0 and is 0.5 × 1920 = 960 wide.
    const RestoreResult moved = restore(toMain);
    ASSERT_EQ(moved.entries.size(), 1);
    EXPECT_EQ(moved.entries[0].outcome, O::restored)
        << moved.entries[0].detail.value_or(QString()).toStdString();
    EXPECT_EQ(desk.frameOf(w).x, 0);
    EXPECT_EQ(desk.frameOf(w).width, 960);

    // An empty mapping leaves the entry's display unmapped, so it cannot be placed.
    const RestoreResult unmapped = restore(DisplayMapping{});
    ASSERT_EQ(unmapped.entries.size(), 1);
    EXPECT_EQ(unmapped.entries[0].detail, QStringLiteral("The saved display is not available"));
}

// Each window's checks, active-desktop test, write, classification and progress come in the
// order of that window's own turn, while the writes of different windows overlap.
TEST(RestorePass, EachWindowIsCheckedAndJudgedAtItsOwnTurn)
{
    const QList<Row> rows = {
        {"a window that leaves the active desktop during an earlier window's write fails and "
         "stays put",
         [](Scenario &s) {
             s.add();
             s.add();
             const AXElement first = s.windows[0];
             // Window 1 leaves the active desktop during window 0's write, before window 1's own
             // checks run.
             s.desk.desktop.setHook([&s, first](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::write && call.element == first) {
                     s.desk.desktop.setOnScreen(s.windows[1], false);
                 }
             });
         },
         {{O::restored, QStringLiteral("Placed on Main")},
          {O::failed, QStringLiteral("The window is no longer on the active desktop")}},
         QStringLiteral("1 restored · 1 failed"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             EXPECT_EQ(s.desk.frameOf(s.windows[1]), start);
         }},
        {"a window whose application quits during an earlier window's write fails and stays put",
         [](Scenario &s) {
             s.add();
             s.add();
             const AXElement first = s.windows[0];
             s.desk.desktop.setHook([&s, first](const FakeCall &call) {
                 if (call.kind == FakeCall::Kind::write && call.element == first) {
                     // App 1 quits during window 0's write; window 1's check at its own turn finds
                     // it gone.
                     s.desk.desktop.updateApplication(
                         s.desk.pids[QStringLiteral("org.example.app1")],
                         [](RunningApplication &a) { a.isTerminated = true; });
                 }
             });
         },
         {{O::restored, QStringLiteral("Placed on Main")},
          {O::failed, QStringLiteral("The window is no longer on the active desktop")}},
         QStringLiteral("1 restored · 1 failed"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             EXPECT_EQ(s.desk.frameOf(s.windows[1]), start);
         }},
        {"a write that finds access off ends every later move before it is written",
         [](Scenario &s) {
             s.add();
             s.add();
             s.add();
             // The first size write reports the API disabled, which ends all three moves before
             // any later write.
             s.desk.desktop.failWrites(s.windows[0], AXAttribute::size, {AXError::apiDisabled});
         },
         {{O::failed, QStringLiteral("Window access was revoked")},
          {O::failed, QStringLiteral("Window access was revoked")},
          {O::failed, QStringLiteral("Window access was revoked")}},
         QStringLiteral("Window access was lost"),
         0,
         0,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             EXPECT_TRUE(r.permissionLost);
             EXPECT_EQ(s.desk.frameOf(s.windows[1]), start);
             EXPECT_EQ(s.desk.frameOf(s.windows[2]), start);
         }},
        {"a cancellation is read for each window when its own write returns",
         [](Scenario &s) {
             s.add();
             s.add();
             s.add();
             // Once the moves begin, the second window is gone at its write and the third
             // window's write meets the cancellation.
             s.desk.onProgress = [&s](const RestoreProgress &p) {
                 // Acts only on the first report with a label, which comes before any write.
                 if (p.completed != 0 || !p.currentLabel) {
                     return;
                 }
                 // Window 1's role read now fails as an invalid element, so its turn reports it no
                 // longer available.
                 s.desk.desktop.failReads(s.windows[1], AXAttribute::role,
                                          AXError::invalidUIElement);
                 const AXElement third = s.windows[2];
                 // Reading window 2's role cancels the restore, so that window is cancelled rather
                 // than moved.
                 s.desk.desktop.setHook([&s, third](const FakeCall &call) {
                     if (call.kind == FakeCall::Kind::read && call.element == third
                         && call.attribute == AXAttribute::role) {
                         s.flag->cancel();
                     }
                 });
             };
         },
         {{O::restored, QStringLiteral("Placed on Main")},
          {O::failed, QStringLiteral("The window is no longer available")},
          {O::cancelled, QStringLiteral("Cancelled before this window was moved")}},
         QStringLiteral("Cancelled · 1 restored · 1 failed · 1 cancelled"),
         1,
         1,
         std::nullopt,
         [](Scenario &s, const RestoreResult &r) {
             EXPECT_TRUE(r.wasCancelled);
             EXPECT_EQ(s.desk.frameOf(s.windows[2]), start);
         }},
    };
    for (const Row &row : rows) {
        check(row);
    }
}

// Before the result is made, the windows written are read once more, once they have been left
// alone: what happened to each meanwhile (its application put it back, minimized it, sent it to
// another desktop, closed it) is what the result says, never "restored" for a window that no
// longer stands there. The hook stands for what happens while the pass waits.
TEST(RestorePass, TellsWhatBecameOfEachWindowOnceTheyAreLeftAlone)
{
    // Builds a two-window script whose change runs at each settle wait; window 1 is left alone as
    // the control.
    const auto meanwhile = [](std::function<void(Scenario &)> change) {
        return [change](Scenario &s) {
            s.add();
            s.add(start, quarter);
            s.desk.desktop.setHook([&s, change](const FakeCall &call) {
                if (call.kind == FakeCall::Kind::settle) {
                    change(s);
                }
            });
        };
    };
    const QList<Row> rows = {
        {"put back where it was by its application",
         meanwhile([](Scenario &s) { s.desk.desktop.setFrame(s.windows[0], start); }),
         {{O::failed, QStringLiteral("The app put the window back")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 failed"),
         1,
         1},
        {"put back each time a moment after its write landed, before the write's own read",
         [](Scenario &s) {
             s.add();
             s.add(start, quarter);
             // One request per frame, so the hook can tell the write from the reads that follow
             // it.
             s.desk.desktop.setWritesFramesInOneRequest(true);
             // The backend's wait ended with the window where asked; its application's timer
             // runs out just after, so every read from then on finds it back where it was.
             auto landed = std::make_shared<bool>(false);
             // After window 0's frame write, its first position read finds it put back at start,
             // and so does every later read.
             s.desk.desktop.setHook([&s, landed](const FakeCall &call) {
                 if (call.element != s.windows[0]) {
                     return;
                 }
                 if (call.kind == FakeCall::Kind::frameWrite) {
                     *landed = true;
                 } else if (*landed && call.kind == FakeCall::Kind::read
                            && call.attribute == AXAttribute::position) {
                     *landed = false;
                     s.desk.desktop.setFrame(s.windows[0], start);
                 }
             });
         },
         {{O::failed, QStringLiteral("The app put the window back")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 failed"),
         1,
         1},
        {"given its old size back where it was put",
         meanwhile([](Scenario &s) {
             // Left at target's position but given its start size back, so it counts as adjusted.
             s.desk.desktop.setFrame(s.windows[0], {target.x, target.y, start.width, start.height});
         }),
         {{O::adjusted, QStringLiteral("The app adjusted the position or size.")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 adjusted"),
         2,
         2},
        {"minimized",
         meanwhile([](Scenario &s) {
             s.desk.desktop.setAttribute(s.windows[0], AXAttribute::minimized, 1.0);
         }),
         {{O::failed, QStringLiteral("The window was minimized")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 failed"),
         2,
         2},
        {"sent to another desktop",
         meanwhile([](Scenario &s) { s.desk.desktop.setOnScreen(s.windows[0], false); }),
         {{O::failed, QStringLiteral("The window is no longer on the active desktop")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 failed"),
         2,
         2},
        {"closed",
         meanwhile([](Scenario &s) { s.desk.desktop.removeElement(s.windows[0]); }),
         {{O::failed, QStringLiteral("The window is no longer available")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("1 restored · 1 failed"),
         2,
         2},
        {"left alone: read where its write put it, after one wait for all the windows written",
         meanwhile([](Scenario &) {}),
         {{O::restored, QStringLiteral("Placed on Main")},
          {O::restored, QStringLiteral("Placed on Main")}},
         QStringLiteral("2 restored"),
         2,
         2,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             // One settle wait covers every window written, not one wait per window.
             int settles = 0;
             for (const FakeCall &call : s.desk.desktop.calls()) {
                 settles += call.kind == FakeCall::Kind::settle ? 1 : 0;
             }
             EXPECT_EQ(settles, 1);
         }},
        {"a window that did not move is not waited for",
         [](Scenario &s) {
             // Already within 4 points of target, so nothing is written and nothing is waited for.
             s.add({484, 232, 476, 268});
         },
         {{O::restored, QStringLiteral("Already in place")}},
         QStringLiteral("1 restored"),
         0,
         0,
         std::nullopt,
         [](Scenario &s, const RestoreResult &) {
             for (const FakeCall &call : s.desk.desktop.calls()) {
                 EXPECT_NE(call.kind, FakeCall::Kind::settle);
             }
         }},
    };
    for (const Row &row : rows) {
        check(row);
    }
}

// Progress tells of a window once the window before it is done and it has passed its own
// checks, not of every window at once before the first write; a window its checks stop is not
// reported.
// A window's frame is read where the pass needs it afresh: by the scan, for the plan, and once
// the windows have been left alone. A write's answer that tells where the window stands is its
// read-back; only a desktop whose answers tell nothing is read once more after the answer.
TEST(RestorePass, EachWindowsFrameIsReadOncePerStep)
{
    // Runs the same two-window restore with a write answer that tells the frame and with one that
    // does not.
    for (const bool answersTell : {true, false}) {
        SCOPED_TRACE(answersTell ? "the answer tells" : "the answer tells nothing");
        Scenario s;
        s.add();
        s.add();
        s.desk.desktop.setWritesFramesInOneRequest(answersTell);
        // Calls made while adding windows are dropped, so only the restore's reads are counted.
        s.desk.desktop.clearCalls();
        const RestoreResult result = s.desk.restore(s.desk.layout(s.entries), s.options, s.flag);
        EXPECT_EQ(result.summary, QStringLiteral("2 restored"));
        for (const AXElement window : s.windows) {
            const QList<FakeCall> calls = s.desk.desktop.calls();
            const auto reads = std::count_if(calls.begin(), calls.end(), [&](const FakeCall &c) {
                return c.kind == FakeCall::Kind::read && c.element == window
                    && c.attribute == AXAttribute::position;
            });
            // 3 reads: the scan, the write answer used as its read-back, and the read after the
            // wait; an answer that tells nothing adds one read after the write.
            EXPECT_EQ(reads, answersTell ? 3 : 4);
        }
    }
}

TEST(RestorePass, ProgressFollowsEachWindowsTurn)
{
    const struct {
        const char *name;
        bool cancelAtFirstWrite;
        QStringList events;
    } cases[] = {
        {"every window in turn",
         false,
         {"progress 0 of 3 App 0", "write App 0", "progress 1 of 3 App 1", "write App 1",
          "progress 2 of 3 App 2", "write App 2", "progress 3 of 3"}},
        {"cancelled during the first write",
         true,
         {"progress 0 of 3 App 0", "write App 0", "progress 3 of 3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.add();
        s.add();
        s.add();
        s.desk.desktop.setWritesFramesInOneRequest(true);
        QStringList events;
        // Both callbacks append to one list; the lock keeps the appends from interleaving if they
        // run concurrently.
        std::mutex eventsMutex;
        s.desk.onProgress = [&](const RestoreProgress &p) {
            std::lock_guard lock(eventsMutex);
            events.append(
                QStringLiteral("progress %1 of %2%3")
                    .arg(p.completed)
                    .arg(p.total)
                    .arg(p.currentLabel ? QStringLiteral(" ") + *p.currentLabel : QString()));
        };
        s.desk.desktop.setHook([&](const FakeCall &call) {
            if (call.kind != FakeCall::Kind::frameWrite) {
                return;
            }
            std::lock_guard lock(eventsMutex);
            // The written element's index names the window as App i, matching the progress labels.
            const qsizetype i = s.windows.indexOf(call.element);
            events.append(QStringLiteral("write App %1").arg(i));
            // Cancelling at the first write leaves only that write and then the final report of 3
            // of 3.
            if (c.cancelAtFirstWrite) {
                s.flag->cancel();
            }
        });
        const RestoreResult result = s.desk.restore(s.desk.layout(s.entries), s.options, s.flag);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(result.wasCancelled, c.cancelAtFirstWrite);
    }
}
