// The panel against the model on the fake desktop: which sections show, what its controls do,
// and that what it starts is safe when the panel goes away first.

#include "PanelFixture.h"
#include "AppModelTestSeam.h"
#include "Child.h"

#include "Await.h"
#include "KeyboardWalk.h"
#include "UserTexts.h"

#include "model/StorageError.h"
#include "system/gnome/ExtensionTexts.h"
#include "ui/panel/AutomationNoticeSection.h"
#include "ui/panel/DetailsDisclosure.h"
#include "ui/panel/DismissButton.h"
#include "ui/panel/FocusRing.h"
#include "ui/panel/LayoutHover.h"
#include "ui/panel/LayoutRow.h"
#include "ui/panel/LayoutsListSection.h"
#include "ui/panel/LineLimitedLabel.h"
#include "ui/panel/PanelActionRow.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PanelFooter.h"
#include "ui/panel/PermissionBanner.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/ProgressSection.h"
#include "ui/panel/RestoreSpinner.h"
#include "ui/panel/ResultSection.h"
#include "ui/panel/SelectedLayoutSection.h"
#include "ui/panel/ShortcutBadge.h"
#include "ui/panel/StorageNoticeSection.h"
#include "ui/panel/StorageProblemSection.h"
#include "ui/panel/SymbolView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QEnterEvent>
#include <QTest>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Builds one entry of a restore result; only the outcome and the detail vary, and every call draws
// a new UUID, so two entries made alike still differ by id. The label, the next text field and the
// bundle are fixed to the editor's.
EntryResult entry(EntryOutcome outcome, std::optional<QString> detail = std::nullopt)
{
    // The two trailing nullopts leave the entry's last two optional fields empty in every entry
    // the tests make.
    return EntryResult{QUuid::createUuid(),
                       QStringLiteral("Editor"),
                       QStringLiteral("Editor"),
                       QStringLiteral("com.example.editor"),
                       outcome,
                       std::move(detail),
                       std::nullopt,
                       std::nullopt};
}

// Builds a result for layout "Work" around the given entries. The counts are fixed at one exact
// window and one moved window, whatever the entries hold, so tests that need other counts set them
// on the returned value, as the needs-a-choice case does with needsSelectionCount.
RestoreResult resultWith(QList<EntryResult> entries, const QString &summary = "Restored.")
{
    RestoreResult result;
    // A new id per call; tests that republish a copy of one result give it a new id first, so the
    // copy differs from the one the model already holds.
    result.id = QUuid::createUuid();
    result.layoutName = QStringLiteral("Work");
    result.summary = summary;
    result.entries = std::move(entries);
    result.exactCount = 1;
    result.movedWindowCount = 1;
    return result;
}

void hoverEnter(QWidget *widget)
{
    // Local, scene and global positions all at (1, 1), a point inside any row-sized widget.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // Sent synchronously to the widget itself, with no real pointer, so the tests choose the order
    // in which enters and leaves arrive.
    QCoreApplication::sendEvent(widget, &enter);
}

void hoverLeave(QWidget *widget)
{
    // A bare Leave event; the receiver gets no position with it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// The panel's layout rows, top to bottom.
QList<LayoutRow *> rowsOf(const QObject *view)
{
    // Only direct children of "layout-rows" count, so widgets nested inside a row are never taken
    // for rows; the same container holds the rows whether the list scrolls (seven layouts) or not.
    return child<QWidget>(view, "layout-rows")
        ->findChildren<LayoutRow *>(Qt::FindDirectChildrenOnly);
}

// Matches on the layout id each row carries, never on the name, so renamed or duplicate names
// still find the right row.
LayoutRow *rowOf(const QObject *view, const QUuid &layoutID)
{
    for (LayoutRow *row : rowsOf(view)) {
        if (row->layout().id == layoutID) {
            return row;
        }
    }
    // Records a test failure and then throws, so a test stops here instead of going on with a null
    // row; an ASSERT_NE on the result therefore never sees nullptr.
    ADD_FAILURE() << "no row for the layout";
    throw std::runtime_error("no row for the layout");
}

// The part of a row that selects its layout, named after the layout.
QAbstractButton *selectButton(const LayoutRow *row)
{
    // Uppercase UUID without braces, in Latin-1, after "layout-row-": the same form the tests
    // build by hand to compare stop names and object names.
    const QByteArray name =
        "layout-row-" + row->layout().id.toString(QUuid::WithoutBraces).toUpper().toLatin1();
    return child<QAbstractButton>(row, name.constData());
}

// Opens the row's actions menu; a menu closed earlier may wait for its deletion, hidden.
QMenu *openMenu(LayoutRow *row)
{
    // Clicking the ellipsis button creates or shows the row's menu as a child of the row.
    child<QAbstractButton>(row, "layout-row-actions")->click();
    // All menus of that name are gathered, because an earlier one, once closed, can stay among the
    // row's children until it is deleted.
    const QList<QMenu *> menus = row->findChildren<QMenu *>("layout-row-menu");
    for (QMenu *menu : menus) {
        // Only the visible menu is the one just opened; a hidden leftover is skipped.
        if (menu->isVisible()) {
            return menu;
        }
    }
    // Null when no menu became visible; callers assert on it before use.
    return nullptr;
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        // Exact text match, ellipsis character included, so "Manage Layout…" must be given with
        // "…" and not three dots.
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

TEST_F(PanelTest, TheVisibleSectionsFollowTheModelOncePerTurn)
{
    openPanel();
    // With no layout saved the panel shows only the first-run card, the footer and the divider
    // between them.
    EXPECT_EQ(panel->visibleSections(),
              (QList<PanelSection>{PanelSection::firstRun, PanelSection::footerDivider,
                                   PanelSection::footer}));
    // Saving the first layout also selects it, which is why the selected-layout card must now be
    // among the sections.
    const Layout work = saveLayout("Work");
    refresh();
    // panelSectionTree derives the section list from the panel's state alone; the panel's shown
    // sections must equal it after a refresh.
    EXPECT_EQ(panel->visibleSections(), panelSectionTree(panel->state()));
    EXPECT_TRUE(panel->visibleSections().contains(PanelSection::selectedLayout));

    // A burst of signals in one turn is read once, after the turn.
    const int before = panel->refreshCount();
    // The seam writes the model's state directly and emits its change signals, without running a
    // pass or touching storage.
    AppModelTestSeam seam(model);
    // Five changes follow with no refresh between them: a notice set, a second notice, the first
    // dismissed again, and the same selection twice.
    seam.setStorageNotice(StorageNotice{"Recovered", "Your layouts are back.", std::nullopt});
    seam.setAutomationNotice(QStringLiteral("Moved."));
    // Dismissing the notice set just above leaves no storage notice in the final state, so the
    // expected list has none.
    storage().dismissStorageNotice();
    seam.setSelectedLayoutID(work.id);
    seam.setSelectedLayoutID(work.id);
    // No refresh has run yet: the panel defers reading the model to the end of the event-loop
    // turn.
    EXPECT_EQ(panel->refreshCount(), before);
    refresh();
    // Exactly one read for the whole burst of five changes.
    EXPECT_EQ(panel->refreshCount(), before + 1);
    // The automation notice sits between the layout divider and the layouts list, and the
    // dismissed storage notice is absent.
    EXPECT_EQ(panel->visibleSections(),
              (QList<PanelSection>{PanelSection::selectedLayout, PanelSection::layoutDivider,
                                   PanelSection::automationNotice, PanelSection::layouts,
                                   PanelSection::footerDivider, PanelSection::footer}));

    // Dismissing the notice takes it away; the rest stays.
    child<DismissButton>(panel.get(), "automation-notice-dismiss")->click();
    // The click clears the model's notice at once; the panel's sections change only after the next
    // refresh.
    EXPECT_EQ(model->session().automationNotice, std::nullopt);
    refresh();
    EXPECT_FALSE(panel->visibleSections().contains(PanelSection::automationNotice));
    EXPECT_TRUE(panel->visibleSections().contains(PanelSection::layouts));
}

TEST_F(PanelTest, TheStorageProblemOffersRetryOnlyWhenItCanHelpAndShowsThePath)
{
    // Every open throws, so bootstrapping ends in a storage problem rather than an open store.
    openFailure = [] { throw StorageError::openFailed("denied"); };
    openPanel();
    refresh();
    // A storage problem hides everything but its own section and the footer.
    ASSERT_EQ(panel->visibleSections(),
              (QList<PanelSection>{PanelSection::storageProblem, PanelSection::footerDivider,
                                   PanelSection::footer}));
    StorageProblemSection *section = child<StorageProblemSection>(panel.get(), "storage-problem");
    EXPECT_EQ(section->objectName(), "storage-problem");

    // One storage problem to publish: whether retry can help, the optional details, and the label
    // texts expected in the collapsed disclosure, in order.
    struct Case {
        bool canRetry;
        std::optional<QString> details;
        QStringList lines;
    };
    // The path carries markup so that a label rendering rich text would show it differently from
    // its source.
    const QString path = QStringLiteral("/home/someone/.local/share/Ostrel/<b>Ostrel</b>.sqlite");
    // Without details the disclosure holds the path alone; with details they come first and the
    // path follows.
    for (const Case &c : {Case{false, std::nullopt, {path}},
                          Case{true,
                               QStringLiteral("disk I/O error (10)"),
                               {QStringLiteral("disk I/O error (10)"), path}}}) {
        // Each case publishes a problem with a new UUID; the retry flag and the details come from
        // the case.
        AppModelTestSeam(model).setStorageProblem(
            StorageProblem{QUuid::createUuid(), "Couldn’t Open Layouts", "Check the folder.", path,
                           std::nullopt, c.canRetry, c.details});
        refresh();
        // Retry shows only when the problem says retrying can help; Reveal Folder shows in both
        // cases.
        EXPECT_EQ(!child<PanelButton>(section, "storage-retry-button")->isHidden(), c.canRetry);
        EXPECT_FALSE(child<PanelButton>(section, "reveal-folder-button")->isHidden());
        // The disclosure is collapsed for each problem published, so the user opens it to read the
        // path.
        EXPECT_FALSE(child<DetailsDisclosure>(section, "storage-problem-details")->isExpanded());
        QStringList lines;
        // The labels inside the disclosure's content widget, read even while collapsed.
        const auto labels =
            child<QWidget>(child<DetailsDisclosure>(section, "storage-problem-details"),
                           "details-content")
                ->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            lines.append(label->text());
            // Plain text in each label, so "<b>Ostrel</b>" in the path is shown as typed.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_EQ(lines, c.lines);
    }

    // Retry opens the store again, this time successfully.
    openFailure = {};
    // The count before the click: the wait below needs a new open as well, since bootstrapping may
    // already read false before the retry begins.
    const int opens = openCount;
    child<PanelButton>(section, "storage-retry-button")->click();
    ASSERT_TRUE(
        waitUntil([&] { return openCount > opens && !model->storageStatus().isBootstrapping; }));
    refresh();
    // With the open now succeeding the problem is cleared, and with no layouts saved the first-run
    // card returns.
    EXPECT_EQ(model->storageStatus().storageProblem, std::nullopt);
    EXPECT_TRUE(panel->visibleSections().contains(PanelSection::firstRun));
}

TEST_F(PanelTest, RevealFolderWithNothingToOpenItNamesTheFolderInSelectableText)
{
    openFailure = [] { throw StorageError::openFailed("denied"); };
    // Makes the fixture's folder opener report failure, so Reveal Folder ends in an alert.
    folderOpens = false;
    openPanel();
    refresh();
    // The directory is created first, so the reveal is asked for a folder that exists.
    QDir().mkpath(paths.directory);
    child<PanelButton>(panel.get(), "reveal-folder-button")->click();
    settle();
    // One reveal was asked for, of exactly the storage directory.
    EXPECT_EQ(revealedFolders, QStringList{paths.directory});
    QMessageBox *alert = presenter->activeAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Couldn’t Open the Folder");
    EXPECT_TRUE(alert->informativeText().contains(paths.directory));
    // Both the alert's own text and its informative label must be selectable, so the user can copy
    // the folder's path.
    EXPECT_TRUE(alert->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The informative label is found by the object name QMessageBox gives it.
    const auto *informative = alert->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_TRUE(informative->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The alert is backed by the model's active error: answering OK clears it.
    EXPECT_TRUE(presenter->answerAlert("OK"));
    settle();
    EXPECT_FALSE(model->windowRequests().activeError.has_value());
}

TEST_F(PanelTest, TheStorageProblemPartsStandSevenApart)
{
    openFailure = [] { throw StorageError::openFailed("denied"); };
    openPanel();
    refresh();
    // Shown, so the layout assigns real geometry to the buttons and the disclosure.
    showPanel();
    StorageProblemSection *section = child<StorageProblemSection>(panel.get(), "storage-problem");
    const QRect buttons = child<PanelButton>(section, "reveal-folder-button")->geometry();
    const QRect details = child<DetailsDisclosure>(section, "storage-problem-details")->geometry();
    // QRect::bottom() is top + height − 1, hence the extra 1: a button ending at 99 and details
    // starting at 107 leave 7 free pixels between them.
    EXPECT_EQ(details.top() - buttons.bottom() - 1, 7);
}

TEST_F(PanelTest, TheStorageNoticeShowsItsDetailsOnlyWhenItHasThem)
{
    openPanel();
    // First a notice without details, then one with them, each published in turn.
    for (const std::optional<QString> &details :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("From the backup."))}) {
        AppModelTestSeam(model).setStorageNotice(
            StorageNotice{"Recovered", "Your layouts are back.", details});
        refresh();
        StorageNoticeSection *notice = child<StorageNoticeSection>(panel.get(), "storage-notice");
        // The disclosure is hidden exactly when the notice has no details.
        EXPECT_EQ(!child<DetailsDisclosure>(notice, "storage-notice-details")->isHidden(),
                  details.has_value());
    }
    // Dismissing clears the model's notice at once.
    child<DismissButton>(panel.get(), "storage-notice-dismiss")->click();
    EXPECT_EQ(model->storageStatus().storageNotice, std::nullopt);
    // No refresh has run since the click, so the button is still found; its accessible name names
    // what it dismisses.
    EXPECT_EQ(child<DismissButton>(panel.get(), "storage-notice-dismiss")->accessibleName(),
              "Dismiss storage notice");
}

TEST_F(PanelTest, CancelRelabelsTheRunningPassAndStaysEnabled)
{
    openPanel();
    saveLayout("Work");
    // Both windows are moved away from their saved places, so each pass has windows to write and
    // reaches the held write call.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    desktop.setFrame(mail[0], {50, 60, 400, 300});

    struct Case {
        const char *name;
        std::function<void()> start;
        const char *title;
        const char *cancelling;
    };
    // Run in order: the undo case takes back the restore the first case left.
    const Case cases[] = {
        {"restore", [&] { restores().restoreSelectedLayout(); }, "Restoring “Work”…",
         "Cancelling…"},
        {"undo", [&] { restores().undoLastRestore(); }, "Undoing…", "Cancelling undo…"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The next write call blocks; reached() waits until the pass is inside it, so the panel is
        // checked while the pass runs; release() lets the pass finish.
        Held write = holdNext(FakeCall::Kind::write);
        c.start();
        write.reached();
        refresh();
        // While a pass runs the progress section replaces the result section.
        ASSERT_TRUE(panel->visibleSections().contains(PanelSection::progress));
        EXPECT_FALSE(panel->visibleSections().contains(PanelSection::result));
        ProgressSection *progress = child<ProgressSection>(panel.get(), "progress-section");
        // The title names the running pass: the layout in quotes for a restore, "Undoing…" for an
        // undo.
        EXPECT_EQ(child<LineLimitedLabel>(progress, "progress-title")->text(),
                  QString::fromUtf8(c.title));
        // Screen readers hear the count of windows processed after the title.
        EXPECT_TRUE(child<LineLimitedLabel>(progress, "progress-title")
                        ->accessibleDescription()
                        .endsWith(" windows processed"));
        // Cancelling asks the pass to stop; the write is still held, so the pass is still running.
        child<PanelButton>(progress, "cancel-restore-button")->click();
        refresh();
        // The step line shows the cancelling text for the kind of pass, and shows it even if it
        // was hidden before.
        EXPECT_EQ(child<LineLimitedLabel>(progress, "progress-step")->text(),
                  QString::fromUtf8(c.cancelling));
        EXPECT_FALSE(child<LineLimitedLabel>(progress, "progress-step")->isHidden());
        // The button stays enabled after the click, and its tooltip is the same for a restore and
        // an undo.
        EXPECT_TRUE(child<PanelButton>(progress, "cancel-restore-button")->isEnabled());
        EXPECT_EQ(child<PanelButton>(progress, "cancel-restore-button")->toolTip(),
                  "Cancel this restore");
        write.release();
        // Once the held write is released the pass ends, and the result section takes the progress
        // section's place.
        ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
        refresh();
        EXPECT_TRUE(panel->visibleSections().contains(PanelSection::result));
    }
}

TEST_F(PanelTest, TabFollowsTheReadingOrderWithNoInvisibleStops)
{
    openPanel();
    const Layout work = saveLayout("Work");
    const Layout desk = saveLayout("Desk");
    model->selectLayout(work.id);
    // A last result gives the result row a place in the tab order.
    AppModelTestSeam(model).setLastResult(resultWith({entry(EntryOutcome::restored)}));
    refresh();
    // Shown, so the widgets are visible and the focus chain can reach them.
    showPanel();
    // Each stop the Tab walk reaches must draw a focus ring; a stop without one would be invisible
    // to the user.
    const QList<QWidget *> stops = test::tabWalk(panel.get());
    for (QWidget *stop : stops) {
        EXPECT_TRUE(test::showsFocus(stop)) << test::stopName(stop).toStdString();
    }
    const QString workRow = "layout-row-" + work.id.toString(QUuid::WithoutBraces).toUpper();
    const QString deskRow = "layout-row-" + desk.id.toString(QUuid::WithoutBraces).toUpper();
    QList<QString> names = test::stopNames(stops);
    ASSERT_FALSE(names.isEmpty());
    // Round from wherever the walk began: read from the Restore button on.
    const qsizetype start = names.indexOf("restore-button");
    ASSERT_GE(start, 0) << names.join(", ").toStdString();
    // std::rotate makes the stop at start the first one and keeps the order of the rest.
    std::rotate(names.begin(), names.begin() + start, names.end());
    // The card, the result, the list's Save beside its title, the rows with their menus, the
    // footer.
    QStringList expected{"restore-button", "result-row", "save-layout-button"};
    // Two rows, top to bottom; each adds its select button and then its actions button.
    const QList<LayoutRow *> rows = rowsOf(panel.get());
    ASSERT_EQ(rows.size(), 2);
    for (LayoutRow *row : rows) {
        expected << selectButton(row)->objectName() << "layout-row-actions";
    }
    // The footer's two rows end the cycle.
    expected << "settings-button"
             << "quit-button";
    // The hand-built row names are among the expected ones, which ties selectButton's naming to
    // the UUID form used elsewhere.
    EXPECT_TRUE(expected.contains(workRow) && expected.contains(deskRow));
    // Compared as joined strings, so a failure prints both orders whole.
    EXPECT_EQ(names.join(", ").toStdString(), expected.join(", ").toStdString());
}

TEST_F(PanelTest, TheRestoreButtonShowsItsSpinnerOnlyWhileRestoring)
{
    openPanel();
    saveLayout("Work");
    // The editor is moved away so the restore has a window to write and reaches the held call.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    refresh();
    SelectedLayoutSection *selected = child<SelectedLayoutSection>(panel.get(), "selected-layout");
    PanelButton *restore = child<PanelButton>(selected, "restore-button");
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_EQ(restore->accessibleName(), "Restore layout");
    EXPECT_EQ(restore->objectName(), "restore-button");

    Held write = holdNext(FakeCall::Kind::write);
    // A click on the restore button starts the same pass restoreSelectedLayout does.
    restore->click();
    write.reached();
    refresh();
    // During its own restore the button is disabled, shows its spinner, and its name and tooltip
    // say what is happening.
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(child<RestoreSpinner>(selected, "restore-spinner")->isHidden());
    EXPECT_EQ(restore->accessibleName(), "Restoring layout");
    EXPECT_EQ(restore->toolTip(), "Wait for the current operation to finish");
    write.release();
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));

    // An undo also blocks Restore, but the spinner and the "Restoring" name belong only to a
    // restore.
    Held undoWrite = holdNext(FakeCall::Kind::write);
    restores().undoLastRestore();
    undoWrite.reached();
    refresh();
    EXPECT_TRUE(child<RestoreSpinner>(selected, "restore-spinner")->isHidden());
    EXPECT_EQ(restore->accessibleName(), "Restore layout");
    undoWrite.release();
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
}

TEST_F(PanelTest, TheResultSectionShowsWhatThePassLeftAndWhatCanBeDone)
{
    openPanel();
    saveLayout("Work");
    refresh();
    ResultSection *section = child<ResultSection>(panel.get(), "result-section");

    // One entry waiting for a choice, with no undo information: Choose Windows shows, Undo does
    // not, and the actions row shows for that one button.
    RestoreResult needsChoice = resultWith({entry(EntryOutcome::needsSelection)});
    needsChoice.needsSelectionCount = 1;
    AppModelTestSeam(model).setLastResult(needsChoice);
    AppModelTestSeam(model).setUndoInfo(std::nullopt);
    refresh();
    EXPECT_FALSE(child<PanelButton>(section, "choose-windows-button")->isHidden());
    EXPECT_TRUE(child<PanelButton>(section, "undo-button")->isHidden());
    EXPECT_FALSE(child<QWidget>(section, "result-actions")->isHidden());
    // A result that needs a choice takes the exclamation mark symbol.
    EXPECT_EQ(child<SymbolView>(section, "result-symbol")->name(), "exclamationmark.circle");

    // All entries restored and no undo information: the actions row has nothing to show and hides.
    RestoreResult done = resultWith({entry(EntryOutcome::restored)});
    AppModelTestSeam(model).setLastResult(done);
    refresh();
    EXPECT_TRUE(child<QWidget>(section, "result-actions")->isHidden());
    EXPECT_EQ(child<SymbolView>(section, "result-symbol")->name(), "checkmark.circle.fill");
    // The row's accessible name is "Last result: " followed by the summary.
    EXPECT_EQ(child<HoverRowButton>(section, "result-row")->accessibleName(),
              "Last result: Restored.");
    EXPECT_EQ(child<HoverRowButton>(section, "result-row")->objectName(), "result-row");

    // Undo shown but disabled while an application exclusion is being saved.
    AppModelTestSeam(model).setUndoInfo(UndoInfo{"Work", 3, {}, true});
    // A pending exclusion for another application, not for the layout, is enough to disable Undo.
    AppModelTestSeam(model).setPendingMutations({MutationScope::exclusion("com.example.mail")});
    refresh();
    EXPECT_FALSE(child<PanelButton>(section, "undo-button")->isHidden());
    EXPECT_FALSE(child<PanelButton>(section, "undo-button")->isEnabled());
    EXPECT_EQ(child<PanelButton>(section, "undo-button")->objectName(), "undo-button");
    // The undo information set above reads as three windows followed by "· retry".
    EXPECT_EQ(child<LineLimitedLabel>(section, "undo-summary")->text(), "Undo: 3 windows · retry");
    // With nothing pending Undo is enabled again.
    AppModelTestSeam(model).setPendingMutations({});
    refresh();
    EXPECT_TRUE(child<PanelButton>(section, "undo-button")->isEnabled());

    // The deferred reason shows only with deferred entries.
    RestoreResult deferred = done;
    // A new id, so the model publishes it as a different result.
    deferred.id = QUuid::createUuid();
    deferred.deferredReason = QStringLiteral("The session is locked.");
    AppModelTestSeam(model).setLastResult(deferred);
    refresh();
    // A reason alone does not show while the result counts no deferred entries.
    EXPECT_TRUE(child<LineLimitedLabel>(section, "deferred-reason")->isHidden());
    deferred.id = QUuid::createUuid();
    // One deferred entry, and the same reason now shows.
    deferred.deferredCount = 1;
    AppModelTestSeam(model).setLastResult(deferred);
    refresh();
    EXPECT_FALSE(child<LineLimitedLabel>(section, "deferred-reason")->isHidden());
}

TEST_F(PanelTest, TheDetailsListIsAsHighAsItsEntriesUpToWhereItScrolls)
{
    // With motion reduced the details reach their full height at once, so heights read right after
    // a refresh are final.
    reduceMotion.set(true);
    openPanel();
    saveLayout("Work");
    showPanel();
    ResultSection *section = child<ResultSection>(panel.get(), "result-section");
    struct Case {
        int plain;
        int height;
        bool scrolls;
    };
    // Five plain entries fit at 166 without scrolling; at six the list stops at 184 and scrolls
    // the rest; with none it is 40 high. The cases run in that order on the same section.
    for (const Case c : {Case{5, 166, false}, Case{6, 184, true}, Case{0, 40, false}}) {
        SCOPED_TRACE(c.plain);
        QList<EntryResult> entries;
        for (int i = 0; i < c.plain; ++i) {
            // Entries for windows that were not open, each with no detail text.
            entries.append(entry(EntryOutcome::notOpen));
        }
        AppModelTestSeam(model).setLastResult(resultWith(entries));
        refresh();
        // The row toggles the section: this click expands it, and the one at the end of the case
        // collapses it again.
        child<HoverRowButton>(section, "result-row")->click();
        refresh();
        EXPECT_TRUE(section->isExpanded());
        EXPECT_EQ(child<HoverRowButton>(section, "result-row")->accessibleDescription(),
                  "Expanded");
        EXPECT_EQ(child<QScrollArea>(section, "result-details")->height(), c.height);
        // The height the section reports is the height its scroll area has.
        EXPECT_EQ(section->shownDetailsHeight(), c.height);
        EXPECT_EQ(child<QScrollArea>(section, "result-details")->objectName(), "result-details");
        // A positive scroll maximum means the entries are taller than the area shown.
        EXPECT_EQ(child<QScrollArea>(section, "result-details")->verticalScrollBar()->maximum() > 0,
                  c.scrolls);
        child<HoverRowButton>(section, "result-row")->click();
        EXPECT_FALSE(section->isExpanded());
        // With motion reduced the collapse is immediate, so nothing of the list is left shown.
        EXPECT_EQ(section->shownDetailsHeight(), 0);
    }
}

TEST_F(PanelTest, ANewResultCollapsesAndIsAnnouncedOnceAndTheSameResultIsNot)
{
    reduceMotion.set(true);
    openPanel();
    saveLayout("Work");
    refresh();
    ResultSection *section = child<ResultSection>(panel.get(), "result-section");

    RestoreResult first = resultWith({entry(EntryOutcome::restored)}, "Restored 1 window.");
    AppModelTestSeam(model).setLastResult(first);
    refresh();
    // A new result is spoken once, as "Restore finished." followed by its summary.
    EXPECT_EQ(announcer->announcements(), QStringList{"Restore finished. Restored 1 window."});
    child<HoverRowButton>(section, "result-row")->click();
    ASSERT_TRUE(section->isExpanded());

    // The model publishes equal values again: nothing collapses, nothing is said.
    AppModelTestSeam(model).setLastResult(first);
    // Equal to the result already held, so neither publish changes what is shown or said.
    AppModelTestSeam(model).setLastResult(first);
    refresh();
    EXPECT_TRUE(section->isExpanded());
    EXPECT_EQ(announcer->announcements().size(), 1);

    // A different result of the undo kind: the section collapses and the announcement begins "Undo
    // finished."
    RestoreResult undo = resultWith({entry(EntryOutcome::restored)}, "Moved 1 window back.");
    undo.kind = ResultKind::undo;
    AppModelTestSeam(model).setLastResult(undo);
    refresh();
    EXPECT_FALSE(section->isExpanded());
    EXPECT_EQ(announcer->announcements().last(), "Undo finished. Moved 1 window back.");

    // Expanded again, then the result is removed: the section collapses and there is nothing to
    // announce.
    child<HoverRowButton>(section, "result-row")->click();
    AppModelTestSeam(model).setLastResult(std::nullopt);
    refresh();
    EXPECT_FALSE(section->isExpanded());
    EXPECT_EQ(announcer->announcements().size(), 2);
}

TEST_F(PanelTest, ErrorsAreAnnouncedOncePerError)
{
    openPanel();
    // One error, published twice below with the same id.
    const UserFacingError error{QUuid::createUuid(), "No Displays Available",
                                "Ostrel could not read any connected displays."};
    AppModelTestSeam(model).setActiveError(error);
    refresh();
    AppModelTestSeam(model).setActiveError(error);
    refresh();
    // Spoken once, as the title and the message joined by a full stop.
    EXPECT_EQ(announcer->announcements(),
              QStringList{"No Displays Available. Ostrel could not read any connected displays."});
    // Answering the alert clears the model's error; clearing it is not announced.
    presenter->answerAlert("OK");
    refresh();
    EXPECT_EQ(model->windowRequests().activeError, std::nullopt);
    EXPECT_EQ(announcer->announcements().size(), 1);
}

TEST_F(PanelTest, SixLayoutsStandInThePanelAndSevenScroll)
{
    openPanel();
    for (int i = 1; i <= 6; ++i) {
        saveLayout(QStringLiteral("Layout %1").arg(i));
    }
    refresh();
    LayoutsListSection *list = child<LayoutsListSection>(panel.get(), "layouts-section");
    // The count label reads the number of layouts saved.
    EXPECT_EQ(child<PlainLabel>(list, "layout-count")->text(), "6");
    // With six layouts there is no scroll area: the rows stand in the panel.
    EXPECT_EQ(list->findChild<QScrollArea *>("layout-list"), nullptr);
    ASSERT_EQ(rowsOf(list).size(), 6);
    // Shown, so the rows get real geometry; the gap follows the same bottom() + 1 rule as the
    // storage problem's parts.
    showPanel();
    // 5 pixels between rows while the list does not scroll.
    EXPECT_EQ(rowsOf(list)[1]->y() - rowsOf(list)[0]->geometry().bottom() - 1, 5);

    saveLayout(QStringLiteral("Layout 7"));
    refresh();
    EXPECT_EQ(child<PlainLabel>(list, "layout-count")->text(), "7");
    // The seventh layout puts the rows inside a scroll area 228 high.
    ASSERT_NE(list->findChild<QScrollArea *>("layout-list"), nullptr);
    EXPECT_EQ(list->findChild<QScrollArea *>("layout-list")->height(), 228);
    ASSERT_EQ(rowsOf(list).size(), 7);
    showPanel();
    // Inside the scroll area the rows follow one another with no gap.
    EXPECT_EQ(rowsOf(list)[1]->y() - rowsOf(list)[0]->geometry().bottom() - 1, 0);
}

TEST_F(PanelTest, ClickingARowSelectsItAndNeverRestores)
{
    openPanel();
    const Layout work = saveLayout("Work");
    const Layout desk = saveLayout("Desk");
    model->selectLayout(work.id);
    // The editor is moved away, so a restore, had one run, would change its frame.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    refresh();
    LayoutRow *row = rowOf(panel.get(), desk.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(selectButton(row)->objectName(),
              "layout-row-" + desk.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(selectButton(row)->accessibleName(), "Desk, 2 windows, not selected");
    // Cleared so any pass the clicks start would be recorded here.
    busyHistory.clear();
    // The second click lands on a row that is already selected; it must not restore either.
    for (int click = 0; click < 2; ++click) {
        selectButton(row)->click();
        refresh();
    }
    EXPECT_EQ(model->settings().selectedLayoutID, desk.id);
    EXPECT_TRUE(row->isSelected());
    // Selection sets the background, the checkmark and the spoken "selected".
    EXPECT_EQ(row->background(), LayoutRow::Background::selected);
    EXPECT_EQ(selectButton(row)->accessibleName(), "Desk, 2 windows, selected");
    EXPECT_FALSE(child<SymbolView>(row, "layout-row-checkmark")->isHidden());
    EXPECT_FALSE(rowOf(panel.get(), work.id)->isSelected());
    // No pass ran and no window moved.
    EXPECT_TRUE(busyHistory.isEmpty());
    // Still where it was moved: no restore touched it.
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{300, 300, 400, 300}));
}

TEST_F(PanelTest, TheSelectedRowCarriesTheSelectedStateAndStillPresses)
{
    openPanel();
    const Layout work = saveLayout("Work");
    const Layout desk = saveLayout("Desk");
    model->selectLayout(work.id);
    refresh();
    // Queried afresh each time, since the row and its button may be rebuilt by a refresh.
    const auto element = [&](const Layout &layout) {
        return QAccessible::queryAccessibleInterface(selectButton(rowOf(panel.get(), layout.id)));
    };
    // Both rows are selectable to assistive tools; only the selected one reports selected.
    EXPECT_TRUE(element(work)->state().selectable);
    EXPECT_TRUE(element(work)->state().selected);
    EXPECT_TRUE(element(desk)->state().selectable);
    EXPECT_FALSE(element(desk)->state().selected);
    EXPECT_EQ(element(desk)->text(QAccessible::Name), "Desk, 2 windows, not selected");

    ASSERT_NE(element(desk)->actionInterface(), nullptr);
    // The accessible press action selects the row just as a click does.
    element(desk)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    refresh();
    EXPECT_EQ(model->settings().selectedLayoutID, desk.id);
    EXPECT_TRUE(element(desk)->state().selected);
    EXPECT_FALSE(element(work)->state().selected);
}

// Tooltips are rich text so that names show literally; screen readers get the plain words.
TEST_F(PanelTest, AccessibleDescriptionsArePlainText)
{
    openPanel();
    // A name with markup, which a rich-text tooltip would otherwise render as bold.
    const Layout layout = saveLayout("<b>R&D</b> Desk");
    model->selectLayout(layout.id);
    refresh();
    showPanel();
    struct Case {
        const char *what;
        QWidget *widget;
    };
    const Case cases[] = {
        {"the row", rowOf(panel.get(), layout.id)},
        {"the card's name", child<LineLimitedLabel>(panel.get(), "selected-layout-name")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.widget, nullptr);
        // Tooltips stay rich text, hence the leading "<p".
        EXPECT_TRUE(c.widget->toolTip().startsWith("<p")) << "the tooltip stays rich";
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(element, nullptr);
        // The description carries the name as typed, markup characters and all.
        EXPECT_EQ(element->text(QAccessible::Description), "<b>R&D</b> Desk");
    }
}

TEST_F(PanelTest, HoverHandsOverBetweenRowsWhateverTheOrderOfTheirEvents)
{
    openPanel();
    const Layout a = saveLayout("A");
    const Layout b = saveLayout("B");
    // B is selected before any hover, so selection and hover meet on B below.
    model->selectLayout(b.id);
    refresh();
    LayoutsListSection *list = child<LayoutsListSection>(panel.get(), "layouts-section");
    LayoutRow *rowA = rowOf(list, a.id);
    LayoutRow *rowB = rowOf(list, b.id);

    hoverEnter(selectButton(rowA));
    // Hovering the unselected A gives it the hovered background.
    EXPECT_EQ(rowA->background(), LayoutRow::Background::hovered);
    // B's enter arrives before A's leave: B keeps the highlight.
    hoverEnter(selectButton(rowB));
    hoverLeave(selectButton(rowA));
    // A's late leave does not clear a hover that has already passed to B; the list's single hover
    // holder keeps B.
    EXPECT_EQ(child<LayoutHover>(list, "layout-hover")->hoveredLayoutID(), b.id);
    // A loses its highlight once the hover moved away.
    EXPECT_EQ(rowA->background(), LayoutRow::Background::none);
    // B is selected: selection wins over hover.
    EXPECT_EQ(rowB->background(), LayoutRow::Background::selected);

    // Onto A's menu: A is highlighted and its ellipsis at full strength, until the pointer
    // leaves the menu.
    hoverEnter(child<QAbstractButton>(rowA, "layout-row-actions"));
    // Entering A's ellipsis hands the hover back to A.
    EXPECT_EQ(child<LayoutHover>(list, "layout-hover")->hoveredLayoutID(), a.id);
    EXPECT_EQ(rowA->actionsOpacity(), 1.0);
    // The ellipsis is at full strength only on the hovered row; others stay at 0.55.
    EXPECT_EQ(rowB->actionsOpacity(), 0.55);
    // Leaving the ellipsis clears the hover altogether, until the pointer enters a row again.
    hoverLeave(child<QAbstractButton>(rowA, "layout-row-actions"));
    EXPECT_EQ(rowA->actionsOpacity(), 0.55);
    EXPECT_EQ(child<LayoutHover>(list, "layout-hover")->hoveredLayoutID(), std::nullopt);
    hoverEnter(selectButton(rowA));
    EXPECT_EQ(child<LayoutHover>(list, "layout-hover")->hoveredLayoutID(), a.id);
}

TEST_F(PanelTest, TheRowMenuRestoresManagesAndDeletes)
{
    // The details window gets a placeholder label as its content, so the presenter can open it.
    presenter->setContentFactory(QString(WindowID::layoutDetails),
                                 [] { return new QLabel(QStringLiteral("Details")); });
    openPanel();
    const Layout work = saveLayout("Work");
    const Layout desk = saveLayout("Desk");
    refresh();
    LayoutRow *row = rowOf(panel.get(), work.id);
    EXPECT_EQ(child<QAbstractButton>(row, "layout-row-actions")->accessibleName(),
              "More actions for Work");

    QMenu *menu = openMenu(row);
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction *action : menu->actions()) {
        // Separators are written as a dash, so the order of items and separators is compared
        // whole.
        items.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    EXPECT_EQ(items, (QStringList{"Restore", "Manage Layout…", "—", "Delete Layout…"}));

    // Restore: the model selects the layout and restores it.
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    // Restore from the menu selects the layout and runs a pass; the wait covers both the result
    // and the end of the busy state.
    menuAction(menu, "Restore")->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return model->restoreStatus().lastResult.has_value() && !model->restoreStatus().busy;
    }));
    EXPECT_EQ(model->settings().selectedLayoutID, work.id);
    // The editor is moved from where it was put to the frame the pass restores.
    EXPECT_EQ(desktop.frame(editor[0]), (RectD{100, 100, 600, 400}));

    // Manage: the details window opens on this layout.
    refresh();
    // Opened on Desk, the menu's Manage opens the details window on Desk, not on the selected
    // layout.
    menu = openMenu(rowOf(panel.get(), desk.id));
    menuAction(menu, "Manage Layout…")->trigger();
    EXPECT_EQ(model->windowRequests().manageLayoutID, desk.id);
    EXPECT_TRUE(isOpen(WindowID::layoutDetails));

    // Delete is disabled while a deletion of this layout is being saved.
    AppModelTestSeam(model).setPendingMutations({MutationScope::deleteLayout(work.id)});
    refresh();
    menu = openMenu(rowOf(panel.get(), work.id));
    EXPECT_FALSE(menuAction(menu, "Delete Layout…")->isEnabled());
    // Closed, the menu may linger hidden among the row's children, which openMenu skips.
    menu->close();
    AppModelTestSeam(model).setPendingMutations({});
    refresh();
    menu = openMenu(rowOf(panel.get(), work.id));
    ASSERT_TRUE(menuAction(menu, "Delete Layout…")->isEnabled());
    menuAction(menu, "Delete Layout…")->trigger();
    // Delete asks first; the alert names the layout and says the windows stay open.
    ASSERT_NE(presenter->activeAlert(), nullptr);
    EXPECT_EQ(presenter->activeAlert()->informativeText(),
              "Delete “Work”? Your windows stay open.");
    presenter->answerAlert("Delete");
    // Answered "Delete", the deletion is saved asynchronously; the wait ends when the layout is
    // gone from the saved data.
    ASSERT_TRUE(waitUntil([&] { return !model->savedData().layout(work.id); }));
    refresh();
    EXPECT_EQ(rowsOf(panel.get()).size(), 1);
}

TEST_F(PanelTest, HidingOrDestroyingThePanelWhileAConfirmationIsOpenIsClean)
{
    struct Case {
        const char *name;
        bool destroy;
        const char *answer;
        bool deleted;
    };
    openPanel();
    // Hidden then Delete, destroyed then Delete, destroyed then Cancel: the confirmation's answer
    // must hold whatever became of the panel.
    for (const Case c : {Case{"hidden, then Delete", false, "Delete", true},
                         Case{"destroyed, then Delete", true, "Delete", true},
                         Case{"destroyed, then Cancel", true, "Cancel", false}}) {
        SCOPED_TRACE(c.name);
        // A previous case may have destroyed the panel; a new one is built from the fixture's
        // environment and actions.
        if (!panel) {
            panel = std::make_unique<PanelView>(viewEnvironment(), *actions);
        }
        showPanel();
        // Each case saves a new Desk of its own.
        const Layout desk = saveLayout("Desk");
        refresh();
        QMenu *menu = openMenu(rowOf(panel.get(), desk.id));
        menuAction(menu, "Delete Layout…")->trigger();
        ASSERT_NE(presenter->activeAlert(), nullptr);
        if (c.destroy) {
            panel.reset();
        } else {
            panel->hide();
        }
        // Lets the hide or the destruction and any deferred deletions run before the alert is
        // answered.
        settle();
        presenter->answerAlert(c.answer);
        // The answer is applied only once no mutation is still pending.
        ASSERT_TRUE(waitUntil([&] { return model->savedData().pendingMutations.isEmpty(); }));
        settle();
        EXPECT_EQ(!model->savedData().layout(desk.id).has_value(), c.deleted);
        // Cancel leaves Desk saved; it is deleted here so the case leaves no layout behind.
        if (model->savedData().layout(desk.id)) {
            await(edits().deleteLayout(desk.id));
        }
    }
}

TEST_F(PanelTest, SavingFromThePanelOpensTheSaveWindowEvenIfThePanelIsGoneByThen)
{
    // The save window gets a placeholder label as its content, so it can open.
    presenter->setContentFactory(QString(WindowID::saveLayout),
                                 [] { return new QLabel(QStringLiteral("Save")); });
    openPanel();
    saveLayout("Work");
    refresh();
    PanelButton *save = child<PanelButton>(panel.get(), "save-layout-button");
    EXPECT_EQ(save->objectName(), "save-layout-button");
    EXPECT_EQ(save->toolTip(), "Save the open windows as a layout");

    // Holds the application scan that a capture starts with, keeping the capture running.
    Held scan = holdNext(FakeCall::Kind::applications);
    save->click();
    scan.reached();
    refresh();
    // During the capture Save is disabled and its tooltip says what is happening.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), "Capturing windows…");
    // The panel is destroyed while the scan is held; the capture carries on without it.
    panel.reset();
    scan.release();
    // The save window still opens, with the capture waiting for it.
    ASSERT_TRUE(waitUntil([&] { return isOpen(WindowID::saveLayout); }));
    EXPECT_TRUE(model->windowRequests().pendingCapture.has_value());
}

TEST_F(PanelTest, BadgesAndTheRestoreShortcutFollowTheKeyboardLayout)
{
    openPanel();
    const Layout work = saveLayout("Work");
    // Key 0 with control and option reads "Ctrl+Alt+A"; key 12 with command and option reads
    // "Alt+Super+Q", Alt before Super.
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(Shortcut{0, Shortcut::control | Shortcut::option},
                                                  work.id)),
              std::nullopt);
    ASSERT_EQ(shortcuts().setGlobalShortcut(Shortcut{12, Shortcut::command | Shortcut::option}),
              std::nullopt);
    model->selectLayout(work.id);
    refresh();
    ShortcutBadge *rowBadge = child<ShortcutBadge>(rowOf(panel.get(), work.id), "layout-row-badge");
    ShortcutBadge *selectedBadge = child<ShortcutBadge>(panel.get(), "selected-layout-badge");
    PanelButton *restore = child<PanelButton>(panel.get(), "restore-button");
    ASSERT_NE(rowBadge, nullptr);
    ASSERT_NE(selectedBadge, nullptr);
    EXPECT_EQ(rowBadge->text(), "Ctrl+Alt+A");
    EXPECT_EQ(selectedBadge->text(), "Ctrl+Alt+A");
    // The global shortcut shows as the Restore button's note and appears in its name and tooltip.
    EXPECT_EQ(restore->trailingNote(), "Alt+Super+Q");
    EXPECT_EQ(restore->accessibleName(), "Restore layout, shortcut Alt+Super+Q");
    EXPECT_EQ(restore->toolTip(), "Restore this layout (Alt+Super+Q)");

    // The user switches to a layout where those keys print other letters.
    keyboardLayout.switchLayout({{0, QStringLiteral("q")}, {12, QStringLiteral("a")}});
    refresh();
    // After a refresh the badges and the note read the keys in the new layout.
    EXPECT_EQ(rowBadge->text(), "Ctrl+Alt+Q");
    EXPECT_EQ(selectedBadge->text(), "Ctrl+Alt+Q");
    EXPECT_EQ(restore->trailingNote(), "Alt+Super+A");
    EXPECT_EQ(restore->accessibleName(), "Restore layout, shortcut Alt+Super+A");
}

TEST_F(PanelTest, NamesFromDataShowLiterally)
{
    openPanel();
    const Layout layout = saveLayout("<img src=x> R&D");
    model->selectLayout(layout.id);
    refresh();
    LayoutRow *row = rowOf(panel.get(), layout.id);
    // The name shows as typed in the row's label and spoken names.
    EXPECT_EQ(child<LineLimitedLabel>(row, "layout-row-name")->text(), "<img src=x> R&D");
    EXPECT_EQ(selectButton(row)->accessibleName(), "<img src=x> R&D, 2 windows, selected");
    EXPECT_EQ(child<QAbstractButton>(row, "layout-row-actions")->accessibleName(),
              "More actions for <img src=x> R&D");
    // Tooltips are rich text to Qt: the name arrives escaped.
    EXPECT_FALSE(row->toolTip().contains("<img"));
    // Escaped rather than dropped, so the tooltip still shows the name whole.
    EXPECT_TRUE(row->toolTip().contains("&lt;img"));
    EXPECT_EQ(child<LineLimitedLabel>(panel.get(), "selected-layout-name")->text(),
              "<img src=x> R&D");
    EXPECT_FALSE(
        child<LineLimitedLabel>(panel.get(), "selected-layout-name")->toolTip().contains("<img"));

    // Every QLabel of the panel shows its text literally.
    const auto labels = panel->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
}

TEST_F(PanelTest, TheFooterIsAlwaysThereAndDoesWhatItSays)
{
    auto opening = std::make_shared<QSemaphore>(0);
    // Blocks the open until released, without throwing, so the panel stays in the loading state
    // and the open then succeeds.
    openFailure = [opening] { opening->acquire(); };
    openPanel(false);
    refresh();
    // While the store opens the panel shows only the loading section and the footer.
    EXPECT_EQ(panel->visibleSections(),
              (QList<PanelSection>{PanelSection::loading, PanelSection::footerDivider,
                                   PanelSection::footer}));
    PanelFooter *footer = child<PanelFooter>(panel.get(), "panel-footer");
    EXPECT_EQ(child<PanelActionRow>(footer, "settings-button")->toolTip(), "Open Ostrel settings");
    EXPECT_EQ(child<PanelActionRow>(footer, "quit-button")->toolTip(), "Quit Ostrel");
    // Each click calls its action once, even while the store is still opening.
    child<PanelActionRow>(footer, "settings-button")->click();
    child<PanelActionRow>(footer, "quit-button")->click();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(quitRequested, 1);

    // The keys of Linux programs, as the rows write them: Ctrl+, opens the settings and Ctrl+Q
    // quits while the panel is the active window; Super, which the desktop keeps, does neither.
    auto detail = [&](const char *row) {
        // The key each footer row writes beside its title.
        return child<QLabel>(child<PanelActionRow>(footer, row), "action-row-detail")->text();
    };
    EXPECT_EQ(detail("settings-button"), "Ctrl+,");
    EXPECT_EQ(detail("quit-button"), "Ctrl+Q");
    // The window must be active for its key shortcuts to fire.
    panel->show();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    QTest::keyClick(panel.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settingsOpened, 2);
    QTest::keyClick(panel.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quitRequested, 2);
    // With Super instead of Ctrl neither shortcut fires: the counts stay at two.
    QTest::keyClick(panel.get(), Qt::Key_Q, Qt::MetaModifier);
    QTest::keyClick(panel.get(), Qt::Key_Comma, Qt::MetaModifier);
    EXPECT_EQ(settingsOpened, 2);
    EXPECT_EQ(quitRequested, 2);
    // Lets the held open finish, so the test ends with the store open.
    opening->release();
    ASSERT_TRUE(waitUntil([&] { return !model->storageStatus().isBootstrapping; }));
}

TEST_F(PanelTest, OpeningThePanelChecksTheTrustAgain)
{
    openPanel();
    saveLayout("Work");
    // The desktop withdraws trust, but a refresh alone does not look again.
    desktop.setTrusted(false);
    refresh();
    // The model still holds the earlier answer.
    EXPECT_TRUE(model->session().permissionTrusted);
    // Showing the panel is what checks the trust again.
    showPanel();
    ASSERT_TRUE(waitUntil([&] { return !model->session().permissionTrusted; }));
    refresh();
    // The permission banner comes before every other section.
    EXPECT_EQ(panel->visibleSections().first(), PanelSection::permission);
    // Access on X11 is a window manager that supports EWMH: nothing to grant in a settings pane,
    // so Recheck is the banner's one button, and no text speaks of a permission.
    auto *banner = child<PermissionBanner>(panel.get(), "permission-banner");
    // One button, Recheck.
    EXPECT_EQ(banner->findChildren<QAbstractButton *>().size(), 1);
    const QStringList texts = userTexts(banner);
    EXPECT_TRUE(texts.contains("Window Manager Needed"));
    EXPECT_TRUE(texts.contains("Run a window manager that supports EWMH, then Recheck."));
    // Restore and Save give the same reason in their tooltips.
    EXPECT_EQ(child<PanelButton>(panel.get(), "restore-button")->toolTip(),
              "Run a window manager that supports EWMH to restore this layout");
    EXPECT_EQ(child<PanelButton>(panel.get(), "save-layout-button")->toolTip(),
              "Run a window manager that supports EWMH to save windows");
    // Every user-visible text of the panel is searched, not only the banner's.
    for (const QString &text : userTexts(panel.get())) {
        EXPECT_FALSE(text.contains("Accessibility")) << text.toStdString();
    }

    // Recheck finds it granted again, and the banner goes.
    desktop.setTrusted(true);
    child<PanelButton>(panel.get(), "recheck-button")->click();
    ASSERT_TRUE(waitUntil([&] { return model->session().permissionTrusted; }));
    refresh();
    EXPECT_FALSE(panel->visibleSections().contains(PanelSection::permission));
}

// Where access is the desktop's extension, the banner says what this desktop asks, and follows
// it when Recheck finds the next step.
TEST_F(PanelTest, TheBannerSaysWhatTheDesktopAsksForAccess)
{
    using Step = gnome::ExtensionProblem;
    // The desktop's texts for an extension that is turned off, with trust withdrawn before the
    // panel opens.
    desktop.setAccessTexts(gnome::extensionAccessTexts(Step::turnedOff));
    desktop.setTrusted(false);
    openPanel();
    refresh();
    EXPECT_EQ(panel->visibleSections().first(), PanelSection::permission);
    auto *banner = child<PermissionBanner>(panel.get(), "permission-banner");
    EXPECT_TRUE(userTexts(banner).contains("GNOME Extension Turned Off"));
    EXPECT_TRUE(userTexts(banner).contains("Turn on Ostrel in the Extensions app, then Recheck."));

    // The texts change to a stopped extension with an error, but the banner follows only after
    // Recheck reads them.
    desktop.setAccessTexts(gnome::extensionAccessTexts(Step::stopped, "TypeError: x is null"));
    child<PanelButton>(panel.get(), "recheck-button")->click();
    // The wait ends when the model holds the new title.
    ASSERT_TRUE(
        waitUntil([&] { return model->session().access.title == "GNOME Extension Stopped"; }));
    refresh();
    // The error text appears in brackets within the message.
    EXPECT_TRUE(userTexts(banner).contains("GNOME Shell stopped the Ostrel extension (TypeError: "
                                           "x is null). Log out and back in, then Recheck."));
}

TEST_F(PanelTest, TheDetailsOpenWithABriefMotionUnlessMotionIsReduced)
{
    openPanel();
    saveLayout("Work");
    // Two entries, whose list is 90 high once fully open.
    AppModelTestSeam(model).setLastResult(
        resultWith({entry(EntryOutcome::notOpen), entry(EntryOutcome::failed, "No.")}));
    showPanel();
    ResultSection *section = child<ResultSection>(panel.get(), "result-section");
    // Motion is not reduced here, so the details grow toward their height.
    child<HoverRowButton>(section, "result-row")->click();
    // Moving: not yet at its height, and there within the motion's time.
    EXPECT_LT(section->shownDetailsHeight(), 90);
    ASSERT_TRUE(waitUntil([&] { return section->shownDetailsHeight() == 90; }));
    child<HoverRowButton>(section, "result-row")->click();
    // Collapsing ends with the scroll area's parent hidden, after which nothing of the list is
    // shown.
    ASSERT_TRUE(waitUntil(
        [&] { return child<QScrollArea>(section, "result-details")->parentWidget()->isHidden(); }));
    EXPECT_EQ(section->shownDetailsHeight(), 0);
}

// From the keyboard: Return (or the keypad's Enter) presses the focused Restore, Save and row as
// Space does, and a button that its own work disables keeps the focus in its place meanwhile
// and has it back when the work is done, instead of handing it to the next row or the footer.
TEST_F(PanelTest, EnterPressesTheFocusedButtonsAndTheFocusStaysWhereItWas)
{
    openPanel();
    const Layout work = saveLayout("Work");
    const Layout desk = saveLayout("Desk");
    model->selectLayout(work.id);
    desktop.setFrame(editor[0], {300, 300, 400, 300});
    refresh();
    showPanel();
    // Active, so focus changes and key clicks reach the panel's widgets.
    makeActive(panel.get());
    refresh();

    // Restore: Return starts the restore; while it runs the button is disabled and the focus
    // waits where nothing shows a ring; afterwards it is on Restore again.
    auto *restore = child<PanelButton>(panel.get(), "restore-button");
    // A tab reason, so the focus shows its ring as after Tab.
    restore->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(restore->hasFocus());
    Held write = holdNext(FakeCall::Kind::write);
    // Return on the focused button starts a restore.
    QTest::keyClick(restore, Qt::Key_Return);
    write.reached();
    refresh();
    EXPECT_EQ(model->restoreStatus().busy, OperationKind::restoring);
    EXPECT_FALSE(restore->isEnabled());
    // The focus is parked on a widget that takes no focus and is no button, so no ring shows and
    // no other control is pressed.
    QWidget *waiting = QApplication::focusWidget();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->focusPolicy(), Qt::NoFocus) << test::stopName(waiting).toStdString();
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(waiting)) << test::stopName(waiting).toStdString();
    write.release();
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    refresh();
    // The panel may have lost the activation meanwhile; it has the focus back where it was.
    EXPECT_EQ(panel->focusWidget(), restore);
    const auto activate = [&] {
        makeActive(panel.get());
        refresh();
    };
    activate();
    EXPECT_TRUE(restore->hasFocus());
    // Active once more, Restore holds the focus and its ring shows.
    EXPECT_FALSE(FocusRing::shownAt(restore).isEmpty()) << "the ring is back on Restore";

    // The save button: the keypad's Enter starts a capture; the focus comes back to it.
    auto *save = child<PanelButton>(panel.get(), "save-layout-button");
    save->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(save->hasFocus());
    Held scan = holdNext(FakeCall::Kind::applications);
    // The keypad's Enter comes with the keypad modifier, as a real keypad sends it.
    QTest::keyClick(save, Qt::Key_Enter, Qt::KeypadModifier);
    scan.reached();
    refresh();
    // Enter started a capture, not a restore.
    EXPECT_EQ(model->restoreStatus().busy, OperationKind::capturing);
    // While capturing, Save has given up the focus.
    EXPECT_FALSE(save->hasFocus());
    scan.release();
    ASSERT_TRUE(waitUntil([&] { return !model->restoreStatus().busy; }));
    refresh();
    // After the capture the focus is back on Save.
    EXPECT_EQ(panel->focusWidget(), save);

    // A row: Return selects its layout, and only selects.
    activate();
    QAbstractButton *deskRow = selectButton(rowOf(panel.get(), desk.id));
    deskRow->setFocus(Qt::TabFocusReason);
    // Return on a row selects it; busy stays empty, so no pass started.
    QTest::keyClick(deskRow, Qt::Key_Return);
    EXPECT_EQ(model->settings().selectedLayoutID, desk.id);
    EXPECT_EQ(model->restoreStatus().busy, std::nullopt);
}

// The panel opens with the focus on its first action, ringed: Save Layout while no layout is
// saved, Restore once one is (the model selects it). A control that goes away hands the focus to
// that first action, never to the footer's Settings… or Quit: Save Layout goes with the first-run
// card once the first layout is saved, in an active panel (Qt would move the focus on) and in one
// that a window of its own stands in front of (Qt would pick the next control when it comes back).
TEST_F(PanelTest, TheFocusGoesToTheFirstActionWhenThePanelOpensAndWhenItsControlGoes)
{
    openPanel();
    showPanel();
    const auto activate = [&] {
        makeActive(panel.get());
        refresh();
    };
    // As the shell does each time the panel opens or takes the focus back.
    const auto open = [&] {
        // Focus on the panel with the reason the shell gives, then activation; the panel passes
        // the focus to its first action.
        panel->setFocus(Qt::ActiveWindowFocusReason);
        activate();
    };
    const auto focused = [&] {
        QWidget *widget = panel->focusWidget();
        return widget ? widget->objectName().toStdString() : std::string("nothing");
    };

    open();
    // With no layout the first action is the first-run card's Save.
    EXPECT_EQ(focused(), "first-run-save-button");
    EXPECT_EQ(panel->firstAction(), child<QWidget>(panel.get(), "first-run-save-button"));
    // The focus shows its ring from the start.
    EXPECT_FALSE(FocusRing::shownAt(panel->focusWidget()).isEmpty());

    // The first save, from the active panel: Restore has the focus and its ring.
    const Layout work = saveLayout("Work");
    refresh();
    ASSERT_EQ(model->settings().selectedLayoutID, work.id);
    // The focus moves to Restore, not to the next control in the chain.
    EXPECT_EQ(focused(), "restore-button");
    EXPECT_TRUE(child<QWidget>(panel.get(), "restore-button")->hasFocus());
    EXPECT_FALSE(FocusRing::shownAt(panel->focusWidget()).isEmpty());

    // The footer had the focus; the panel opens again: the first action has it.
    child<QWidget>(panel.get(), "settings-button")->setFocus(Qt::TabFocusReason);
    makeActive(nullptr);
    refresh();
    // Opened again, the panel gives the focus to its first action, Restore, and not back to
    // Settings.
    open();
    EXPECT_EQ(focused(), "restore-button");

    // Back to no layout, and the first save again while another window of the program is in
    // front (the save window): the panel, active again, has the focus on Restore.
    ASSERT_EQ(await(edits().deleteLayout(work.id)), std::nullopt);
    refresh();
    EXPECT_EQ(focused(), "first-run-save-button");
    QWidget front;
    // Never drawn on screen, yet able to be the active window in front of the panel.
    front.setAttribute(Qt::WA_DontShowOnScreen);
    front.show();
    makeActive(&front);
    refresh();
    // The first save happens while the other window is active.
    saveLayout("Desk");
    refresh();
    // Once it hides and the panel is active again, the focus is on Restore.
    front.hide();
    activate();
    EXPECT_EQ(focused(), "restore-button");
    EXPECT_TRUE(child<QWidget>(panel.get(), "restore-button")->hasFocus());
}

// The selected row's focus ring goes round the whole row face, outside its texts and its
// checkmark, never through them.
TEST_F(PanelTest, TheRowsFocusRingIsOutsideItsCheckmark)
{
    openPanel();
    const Layout work = saveLayout("Work");
    model->selectLayout(work.id);
    refresh();
    showPanel();
    makeActive(panel.get());
    refresh();
    LayoutRow *row = rowOf(panel.get(), work.id);
    QAbstractButton *select = selectButton(row);
    // The selected row's select button takes the focus by tab, so its ring shows.
    select->setFocus(Qt::TabFocusReason);
    refresh();
    // The ring's rectangle; the parts below are mapped into panel coordinates to be compared with
    // it.
    const QRect ring = FocusRing::shownAt(select);
    ASSERT_FALSE(ring.isEmpty());
    const auto inWindow = [&](const QWidget *widget) {
        return QRect(widget->mapTo(panel.get(), QPoint(0, 0)), widget->size());
    };
    // The ring shrunk by its stroke width on every side: the space the stroke encloses. With a
    // width of 2, a ring at (10, 10, 200, 40) leaves (12, 12, 196, 36).
    const QRect inside =
        ring.adjusted(FocusRing::width, FocusRing::width, -FocusRing::width, -FocusRing::width);
    // The checkmark, the name and the summary must each lie wholly inside that space.
    for (const char *name : {"layout-row-checkmark", "layout-row-name", "layout-row-summary"}) {
        const QRect part = inWindow(child<QWidget>(row, name));
        EXPECT_TRUE(inside.contains(part)) << name;
    }
}

// A shortcut takes room and the texts keep theirs: the header's summary stays whole beside a
// Restore button that carries the global shortcut (which then goes under its title), each row's
// badge goes where it cuts neither the name nor the summary, and a name too long for one line
// of the header takes a second, as it does after a rename.
TEST_F(PanelTest, ShortcutsLeaveNamesAndSummariesWhole)
{
    // Two screens, so the summary can count two displays.
    desktop.setScreens({screen(1, {0, 0, 1440, 900}, 1), screen(2, {1440, 0, 1920, 1080}, 2)}, 1);
    // A third window, on the second screen, joins the fixture's two.
    addApplication("com.example.viewer", "Viewer", {{1600, 100, 800, 600}});
    openPanel();
    // Quotes and an ampersand in the name, which the header must still show whole.
    const Layout work = saveLayout("Work “A” & Co");
    const Layout desk = saveLayout("Desk");
    const Layout plain = saveLayout("Plain");
    const quint32 shiftSuper = Shortcut::shift | Shortcut::command;
    const quint32 ctrlAltShift = Shortcut::control | Shortcut::option | Shortcut::shift;
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(Shortcut{40, shiftSuper}, work.id)),
              std::nullopt);
    ASSERT_EQ(await(shortcuts().setLayoutShortcut(Shortcut{96, ctrlAltShift}, desk.id)),
              std::nullopt);
    model->selectLayout(work.id);
    refresh();
    showPanel();

    // Whole means shown and not cut short at the label's current width.
    const auto whole = [](const LineLimitedLabel *label) {
        return label->isVisible() && !label->isTruncatedAt(label->width());
    };
    auto *summary = child<LineLimitedLabel>(panel.get(), "selected-layout-summary");
    auto *name = child<LineLimitedLabel>(panel.get(), "selected-layout-name");
    auto *restore = child<PanelButton>(panel.get(), "restore-button");
    // The fixture's two windows and the viewer make three, across both displays.
    EXPECT_EQ(summary->text(), "3 windows · 2 displays");
    // Without a global shortcut the Restore button keeps its note on one line.
    EXPECT_FALSE(restore->isNoteBelow()) << "without a global shortcut, one line as ever";

    // Key 111 with control, option and shift reads "Ctrl+Alt+Shift+F12".
    ASSERT_EQ(shortcuts().setGlobalShortcut(Shortcut{111, ctrlAltShift}), std::nullopt);
    refresh();
    // The panel takes the size its content asks for before widths are judged.
    panel->adjustSize();
    refresh();
    EXPECT_EQ(restore->trailingNote(), "Ctrl+Alt+Shift+F12");
    EXPECT_TRUE(whole(summary)) << "the summary beside Restore and its shortcut";
    EXPECT_TRUE(whole(name));
    EXPECT_EQ(restore->accessibleName(), "Restore layout, shortcut Ctrl+Alt+Shift+F12");
    // A shorter one goes under "Restore" beside the texts.
    ASSERT_EQ(shortcuts().setGlobalShortcut(Shortcut{15, Shortcut::control | Shortcut::option}),
              std::nullopt);
    refresh();
    panel->adjustSize();
    refresh();
    EXPECT_EQ(restore->trailingNote(), "Ctrl+Alt+R");
    EXPECT_TRUE(whole(summary));
    EXPECT_TRUE(whole(name));

    // Work and Desk carry shortcuts and Plain none; every row must keep its name and summary
    // whole.
    for (const Layout &layout : {work, desk, plain}) {
        SCOPED_TRACE(layout.name.toStdString());
        LayoutRow *row = rowOf(panel.get(), layout.id);
        const auto *rowName = child<LineLimitedLabel>(row, "layout-row-name");
        const auto *rowSummary = child<LineLimitedLabel>(row, "layout-row-summary");
        EXPECT_TRUE(whole(rowName));
        EXPECT_TRUE(whole(rowSummary));
        // A row with a badge places it inside the row and clear of both texts; one without reports
        // no badge place.
        if (const auto *badge = row->findChild<ShortcutBadge *>("layout-row-badge")) {
            const QRect badgeRect(badge->mapTo(row, QPoint(0, 0)), badge->size());
            // Cast to a common pointer type so both texts fit one initializer list.
            for (const QWidget *text : {static_cast<const QWidget *>(rowName),
                                        static_cast<const QWidget *>(rowSummary)}) {
                const QRect textRect(text->mapTo(row, QPoint(0, 0)), text->size());
                EXPECT_FALSE(badgeRect.intersects(textRect)) << "the badge lies over a text";
            }
            EXPECT_TRUE(row->rect().contains(badgeRect));
        } else {
            EXPECT_EQ(row->shownBadgePlace(), LayoutRow::BadgePlace::none);
        }
    }

    // Renamed to a name one line of the header cannot hold: it takes a second line there; the
    // row, one line by design, ends it with "…" and keeps it whole in its help and its name.
    const QString longName = "Work and the Long Afternoon Project";
    // The rename is awaited, so the new name is saved before the panel refreshes.
    ASSERT_EQ(await(edits().renameLayout(work.id, longName)), std::nullopt);
    refresh();
    panel->adjustSize();
    refresh();
    EXPECT_TRUE(whole(name));
    // The header splits the long name into two lines at its current width and still shows it
    // whole.
    EXPECT_EQ(name->linesAt(name->width()).size(), 2);
    EXPECT_TRUE(name->toolTip().contains(longName));
    EXPECT_EQ(name->accessibleName(), longName);
    LayoutRow *renamed = rowOf(panel.get(), work.id);
    // The row cuts its one line with "…", but its spoken name and tooltip carry the full name.
    EXPECT_TRUE(selectButton(renamed)->accessibleName().startsWith(longName));
    EXPECT_TRUE(renamed->toolTip().contains(longName));
}
