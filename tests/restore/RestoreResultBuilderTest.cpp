/*
 * Tests for the builder that turns per-window outcomes into a restore or undo result. A table pins
 * the summary line for mixes of outcomes, a cancel flag and a lost-access flag. The other tests
 * check a result built when window access is off and one built when the window scan was cancelled.
 * The helpers build results and window entries with fresh random IDs, so the assertions use only
 * outcomes, labels, details and counts.
 */
#include "restore/RestoreResultBuilder.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Builds an entry result with a new random ID and fixed names, so only the outcome varies between
// entries.
EntryResult result(EntryOutcome outcome)
{
    EntryResult r;
    r.entryID = QUuid::createUuid();
    r.label = QStringLiteral("App");
    r.appName = QStringLiteral("App");
    r.bundleID = QStringLiteral("org.example.app");
    r.outcome = outcome;
    return r;
}

// Expands outcome and count pairs into a flat list in the order given. For example, {{restored,
// 3}, {adjusted, 1}} gives three restored entries followed by one adjusted entry.
QList<EntryResult> results(std::initializer_list<std::pair<EntryOutcome, int>> counts)
{
    QList<EntryResult> list;
    for (const auto &[outcome, n] : counts) {
        for (int i = 0; i < n; ++i) {
            list.append(result(outcome));
        }
    }
    return list;
}

// The bundle ID comes from the lowercased app name, so "Browser" gives "org.example.browser". The
// hostname stays optional so tests can check labels with and without a host.
WindowEntry entry(const QString &appName, std::optional<QString> host = std::nullopt)
{
    WindowEntry e;
    e.id = QUuid::createUuid();
    e.bundleID = QStringLiteral("org.example.") + appName.toLower();
    e.appName = appName;
    e.role = QStringLiteral("AXWindow");
    e.subrole = QStringLiteral("AXStandardWindow");
    e.hostname = std::move(host);
    e.displayKey = QStringLiteral("1-1-1");
    e.relativeFrame = RelativeFrame{0, 0, 1, 1};
    return e;
}

using O = EntryOutcome;

} // namespace

// The rows show that the order of the parts is fixed, whatever the input order: restored,
// adjusted, not open, need selection, failed, excluded, cancelled, deferred, skipped. Lost access
// overrides every count. A list that has only not-open entries reads "No matching open windows"
// even when cancelled.
TEST(RestoreResultBuilder, SummaryLine)
{
    struct Row {
        QList<EntryResult> entries;
        bool cancelled;
        bool permissionLost;
        QString expected;
    };
    // "1 needs selection" against "2 need selection" shows that the verb agrees with the count.
    // The last row also shows that counts as large as 1000 are printed in full.
    const QList<Row> rows = {
        {{}, false, false, QStringLiteral("No matching open windows")},
        {{}, true, false, QStringLiteral("Cancelled")},
        {{}, true, true, QStringLiteral("Window access was lost")},
        {results({{O::restored, 3}}), false, true, QStringLiteral("Window access was lost")},
        {results({{O::notOpen, 2}}), false, false, QStringLiteral("No matching open windows")},
        {results({{O::notOpen, 2}}), true, false, QStringLiteral("No matching open windows")},
        {results({{O::notOpen, 1}, {O::excluded, 2}}), true, false,
         QStringLiteral("No matching open windows · 2 excluded")},
        {results({{O::excluded, 2}}), false, false, QStringLiteral("2 excluded")},
        {results({{O::excluded, 2}}), true, false, QStringLiteral("Cancelled · 2 excluded")},
        {results({{O::needsSelection, 1}}), false, false, QStringLiteral("1 needs selection")},
        {results({{O::needsSelection, 2}}), false, false, QStringLiteral("2 need selection")},
        {results({{O::restored, 3}, {O::adjusted, 1}}), false, false,
         QStringLiteral("3 restored · 1 adjusted")},
        {results({{O::cancelled, 3}, {O::restored, 2}}), true, false,
         QStringLiteral("Cancelled · 2 restored · 3 cancelled")},
        {results({{O::skipped, 1}, {O::needsSelection, 2}, {O::restored, 1}}), false, false,
         QStringLiteral("1 restored · 2 need selection · 1 skipped")},
        {results({{O::deferred, 2}, {O::notOpen, 1}}), false, false,
         QStringLiteral("1 not open · 2 deferred")},
        {results({{O::skipped, 1},
                  {O::deferred, 1},
                  {O::cancelled, 1},
                  {O::excluded, 1},
                  {O::failed, 12},
                  {O::needsSelection, 3},
                  {O::notOpen, 1},
                  {O::adjusted, 1},
                  {O::restored, 1000}}),
         false, false,
         QStringLiteral("1000 restored · 1 adjusted · 1 not open · 3 need selection · 12 failed · "
                        "1 excluded · 1 cancelled · 1 deferred · 1 skipped")},
    };
    for (const Row &row : rows) {
        // The expected string labels each row, so a failure points straight at its row of the
        // table.
        SCOPED_TRACE(row.expected.toStdString());
        EXPECT_EQ(RestoreResultBuilder::makeSummary(row.entries, row.cancelled, row.permissionLost),
                  row.expected);
    }
}

// Entry labels join the app name and a non-empty hostname with a dash. An empty hostname gives the
// app name alone.
TEST(RestoreResultBuilder, PermissionFailureReportsEveryEntry)
{
    const QList<WindowEntry> entries = {
        entry(QStringLiteral("Browser"), QStringLiteral("a.example")),
        entry(QStringLiteral("Editor"), QString())};
    const RestoreResult r =
        RestoreResultBuilder::permissionFailure(QStringLiteral("Desk"), entries, ResultKind::undo);
    EXPECT_EQ(r.kind, ResultKind::undo);
    EXPECT_EQ(r.summary, QStringLiteral("Window access is off"));
    EXPECT_TRUE(r.permissionLost);
    // A layout name is passed, but the result carries no layout or operation ID.
    EXPECT_FALSE(r.layoutID.has_value());
    EXPECT_FALSE(r.operationID.has_value());
    // Every entry counts as failed, so failedCount equals the number of entries given.
    EXPECT_EQ(r.failedCount, 2);
    ASSERT_EQ(r.entries.size(), 2);
    EXPECT_EQ(r.entries[0].label, QStringLiteral("Browser — a.example"));
    EXPECT_EQ(r.entries[1].label, QStringLiteral("Editor"));
    EXPECT_EQ(r.entries[0].detail, QStringLiteral("Window access is off"));
    EXPECT_EQ(r.entries[0].entryID, entries[0].id);

    // An empty entry list still gives a permission-lost result with the access message and zero
    // failures.
    const RestoreResult empty =
        RestoreResultBuilder::permissionFailure(QStringLiteral("Desk"), {}, ResultKind::restore);
    EXPECT_TRUE(empty.entries.isEmpty());
    EXPECT_EQ(empty.failedCount, 0);
    EXPECT_TRUE(empty.permissionLost);
    EXPECT_EQ(empty.summary, QStringLiteral("Window access is off"));
}

// The entries are passed as pending in the order D, A, C, and C already has a decision. The result
// still follows layout order A, C, D and leaves out B.
TEST(RestoreResultBuilder, CancelledScanKeepsDecidedResultsInLayoutOrder)
{
    Layout layout;
    layout.id = QUuid::createUuid();
    layout.name = QStringLiteral("Desk");
    layout.entries = {entry(QStringLiteral("A")), entry(QStringLiteral("B")),
                      entry(QStringLiteral("C")), entry(QStringLiteral("D"))};
    QHash<QUuid, EntryResult> output;
    // C's skipped result is stored ahead of the scan, so it must survive the cancellation instead
    // of turning into cancelled.
    output.insert(layout.entries[2].id,
                  RestoreResultBuilder::entryResult(layout.entries[2], O::skipped,
                                                    QStringLiteral("Skipped for this restore")));
    const QUuid operation = QUuid::createUuid();
    const RestoreResult r = RestoreResultBuilder::finishCancelledScan(
        layout, {layout.entries[3], layout.entries[0], layout.entries[2]}, output, operation);

    ASSERT_EQ(r.entries.size(), 3); // B was neither pending nor decided
    EXPECT_EQ(r.entries[0].label, QStringLiteral("A"));
    EXPECT_EQ(r.entries[0].outcome, O::cancelled);
    EXPECT_EQ(r.entries[0].detail, QStringLiteral("Cancelled before the window scan finished"));
    EXPECT_EQ(r.entries[1].outcome, O::skipped);
    EXPECT_EQ(r.entries[2].label, QStringLiteral("D"));
    // The output hash grows from 1 to 3, so the builder writes the new cancelled results back into
    // the map it was given.
    EXPECT_EQ(output.size(), 3);
    EXPECT_EQ(r.summary, QStringLiteral("Cancelled · 2 cancelled · 1 skipped"));
    EXPECT_TRUE(r.wasCancelled);
    EXPECT_EQ(r.operationID, operation);
    EXPECT_EQ(r.layoutID, layout.id);
    EXPECT_EQ(r.movedWindowCount, 0);

    // With nothing pending and nothing decided, the summary is the bare "Cancelled".
    QHash<QUuid, EntryResult> none;
    EXPECT_EQ(RestoreResultBuilder::finishCancelledScan(layout, {}, none, operation).summary,
              QStringLiteral("Cancelled"));
}
