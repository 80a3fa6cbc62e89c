#include "system/wayland/WindowHandles.h"

namespace ostrel::wayland {

quint64 WindowHandles::windowNumber(const QString &windowId)
{
    std::lock_guard lock(mutex_);
    const auto it = numbers_.constFind(windowId);
    if (it != numbers_.constEnd()) {
        return *it;
    }
    const quint64 number = next_++;
    numbers_.insert(windowId, number);
    ids_.insert(number, windowId);
    return number;
}

std::optional<QString> WindowHandles::windowId(quint64 number) const
{
    std::lock_guard lock(mutex_);
    const auto it = ids_.constFind(number);
    if (it == ids_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

quint32 WindowHandles::outputNumber(const QString &outputName)
{
    std::lock_guard lock(mutex_);
    const auto it = outputs_.constFind(outputName);
    if (it != outputs_.constEnd()) {
        return *it;
    }
    const quint32 number = quint32(outputs_.size()) + 1;
    outputs_.insert(outputName, number);
    return number;
}

qint32 WindowHandles::processOf(const BridgeWindow &window)
{
    if (window.pid > 0) {
        return window.pid;
    }
    if (window.x11Window != 0 && x11Process_) {
        std::optional<qint32> known;
        {
            std::lock_guard lock(mutex_);
            const auto it = x11Processes_.constFind(window.id);
            if (it != x11Processes_.constEnd()) {
                known = *it;
            }
        }
        if (!known) {
            // Asked once per window, outside the lock: it is a round trip to the X server. What
            // it answered then stays, so that the window keeps the process it was filed under.
            known = x11Process_(window.x11Window).value_or(0);
            std::lock_guard lock(mutex_);
            auto it = x11Processes_.constFind(window.id);
            if (it == x11Processes_.constEnd()) {
                it = x11Processes_.insert(window.id, *known);
            }
            known = *it;
        }
        if (*known > 0) {
            return *known;
        }
    }
    // Window numbers stay far below 2^31.
    return -qint32(windowNumber(window.id) & 0x7fffffff);
}

} // namespace ostrel::wayland
