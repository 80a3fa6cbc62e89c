/*
 * Registers the hot keys through the shortcut service from the global setting and the per-layout
 * shortcuts of the saved data, and publishes the active global shortcut and the last error as
 * shortcut status. While a shortcut recording is active, all keys are unregistered instead. A
 * change is applied to the service as a whole new set first; the global shortcut is then kept in
 * the settings, while a layout's is written to the store and the list reloaded, with a mutation
 * scope held across the await. A press becomes a restore request.
 */
#include "app/ShortcutCoordinator.h"

#include "app/AppEnvironment.h"
#include "app/AppLog.h"
#include "app/Attempt.h"
#include "app/RestoreCoordinator.h"
#include "app/ShortcutHost.h"
#include "app/StorageUpkeep.h"
#include "app/WindowPresenter.h"
#include "platform/ShortcutRecordingSession.h"
#include "platform/ShortcutService.h"
#include "storage/LayoutStore.h"

namespace ostrel {

ShortcutCoordinator::ShortcutCoordinator(Links links)
    : host_(links.host)
    , status_(links.status)
    , saved_(links.saved)
    , environment_(links.environment)
    , service_(links.service)
    , storage_(links.storage)
    , restores_(links.restores)
{
}

void ShortcutCoordinator::configureShortcuts()
{
    // During a recording nothing is registered and the status is left as it was.
    if (environment_.shortcutRecordings->active()) {
        service_.unregisterAll();
        return;
    }
    const ShortcutApplyResult result =
        service_.apply(host_.settings().globalShortcut, saved_->perLayoutShortcuts(), std::nullopt);
    status_.update([&](ShortcutStatus &status) {
        status.activeGlobalShortcut = service_.activeGlobal();
        // The error is replaced on every pass, so a successful registration clears an earlier
        // message.
        status.shortcutsError = result.message;
    });
}

void ShortcutCoordinator::recordingChanged(bool recording)
{
    if (recording) {
        service_.unregisterAll();
    } else {
        configureShortcuts();
    }
}

void ShortcutCoordinator::handleShortcut(const ShortcutTarget &target)
{
    // A layout target becomes a layout-shortcut trigger; any other kind is treated as the global
    // shortcut.
    restores_.request({.trigger = target.kind == ShortcutTarget::Kind::layout
                           ? RestoreTrigger::layoutShortcut
                           : RestoreTrigger::globalShortcut,
                       .layoutID = target.layoutID});
}

std::optional<Refusal> ShortcutCoordinator::setGlobalShortcut(std::optional<Shortcut> shortcut)
{
    // A pending reset blocks this too, since it replaces the settings the shortcut is kept in.
    if (host_.restoreStatus().busy || saved_->pendingMutations.contains(MutationScope::reset())) {
        return QStringLiteral("Wait for the current operation before changing shortcuts.");
    }
    if (saved_->hasPendingShortcutMutation()) {
        return QStringLiteral("Wait for the current shortcut change to finish.");
    }
    if (ShortcutRecordingSession *recording = environment_.shortcutRecordings->active()) {
        recording->stop();
    }
    const ShortcutApplyResult result =
        service_.apply(shortcut, saved_->perLayoutShortcuts(), ShortcutTarget::selectedLayout());
    // The setting changes only when the whole set registered; the status shows what the service
    // holds either way.
    if (!result.message) {
        host_.assignGlobalShortcut(shortcut);
    }
    status_.update([&](ShortcutStatus &status) {
        status.activeGlobalShortcut = service_.activeGlobal();
        status.shortcutsError = result.message;
    });
    if (result.message) {
        return *result.message;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Refusal>>
ShortcutCoordinator::setLayoutShortcut(std::optional<Shortcut> shortcut, QUuid layoutID)
{
    if (!saved_->layout(layoutID)) {
        co_return refusalText::layoutUnavailable();
    }
    if (saved_->hasPendingShortcutMutation()) {
        co_return QStringLiteral("Wait for the current shortcut change to finish.");
    }
    const MutationScope scope = MutationScope::shortcut(layoutID);
    // From here on every return ends the scope, except when the model went away.
    if (const std::optional<Refusal> refusal = host_.beginMutation(scope)) {
        co_return refusal;
    }
    // A copy with the change applied, for example a cleared shortcut removes the layout's key.
    QHash<QUuid, Shortcut> perLayout = saved_->perLayoutShortcuts();
    if (shortcut) {
        perLayout.insert(layoutID, *shortcut);
    } else {
        perLayout.remove(layoutID);
    }
    if (ShortcutRecordingSession *recording = environment_.shortcutRecordings->active()) {
        recording->stop();
    }
    // A trial registration of the whole new set: the change is kept only if it works.
    const ShortcutApplyResult trial = service_.apply(host_.settings().globalShortcut, perLayout,
                                                     ShortcutTarget::layout(layoutID));
    status_.update([&](ShortcutStatus &status) {
        status.activeGlobalShortcut = service_.activeGlobal();
        // A successful trial leaves an earlier error in place; configureShortcuts replaces it
        // after the write.
        if (trial.message) {
            status.shortcutsError = trial.message;
        }
    });
    // Nothing has been written yet, so ending the scope is all that is undone.
    if (trial.message) {
        host_.endMutation(scope);
        co_return trial.message;
    }
    if (!storage_.store()) {
        host_.endMutation(scope);
        co_return refusalText::storageUnavailable();
    }

    std::shared_ptr<LayoutStore> store = storage_.store();
    // Set by writeShortcut once the store write completes, before the reload, so a failure can
    // tell which step failed.
    bool written = false;
    const Attempt<QList<Layout>> outcome =
        co_await attempt(&host_.lifetime(), writeShortcut(store, layoutID, shortcut, written));
    // The model is gone: neither the saved data nor the host is touched.
    if (outcome.ownerGone) {
        co_return outcome.failure;
    }
    if (outcome.failure) {
        qCWarning(appLog).noquote() << "Changing a layout's shortcut failed:" << *outcome.failure;
        if (written) {
            // The shortcut is stored even though the list could not be read back: the hot keys
            // follow what was stored, not the list from before.
            QList<Layout> patched = saved_->layouts;
            for (Layout &candidate : patched) {
                if (candidate.id == layoutID) {
                    candidate.shortcut = shortcut;
                }
            }
            saved_.set(&SavedData::layouts, std::move(patched));
        }
        // Registration follows the saved data as it now stands, patched or unchanged.
        configureShortcuts();
        host_.endMutation(scope);
        co_return outcome.failure;
    }
    saved_.set(&SavedData::layouts, *outcome.value);
    configureShortcuts();
    host_.endMutation(scope);
    // The reloaded list may lack the layout, for example if it was deleted meanwhile, though its
    // shortcut was written.
    if (!saved_->layout(layoutID)) {
        co_return refusalText::layoutUnavailable();
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Layout>> ShortcutCoordinator::writeShortcut(std::shared_ptr<LayoutStore> store,
                                                              QUuid layoutID,
                                                              std::optional<Shortcut> shortcut,
                                                              bool &written)
{
    QCoro::Task<void> writing = store->updateShortcut(layoutID, shortcut);
    co_await writing;
    // Reached only if the write did not throw, so a failed write leaves the flag false.
    written = true;
    QCoro::Task<QList<Layout>> loading = store->loadLayouts();
    co_return co_await loading;
}

} // namespace ostrel
