/*
 * Builds the panel's user-facing strings from model values: counts, help for the restore and
 * capture buttons that names why an action is unavailable, progress and result lines, accessible
 * names and spoken announcements. Every function is static and depends only on its arguments. The
 * visible texts that quote a layout name pass it through BidiText::isolated. A shortcut appears
 * only when the state holds an active global shortcut, formatted with the given key labels.
 */
#include "ui/panel/PanelTexts.h"

#include "model/BidiText.h"
#include "model/EntryResult.h"
#include "model/Layout.h"
#include "model/RestoreProgress.h"
#include "model/RestoreResult.h"
#include "model/ShortcutFormatter.h"
#include "model/UndoInfo.h"
#include "model/UserFacingError.h"
#include "ui/panel/PanelState.h"

namespace ostrel {

namespace {

// Exactly 1 takes the singular: "1 window", "0 windows", "3 windows".
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// Nullopt when no global shortcut is active; otherwise the formatter names it using labels.
std::optional<QString> globalShortcutText(const PanelState &state, KeyLabelSource *labels)
{
    if (!state.shortcuts.activeGlobalShortcut) {
        return std::nullopt;
    }
    return ShortcutFormatter::text(*state.shortcuts.activeGlobalShortcut, labels);
}

} // namespace

// Reads for example "3 windows · 2 displays".
QString PanelTexts::layoutSummary(const Layout &layout)
{
    return counted(layout.entries.size(), QStringLiteral("window"), QStringLiteral("windows"))
        + QStringLiteral(" · ")
        + counted(layout.displays.size(), QStringLiteral("display"), QStringLiteral("displays"));
}

// An unavailable restore explains why; an available one also names its shortcut when there is one.
QString PanelTexts::restoreHelp(const PanelState &state, KeyLabelSource *labels)
{
    if (!state.canRestore) {
        return restoreDisabledHelp(state);
    }
    if (const std::optional<QString> shortcut = globalShortcutText(state, labels)) {
        return QStringLiteral("Restore this layout (") + *shortcut + QLatin1Char(')');
    }
    return QStringLiteral("Restore this layout");
}

// The checks run in order and the first that matches wins: trust, then no selection, a pending
// application change, a busy restore and a storage problem, then the generic text.
QString PanelTexts::restoreDisabledHelp(const PanelState &state)
{
    if (!state.session.permissionTrusted) {
        return state.session.access.restoreHelp;
    }
    if (!state.selectedLayout) {
        return QStringLiteral("Choose a layout to restore");
    }
    if (state.hasPendingExclusionMutation) {
        return QStringLiteral("Wait for the application change to finish");
    }
    if (state.restore.busy) {
        return QStringLiteral("Wait for the current operation to finish");
    }
    return state.storage.storageProblem ? QStringLiteral("Saved layouts are unavailable")
                                        : QStringLiteral("Restore is unavailable");
}

// While a restore is running, the name says so and leaves out the shortcut.
QString PanelTexts::restoreAccessibleName(const PanelState &state, KeyLabelSource *labels)
{
    if (state.isBusyWith(OperationKind::restoring)) {
        return QStringLiteral("Restoring layout");
    }
    if (const std::optional<QString> shortcut = globalShortcutText(state, labels)) {
        return QStringLiteral("Restore layout, shortcut ") + *shortcut;
    }
    return QStringLiteral("Restore layout");
}

QString PanelTexts::captureHelp(const PanelState &state)
{
    return state.canCapture ? QStringLiteral("Save the open windows as a layout")
                            : captureDisabledHelp(state);
}

// Follows the same order as restore, without the selection check; a running capture is named
// before the generic busy text.
QString PanelTexts::captureDisabledHelp(const PanelState &state)
{
    if (!state.session.permissionTrusted) {
        return state.session.access.captureHelp;
    }
    if (state.hasPendingExclusionMutation) {
        return QStringLiteral("Wait for the application change to finish");
    }
    if (state.isBusyWith(OperationKind::capturing)) {
        return QStringLiteral("Capturing windows…");
    }
    if (state.restore.busy) {
        return QStringLiteral("Wait for the current operation to finish");
    }
    if (state.storage.storageProblem) {
        return QStringLiteral("Saved layouts are unavailable");
    }
    return QStringLiteral("Capture is unavailable");
}

QString PanelTexts::progressTitle(const RestoreProgress &progress,
                                  std::optional<OperationKind> busy)
{
    // Compares the optional with a value, so no busy operation falls through to the restoring
    // title.
    if (busy == OperationKind::undoing) {
        return QStringLiteral("Undoing…");
    }
    return QStringLiteral("Restoring “") + BidiText::isolated(progress.layoutName)
        + QStringLiteral("”…");
}

// Reads for example "2 of 5 windows processed".
QString PanelTexts::progressValue(const RestoreProgress &progress)
{
    return QString::number(progress.completed) + QStringLiteral(" of ")
        + QString::number(progress.total) + QStringLiteral(" windows processed");
}

QString PanelTexts::resultAccessibleName(const RestoreResult &result)
{
    return QStringLiteral("Last result: ") + result.summary;
}

QString PanelTexts::resultKindLine(const RestoreResult &result)
{
    // Reads for example "Undo · " followed by the isolated layout name.
    return (result.kind == ResultKind::undo ? QStringLiteral("Undo") : QStringLiteral("Restore"))
        + QStringLiteral(" · ") + BidiText::isolated(result.layoutName);
}

QString PanelTexts::undoText(const UndoInfo &undo)
{
    // Reads "Undo: 1 window", with " · retry" added when the undo was partial.
    QString text = QStringLiteral("Undo: ")
        + counted(undo.entryCount, QStringLiteral("window"), QStringLiteral("windows"));
    if (undo.partial) {
        text += QStringLiteral(" · retry");
    }
    return text;
}

QString PanelTexts::outcomeWord(EntryOutcome outcome)
{
    switch (outcome) {
    case EntryOutcome::restored:
        return QStringLiteral("Restored");
    case EntryOutcome::adjusted:
        return QStringLiteral("Adjusted by app");
    case EntryOutcome::notOpen:
        return QStringLiteral("Not open");
    case EntryOutcome::needsSelection:
        return QStringLiteral("Needs selection");
    case EntryOutcome::excluded:
        return QStringLiteral("Excluded");
    case EntryOutcome::failed:
        return QStringLiteral("Failed");
    case EntryOutcome::cancelled:
        return QStringLiteral("Cancelled");
    case EntryOutcome::deferred:
        return QStringLiteral("Deferred");
    case EntryOutcome::skipped:
        return QStringLiteral("Skipped");
    }
    // Values not listed above give an empty string.
    return {};
}

QString PanelTexts::entryAccessibleName(const EntryResult &entry)
{
    // Reads as the entry's label, then a comma, then its outcome word.
    return entry.label + QStringLiteral(", ") + outcomeWord(entry.outcome);
}

QString PanelTexts::resultAnnouncement(const RestoreResult &result)
{
    // The result's own summary follows the finished sentence.
    return (result.kind == ResultKind::undo ? QStringLiteral("Undo") : QStringLiteral("Restore"))
        + QStringLiteral(" finished. ") + result.summary;
}

QString PanelTexts::errorAnnouncement(const UserFacingError &error)
{
    return error.title + QStringLiteral(". ") + error.message;
}

QString PanelTexts::rowAccessibleName(const Layout &layout, bool selected)
{
    // Reads for example "Work, 3 windows, selected", using the raw name.
    return layout.name + QStringLiteral(", ") + QString::number(layout.entries.size())
        + QStringLiteral(" windows, ")
        + (selected ? QStringLiteral("selected") : QStringLiteral("not selected"));
}

QString PanelTexts::rowActionsAccessibleName(const Layout &layout)
{
    return QStringLiteral("More actions for ") + layout.name;
}

QString PanelTexts::deleteConfirmationMessage(const QString &layoutName)
{
    // The name is isolated so its direction cannot reorder the quotes and question mark around it.
    return QStringLiteral("Delete “") + BidiText::isolated(layoutName)
        + QStringLiteral("”? Your windows stay open.");
}

QString PanelTexts::deleteFailureTitle(const QString &layoutName)
{
    return QStringLiteral("Couldn’t Delete “") + BidiText::isolated(layoutName)
        + QStringLiteral("”");
}

} // namespace ostrel
