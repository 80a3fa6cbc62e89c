#include "system/MessagingTimeouts.h"

namespace ostrel {

void MessagingTimeouts::set(AXElement element, double seconds)
{
    std::lock_guard lock(mutex_);
    // Elements come and go with windows; drop the oldest settings before the table grows without
    // end.
    if (seconds_.size() > 4096) {
        seconds_.clear();
    }
    seconds_.insert(element.handle, seconds > 0 ? seconds : defaultSeconds);
}

double MessagingTimeouts::secondsFor(AXElement element)
{
    std::lock_guard lock(mutex_);
    return seconds_.value(element.handle, defaultSeconds);
}

} // namespace ostrel
