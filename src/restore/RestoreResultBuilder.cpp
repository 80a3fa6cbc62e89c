/*
 * Builds each entry's result and the one summary line for restore and undo passes. `entryResult`
 * copies an entry's identity onto an outcome and detail. `inLayoutOrder` turns the outcomes, keyed
 * by entry id, back into the layout's order. `makeSummary` counts outcomes into a line joined by "
 * · ". `permissionFailure` and `finishCancelledScan` build whole results for passes that stop
 * early, and both build on `entryResult`.
 */
#include "restore/RestoreResultBuilder.h"

#include <QStringList>

namespace ostrel {

QString RestoreResultBuilder::makeSummary(const QList<EntryResult> &entries, bool wasCancelled,
                                          bool permissionLost)
{
    // Lost access decides the line alone: no counts are shown, even for windows that already
    // moved.
    if (permissionLost) {
        return QStringLiteral("Window access was lost");
    }
    const qint64 restored = countOutcome(entries, EntryOutcome::restored);
    const qint64 adjusted = countOutcome(entries, EntryOutcome::adjusted);
    const qint64 notOpen = countOutcome(entries, EntryOutcome::notOpen);
    const qint64 needsSelection = countOutcome(entries, EntryOutcome::needsSelection);
    const qint64 failed = countOutcome(entries, EntryOutcome::failed);
    const qint64 excluded = countOutcome(entries, EntryOutcome::excluded);
    const qint64 cancelled = countOutcome(entries, EntryOutcome::cancelled);
    const qint64 deferred = countOutcome(entries, EntryOutcome::deferred);
    const qint64 skipped = countOutcome(entries, EntryOutcome::skipped);

    const QString nothingOpen = QStringLiteral("No matching open windows");
    // Only when every counted entry is not open, apart from exclusions, does the line say no
    // windows matched; e.g. 3 not open and 1 excluded gives "No matching open windows · 1
    // excluded".
    if (restored == 0 && adjusted == 0 && needsSelection == 0 && failed == 0 && cancelled == 0
        && deferred == 0 && skipped == 0 && notOpen > 0) {
        return excluded == 0 ? nothingOpen
                             : nothingOpen + QStringLiteral(" · %1 excluded").arg(excluded);
    }

    QStringList parts;
    const auto add = [&parts](qint64 n, const QString &suffix) {
        if (n > 0) {
            parts.append(QString::number(n) + suffix);
        }
    };
    // The parts keep this fixed order whatever the entries' order, and zero counts are left out;
    // e.g. 2 restored and 1 failed gives "2 restored · 1 failed".
    add(restored, QStringLiteral(" restored"));
    add(adjusted, QStringLiteral(" adjusted"));
    add(notOpen, QStringLiteral(" not open"));
    // One entry reads "1 needs selection"; two read "2 need selection".
    if (needsSelection == 1) {
        parts.append(QStringLiteral("1 needs selection"));
    } else {
        add(needsSelection, QStringLiteral(" need selection"));
    }
    add(failed, QStringLiteral(" failed"));
    add(excluded, QStringLiteral(" excluded"));
    add(cancelled, QStringLiteral(" cancelled"));
    add(deferred, QStringLiteral(" deferred"));
    add(skipped, QStringLiteral(" skipped"));

    // An empty entry list lands here: "Cancelled" for a cancelled pass, otherwise the no-windows
    // line.
    if (parts.isEmpty()) {
        return wasCancelled ? QStringLiteral("Cancelled") : nothingOpen;
    }
    const QString line = parts.join(QStringLiteral(" · "));
    // A cancelled pass leads with it, e.g. "Cancelled · 1 restored · 2 cancelled".
    return wasCancelled ? QStringLiteral("Cancelled · ") + line : line;
}

EntryResult RestoreResultBuilder::entryResult(const WindowEntry &entry, EntryOutcome outcome,
                                              const QString &detail)
{
    EntryResult result;
    result.entryID = entry.id;
    result.label = entry.label();
    result.appName = entry.appName;
    result.bundleID = entry.bundleID;
    result.outcome = outcome;
    result.detail = detail;
    return result;
}

QList<EntryResult> RestoreResultBuilder::inLayoutOrder(const Layout &layout,
                                                       const QHash<QUuid, EntryResult> &output)
{
    QList<EntryResult> ordered;
    // The order comes from the layout rather than the hash. Entries without an outcome are
    // dropped, and outcomes for ids not in the layout are never returned.
    for (const WindowEntry &entry : layout.entries) {
        const auto it = output.constFind(entry.id);
        if (it != output.constEnd()) {
            ordered.append(it.value());
        }
    }
    return ordered;
}

RestoreResult RestoreResultBuilder::permissionFailure(const QString &layoutName,
                                                      const QList<WindowEntry> &entries,
                                                      ResultKind kind)
{
    QList<EntryResult> results;
    results.reserve(entries.size());
    // Every entry fails with the same detail. The summary is set here rather than by
    // `makeSummary`, which would say "Window access was lost".
    for (const WindowEntry &entry : entries) {
        results.append(
            entryResult(entry, EntryOutcome::failed, QStringLiteral("Window access is off")));
    }
    return RestoreResult::make({.kind = kind,
                                .layoutName = layoutName,
                                .entries = results,
                                .summary = QStringLiteral("Window access is off"),
                                .permissionLost = true});
}

RestoreResult RestoreResultBuilder::finishCancelledScan(const Layout &layout,
                                                        const QList<WindowEntry> &pending,
                                                        QHash<QUuid, EntryResult> &output,
                                                        const QUuid &operationID)
{
    // Entries that already have an outcome, such as those settled before the scan, keep it.
    // `output` is changed in place, so the caller sees the added cancellations.
    for (const WindowEntry &entry : pending) {
        if (!output.contains(entry.id)) {
            output.insert(entry.id,
                          entryResult(entry, EntryOutcome::cancelled,
                                      QStringLiteral("Cancelled before the window scan finished")));
        }
    }
    const QList<EntryResult> entries = inLayoutOrder(layout, output);
    // `makeSummary` is told the pass was cancelled, so the line leads with "Cancelled".
    return RestoreResult::make({.kind = ResultKind::restore,
                                .layoutID = layout.id,
                                .operationID = operationID,
                                .layoutName = layout.name,
                                .entries = entries,
                                .summary = makeSummary(entries, true, false),
                                .wasCancelled = true});
}

} // namespace ostrel
