/*
 * Exercises the edits of the layout store and what each refuses: names trimmed and cut by
 * user-visible characters, empty and duplicate names, edits of a layout that is gone, shortcut
 * ranges, window removal and renumbering, automation linking and relinking, exclusions, deletion,
 * and rollback when a statement or the commit fails. Most refusals take a dump of the database
 * file first and compare it afterwards, which proves that nothing at all was written. The
 * fixture's helpers read back through the store, and `column` reads through a second connection,
 * so it sees only what the store has committed.
 */
#include "StorageTestSupport.h"

#include "Await.h"
#include "model/Topology.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Helpers that read a store opened by StoreTest on `path`; each assumes earlier test steps left
// the expected layouts.
struct EditsTest : StoreTest {
    // Loads every layout and records a failure unless there is exactly one; `value(0)` yields a
    // default Layout on an empty list, so the test goes on and later comparisons fail instead of
    // crashing.
    Layout only()
    {
        const QList<Layout> layouts = await(store->loadLayouts());
        EXPECT_EQ(layouts.size(), 1);
        return layouts.value(0);
    }
    // A linear search by exact stored name. On a miss it records a failure and returns a default
    // Layout, whose null id then fails any id comparison.
    Layout named(const QString &name)
    {
        for (const Layout &layout : await(store->loadLayouts())) {
            if (layout.name == name) {
                return layout;
            }
        }
        ADD_FAILURE() << "no layout " << name.toStdString();
        return {};
    }
    // Opens a fresh second connection on each call, so results show only committed rows and never
    // the store's open transaction.
    QStringList column(const char *sql)
    {
        SQLiteDatabase other = openSecondConnection(path);
        return rows(other, sql);
    }
};

// Concatenates `count` copies of `text`; a count of zero or less gives an empty string.
QString repeated(const QString &text, int count)
{
    QString result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

} // namespace

TEST_F(EditsTest, NamesAreTrimmedAndCutToTheirFirst120CharactersOf32CodePoints)
{
    // 119 letters, a space, then 10 more letters: 130 characters. The cut at 120 keeps the 119
    // letters and the space, and the stored value shows no trim after the cut.
    const QString longAscii =
        QString(119, QLatin1Char('a')) + QStringLiteral(" ") + QString(10, QLatin1Char('b'));
    // Each case pairs the given name with the exact stored one. The expected values show a cut at
    // 120 user-visible characters, each capped at 32 code points: one base letter plus 31
    // combining marks.
    const struct {
        QString given;
        QString stored;
    } cases[] = {
        {QStringLiteral("  Desk \n"), QStringLiteral("Desk")},
        {QStringLiteral("\t Two  words \r\n"), QStringLiteral("Two  words")},
        // The cut keeps the space that ends up last.
        {longAscii, QString(119, QLatin1Char('a')) + QStringLiteral(" ")},
        // Characters as the user sees them: a letter with a combining accent is one.
        {repeated(QStringLiteral("e\u0301"), 125), repeated(QStringLiteral("e\u0301"), 120)},
        {repeated(QStringLiteral("🇩🇪"), 121), repeated(QStringLiteral("🇩🇪"), 120)},
        {repeated(QStringLiteral("x"), 120), repeated(QStringLiteral("x"), 120)},
        // And each character is limited in code points too: one letter with 10,000 combining
        // accents passed as one character, and made every list that drew it slow.
        {QStringLiteral("e") + repeated(QStringLiteral("\u0301"), 10000),
         QStringLiteral("e") + repeated(QStringLiteral("\u0301"), 31)},
        {repeated(QStringLiteral("a") + repeated(QStringLiteral("\u0308"), 40), 130),
         repeated(QStringLiteral("a") + repeated(QStringLiteral("\u0308"), 31), 120)},
        // Code points beyond the first plane count once, and are never cut in two.
        {QStringLiteral("x") + repeated(QStringLiteral("\U0001E000"), 40),
         QStringLiteral("x") + repeated(QStringLiteral("\U0001E000"), 31)},
        // Emoji sequences stay whole: a family of four is seven code points.
        {repeated(QStringLiteral("👨‍👩‍👧‍👦"), 3),
         repeated(QStringLiteral("👨‍👩‍👧‍👦"), 3)},
    };
    // Each case is saved, checked, found again by its stored name with the same id, then deleted
    // so the `only()` call after the loop finds a single layout.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        const Layout layout = saveSampleLayout(c.given);
        EXPECT_EQ(layout.name, c.stored);
        EXPECT_EQ(named(c.stored).id, layout.id);
        await(store->deleteLayout(layout.id));
    }

    const Layout desk = saveSampleLayout(QStringLiteral("Desk"));
    // Renaming trims like creating: "  Couch  " is stored as "Couch".
    await(store->renameLayout(desk.id, QStringLiteral("  Couch  ")));
    EXPECT_EQ(only().name, QStringLiteral("Couch"));
}

TEST_F(EditsTest, EmptyNamesAndDuplicatesUpToAsciiCaseAreRefusedAndWriteNothing)
{
    const Layout desk = saveSampleLayout(QStringLiteral("Desk"));
    const Layout other = saveSampleLayout(QStringLiteral("Other"));
    // Snapshot of the whole file; every refusal below must leave it byte for byte the same.
    const QStringList before = dump(path);

    // The duplicate error carries the trimmed given name, not the existing one: "  DESK " is
    // refused as "DESK", and a rename of Other to "dEsK" as "dEsK".
    const struct {
        const char *name;
        std::function<void()> edit;
        StorageError expected;
    } cases[] = {
        {"create empty", [&] { saveSampleLayout(QString()); }, StorageError::invalidName()},
        {"create blank", [&] { saveSampleLayout(QStringLiteral(" \n\t \u00A0")); },
         StorageError::invalidName()},
        {"rename blank", [&] { await(store->renameLayout(desk.id, QStringLiteral("   "))); },
         StorageError::invalidName()},
        {"create other case", [&] { saveSampleLayout(QStringLiteral("desk")); },
         StorageError::duplicateName(QStringLiteral("desk"))},
        {"create padded", [&] { saveSampleLayout(QStringLiteral("  DESK ")); },
         StorageError::duplicateName(QStringLiteral("DESK"))},
        {"rename onto another",
         [&] { await(store->renameLayout(other.id, QStringLiteral("dEsK"))); },
         StorageError::duplicateName(QStringLiteral("dEsK"))},
        // The empty check comes before the duplicate check.
        {"create empty and no windows",
         [&] { saveLayout(QStringLiteral(" "), {sampleDisplay(0, 1, true)}, {}); },
         StorageError::invalidName()},
        {"create no windows",
         [&] { saveLayout(QStringLiteral("New"), {sampleDisplay(0, 1, true)}, {}); },
         StorageError::emptyLayout()},
        // A NUL would cut the name short wherever it is passed on as a C string.
        {"create with a NUL", [&] { saveSampleLayout(QStringLiteral("New") + QChar(0) + "er"); },
         StorageError::invalidName()},
        {"rename to a NUL first",
         [&] { await(store->renameLayout(desk.id, QChar(0) + QStringLiteral("Desk"))); },
         StorageError::invalidName()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(storageErrorOf(c.edit), c.expected) << c.name;
    }
    // None of the ten refused edits changed any row.
    EXPECT_EQ(dump(path), before);

    // NOCASE folds ASCII letters only.
    saveSampleLayout(QStringLiteral("Ärger"));
    // "Ärger" and "ärger" differ only in a non-ASCII letter, so the second is not a duplicate and
    // is saved.
    EXPECT_NO_THROW(saveSampleLayout(QStringLiteral("ärger")));
}

// A rename to the layout's own name, in any case, is not refused as a duplicate of itself: it
// stores the new spelling, sets updatedAt to the last clock tick and keeps createdAt.
TEST_F(EditsTest, RenamingToItsOwnNameInAnyCaseSucceedsAndTouchesTheLayout)
{
    const Layout desk = saveSampleLayout(QStringLiteral("Desk"));
    await(store->renameLayout(desk.id, QStringLiteral("Desk")));
    EXPECT_EQ(only().updatedAt, lastTick());
    await(store->renameLayout(desk.id, QStringLiteral("DESK")));
    const Layout renamed = only();
    EXPECT_EQ(renamed.name, QStringLiteral("DESK"));
    EXPECT_EQ(renamed.updatedAt, lastTick());
    EXPECT_EQ(renamed.createdAt, desk.createdAt);
}

// Every one of the seven edits on an id that was never saved reports layoutNotFound, and the dump
// shows none of them wrote a row.
TEST_F(EditsTest, EditsOfALayoutThatIsGoneReportItAndWriteNothing)
{
    saveSampleLayout(QStringLiteral("Desk"));
    const QStringList before = dump(path);
    // A fresh random UUID, so no saved layout can have it.
    const QUuid gone = QUuid::createUuid();
    const DisplaySnapshot display = sampleDisplay(0, 1, true);
    const struct {
        const char *name;
        std::function<void()> edit;
    } cases[] = {
        {"replace",
         [&] { await(store->replaceLayoutContent(gone, {display}, {sampleEntry(display, "A")})); }},
        {"rename", [&] { await(store->renameLayout(gone, QStringLiteral("New"))); }},
        {"delete", [&] { await(store->deleteLayout(gone)); }},
        {"remove entry", [&] { await(store->removeEntry(gone, QUuid::createUuid())); }},
        {"shortcut",
         [&] {
             await(store->updateShortcut(gone, Shortcut{1, 0x100}));
         }},
        {"automation", [&] { await(store->updateAutomation(gone, true, QStringLiteral("sig"))); }},
        {"reassociate",
         [&] { await(store->reassociateAutomation(gone, {display}, QStringLiteral("sig"))); }},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(storageErrorOf(c.edit), StorageError::layoutNotFound()) << c.name;
    }
    EXPECT_EQ(dump(path), before);
}

// `unlinked` is what replaceLayoutContent returns and what the layout shows afterwards. Only a
// stored signature that differs from the new displays' signature unlinks. With no stored signature
// nothing unlinks, and a change of the visible frame alone keeps the link.
TEST_F(EditsTest, ReplacingWindowsUnlinksAutomationOnlyForAnotherDisplaySetup)
{
    const DisplaySnapshot laptop = sampleDisplay(0, 1, true);
    const DisplaySnapshot monitor = sampleDisplay(7, 2, false, 1920);
    const QString laptopOnly = Topology::signature(QList<DisplaySnapshot>{laptop});
    const struct {
        const char *name;
        bool enabled;
        std::optional<QString> storedSignature;
        QList<DisplaySnapshot> newDisplays;
        bool unlinked;
    } cases[] = {
        {"never linked", true, std::nullopt, {laptop, monitor}, false},
        {"same setup", true, laptopOnly, {laptop}, false},
        {"same setup, visible frame changed",
         true,
         laptopOnly,
         {[&] {
             DisplaySnapshot d = laptop;
             d.visibleFrame.height -= 40;
             return d;
         }()},
         false},
        {"another setup", true, laptopOnly, {laptop, monitor}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case saves its own layout, named after the case so `named` finds it, with a
        // shortcut and the case's automation state set before the replace.
        WindowEntry first = sampleEntry(laptop, QStringLiteral("Old"));
        const Layout saved = saveLayout(QString::fromUtf8(c.name), {laptop}, {first});
        await(store->updateShortcut(saved.id, Shortcut{3, 0x1100}));
        await(store->updateAutomation(saved.id, c.enabled, c.storedSignature));

        // The first new entry sits on the last new display; in "another setup" that is the
        // monitor, which the saved layout never had.
        const QList<WindowEntry> entries{sampleEntry(c.newDisplays.last(), QStringLiteral("New")),
                                         sampleEntry(laptop, QStringLiteral("Newer"))};
        EXPECT_EQ(await(store->replaceLayoutContent(saved.id, c.newDisplays, entries)), c.unlinked);

        const Layout replaced = named(QString::fromUtf8(c.name));
        EXPECT_EQ(replaced.id, saved.id);
        EXPECT_EQ(replaced.createdAt, saved.createdAt);
        EXPECT_EQ(replaced.updatedAt, lastTick());
        // The shortcut, id and createdAt survive the replace; displays and entries are replaced
        // whole by the given lists.
        EXPECT_EQ(replaced.shortcut, (Shortcut{3, 0x1100}));
        EXPECT_EQ(replaced.displays, c.newDisplays);
        EXPECT_EQ(replaced.entries, entries);
        // When unlinked, automation is disabled and the signature cleared; otherwise both stay as
        // stored, nullopt included for "never linked".
        EXPECT_EQ(replaced.automationEnabled, !c.unlinked);
        EXPECT_EQ(replaced.automationTopologySignature,
                  c.unlinked ? std::nullopt : c.storedSignature);
    }
}

// Removing the middle of three windows keeps the other two in order and renumbers the stored
// ordinals to 0 and 1, leaving no gap.
TEST_F(EditsTest, RemovingAWindowRenumbersTheRestInTheirOrder)
{
    const Layout layout = saveSampleLayout(QStringLiteral("Desk"), 3);
    await(store->removeEntry(layout.id, layout.entries[1].id));

    const Layout after = only();
    EXPECT_EQ(after.entries, (QList<WindowEntry>{layout.entries[0], layout.entries[2]}));
    EXPECT_EQ(after.updatedAt, lastTick());
    EXPECT_EQ(column("SELECT ordinal FROM windows ORDER BY ordinal"), (QStringList{"0", "1"}));
}

TEST_F(EditsTest, RemovingTheLastOrAnUnknownWindowIsRefusedAndWritesNothing)
{
    const Layout single = saveSampleLayout(QStringLiteral("Single"), 1);
    const Layout pair = saveSampleLayout(QStringLiteral("Pair"), 2);
    const QStringList before = dump(path);

    // A one-window layout refuses to lose its window with lastEntry.
    EXPECT_EQ(storageErrorOf([&] { await(store->removeEntry(single.id, single.entries[0].id)); }),
              StorageError::lastEntry());
    // The count comes first, so an unknown window of a one-window layout is "last" too.
    EXPECT_EQ(storageErrorOf([&] { await(store->removeEntry(single.id, QUuid::createUuid())); }),
              StorageError::lastEntry());
    // An unknown window of a two-window layout is entryNotFound.
    EXPECT_EQ(storageErrorOf([&] { await(store->removeEntry(pair.id, QUuid::createUuid())); }),
              StorageError::entryNotFound());
    // A window id that exists only in another layout is also entryNotFound, so windows are matched
    // within the given layout.
    EXPECT_EQ(storageErrorOf([&] { await(store->removeEntry(pair.id, single.entries[0].id)); }),
              StorageError::entryNotFound());
    EXPECT_EQ(dump(path), before);
}

// Key code 65535 with modifiers 0x1B00 is stored and read back, and updatedAt moves to the last
// tick.
TEST_F(EditsTest, ShortcutsAreWrittenClearedAndRefusedOutsideTheStorableRange)
{
    const Layout desk = saveSampleLayout(QStringLiteral("Desk"));
    await(store->updateShortcut(desk.id, Shortcut{65535, 0x1B00}));
    EXPECT_EQ(only().shortcut, (Shortcut{65535, 0x1B00}));
    EXPECT_EQ(only().updatedAt, lastTick());

    const QStringList before = dump(path);
    const StorageError outOfRange = StorageError::writeFailed(
        QStringLiteral("A layout shortcut is outside the supported range."));
    // Key code 65536 is one past the 65535 stored above; the two modifier values lie outside the
    // range too. Each is refused by both updateShortcut and createLayout with the same writeFailed
    // detail.
    for (const Shortcut shortcut :
         {Shortcut{65536, 0x100}, Shortcut{1, 0x2000}, Shortcut{1, 0x80000100}}) {
        EXPECT_EQ(storageErrorOf([&] { await(store->updateShortcut(desk.id, shortcut)); }),
                  outOfRange)
            << shortcut.keyCode << " " << shortcut.modifiers;
        EXPECT_EQ(storageErrorOf([&] {
                      await(store->createLayout(QStringLiteral("New"), desk.displays, desk.entries,
                                                shortcut));
                  }),
                  outOfRange);
    }
    // Neither the update nor the creation wrote anything before refusing.
    EXPECT_EQ(dump(path), before);

    // Clearing the shortcut writes NULL to both columns, which the coalesce shows as "NULLNULL"
    // and not as zeros.
    await(store->updateShortcut(desk.id, std::nullopt));
    EXPECT_EQ(only().shortcut, std::nullopt);
    EXPECT_EQ(
        column("SELECT coalesce(shortcut_key_code, 'NULL') || coalesce(shortcut_modifiers, 'NULL')"
               " FROM layouts"),
        (QStringList{"NULLNULL"}));

    // A shortcut given at creation is stored the same way.
    await(store->deleteLayout(desk.id));
    QList<WindowEntry> entries = desk.entries;
    for (WindowEntry &entry : entries) {
        entry.id = QUuid::createUuid();
    }
    // Key code 0 is accepted, and the layout read back equals the one createLayout returned.
    const Layout created = await(
        store->createLayout(QStringLiteral("Keyed"), desk.displays, entries, Shortcut{0, 0x100}));
    EXPECT_EQ(created.shortcut, (Shortcut{0, 0x100}));
    EXPECT_EQ(only(), created);
}

// Linking stores the given signature exactly as passed and enables automation; unlinking with
// nullopt disables it and clears the signature.
TEST_F(EditsTest, AutomationIsLinkedAndUnlinked)
{
    const Layout desk = saveSampleLayout(QStringLiteral("Desk"));
    await(store->updateAutomation(desk.id, true,
                                  QStringLiteral("16-32-1@0,0,19200x10800/1920x1080@10P")));
    Layout linked = only();
    EXPECT_TRUE(linked.automationEnabled);
    EXPECT_EQ(linked.automationTopologySignature,
              QStringLiteral("16-32-1@0,0,19200x10800/1920x1080@10P"));
    EXPECT_EQ(linked.updatedAt, lastTick());

    await(store->updateAutomation(desk.id, false, std::nullopt));
    EXPECT_FALSE(only().automationEnabled);
    EXPECT_EQ(only().automationTopologySignature, std::nullopt);
}

TEST_F(EditsTest, RelinkingRefreshesTheGivenDisplaysAndLeavesTheOthers)
{
    // Both displays start with frameInferred set, so the result can show which one the relink
    // refreshed.
    DisplaySnapshot left = sampleDisplay(0, 1, true);
    left.frameInferred = true;
    DisplaySnapshot right = sampleDisplay(7, 2, false, 1920);
    right.frameInferred = true;
    const Layout desk = saveLayout(
        QStringLiteral("Desk"), {left, right},
        {sampleEntry(left, QStringLiteral("A")), sampleEntry(right, QStringLiteral("B"))});

    // Every geometry field and identity.unit differ from left, yet the relink replaces left's
    // saved row with them.
    DisplaySnapshot moved = left;
    moved.frame = RectD{-1280, 10, 1280, 1024};
    moved.visibleFrame = RectD{-1280, 40, 1280, 994};
    moved.pixelWidth = 2560;
    moved.pixelHeight = 2048;
    moved.scale = 2.0;
    moved.identity.unit = 1;
    await(store->reassociateAutomation(desk.id, {moved}, QStringLiteral("sig")));

    const Layout relinked = only();
    // The refreshed display loses its frameInferred flag; right, which was not given, keeps its
    // own, and the saved order stays left then right.
    DisplaySnapshot expected = moved;
    expected.frameInferred = false;
    EXPECT_EQ(relinked.displays, (QList<DisplaySnapshot>{expected, right}));
    EXPECT_EQ(relinked.entries, desk.entries);
    EXPECT_TRUE(relinked.automationEnabled);
    EXPECT_EQ(relinked.automationTopologySignature, QStringLiteral("sig"));
    EXPECT_EQ(relinked.updatedAt, lastTick());

    // A display the layout never saved: nothing at all changes, the link included.
    const QStringList before = dump(path);
    // One given display that the layout never saved fails the whole relink, although `moved` alone
    // would match; an empty list fails with a different message, and the dump shows neither
    // changed the link.
    EXPECT_EQ(storageErrorOf([&] {
                  await(store->reassociateAutomation(
                      desk.id, {moved, sampleDisplay(9, 3, false, 5000)}, QStringLiteral("other")));
              }),
              StorageError::writeFailed(QStringLiteral("A saved display could not be refreshed.")));
    EXPECT_EQ(storageErrorOf([&] {
                  await(store->reassociateAutomation(desk.id, {}, QStringLiteral("other")));
              }),
              StorageError::writeFailed(
                  QStringLiteral("The captured display information is not valid.")));
    EXPECT_EQ(dump(path), before);
}

// A relink that makes B the primary display clears the primary mark on A, which was not given, so
// the layout still has exactly one primary.
TEST_F(EditsTest, RelinkingWithAnotherPrimaryDisplayLeavesExactlyOnePrimary)
{
    const DisplaySnapshot a = sampleDisplay(0, 1, true);
    const DisplaySnapshot b = sampleDisplay(7, 2, false, 1920);
    const Layout desk =
        saveLayout(QStringLiteral("Desk"), {a, b},
                   {sampleEntry(a, QStringLiteral("A")), sampleEntry(b, QStringLiteral("B"))});

    // Only B is connected now, and it is the primary display.
    DisplaySnapshot bPrimary = b;
    bPrimary.isPrimary = true;
    bPrimary.frame.x = 0;
    bPrimary.visibleFrame.x = 0;
    await(store->reassociateAutomation(desk.id, {bPrimary},
                                       Topology::signature(QList<DisplaySnapshot>{bPrimary})));

    const Layout relinked = only();
    ASSERT_EQ(relinked.displays.size(), 2);
    EXPECT_FALSE(relinked.displays[0].isPrimary);
    EXPECT_TRUE(relinked.displays[1].isPrimary);
    // A kept its frame and its flag; only the primary mark moved.
    DisplaySnapshot aAfter = a;
    aAfter.isPrimary = false;
    // A keeps every other field as saved; only its primary mark was cleared.
    EXPECT_EQ(relinked.displays[0], aAfter);
}

// A second add of the same identity keeps the first date and takes the newer name.
TEST_F(EditsTest, ExclusionsKeepTheirFirstDateAndTheirLatestName)
{
    await(store->addExclusion(QStringLiteral("org.example.app"), QStringLiteral("Old Name")));
    const QDateTime first = lastTick();
    await(store->addExclusion(QStringLiteral("org.example.app"), QStringLiteral("New Name")));
    EXPECT_EQ(await(store->loadExclusions()),
              (QList<AppExclusion>{
                  {QStringLiteral("org.example.app"), QStringLiteral("New Name"), first}}));

    // Removing an identity that was never added is not an error.
    await(store->removeExclusion(QStringLiteral("org.example.unknown")));
    const QStringList before = dump(path);
    // An empty identity and an empty name are both refused with this same detail, and neither
    // writes a row.
    const StorageError noIdentity =
        StorageError::writeFailed(QStringLiteral("An app identity is required."));
    EXPECT_EQ(storageErrorOf([&] { await(store->addExclusion(QString(), QStringLiteral("App"))); }),
              noIdentity);
    EXPECT_EQ(
        storageErrorOf([&] { await(store->addExclusion(QStringLiteral("org.x"), QString())); }),
        noIdentity);
    EXPECT_EQ(dump(path), before);

    await(store->removeExclusion(QStringLiteral("org.example.app")));
    EXPECT_TRUE(await(store->loadExclusions()).isEmpty());

    // Names come from other programs' files. One that begins with a NUL is kept whole; cut at
    // the NUL it would be empty, and the next read of the store would fail.
    const QString oddName = QChar(0) + QStringLiteral("App");
    // A name that begins with NUL is stored and read back whole, NUL included.
    await(store->addExclusion(QStringLiteral("org.example.odd"), oddName));
    EXPECT_EQ(await(store->loadExclusions()).value(0).appName, oddName);
}

// Deleting a layout removes its display and window rows too and leaves the other layout equal to
// what was saved.
TEST_F(EditsTest, DeletingALayoutLeavesNoneOfItsRowsAndNoOtherRowChanges)
{
    const Layout gone = saveSampleLayout(QStringLiteral("Gone"), 4);
    const Layout kept = saveSampleLayout(QStringLiteral("Kept"), 2);
    await(store->deleteLayout(gone.id));
    EXPECT_EQ(only(), kept);
    // Layout ids are stored upper case without braces, so the expected column values are built the
    // same way.
    const QString goneText = gone.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(
        column(
            "SELECT DISTINCT layout_id FROM displays UNION SELECT DISTINCT layout_id FROM windows"),
        (QStringList{kept.id.toString(QUuid::WithoutBraces).toUpper()}));
    EXPECT_FALSE(column("SELECT id FROM layouts").contains(goneText));
}

// Two failures that come after some rows are already written inside the transaction; rollback must
// leave the dump and the loaded layout as before.
TEST_F(EditsTest, AFailureInsideTheTransactionRollsBackWhatWasAlreadyWritten)
{
    const Layout desk = saveSampleLayout(QStringLiteral("Desk"), 2);
    const QStringList before = dump(path);
    const DisplaySnapshot display = sampleDisplay(0, 1, true);
    DisplaySnapshot sameKey = display;
    sameKey.isPrimary = false;

    // Two displays with one key: the layout row is in before the second display row fails.
    const StorageError duplicateDisplay = storageErrorOf([&] {
        saveLayout(QStringLiteral("New"), {display, sameKey},
                   {sampleEntry(display, QStringLiteral("A"))});
    });
    // SQLite's constraint message is passed through as the writeFailed detail.
    EXPECT_EQ(duplicateDisplay,
              StorageError::writeFailed(
                  "UNIQUE constraint failed: displays.layout_id, displays.display_key"));
    // A window already saved in another layout: the old rows are already deleted when it fails.
    const StorageError takenWindow = storageErrorOf([&] {
        await(store->replaceLayoutContent(desk.id, {display}, {desk.entries[0], desk.entries[0]}));
    });
    EXPECT_EQ(takenWindow, StorageError::writeFailed("UNIQUE constraint failed: windows.id"));
    EXPECT_EQ(dump(path), before);
    EXPECT_EQ(only(), desk);
}

// Rollback-journal mode with a 50 ms busy timeout: the commit waits on a reader whose transaction
// stays open, and fails once the timeout runs out.
TEST_F(EditsTest, AFailedCommitIsRolledBackAndItsOwnErrorReported)
{
    // In rollback-journal mode a commit must wait for readers; one that never finishes makes
    // the commit fail after the busy timeout, with the write already done in the transaction.
    path = dir.filePath(QStringLiteral("rollback-journal.sqlite"));
    openStore(50, SQLiteJournalPolicy::unchanged);
    const Layout desk = saveSampleLayout(QStringLiteral("Desk"));
    const QStringList before = dump(path);

    SQLiteDatabase reader = openSecondConnection(path);
    // A read transaction held open on a second connection; the store's commit cannot finish while
    // it lasts.
    reader.execute(QStringLiteral("BEGIN; SELECT count(*) FROM layouts;"));
    // The user reads what stands in the way, not SQLite's bare message.
    const StorageError failure =
        storageErrorOf([&] { await(store->renameLayout(desk.id, QStringLiteral("Renamed"))); });
    // The locked error is reported in words naming another app or connection, with SQLite's
    // message in parentheses.
    EXPECT_EQ(failure.errorDescription(),
              "Couldn’t save changes. Another app or connection is using the layout database "
              "(database is locked).");
    // Ends the read transaction, so the dump and the retried rename below no longer meet the lock.
    reader.execute(QStringLiteral("COMMIT;"));
    EXPECT_EQ(dump(path), before);

    // Nothing of the failed transaction lingers on the store's connection.
    await(store->renameLayout(desk.id, QStringLiteral("Renamed")));
    EXPECT_EQ(only().name, QStringLiteral("Renamed"));
}

// A second connection takes the write lock first with BEGIN IMMEDIATE; the delete fails once the
// 50 ms busy timeout runs out, with the same message and no row removed.
TEST_F(EditsTest, AWriteLockHeldElsewhereFailsTheEditAtItsStart)
{
    openStore(50);
    const Layout desk = saveSampleLayout(QStringLiteral("Desk"));
    const QStringList before = dump(path);

    SQLiteDatabase writer = openSecondConnection(path);
    writer.execute(QStringLiteral("BEGIN IMMEDIATE;"));
    const StorageError failure = storageErrorOf([&] { await(store->deleteLayout(desk.id)); });
    EXPECT_EQ(failure.errorDescription(),
              "Couldn’t save changes. Another app or connection is using the layout database "
              "(database is locked).");
    writer.execute(QStringLiteral("ROLLBACK;"));
    EXPECT_EQ(dump(path), before);
}
