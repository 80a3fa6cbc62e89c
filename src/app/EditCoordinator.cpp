/*
 * Edits the saved data through the layout store: exclusions, a layout's saved windows, a layout's
 * name, deleting a layout, and a layout's link to the connected displays. Every edit first checks
 * its own conditions, then enters the gate in `beginMutation`, which adds the edit's scope to the
 * published `pendingMutations` set. `storeEdit` then runs one write and reload through
 * `StorageUpkeep` and takes the scope out again. Each early return after the gate calls
 * `endMutation` itself. Edits that change other state afterwards hold a `QPointer` to the model's
 * lifetime object and touch nothing once it is gone.
 */
#include "app/EditCoordinator.h"

#include "app/AppEnvironment.h"
#include "app/AppLog.h"
#include "app/Attempt.h"
#include "app/EditHost.h"
#include "app/StorageUpkeep.h"

#include "model/BidiText.h"
#include "model/Topology.h"
#include "storage/LayoutStore.h"

#include <QPointer>

#include <cmath>

namespace ostrel {

EditCoordinator::EditCoordinator(Links links)
    : host_(links.host)
    , saved_(links.saved)
    , requests_(links.requests)
    , storage_(links.storage)
{
}

// --- The edit gate -------------------------------------------------------------------------

std::optional<Refusal> EditCoordinator::beginMutation(const MutationScope &scope)
{
    // While the store (re)opens, nothing may write to it: an edit would reach a store that is
    // about to be replaced.
    if (host_.guard().blocks(Obstacle::storeUnavailable)) {
        return refusalText::storageUnavailable();
    }
    // Scopes are compared whole, so a second request for the same scope is refused while the first
    // is pending. Edits with different scopes, such as renaming one layout while another is
    // deleted, may run at the same time.
    if (saved_->pendingMutations.contains(scope)) {
        return QStringLiteral("That change is already in progress.");
    }
    // A pending reset scope blocks every other edit, whatever its scope.
    if (saved_->pendingMutations.contains(MutationScope::reset())) {
        return QStringLiteral("Saved layouts are being reset. Wait for it to finish.");
    }
    if (host_.restoreStatus().busy) {
        return refusalText::waitForCurrentOperation();
    }
    // The set is copied, changed and handed back through `set` so that the change is published as
    // one new value.
    QSet<MutationScope> pending = saved_->pendingMutations;
    pending.insert(scope);
    saved_.set(&SavedData::pendingMutations, std::move(pending));
    return std::nullopt;
}

void EditCoordinator::endMutation(const MutationScope &scope)
{
    // Ending a scope that is not pending changes nothing and publishes nothing, so a second call
    // for the same scope does no harm.
    if (!saved_->pendingMutations.contains(scope)) {
        return;
    }
    QSet<MutationScope> pending = saved_->pendingMutations;
    pending.remove(scope);
    saved_.set(&SavedData::pendingMutations, std::move(pending));
}

// --- Edits -----------------------------------------------------------------------------------

QCoro::Task<std::optional<Refusal>> EditCoordinator::storeEdit(MutationScope scope,
                                                               StoreWrite write, StoreReload reload)
{
    // `attempt` ties the write to the model's lifetime. `ownerGone` reports that the model ended
    // during the await, and `failure` holds the error text of a failed write or reload.
    const Attempt<> outcome = co_await attempt(
        &host_.lifetime(), storage_.writeAndReload(storage_.store(), std::move(write), reload));
    if (outcome.failure) {
        qCWarning(appLog).noquote() << "A change to the saved data failed:" << *outcome.failure;
    }
    // Once the model has ended, `saved_` may no longer be touched, so the scope is left as it is.
    if (!outcome.ownerGone) {
        endMutation(scope);
    }
    co_return outcome.failure;
}

std::optional<Refusal> EditCoordinator::exclusionChecks() const
{
    // A missing store is reported before the guard's state. `first` returns the earliest listed
    // obstacle that blocks, so with both busy and a pending exclusion set, the busy text is the
    // one returned.
    if (!storage_.store()) {
        return refusalText::storageUnavailable();
    }
    if (const std::optional<Obstacle> obstacle =
            host_.guard().first({Obstacle::busy, Obstacle::pendingExclusion})) {
        return *obstacle == Obstacle::busy
            ? QStringLiteral("Wait for the current operation before changing exclusions.")
            : QStringLiteral("Wait for the current exclusion change to finish.");
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Refusal>> EditCoordinator::excludeApp(QString bundleID, QString appName)
{
    if (const std::optional<Refusal> refusal = exclusionChecks()) {
        co_return refusal;
    }
    const MutationScope scope = MutationScope::exclusion(bundleID);
    if (const std::optional<Refusal> refusal = beginMutation(scope)) {
        co_return refusal;
    }
    // Taken before the await; a null pointer afterwards means the model ended, and nothing else is
    // touched.
    QPointer<QObject> self(&host_.lifetime());
    QCoro::Task<std::optional<Refusal>> editing = storeEdit(
        scope,
        [bundleID, appName](LayoutStore &store) { return store.addExclusion(bundleID, appName); },
        StoreReload::exclusions);
    const std::optional<Refusal> failure = co_await editing;
    if (!self || failure) {
        co_return failure;
    }
    // The waiting capture loses the newly excluded application's windows at once.
    if (requests_->pendingCapture) {
        CapturePreview preview = *requests_->pendingCapture;
        // `erase` returns the next element, so the iterator is advanced only when nothing was
        // removed.
        for (auto it = preview.entries.begin(); it != preview.entries.end();) {
            if (it->bundleID == bundleID) {
                preview.references.remove(it->id);
                it = preview.entries.erase(it);
            } else {
                ++it;
            }
        }
        requests_.set(&WindowRequests::pendingCapture, std::move(preview));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Refusal>> EditCoordinator::removeExclusion(QString bundleID)
{
    if (const std::optional<Refusal> refusal = exclusionChecks()) {
        co_return refusal;
    }
    const MutationScope scope = MutationScope::exclusion(bundleID);
    if (const std::optional<Refusal> refusal = beginMutation(scope)) {
        co_return refusal;
    }
    QCoro::Task<std::optional<Refusal>> editing = storeEdit(
        scope, [bundleID](LayoutStore &store) { return store.removeExclusion(bundleID); },
        StoreReload::exclusions);
    co_return co_await editing;
}

QCoro::Task<std::optional<Refusal>> EditCoordinator::removeEntry(QUuid layoutID, QUuid entryID)
{
    if (!storage_.store()) {
        co_return refusalText::storageUnavailable();
    }
    // A missing layout is refused before the gate, so no scope is recorded for it.
    if (!host_.savedData().layout(layoutID)) {
        co_return refusalText::layoutUnavailable();
    }
    const MutationScope scope = MutationScope::removeEntry(layoutID, entryID);
    if (const std::optional<Refusal> refusal = beginMutation(scope)) {
        co_return refusal;
    }
    QPointer<QObject> self(&host_.lifetime());
    QCoro::Task<std::optional<Refusal>> editing = storeEdit(
        scope,
        [layoutID, entryID](LayoutStore &store) { return store.removeEntry(layoutID, entryID); },
        StoreReload::layouts);
    const std::optional<Refusal> failure = co_await editing;
    if (!self || failure) {
        co_return failure;
    }
    // Runs only after a successful write and reload, so session references can be checked against
    // layouts that no longer hold the entry.
    host_.pruneSessionReferences();
    co_return std::nullopt;
}

QCoro::Task<std::optional<Refusal>> EditCoordinator::renameLayout(QUuid id, QString name)
{
    if (!storage_.store()) {
        co_return refusalText::storageUnavailable();
    }
    // Whitespace around the name is dropped before any test: "  Work " is stored as "Work", and a
    // name of only spaces is refused.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        co_return QStringLiteral("Enter a layout name.");
    }
    const std::optional<Layout> renamed = host_.savedData().layout(id);
    if (!renamed) {
        co_return refusalText::layoutUnavailable();
    }
    // An unchanged name succeeds without passing the gate or writing. Renaming "Work" to " Work "
    // trims to the same name and returns here.
    if (renamed->name == trimmed) {
        co_return std::nullopt;
    }
    const MutationScope scope = MutationScope::rename(id);
    if (const std::optional<Refusal> refusal = beginMutation(scope)) {
        co_return refusal;
    }
    QCoro::Task<std::optional<Refusal>> editing = storeEdit(
        scope, [id, trimmed](LayoutStore &store) { return store.renameLayout(id, trimmed); },
        StoreReload::layouts);
    co_return co_await editing;
}

QCoro::Task<std::optional<Refusal>> EditCoordinator::deleteLayout(QUuid id)
{
    if (!storage_.store()) {
        co_return refusalText::storageUnavailable();
    }
    const MutationScope scope = MutationScope::deleteLayout(id);
    if (const std::optional<Refusal> refusal = beginMutation(scope)) {
        co_return refusal;
    }
    QPointer<QObject> self(&host_.lifetime());
    QCoro::Task<std::optional<Refusal>> editing = storeEdit(
        scope, [id](LayoutStore &store) { return store.deleteLayout(id); }, StoreReload::layouts);
    const std::optional<Refusal> failure = co_await editing;
    if (!self || failure) {
        co_return failure;
    }
    // `saved_` has been reloaded by now, so the selection moves to the first remaining layout, or
    // to none when the list is empty.
    if (host_.settings().selectedLayoutID == id) {
        host_.setSelectedLayoutID(saved_->layouts.isEmpty()
                                      ? std::nullopt
                                      : std::optional<QUuid>(saved_->layouts.first().id));
    }
    if (requests_->manageLayoutID == id) {
        host_.setManageLayoutID(std::nullopt);
    }
    // The session references, the layout selection and the hot keys are brought in line with the
    // reloaded layouts only after the write has succeeded.
    host_.pruneSessionReferences();
    host_.configureShortcuts();
    co_return std::nullopt;
}

// --- Automation links ------------------------------------------------------------------------

namespace {

// An older layout's displays, whose frames were only inferred, may be linked to the connected
// ones when they are the same displays with the same pixels and (nearly) the same scale.
bool sameDisplaysAgain(const Layout &saved, const QList<CurrentDisplay> &connected)
{
    // The sets of display keys must be equal first, so an added or missing display fails before
    // any size is compared.
    QSet<QString> connectedKeys;
    for (const CurrentDisplay &display : connected) {
        connectedKeys.insert(display.identity.key());
    }
    if (saved.displayKeys() != connectedKeys) {
        return false;
    }
    // Pixel sizes must match exactly and scales may differ by at most 0.01: 2.0 against 2.005
    // passes, 2.0 against 1.0 fails. Written as a negated `<=`, a NaN difference also fails.
    for (const DisplaySnapshot &snapshot : saved.displays) {
        const auto match =
            std::find_if(connected.begin(), connected.end(), [&](const CurrentDisplay &display) {
                return display.identity.key() == snapshot.id();
            });
        if (match == connected.end() || match->pixelWidth != snapshot.pixelWidth
            || match->pixelHeight != snapshot.pixelHeight
            || !(std::abs(match->scale - snapshot.scale) <= 0.01)) {
            return false;
        }
    }
    return true;
}

} // namespace

QCoro::Task<std::optional<Refusal>> EditCoordinator::associateAutomation(QUuid layoutID)
{
    const std::optional<Layout> linked = host_.savedData().layout(layoutID);
    if (!linked) {
        co_return refusalText::layoutUnavailable();
    }
    if (!storage_.store()) {
        co_return refusalText::storageUnavailable();
    }
    const MutationScope scope = MutationScope::automation(layoutID);
    if (const std::optional<Refusal> refusal = beginMutation(scope)) {
        co_return refusal;
    }
    const QList<CurrentDisplay> connected = host_.currentDisplays();
    // From here on, every refusal ends the scope it opened, or the layout's automation scope would
    // stay pending and block later links.
    if (connected.isEmpty()) {
        endMutation(scope);
        co_return QStringLiteral("No displays are available.");
    }
    const QString savedSignature = Topology::signature(linked->displays);
    const QString currentSignature = Topology::signature(connected);
    // Inferred frames make the link rewrite the saved displays even when the signatures already
    // match.
    const bool inferred = std::any_of(linked->displays.begin(), linked->displays.end(),
                                      [](const DisplaySnapshot &d) { return d.frameInferred; });
    bool refreshing = inferred;
    // A different signature is accepted only for a layout with inferred frames whose displays
    // `sameDisplaysAgain` accepts. The link then refreshes the saved displays.
    if (savedSignature != currentSignature) {
        if (!inferred || !sameDisplaysAgain(*linked, connected)) {
            endMutation(scope);
            co_return QStringLiteral("Connect the original displays, then link this layout.");
        }
        refreshing = true;
    }
    // At most one enabled layout is linked to a given signature. The layout being linked is
    // skipped by its id, so linking it again does not refuse itself.
    for (const Layout &other : saved_->layouts) {
        if (other.id != layoutID && other.automationEnabled
            && other.automationTopologySignature == currentSignature) {
            endMutation(scope);
            co_return QStringLiteral("“") + BidiText::isolated(other.name)
                + QStringLiteral("” is already linked to these displays.");
        }
    }
    StoreWrite write;
    // The new snapshots are taken from the connected displays and marked as not inferred, so later
    // descriptions and links treat them as confirmed.
    if (refreshing) {
        QList<DisplaySnapshot> snapshots;
        for (const CurrentDisplay &display : connected) {
            DisplaySnapshot snapshot = DisplaySnapshot::fromCurrent(display);
            snapshot.frameInferred = false;
            snapshots.append(snapshot);
        }
        // The lambdas capture by value, so each write carries its own copies of the ids, snapshots
        // and signature when `storeEdit` runs it.
        write = [layoutID, snapshots, currentSignature](LayoutStore &store) {
            return store.reassociateAutomation(layoutID, snapshots, currentSignature);
        };
    } else {
        write = [layoutID, currentSignature](LayoutStore &store) {
            return store.updateAutomation(layoutID, true, currentSignature);
        };
    }
    QCoro::Task<std::optional<Refusal>> editing = storeEdit(scope, write, StoreReload::layouts);
    co_return co_await editing;
}

QCoro::Task<std::optional<Refusal>> EditCoordinator::clearAutomation(QUuid layoutID)
{
    if (!storage_.store()) {
        co_return refusalText::storageUnavailable();
    }
    const MutationScope scope = MutationScope::automation(layoutID);
    if (const std::optional<Refusal> refusal = beginMutation(scope)) {
        co_return refusal;
    }
    QCoro::Task<std::optional<Refusal>> editing = storeEdit(
        scope,
        [layoutID](LayoutStore &store) {
            // Unlinking turns automation off and clears the stored signature in the same write.
            return store.updateAutomation(layoutID, false, std::nullopt);
        },
        StoreReload::layouts);
    co_return co_await editing;
}

QString EditCoordinator::automationDescription(const Layout &described) const
{
    // Without a stored signature the layout is not linked. Any inferred frame marks it as an older
    // layout that linking would confirm.
    if (!described.automationTopologySignature) {
        const bool inferred = std::any_of(described.displays.begin(), described.displays.end(),
                                          [](const DisplaySnapshot &d) { return d.frameInferred; });
        return inferred ? QStringLiteral("Older layout — link to confirm displays")
                        : QStringLiteral("Not linked");
    }
    // The current signature is computed on each call, so the text follows the displays connected
    // at that moment.
    return *described.automationTopologySignature == Topology::signature(host_.currentDisplays())
        ? QStringLiteral("Linked to these displays")
        : QStringLiteral("Linked to another display setup");
}

} // namespace ostrel
