#pragma once

#include "model/AXElement.h"

#include <QHash>

#include <mutex>

namespace ostrel {

// The messaging timeouts set on a backend's elements (`setMessagingTimeout`): how long one read
// or write of each may take, 6 s where none was set. Thread-safe.
class MessagingTimeouts {
public:
    static constexpr double defaultSeconds = 6.0;

    // A timeout of 0 or less is the default.
    void set(AXElement element, double seconds);
    double secondsFor(AXElement element);

private:
    std::mutex mutex_;
    QHash<quint64, double> seconds_;
};

} // namespace ostrel
