#pragma once

#include <functional>

namespace ostrel {

// Tells when a mouse button goes down anywhere on the screen: over any application's window or
// over the bare desktop, where nothing takes the focus. The press goes on to wherever it was
// going; this only listens.
//
// A backend calls the handlers on the main thread. Scroll wheels are not presses.
class PointerPresses {
public:
    virtual ~PointerPresses() = default;
    // Returns the handler's id, or 0 where presses cannot be heard.
    virtual int subscribe(std::function<void()> pressed) = 0;
    virtual void unsubscribe(int id) = 0;
};

} // namespace ostrel
