/*
 * Tests for MatchingService::resolve and MatchingService::duplicateExplicitEntryIDs, built from
 * compact rows. E and W describe entries and windows in a few fields. run() turns them into
 * WindowEntry and WindowReference values, resolves them, and folds the MatchResolution back into
 * an Outcome keyed by entry index and window handle, so each expectation is a small literal. Entry
 * ids carry their index in data1, which lets the order test recover each entry's name after
 * shuffling. The last test feeds random rows through every check and requires that permuting the
 * entries never changes any entry's match, candidates or unavailability.
 */
#include "restore/MatchingService.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRandomGenerator>

#include <algorithm>
#include <optional>

using namespace ostrel;

namespace {

// Default subrole for entries and windows alike; rows set another subrole only when a mismatch is
// the point of the case.
const QString standard = QStringLiteral("AXStandardWindow");

// Entries are named by their index in the table row; windows by their element handle.
struct E {
    QString bundle;
    // Saved host, compared without regard to letter case; nullopt means the entry has none, and
    // the rows show such an entry never blocks another entry's host match.
    std::optional<QString> host = std::nullopt;
    QString subrole = standard;
};

// Compact window description; element becomes the handle that Outcome reports, so it should be
// unique within a row for results to read unambiguously.
struct W {
    quint64 element;
    QString bundle;
    // Position drives candidate ordering, top to bottom and then left to right; makeWindow fixes
    // every window at 400 × 300.
    double x = 0;
    double y = 0;
    std::optional<QString> host = std::nullopt;
    QString subrole = standard;
    // Last ordering key after y and x, compared by Unicode scalar value as the ordering test
    // shows.
    QString appName = QStringLiteral("App");
};

// The id holds 0x1000 + index in data1 and zeros elsewhere, so it is the same on every call and
// the index can be read back from it (data1 0x1003 is entry 3). Display key and relative frame are
// the same for every entry, so only bundle, host and subrole tell entries apart.
WindowEntry makeEntry(int index, const E &e)
{
    WindowEntry entry;
    entry.id = QUuid(0x1000 + index, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    entry.bundleID = e.bundle;
    entry.appName = e.bundle;
    entry.role = QStringLiteral("AXWindow");
    entry.subrole = e.subrole;
    entry.hostname = e.host;
    entry.displayKey = QStringLiteral("1-1-1");
    entry.relativeFrame = RelativeFrame{0, 0, 0.5, 0.5};
    return entry;
}

// Each call draws a fresh random id, so two references built from one W share element handle and
// pid 100 but differ in id; the duplicate test relies on this.
WindowReference makeWindow(const W &w)
{
    WindowReference ref;
    ref.id = QUuid::createUuid();
    ref.element = AXElement{w.element};
    ref.pid = 100;
    ref.bundleID = w.bundle;
    ref.appName = w.appName;
    ref.role = QStringLiteral("AXWindow");
    ref.subrole = w.subrole;
    ref.hostname = w.host;
    ref.frame = RectD{w.x, w.y, 400, 300};
    return ref;
}

// Resolution in test terms: matched handle per entry index, ordered candidate handles per entry
// index, and the unavailable indexes in reported order. The defaulted == lets EXPECT_EQ compare
// whole outcomes; QMap keeps keys sorted, but the unavailable list is compared in order.
struct Outcome {
    QMap<int, quint64> matches = {};
    QMap<int, QList<quint64>> candidates = {};
    QList<int> unavailable = {};

    bool operator==(const Outcome &) const = default;
};

// gtest finds this overload by argument-dependent lookup in the same namespace and uses it to
// print an Outcome in failure messages instead of raw bytes.
void PrintTo(const Outcome &o, std::ostream *os)
{
    *os << "matches {";
    for (auto it = o.matches.begin(); it != o.matches.end(); ++it) {
        *os << it.key() << "→" << it.value() << " ";
    }
    *os << "} candidates {";
    for (auto it = o.candidates.begin(); it != o.candidates.end(); ++it) {
        *os << it.key() << "→[";
        for (quint64 w : it.value()) {
            *os << w << " ";
        }
        *os << "] ";
    }
    *os << "} unavailable [";
    for (int i : o.unavailable) {
        *os << i << " ";
    }
    *os << "]";
}

// One table case. Rows use designated initializers, so only the fields a case needs are set.
// preferred maps an entry index to a window built apart from windows; explicitEntries holds entry
// indexes and excluded holds bundle identifiers.
struct Row {
    const char *name;
    QList<E> entries = {};
    QList<W> windows = {};
    QMap<int, W> preferred = {};
    QSet<int> explicitEntries = {};
    QSet<QString> excluded = {};
    Outcome expected = {};
};

// Builds entries in row order so entry i gets the id for index i, resolves, then maps every result
// back to indexes. Entries with no match and no candidates leave nothing in the Outcome, which is
// why expectations list only entries that have something.
Outcome run(const Row &row)
{
    QList<WindowEntry> entries;
    for (int i = 0; i < row.entries.size(); ++i) {
        entries.append(makeEntry(i, row.entries[i]));
    }
    QList<WindowReference> windows;
    for (const W &w : row.windows) {
        windows.append(makeWindow(w));
    }
    QHash<QUuid, WindowReference> preferred;
    for (auto it = row.preferred.begin(); it != row.preferred.end(); ++it) {
        // entries[it.key()] requires every preferred index to name an entry of the row.
        preferred.insert(entries[it.key()].id, makeWindow(it.value()));
    }
    QSet<QUuid> explicitIDs;
    for (int i : row.explicitEntries) {
        explicitIDs.insert(entries[i].id);
    }
    const MatchResolution r =
        MatchingService::resolve(entries, windows, preferred, explicitIDs, row.excluded);

    Outcome out;
    for (int i = 0; i < entries.size(); ++i) {
        const QUuid id = entries[i].id;
        if (r.matches.contains(id)) {
            out.matches.insert(i, r.matches.value(id).element.handle);
        }
        // The candidate handles keep the order resolve produced, since the ordering is part of
        // what rows expect.
        if (r.candidates.contains(id)) {
            QList<quint64> list;
            for (const WindowReference &w : r.candidates.value(id)) {
                list.append(w.element.handle);
            }
            out.candidates.insert(i, list);
        }
    }
    // Unavailable indexes follow the order of r.unavailableEntryIDs, not entry order; the list is
    // matched exactly by Outcome's ==.
    for (const QUuid &id : r.unavailableEntryIDs) {
        for (int i = 0; i < entries.size(); ++i) {
            if (entries[i].id == id) {
                out.unavailable.append(i);
            }
        }
    }
    return out;
}

const QString app = QStringLiteral("org.example.app");
const QString other = QStringLiteral("org.example.other");
const QString browser = QStringLiteral("org.example.browser");

} // namespace

TEST(MatchingService, ResolvesByPreferenceSoleClaimantAndHost)
{
    // An expectation left out means no matches, no candidates and nothing unavailable, so the
    // first two rows expect that resolve decides nothing at all.
    const QList<Row> rows = {
        {.name = "nothing to match", .windows = {{1, app}}},
        {.name = "excluded entries and windows take no part",
         .entries = {{app}},
         .windows = {{1, app}},
         .excluded = {app}},
        {.name = "one entry, one window: relaxed pass",
         .entries = {{app}},
         .windows = {{1, app}},
         .expected = {.matches = {{0, 1}}}},
        {.name = "two entries, one window: both get the window as candidate",
         .entries = {{app}, {app}},
         .windows = {{1, app}},
         .expected = {.candidates = {{0, {1}}, {1, {1}}}}},
        {.name = "two entries, two windows: neither matched, both offered in candidate order",
         .entries = {{app}, {app}},
         .windows = {{.element = 1, .bundle = app, .y = 50},
                     {.element = 2, .bundle = app, .y = 10}},
         .expected = {.candidates = {{0, {2, 1}}, {1, {2, 1}}}}},
        {.name = "two entries with one host and one window showing it: two claimants, no match",
         .entries = {{browser, QStringLiteral("a.example")},
                     {browser, QStringLiteral("a.example")}},
         .windows =
             {{.element = 1, .bundle = browser, .y = 50, .host = QStringLiteral("a.example")},
              {.element = 2, .bundle = browser, .y = 10, .host = QStringLiteral("b.example")}},
         .expected = {.candidates = {{0, {2, 1}}, {1, {2, 1}}}}},
        {.name = "a preferred window leaves the other one to the second entry",
         .entries = {{app}, {app}},
         .windows = {{1, app}, {2, app}},
         .preferred = {{0, {1, app}}},
         .expected = {.matches = {{0, 1}, {1, 2}}}},
        {.name = "browser entries go to the windows showing their hosts, in any letter case",
         .entries = {{browser, QStringLiteral("a.example")},
                     {browser, QStringLiteral("B.example")}},
         .windows = {{.element = 1, .bundle = browser, .host = QStringLiteral("b.EXAMPLE")},
                     {.element = 2, .bundle = browser, .host = QStringLiteral("A.example")}},
         .expected = {.matches = {{0, 2}, {1, 1}}}},
        {.name = "a host that no window shows still matches through the relaxed pass",
         .entries = {{browser, QStringLiteral("a.example")}},
         .windows = {{.element = 1, .bundle = browser, .host = QStringLiteral("z.example")}},
         .expected = {.matches = {{0, 1}}}},
        {.name = "an entry without a host does not block a strict match",
         .entries = {{browser, QStringLiteral("a.example")}, {browser}},
         .windows = {{.element = 1, .bundle = browser, .host = QStringLiteral("a.example")},
                     {2, browser}},
         .expected = {.matches = {{0, 1}, {1, 2}}}},
        {.name = "an incompatible preferred window is ignored",
         .entries = {{app}},
         .windows = {{1, app}},
         .preferred = {{0, {9, other}}},
         .expected = {.matches = {{0, 1}}}},
        {.name = "an explicit entry whose choice is gone is never matched automatically",
         .entries = {{app}},
         .windows = {{1, app}},
         .explicitEntries = {0},
         .expected = {.candidates = {{0, {1}}}}},
        {.name = "an explicit entry keeps its compatible choice",
         .entries = {{app}},
         .windows = {{1, app}, {2, app}},
         .preferred = {{0, {2, app}}},
         .explicitEntries = {0},
         .expected = {.matches = {{0, 2}}}},
        {.name = "one window preferred by two entries goes to the earlier",
         .entries = {{app}, {app}},
         .windows = {{1, app}},
         .preferred = {{0, {1, app}}, {1, {1, app}}},
         .expected = {.matches = {{0, 1}}, .unavailable = {1}}},
        {.name = "windows taken or of another subrole leave an entry unavailable",
         .entries = {{app}, {app}},
         .windows = {{1, app},
                     {.element = 2, .bundle = app, .subrole = QStringLiteral("AXDialog")}},
         .preferred = {{0, {1, app}}},
         .expected = {.matches = {{0, 1}}, .unavailable = {1}}},
        {.name = "canonically equivalent identifiers are compatible",
         .entries = {{QStringLiteral("org.caf\u00e9")}},
         .windows = {{1, QStringLiteral("org.cafe\u0301")}},
         .expected = {.matches = {{0, 1}}}},
    };
    // SCOPED_TRACE adds the row name to any failure inside this iteration, so one loop still tells
    // which case failed.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row), row.expected);
    }
}

TEST(MatchingService, CandidatesAreOrderedTopToBottomLeftToRightThenByName)
{
    // Every window belongs to app, so both entries see all seven; only x, y and appName vary
    // between them.
    const auto at = [](quint64 element, double x, double y, const QString &appName) {
        return W{.element = element, .bundle = app, .x = x, .y = y, .appName = appName};
    };
    const Row row{
        .name = "ordering",
        .entries = {{app}, {app}},
        .windows = {at(1, 50, 10, QStringLiteral("b")), at(2, 10, 10, QStringLiteral("b")),
                    at(3, 10, 10, QStringLiteral("B")), at(4, 0, 5, QStringLiteral("z")),
                    at(5, 10, 10, QStringLiteral("B")), at(6, 10, 10, QStringLiteral("\U0001F600")),
                    at(7, 10, 10, QStringLiteral("\uFF21"))}};
    // y first (4), then x (10 before 50), then names by scalar: "B" < "b" < U+FF21 < U+1F600
    // (UTF-16 code units would put the emoji's surrogates before U+FF21); equal keep scan order.
    const QList<quint64> expected = {4, 3, 5, 2, 7, 6, 1};
    // Both entries must be offered the same full ordering.
    const Outcome outcome = run(row);
    EXPECT_EQ(outcome.candidates.value(0), expected);
    EXPECT_EQ(outcome.candidates.value(1), expected);
}

TEST(MatchingService, DuplicateChoicesAreFoundByWindowIdentity)
{
    const WindowReference w1 = makeWindow({1, app});
    WindowReference w1again = makeWindow({1, app}); // another reference to the same window
    const WindowReference w2 = makeWindow({2, app});
    // Same element handle as w2 but pid 200, so it is a different process's window and must not
    // count as a duplicate of w2.
    WindowReference samePidOtherProcess = makeWindow({2, app});
    samePidOtherProcess.pid = 200;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(),
                d = QUuid::createUuid();
    // Only a and b name one window (handle 1, pid 100); c's window has no second claimant and
    // stays out of the set.
    EXPECT_EQ(MatchingService::duplicateExplicitEntryIDs({{a, w1}, {b, w1again}, {c, w2}}),
              (QSet<QUuid>{a, b}));
    EXPECT_TRUE(
        MatchingService::duplicateExplicitEntryIDs({{c, w2}, {d, samePidOtherProcess}}).isEmpty());
    // No explicit choices give no duplicates.
    EXPECT_TRUE(MatchingService::duplicateExplicitEntryIDs({}).isEmpty());
}

TEST(MatchingService, OutcomeDoesNotDependOnEntryOrder)
{
    // Random applications, subroles and hosts; every permutation of the entries must give each
    // entry the same match or candidates.
    QRandomGenerator random(20240611);
    // Three bundles, two hosts or none, and two subroles give many compatible and incompatible
    // pairs per round.
    const QStringList bundles = {app, other, browser};
    const QStringList hosts = {QStringLiteral("a.example"), QStringLiteral("b.example")};
    const QStringList subroles = {standard, QStringLiteral("AXDialog")};
    for (int round = 0; round < 200; ++round) {
        Row row{"random"};
        // bounded(n) yields 0 to n − 1, so each round has 1 to 6 entries and 0 to 6 windows; a
        // round without windows checks the empty case too.
        const int entryCount = 1 + int(random.bounded(6));
        const int windowCount = int(random.bounded(7));
        const auto maybeHost = [&]() -> std::optional<QString> {
            // Picks 0 and 1 choose a host and 2 gives none, so about a third of entries and
            // windows have no host.
            const int pick = int(random.bounded(3));
            return pick == 2 ? std::nullopt : std::optional<QString>(hosts[pick]);
        };
        for (int i = 0; i < entryCount; ++i) {
            row.entries.append(
                {bundles[random.bounded(3)], maybeHost(), subroles[random.bounded(2)]});
        }
        for (int i = 0; i < windowCount; ++i) {
            // Coordinates come from {0, 1, 2}, so equal positions are common and ties in the
            // candidate ordering are exercised; handles run 1 to windowCount.
            row.windows.append({quint64(i + 1), bundles[random.bounded(3)],
                                double(random.bounded(3)), double(random.bounded(3)), maybeHost(),
                                subroles[random.bounded(2)]});
        }
        // The reference comes from entries in index order; each shuffled run below must agree with
        // it entry by entry.
        const Outcome reference = run(row);

        // Reverse and rotate: each entry keeps its index name, so outcomes are comparable.
        QList<int> order;
        for (int i = 0; i < entryCount; ++i) {
            order.append(i);
        }
        for (int shuffle = 0; shuffle < 4; ++shuffle) {
            // QRandomGenerator is a uniform random bit generator, so std::shuffle can use the
            // seeded generator and every run sees the same permutations.
            std::shuffle(order.begin(), order.end(), random);
            QList<WindowEntry> entries;
            for (int i : order) {
                entries.append(makeEntry(i, row.entries[i]));
            }
            // Windows are rebuilt in the same order each time, so only the entry order differs
            // from the reference run.
            QList<WindowReference> windows;
            for (const W &w : row.windows) {
                windows.append(makeWindow(w));
            }
            // Preferences, explicit entries and exclusions are empty, as in run() for these rows,
            // so both runs resolve the same inputs.
            const MatchResolution r = MatchingService::resolve(entries, windows, {}, {}, {});
            for (const WindowEntry &entry : entries) {
                // Undoes makeEntry's encoding: data1 0x1004 gives entry 4.
                const int i = int(entry.id.data1 - 0x1000);
                SCOPED_TRACE(i);
                // ASSERT stops this iteration on a match mismatch before the handle comparison
                // reads a value that is not there.
                ASSERT_EQ(r.matches.contains(entry.id), reference.matches.contains(i));
                if (r.matches.contains(entry.id)) {
                    EXPECT_EQ(r.matches.value(entry.id).element.handle, reference.matches.value(i));
                }
                QList<quint64> candidates;
                for (const WindowReference &w : r.candidates.value(entry.id)) {
                    candidates.append(w.element.handle);
                }
                // An entry with no candidates yields an empty list on both sides, because
                // QMap::value returns a default-constructed list for a missing key.
                EXPECT_EQ(candidates, reference.candidates.value(i));
                EXPECT_EQ(r.unavailableEntryIDs.contains(entry.id),
                          reference.unavailable.contains(i));
            }
        }
    }
}
