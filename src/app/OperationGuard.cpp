/*
 * Answers, from one snapshot of the model's state, whether a given obstacle blocks, and which
 * obstacle blocks first in an order the caller chooses. It also turns an obstacle into the words
 * of a debug line, and a refused command with its obstacle into an alert or into none.
 */
#include "app/OperationGuard.h"

namespace ostrel {

bool OperationGuard::blocks(Obstacle obstacle) const
{
    switch (obstacle) {
    case Obstacle::storageProblem:
        return storageProblem;
    case Obstacle::storeUnavailable:
        return storeUnavailable;
    case Obstacle::permission:
        // These two flags are stored as the positive condition, so they block when false.
        return !trusted;
    case Obstacle::busy:
        return busy;
    case Obstacle::pendingExclusion:
        return pendingExclusion;
    case Obstacle::noDisplays:
        return !hasDisplays;
    }
    // Reached only by a value outside the enumerators.
    return false;
}

std::optional<Obstacle> OperationGuard::first(std::initializer_list<Obstacle> checks) const
{
    // The order of `checks` decides the answer: `first({busy, pendingExclusion})` with both set
    // returns `busy`.
    for (const Obstacle obstacle : checks) {
        if (blocks(obstacle)) {
            return obstacle;
        }
    }
    return std::nullopt;
}

QString logText(Obstacle obstacle)
{
    switch (obstacle) {
    case Obstacle::storageProblem:
        return QStringLiteral("a storage problem is shown");
    case Obstacle::storeUnavailable:
        return QStringLiteral("the store is not open");
    case Obstacle::permission:
        return QStringLiteral("window access is not granted");
    case Obstacle::busy:
        return QStringLiteral("another operation runs");
    case Obstacle::pendingExclusion:
        return QStringLiteral("an exclusion change is being saved");
    case Obstacle::noDisplays:
        return QStringLiteral("no display could be read");
    }
    return QString();
}

std::optional<RefusalAlert> refusalAlert(RefusedCommand command, Obstacle obstacle,
                                         const AccessTexts &access, const QString &storageMessage)
{
    const QString noDisplays = QStringLiteral("No Displays Available");
    // An exclusion being saved stops every command with the same word.
    if (obstacle == Obstacle::pendingExclusion) {
        return RefusalAlert{QStringLiteral("Saving Exclusions"),
                            QStringLiteral("Try again shortly.")};
    }
    // Any pair not named below falls through to no alert. A capture refused for lack of displays,
    // and every undo refused for another reason, show nothing here.
    switch (command) {
    case RefusedCommand::capture:
        if (obstacle == Obstacle::permission) {
            return RefusalAlert{access.title, access.recheck};
        }
        if (obstacle == Obstacle::busy) {
            return RefusalAlert{QStringLiteral("Operation in Progress"),
                                QStringLiteral("Wait for the current operation, then capture "
                                               "again.")};
        }
        break;
    case RefusedCommand::restore:
        if (obstacle == Obstacle::permission) {
            return RefusalAlert{access.title, access.chooseRecheck};
        }
        if (obstacle == Obstacle::noDisplays) {
            return RefusalAlert{noDisplays,
                                QStringLiteral("Ostrel could not read any connected displays.")};
        }
        break;
    case RefusedCommand::chooseDisplays:
        if (obstacle == Obstacle::noDisplays) {
            return RefusalAlert{noDisplays,
                                QStringLiteral("Connect a display before restoring this layout.")};
        }
        break;
    case RefusedCommand::undo:
        break;
    case RefusedCommand::shortcutPress:
        // Only a shortcut press carries the storage message, since only it checks for a storage
        // problem with an alert.
        if (obstacle == Obstacle::storageProblem) {
            return RefusalAlert{QStringLiteral("Ostrel Storage Is Unavailable"), storageMessage};
        }
        if (obstacle == Obstacle::permission) {
            return RefusalAlert{access.title, access.retry};
        }
        break;
    }
    return std::nullopt;
}

} // namespace ostrel
