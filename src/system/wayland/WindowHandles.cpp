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

} // namespace ostrel::wayland
