#pragma once

#include "app/ModelFace.h"
namespace ostrel {

// What the session upkeep asks of the model, and all it may do with it.
class SessionHost : public virtual ModelFace {
public:
    // Registers the hot keys again: a window manager that arrives after the program grabs
    // them anew.
    virtual void configureShortcuts() = 0;

protected:
    ~SessionHost() = default;
};

} // namespace ostrel
