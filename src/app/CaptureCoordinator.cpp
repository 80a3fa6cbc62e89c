/*
 * Captures the open windows into a pending preview, saves that preview as a new layout or over an
 * existing one of the same name, and replaces a saved layout's windows with the current ones. Each
 * public coroutine checks the host's obstacles, marks the host busy and awaits its work through
 * attempt() tied to the host's lifetime object. When the owner is gone it returns without touching
 * anything. Otherwise it clears busy on success and on failure alike. writeCapture and captureOver
 * do the store work and reload the layouts, checking a QPointer to that lifetime object after each
 * await.
 */
#include "app/CaptureCoordinator.h"

#include "app/AppEnvironment.h"
#include "app/AppLog.h"
#include "app/Attempt.h"
#include "app/CaptureHost.h"
#include "app/StorageUpkeep.h"

#include "model/BidiText.h"
#include "model/CaptureError.h"
#include "platform/WindowService.h"
#include "storage/ErrorDescription.h"
#include "storage/LayoutStore.h"

#include <QPointer>

#include <exception>

namespace ostrel {

namespace {

// Shown when a store replacement reports that the layout lost its automation link; used by both
// writeCapture and captureOver.
const QString replacementUnlinkedNotice =
    QStringLiteral("The display setup changed. Link this layout again in Layout details to use "
                   "automation.");

// What the save button's alert says about a failed capture; missing access in the desktop's
// words. The log keeps what happened, most of all where the alert can only speak in general terms.
QString captureAlertMessage(const std::exception_ptr &error, const AccessTexts &access)
{
    // Rethrown so the catch clauses can sort the error by type; a permission denial gets the
    // host's access wording instead of the capture's own description.
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError &capture) {
        if (capture.kind() == CaptureError::Kind::permissionDenied) {
            return access.readWindows;
        }
        return capture.errorDescription();
    } catch (const std::exception &other) {
        // Not a failure the capture knows how to name: the alert stays general, the log keeps it.
        qCWarning(appLog) << "Reading the open windows failed unexpectedly:" << other.what();
    } catch (...) {
        qCWarning(appLog, "Reading the open windows failed unexpectedly.");
    }
    // Reached for any error that is not a CaptureError, after it has been logged.
    return QStringLiteral("Ostrel couldn’t read the open windows. Try again, and check Window "
                          "Access in Settings if it keeps happening.");
}

// True only for a CaptureError of kind permissionDenied; any other exception gives false.
bool isPermissionDenied(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError &capture) {
        return capture.kind() == CaptureError::Kind::permissionDenied;
    } catch (...) {
        return false;
    }
}

} // namespace

CaptureCoordinator::CaptureCoordinator(Links links)
    : host_(links.host)
    , requests_(links.requests)
    , saved_(links.saved)
    , windows_(links.windows)
    , storage_(links.storage)
{
}

QCoro::Task<bool> CaptureCoordinator::beginSave()
{
    // A storage problem refuses without a word: the panel shows it already.
    if (const std::optional<Obstacle> obstacle =
            host_.guard().first({Obstacle::pendingExclusion, Obstacle::permission, Obstacle::busy,
                                 Obstacle::storageProblem})) {
        // The obstacle reported is the first that blocks, in the listed order.
        host_.publishRefusal(RefusedCommand::capture, *obstacle);
        co_return false;
    }
    // The guard can pass while no store is open; the alert then uses the storage problem's message
    // if there is one.
    if (!storage_.store()) {
        const std::optional<StorageProblem> &problem = host_.storageStatus().storageProblem;
        host_.publishAlert(QStringLiteral("Storage Unavailable"),
                           problem ? problem->message
                                   : QStringLiteral("Saved layouts are not available."));
        co_return false;
    }
    // From here on, every path except ownerGone clears busy before it returns.
    host_.setBusy(OperationKind::capturing);
    const Attempt<CapturePreview> captured = co_await attempt(
        &host_.lifetime(),
        windows_.capture(host_.currentDisplays(), saved_->excludedBundleIDs(), nullptr));
    // The model is gone, so busy is left as it is and nothing is published.
    if (captured.ownerGone) {
        co_return false;
    }
    if (captured.error) {
        // The host learns of the lost access before the alert is shown.
        if (isPermissionDenied(captured.error)) {
            host_.permissionLost();
        }
        host_.publishAlert(QStringLiteral("Couldn’t Capture Windows"),
                           captureAlertMessage(captured.error, host_.session().access));
        host_.setBusy(std::nullopt);
        co_return false;
    }
    // Replaces any earlier pending capture.
    requests_.set(&WindowRequests::pendingCapture, *captured.value);
    host_.setBusy(std::nullopt);
    co_return true;
}

void CaptureCoordinator::discardPendingCapture(const QUuid &id)
{
    // Matching the id keeps a request that names an older capture from dropping a newer one.
    if (requests_->pendingCapture && requests_->pendingCapture->id == id) {
        requests_.set(&WindowRequests::pendingCapture, std::nullopt);
    }
}

void CaptureCoordinator::removePendingEntry(const QUuid &entryID)
{
    if (!requests_->pendingCapture) {
        return;
    }
    // Edited as a copy and set back as one value; the entry and its reference are removed by the
    // same id.
    CapturePreview preview = *requests_->pendingCapture;
    preview.entries.removeIf([&](const WindowEntry &entry) { return entry.id == entryID; });
    preview.references.remove(entryID);
    requests_.set(&WindowRequests::pendingCapture, std::move(preview));
}

QCoro::Task<std::optional<Refusal>> CaptureCoordinator::savePendingLayout(QString name,
                                                                          bool replaceExisting)
{
    if (!storage_.store() || !requests_->pendingCapture) {
        co_return QStringLiteral("No captured windows are available.");
    }
    // Saving waits while a restore is running.
    if (host_.restoreStatus().busy) {
        co_return refusalText::waitForCurrentOperation();
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        co_return QStringLiteral("Enter a layout name.");
    }
    const CapturePreview preview = *requests_->pendingCapture;
    if (preview.entries.isEmpty()) {
        co_return QStringLiteral("A layout needs at least one window.");
    }
    // The lookup uses the trimmed name, so "Work " finds an existing "Work" and is refused unless
    // replaceExisting is set.
    const std::optional<Layout> existing = saved_->layoutNamed(trimmed);
    if (existing && !replaceExisting) {
        co_return QStringLiteral("“") + BidiText::isolated(trimmed)
            + QStringLiteral("” already exists. Replace it or choose another name.");
    }

    host_.setBusy(OperationKind::saving);
    const Attempt<QUuid> saved = co_await attempt(
        &host_.lifetime(), writeCapture(storage_.store(), preview, existing, name));
    // Logged before the owner check, so the failure reaches the log even when the model is gone.
    if (saved.failure) {
        qCWarning(appLog).noquote() << "The layout could not be saved:" << *saved.failure;
    }
    if (saved.ownerGone) {
        co_return saved.failure;
    }
    if (saved.failure) {
        host_.setBusy(std::nullopt);
        co_return saved.failure;
    }
    // Order on success: select the layout, remember and prune references, drop the pending
    // capture, rebuild hot keys, and only then clear busy.
    const QUuid savedID = *saved.value;
    // By identifier: the store may have shortened the name, so a lookup by the typed name
    // could miss the layout just saved.
    host_.selectLayout(savedID);
    host_.rememberReferences(preview.references);
    host_.pruneSessionReferences();
    requests_.set(&WindowRequests::pendingCapture, std::nullopt);
    host_.configureShortcuts();
    host_.setBusy(std::nullopt);
    co_return std::nullopt;
}

QCoro::Task<std::optional<Refusal>> CaptureCoordinator::replaceLayoutWithCurrentWindows(QUuid id)
{
    if (!storage_.store() || !saved_->layout(id)) {
        co_return refusalText::layoutUnavailable();
    }
    if (const std::optional<Obstacle> obstacle = host_.guard().first(
            {Obstacle::permission, Obstacle::busy, Obstacle::pendingExclusion})) {
        // A pendingExclusion obstacle falls to the default branch.
        switch (*obstacle) {
        case Obstacle::permission:
            co_return host_.session().access.readWindows;
        case Obstacle::busy:
            co_return refusalText::waitForCurrentOperation();
        default:
            co_return QStringLiteral("Wait for the exclusion change before replacing.");
        }
    }
    // The replacement tests its own conditions, so it enters its scope without the edit gate.
    const MutationScope scope = MutationScope::replace(id);
    // A second replacement of the same layout is refused while the first still holds its scope.
    if (saved_->pendingMutations.contains(scope)) {
        co_return QStringLiteral("That replacement is already in progress.");
    }
    // The set is copied, extended and published back as one value.
    QSet<MutationScope> pending = saved_->pendingMutations;
    pending.insert(scope);
    saved_.set(&SavedData::pendingMutations, std::move(pending));
    host_.setBusy(OperationKind::saving);

    // captureOver does the capture, the store replacement and the reload in a single awaited task.
    const Attempt<CapturePreview> captured =
        co_await attempt(&host_.lifetime(), captureOver(storage_.store(), id));
    if (captured.failure) {
        qCWarning(appLog).noquote()
            << "The layout's windows could not be replaced:" << *captured.failure;
    }
    if (captured.ownerGone) {
        co_return captured.failure;
    }
    // On failure, busy is cleared and the scope is released before returning; a permission denial
    // returns the access text instead of the failure text.
    if (captured.failure) {
        host_.setBusy(std::nullopt);
        host_.endMutation(scope);
        if (captured.error && isPermissionDenied(captured.error)) {
            co_return host_.session().access.readWindows;
        }
        co_return captured.failure;
    }
    const CapturePreview &preview = *captured.value;
    host_.rememberReferences(preview.references);
    host_.pruneSessionReferences();
    host_.configureShortcuts();
    host_.setBusy(std::nullopt);
    // The scope is released last, after the references and hot keys reflect the new windows.
    host_.endMutation(scope);
    co_return std::nullopt;
}

QCoro::Task<QUuid> CaptureCoordinator::writeCapture(std::shared_ptr<LayoutStore> store,
                                                    CapturePreview preview,
                                                    std::optional<Layout> existing, QString name)
{
    // Guards every step after an await: once the host's lifetime object is gone, the saved id is
    // returned and nothing else is touched.
    QPointer<QObject> self(&host_.lifetime());
    QUuid savedID;
    // An existing layout keeps its id and only its content is replaced; otherwise a new layout is
    // created without an automation link.
    if (existing) {
        savedID = existing->id;
        QCoro::Task<bool> replacing =
            store->replaceLayoutContent(existing->id, preview.displays, preview.entries);
        const bool unlinked = co_await replacing;
        if (!self) {
            co_return savedID;
        }
        if (unlinked) {
            host_.publishAutomationNotice(replacementUnlinkedNotice);
        }
    } else {
        QCoro::Task<Layout> creating =
            store->createLayout(name, preview.displays, preview.entries, std::nullopt);
        const Layout created = co_await creating;
        savedID = created.id;
        if (!self) {
            co_return savedID;
        }
    }
    // Exclusions are reloaded only if the layouts reloaded; savedID is returned either way.
    QCoro::Task<bool> loadingLayouts = storage_.reloadLayouts(store);
    if (!co_await loadingLayouts) {
        co_return savedID;
    }
    QCoro::Task<bool> loadingExclusions = storage_.reloadExclusions(store);
    co_await loadingExclusions;
    co_return savedID;
}

QCoro::Task<CapturePreview> CaptureCoordinator::captureOver(std::shared_ptr<LayoutStore> store,
                                                            QUuid id)
{
    QPointer<QObject> self(&host_.lifetime());
    // Captures with the saved exclusions applied, like beginSave.
    QCoro::Task<CapturePreview> capturing =
        windows_.capture(host_.currentDisplays(), saved_->excludedBundleIDs(), nullptr);
    CapturePreview preview = co_await capturing;
    if (!self) {
        co_return preview;
    }
    QCoro::Task<bool> replacing =
        store->replaceLayoutContent(id, preview.displays, preview.entries);
    const bool unlinked = co_await replacing;
    if (!self) {
        co_return preview;
    }
    if (unlinked) {
        host_.publishAutomationNotice(replacementUnlinkedNotice);
    }
    // Only the layouts are reloaded here, not the exclusions.
    QCoro::Task<bool> loading = storage_.reloadLayouts(store);
    co_await loading;
    co_return preview;
}

} // namespace ostrel
