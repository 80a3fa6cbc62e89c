/*
 * Keeps the published session status in step with the desktop: trust comes from the accessibility
 * trust source, and the session's own report is combined with the last session signal, then handed
 * to the eligibility gate and the automation service. Losing trust or the session, or a change of
 * screens, cancels a running restore through the restore coordinator. The remembered windows live
 * in two maps, references and resolutions; both are pruned against the saved entries and running
 * processes and, when nothing is busy and trust is held, checked again one window at a time.
 * refresh runs trust, eligibility and that check, in that order.
 */
#include "app/SessionUpkeep.h"

#include "app/AppEnvironment.h"
#include "app/AutomationService.h"
#include "app/RestoreCoordinator.h"
#include "app/SessionEligibility.h"
#include "app/SessionHost.h"
#include "platform/WindowService.h"
#include "restore/SessionEligibilityGate.h"

#include <QPointer>

namespace ostrel {

SessionUpkeep::SessionUpkeep(Links links)
    : host_(links.host)
    , status_(links.status)
    , sessionWindows_(links.sessionWindows)
    , environment_(links.environment)
    , windows_(links.windows)
    , automation_(links.automation)
    , eligibility_(std::move(links.eligibility))
    , restores_(links.restores)
{
}

void SessionUpkeep::setPermissionTrusted(bool value)
{
    status_.set(&SessionStatus::permissionTrusted, value);
}

void SessionUpkeep::readTrust()
{
    AccessibilityTrust &trust = *environment_.system.trust;
    status_.update([&](SessionStatus &status) {
        status.permissionTrusted = trust.isProcessTrusted();
        status.access = trust.accessTexts();
    });
}

void SessionUpkeep::dismissAutomationNotice()
{
    status_.set(&SessionStatus::automationNotice, std::nullopt);
}

void SessionUpkeep::refreshPermission(bool /*prompt*/)
{
    // The desktop has no prompt to show: asking with or without one reads the same answer.
    readTrust();
    // Without trust the running restore is cancelled and no undo information is published here;
    // refreshPermissionAndUndoInfo publishes it for that case.
    if (!status_->permissionTrusted) {
        restores_.cancelRestore(RestoreCoordinator::CancelledBy::circumstances);
        return;
    }
    restores_.publishUndoInfo();
}

void SessionUpkeep::refreshPermissionAndUndoInfo()
{
    refreshPermission(false);
    // Also when the trust was lost: the panel shows what an undo would revert either way.
    if (!status_->permissionTrusted) {
        // Only the untrusted branch publishes again, since a trusted read already did inside
        // refreshPermission, so either way it is published once.
        restores_.publishUndoInfo();
    }
}

QCoro::Task<void> SessionUpkeep::refresh()
{
    refreshPermissionAndUndoInfo();
    updateSessionEligibility();
    QCoro::Task<void> revalidating = revalidateSessionReferences();
    co_await revalidating;
}

SessionEligibility SessionUpkeep::currentSessionEligibility() const
{
    return sessionEligibility(environment_.session->sessionState());
}

void SessionUpkeep::updateSessionEligibility()
{
    const SessionEligibility session = currentSessionEligibility();
    // Both must hold: an active session after sessionWentAway stays ineligible until
    // sessionCameBack sets the signal again.
    const bool eligible = session.eligible && sessionSignalActive_;
    status_.set(&SessionStatus::sessionEligible, eligible);
    // The gate gets a reason only when ineligible: the session's own reason if it gives one, else
    // the pause text.
    eligibility_->set(eligible,
                      eligible ? std::nullopt
                               : std::optional<QString>(session.reason.value_or(QStringLiteral(
                                   "Automation paused. It resumes when the session is "
                                   "active."))));
    automation_.setEligible(eligible);
    if (!eligible) {
        // Settling is cancelled only on the way to ineligible; becoming eligible starts nothing
        // here.
        automation_.cancelSettling();
    }
}

void SessionUpkeep::sessionWentAway()
{
    // The flag is cleared before the update so the new eligibility already counts the session as
    // gone.
    sessionSignalActive_ = false;
    cancelActiveWorkForSessionChange();
}

void SessionUpkeep::cancelActiveWorkForSessionChange()
{
    updateSessionEligibility();
    restores_.cancelRestore(RestoreCoordinator::CancelledBy::circumstances);
}

void SessionUpkeep::sessionCameBack()
{
    sessionSignalActive_ = true;
    updateSessionEligibility();
}

void SessionUpkeep::handleScreenParametersChanged()
{
    // The restore is cancelled before eligibility and trust are read again, so no pass runs
    // against the old screens meanwhile.
    restores_.cancelRestore(RestoreCoordinator::CancelledBy::circumstances);
    updateSessionEligibility();
    refreshPermission(false);
}

void SessionUpkeep::handleTrustChanged()
{
    // Taken before the read, so only a change from untrusted to trusted registers the keys again;
    // trusted to trusted does not.
    const bool wasTrusted = status_->permissionTrusted;
    refreshPermission(false);
    // A window manager that arrives after the program must find the shortcuts working at its
    // first press: the keys are grabbed once more under it.
    if (!wasTrusted && status_->permissionTrusted) {
        host_.configureShortcuts();
    }
}

void SessionUpkeep::pruneSessionReferences()
{
    // With nothing remembered there is no need to walk the library or the process list.
    if (sessionWindows_.references.isEmpty() && sessionWindows_.resolutions.isEmpty()) {
        return;
    }
    // Of the entries, only those a reference names: a large library holds many more.
    QSet<QUuid> entryIDs;
    for (const Layout &saved : host_.savedData().layouts) {
        for (const WindowEntry &entry : saved.entries) {
            if (sessionWindows_.references.contains(entry.id)
                || sessionWindows_.resolutions.contains(entry.id)) {
                entryIDs.insert(entry.id);
            }
        }
    }
    QSet<qint32> running;
    for (const RunningApplication &application :
         environment_.system.applications->runningApplications()) {
        // A terminated application counts as gone even while it is still listed.
        if (!application.isTerminated) {
            running.insert(application.pid);
        }
    }
    const auto prune = [&](QHash<QUuid, WindowReference> &references) {
        for (auto it = references.begin(); it != references.end();) {
            // The map key is taken as the entry id: a reference stays only if that entry is saved
            // and its pid runs, so a deleted entry or a quit application erases it. The same rule
            // is applied to both maps.
            if (entryIDs.contains(it.key()) && running.contains(it.value().pid)) {
                ++it;
            } else {
                it = references.erase(it);
            }
        }
    };
    prune(sessionWindows_.references);
    prune(sessionWindows_.resolutions);
}

QCoro::Task<void> SessionUpkeep::revalidateSessionReferences()
{
    // While busy or without trust nothing is checked or forgotten.
    if (host_.restoreStatus().busy || !status_->permissionTrusted) {
        co_return;
    }
    // The values are copied out, so the loop does not walk maps that may change while a check is
    // awaited.
    QList<WindowReference> references = sessionWindows_.references.values();
    references.append(sessionWindows_.resolutions.values());
    if (references.isEmpty()) {
        co_return;
    }
    // The guard watches the model; after each await the coroutine stops without touching members
    // if the model went away.
    QPointer<QObject> self(&host_.lifetime());
    QSet<QUuid> examined;
    QSet<QUuid> confirmed;
    for (const WindowReference &reference : references) {
        // On the window service, so that no check overlaps a scan or a window move.
        QCoro::Task<bool> checking = windows_.isStillPresent(reference);
        const bool present = co_await checking;
        if (!self) {
            co_return;
        }
        examined.insert(reference.id);
        if (present) {
            confirmed.insert(reference.id);
        }
    }
    // Windows remembered while the checks ran were not examined and stay.
    const auto filter = [&](QHash<QUuid, WindowReference> &remembered) {
        for (auto it = remembered.begin(); it != remembered.end();) {
            const QUuid id = it.value().id;
            // Only windows that were checked and found absent go; an id in both maps that one
            // check confirmed is kept in both.
            if (examined.contains(id) && !confirmed.contains(id)) {
                it = remembered.erase(it);
            } else {
                ++it;
            }
        }
    };
    filter(sessionWindows_.references);
    filter(sessionWindows_.resolutions);
}

void SessionUpkeep::rememberReferences(const QHash<QUuid, WindowReference> &references)
{
    for (auto it = references.begin(); it != references.end(); ++it) {
        // An existing key is replaced by the new reference.
        sessionWindows_.references.insert(it.key(), it.value());
    }
}

} // namespace ostrel
