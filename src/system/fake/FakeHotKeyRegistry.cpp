/*
 * An in-memory hot-key registry. Registrations are stored by reference, with order_ keeping the
 * order they were made in, and at most one press handler is installed at a time. press finds the
 * first registration matching the key and modifiers and hands its id to the handler.
 * registerHotKey and unregisterHotKey count each call and refuse keys that are marked refused or
 * already taken.
 */
#include "system/fake/FakeHotKeyRegistry.h"

namespace ostrel {

QList<FakeHotKeyRegistry::Registered> FakeHotKeyRegistry::registered() const
{
    QList<Registered> out;
    for (quint64 reference : order_) {
        out.append(byReference_.value(reference));
    }
    return out;
}

bool FakeHotKeyRegistry::press(quint32 keyCode, quint32 modifiers)
{
    for (quint64 reference : order_) {
        const Registered &r = byReference_[reference];
        if (r.keyCode == keyCode && r.modifiers == modifiers) {
            const HotKeyID id = r.id; // the handler may change the registrations
            deliver(id);
            // This is checked after delivery, so a handler that removed itself during the call
            // makes the press answer false.
            return handler_.has_value();
        }
    }
    return false;
}

void FakeHotKeyRegistry::deliver(HotKeyID id)
{
    // As a real desktop does: the handler may register the keys anew or remove itself.
    if (handler_ && pressed_) {
        // The handler runs from a copy, because removing the handler inside it clears pressed_
        // while the callback is still running.
        const Pressed pressed = pressed_;
        pressed(id);
    }
}

HotKeyRegistry::Installation FakeHotKeyRegistry::installHandler(Pressed pressed)
{
    if (installationStatus_ != HotKeyStatus::success) {
        return {installationStatus_, std::nullopt};
    }
    // The install reports success but hands back no reference and installs no handler.
    if (installationFailsWithoutReference_) {
        return {HotKeyStatus::success, std::nullopt};
    }
    pressed_ = std::move(pressed);
    // Handler and hot-key references come from one counter, so they never collide.
    handler_ = nextReference_++;
    return {HotKeyStatus::success, handler_};
}

void FakeHotKeyRegistry::removeHandler(quint64 handler)
{
    if (handler_ == handler) {
        handler_.reset();
        pressed_ = nullptr;
    }
}

HotKeyRegistry::Registration FakeHotKeyRegistry::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                                HotKeyID id)
{
    ++calls_;
    if (refused_.contains(key(keyCode, modifiers))) {
        return {HotKeyStatus::inUse, std::nullopt};
    }
    for (quint64 reference : order_) {
        const Registered &r = byReference_[reference];
        if (r.keyCode == keyCode && r.modifiers == modifiers) {
            return {HotKeyStatus::inUse, std::nullopt};
        }
    }
    const quint64 reference = nextReference_++;
    byReference_.insert(reference, {keyCode, modifiers, id});
    order_.append(reference);
    return {HotKeyStatus::success, reference};
}

HotKeyStatus FakeHotKeyRegistry::unregisterHotKey(quint64 hotKey)
{
    ++calls_;
    if (!byReference_.remove(hotKey)) {
        return HotKeyStatus::invalidArgument; // not a registered hot key, as on X11
    }
    order_.removeOne(hotKey);
    return HotKeyStatus::success;
}

} // namespace ostrel
