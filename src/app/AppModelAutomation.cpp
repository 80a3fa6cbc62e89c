/*
 * Turns the automation service's reports into either one automatic restore or a recorded deferral
 * with a notice for the user. handleDeferral takes a burst the service gave up on, and
 * handleAutomation takes a setup that has settled. Each first checks whether automation is off or
 * storage is not ready, and in that case only logs. Otherwise handleAutomation runs its checks in
 * a fixed order and restores only when exactly one automation-enabled layout carries the settled
 * setup's topology signature. On every path it then clears the service's in-flight flag.
 */
#include "app/AppModel.h"

#include "app/AppLog.h"
#include "app/AutomationService.h"
#include "app/RestoreCoordinator.h"
#include "model/Topology.h"
#include "system/PointerButtons.h"

namespace ostrel {

namespace {

// Only the two deferrals about linked layouts get their own wording; every other deferral uses the
// text of reason().
QString automationNoticeFor(AutomationDeferral deferral)
{
    switch (deferral) {
    case AutomationDeferral::noAssociation:
        return QStringLiteral("The displays changed, but no layout is linked to this setup.");
    case AutomationDeferral::multipleAssociations:
        return QStringLiteral("More than one layout is linked to these displays.");
    default:
        return reason(deferral);
    }
}

// Why automation does nothing for now, for the debug line of what it drops.
QString automationOffReason(const AppSettings &settings, const StorageStatus &storage)
{
    if (!settings.automationEnabled) {
        return QStringLiteral("automatic restore is off");
    }
    if (storage.isBootstrapping) {
        return QStringLiteral("the store is opening");
    }
    // Only reached when dropsAutomationSilently holds, so by now the cause must be the storage
    // problem it tests last.
    return QStringLiteral("a storage problem is shown");
}

} // namespace

// --- What a settled display setup restores ------------------------------------------------------

bool AppModel::dropsAutomationSilently() const
{
    return !settings_->automationEnabled || storageStatus_->isBootstrapping
        || storageStatus_->storageProblem.has_value();
}

void AppModel::handleDeferral(AutomationDeferral deferral)
{
    // A deferral while automation is off or storage is not ready says nothing, exactly like a
    // settled setup would.
    if (dropsAutomationSilently()) {
        qCDebug(appLog).noquote() << "Automation's deferral (" + reason(deferral) + ") dropped:"
                                  << automationOffReason(settings_.value(), storageStatus_.value())
                + u'.';
        return;
    }
    deferAutomation(deferral);
}

void AppModel::handleAutomation(const QList<CurrentDisplay> &displays)
{
    // Cleared before any check, so a settle that ends in a restore or a silent drop leaves no
    // deferral from an earlier pass behind.
    session_.set(&SessionStatus::lastAutomationDeferral, std::nullopt);
    const auto refuse = [this](AutomationDeferral deferral) {
        qCDebug(appLog).noquote() << "Automation did not restore:" << reason(deferral);
        session_.update([&](SessionStatus &session) {
            session.lastAutomationDeferral = deferral;
            session.automationNotice = automationNoticeFor(deferral);
        });
    };
    // Invoked at once, so that each early return still reaches the setInFlight(false) below.
    [&] {
        if (dropsAutomationSilently()) {
            qCDebug(appLog).noquote()
                << "Settled displays dropped:"
                << automationOffReason(settings_.value(), storageStatus_.value()) + u'.';
            return;
        }
        // An exclusion being saved holds automation back like a running operation does.
        const OperationGuard checks = guard(&displays);
        // first() yields the first listed obstacle that blocks; a pending exclusion and a running
        // operation both report as busy.
        if (checks.first({Obstacle::pendingExclusion, Obstacle::busy})) {
            refuse(AutomationDeferral::busy);
            return;
        }
        if (checks.blocks(Obstacle::permission)) {
            refuse(AutomationDeferral::permissionMissing);
            return;
        }
        if (!session_->sessionEligible || !eligibilityGate_->eligible()) {
            refuse(AutomationDeferral::sessionInactive);
            return;
        }
        if (checks.blocks(Obstacle::noDisplays)) {
            refuse(AutomationDeferral::displaysUnsettled);
            return;
        }
        // Any nonzero pressed-button mask counts as a gesture in progress, and the settle is
        // refused.
        if (environment_.system.pointer->pressedMouseButtons() != 0) {
            refuse(AutomationDeferral::activeGesture);
            return;
        }
        // Only layouts with automation on count, matched on their stored signature. Two such
        // layouts with the same signature give multipleAssociations, and neither is restored.
        const QString signature = Topology::signature(displays);
        QList<Layout> linked;
        for (const Layout &candidate : savedData_->layouts) {
            if (candidate.automationEnabled && candidate.automationTopologySignature == signature) {
                linked.append(candidate);
            }
        }
        if (linked.isEmpty()) {
            refuse(AutomationDeferral::noAssociation);
            return;
        }
        if (linked.size() > 1) {
            refuse(AutomationDeferral::multipleAssociations);
            return;
        }
        // The saved displays are the restore road's to map, once for the pass too.
        restores_->request({.trigger = RestoreTrigger::automation,
                            .layout = linked.first(),
                            .displays = displays});
    }();
    // The service drops every later settle while this flag is set, so it is cleared whichever
    // branch ended the pass.
    automationService_->setInFlight(false);
}

} // namespace ostrel
