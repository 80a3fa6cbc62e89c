/*
 * Relays the application object's state changes, found by signal name so no Qt Gui type is needed,
 * and emits activation only on a change to active.
 */
#include "system/ApplicationEvents.h"

#include <QMetaObject>

namespace ostrel {

ApplicationEvents::~ApplicationEvents() = default;

void ApplicationEvents::followActivation(QObject *application)
{
    // Checking first means an object without the signal gets no connection attempt.
    if (application
        && application->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)")
            >= 0) {
        connect(application, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
                SLOT(applicationStateChanged(Qt::ApplicationState)));
    }
}

void ApplicationEvents::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        emit applicationDidBecomeActive();
    }
}

} // namespace ostrel
