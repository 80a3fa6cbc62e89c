#pragma once

#include "app/AppSettings.h"
#include "app/RestoreStatus.h"
#include "app/SavedData.h"
#include "app/SessionStatus.h"
#include "app/StorageStatus.h"
#include "model/CurrentDisplay.h"

#include <QList>
#include <QObject>

namespace ostrel {

// What every coordinator may read of the model it serves, through its own host: the published
// state it decides by, the displays connected now, and the model's life. A coordinator lives
// exactly as long as its model, so its coroutines look at `lifetime()` after each await before
// they touch anything.
class ModelFace {
public:
    virtual const RestoreStatus &restoreStatus() const = 0;
    virtual const StorageStatus &storageStatus() const = 0;
    virtual const AppSettings &settings() const = 0;
    virtual const SessionStatus &session() const = 0;
    virtual const SavedData &savedData() const = 0;
    virtual QList<CurrentDisplay> currentDisplays() const = 0;
    virtual QObject &lifetime() = 0;

protected:
    ~ModelFace() = default;
};

} // namespace ostrel
