/*
 * Keeps KWin's output devices as a Wayland connection of its own reports them: each device's name,
 * position, transform, scale, EDID, modes, enabled state and priority are gathered from its
 * events, and `kde_output_order_v1` gives the order of the outputs. A device's done event, its
 * removal and each finished order call `State::commit`, which builds the list of complete,
 * enabled, named devices and calls the change callback only when that list differs from the last
 * one. The constructor runs the first round trips itself, so the first state can be read at once
 * and is never announced. After that, a thread of its own dispatches events until an eventfd
 * written by the destructor wakes it or the connection fails. `devices()` returns the committed
 * list under the mutex.
 */
#include "system/kwin/KdeOutputDevices.h"

#include "system/kwin/KdeDeviceSource.h"

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QHash>

#include <cmath>
#include <limits>

namespace ostrel::kwin {

// One output device, built from its events; `state` leads back to the shared State, so a device's
// events can commit, and destroyDevice frees it.
struct Device {
    KdeOutputDevices::State *state = nullptr;
    kde_output_device_v2 *proxy = nullptr;
    // The global it was bound from; 0 for one the registry announced.
    quint32 global = 0;
    QString name;
    int x = 0;
    int y = 0;
    // The transform from the geometry event; commit reads an odd value as a quarter turn.
    int transform = 0;
    // Stays 1.0 until the scale event comes; commit reads a value that is not positive as 1.
    double scale = 1.0;
    QByteArray edid;
    bool enabled = true;
    // KWin's order of its outputs (1 first), where the device tells it.
    quint32 priority = std::numeric_limits<quint32>::max();
    // A key into `modes`. It is null before current_mode and after that mode is removed; commit
    // then reads {0, 0} from `modes`, which gives a 0x0 geometry.
    kde_output_device_mode_v2 *currentMode = nullptr;
    // The pixel size of each mode proxy, from its size event; the proxies are destroyed on their
    // removed event or with the device.
    QHash<kde_output_device_mode_v2 *, std::pair<int, int>> modes;
    // Set by the first done and never cleared; until then commit leaves the device out.
    bool complete = false;
};

// What every Wayland listener shares, reached through its data pointer; `devices()` reads only
// `committed`, under `mutex`.
struct KdeOutputDevices::State {
    mutable std::mutex mutex;
    // Empty during the constructor's round trips, so the first state is committed without a call.
    std::function<void()> changed;
    wl_registry *registry = nullptr;
    // Bound once, at version 1, from the first order global offered.
    kde_output_order_v1 *order = nullptr;
    // Destroyed before the connection is.
    std::unique_ptr<KdeDeviceSource> source;
    QList<Device *> devices; // owned
    // Names from output events since the last done; `orderDone` holds the last finished list,
    // whose first name is the primary output.
    QStringList orderSeen;
    QStringList orderDone;
    QList<OutputDevice> committed;

    // Called on the thread that dispatches: in the constructor, then on the event thread.
    void commit()
    {
        QList<OutputDevice> list;
        const Device *first = nullptr;
        for (const Device *d : std::as_const(devices)) {
            if (!d->complete || !d->enabled || d->name.isEmpty()) {
                continue;
            }
            OutputDevice out;
            out.name = d->name;
            const auto mode = d->modes.value(d->currentMode);
            // Turned by a quarter: the mode's width is the output's height.
            const bool turned = d->transform % 2 == 1;
            // Example: a 3840x2160 mode at transform 1 gives 2160 wide and 3840 high.
            out.pixelWidth = turned ? mode.second : mode.first;
            out.pixelHeight = turned ? mode.first : mode.second;
            out.scale = d->scale > 0 ? d->scale : 1.0;
            // Logical size is pixels over scale, rounded: 3840x2160 at scale 1.5 gives 2560x1440
            // at the device's position.
            out.geometry =
                RectD{double(d->x), double(d->y), std::round(double(out.pixelWidth) / out.scale),
                      std::round(double(out.pixelHeight) / out.scale)};
            out.edid = d->edid;
            list.append(out);
            // Keeps the listed device with the lowest priority; on a tie the earlier one stays.
            if (!first || d->priority < first->priority) {
                first = d;
            }
        }
        // The output order names the primary one; without it, the device's own priority does.
        const QString primary = !orderDone.isEmpty()                          ? orderDone.first()
            : first && first->priority != std::numeric_limits<quint32>::max() ? first->name
                                                                              : QString();
        for (OutputDevice &out : list) {
            out.primary = out.name == primary;
        }
        // The lock covers only the swap, and changed runs after it is released: a callback that
        // calls `devices()` would otherwise block on the same non-recursive mutex.
        bool differs = false;
        {
            std::lock_guard lock(mutex);
            differs = list != committed;
            committed = list;
        }
        if (differs && changed) {
            changed();
        }
    }
};

namespace {

Device *deviceOf(void *data)
{
    return static_cast<Device *>(data);
}

// Destroys the mode proxies first, then the device proxy, then the Device; the caller takes it out
// of `devices` itself.
void destroyDevice(Device *d)
{
    for (auto it = d->modes.begin(); it != d->modes.end(); ++it) {
        kde_output_device_mode_v2_destroy(it.key());
    }
#ifdef KDE_OUTPUT_DEVICE_V2_RELEASE_SINCE_VERSION
    // Where release exists at the bound version, the device is let go with that request; below it
    // only the proxy is destroyed.
    if (kde_output_device_v2_get_version(d->proxy) >= KDE_OUTPUT_DEVICE_V2_RELEASE_SINCE_VERSION) {
        kde_output_device_v2_release(d->proxy);
    } else {
        kde_output_device_v2_destroy(d->proxy);
    }
#else
    kde_output_device_v2_destroy(d->proxy);
#endif
    delete d;
}

// A mode may send its size again; the last one wins.
void modeSize(void *data, kde_output_device_mode_v2 *mode, int32_t width, int32_t height)
{
    deviceOf(data)->modes[mode] = {width, height};
}
// Nothing is committed here; the device's next done carries the change.
void modeRemoved(void *data, kde_output_device_mode_v2 *mode)
{
    Device *d = deviceOf(data);
    d->modes.remove(mode);
    if (d->currentMode == mode) {
        d->currentMode = nullptr;
    }
    kde_output_device_mode_v2_destroy(mode);
}

// Filled member by member, so that a newer protocol's further events stay empty: they never
// come at the versions bound here.
kde_output_device_mode_v2_listener makeModeListener()
{
    kde_output_device_mode_v2_listener listener{};
    listener.size = modeSize;
    ignore(listener.refresh);
    ignore(listener.preferred);
    listener.removed = modeRemoved;
#ifdef KDE_OUTPUT_DEVICE_MODE_V2_FLAGS_SINCE_VERSION
    ignore(listener.flags);
#endif
    return listener;
}
// Shared by every mode; the Device each mode belongs to comes in as data.
const kde_output_device_mode_v2_listener modeListener = makeModeListener();

// Keeps only position and transform; physical size, make and model are dropped.
void geometry(void *data, kde_output_device_v2 *, int32_t x, int32_t y, int32_t, int32_t, int32_t,
              const char *, const char *, int32_t transform)
{
    Device *d = deviceOf(data);
    d->x = x;
    d->y = y;
    d->transform = transform;
}
void currentMode(void *data, kde_output_device_v2 *, kde_output_device_mode_v2 *mode)
{
    deviceOf(data)->currentMode = mode;
}
// The new mode gets the Device as its data, so its size and removal reach this device's `modes`.
void mode(void *data, kde_output_device_v2 *, kde_output_device_mode_v2 *mode)
{
    kde_output_device_mode_v2_add_listener(mode, &modeListener, data);
}
// Every done commits; the callback still runs only when the list changed.
void done(void *data, kde_output_device_v2 *)
{
    Device *d = deviceOf(data);
    d->complete = true;
    d->state->commit();
}
void scale(void *data, kde_output_device_v2 *, wl_fixed_t factor)
{
    deviceOf(data)->scale = wl_fixed_to_double(factor);
}
void edid(void *data, kde_output_device_v2 *, const char *raw)
{
    deviceOf(data)->edid = QByteArray::fromBase64(QByteArray(raw));
}
void enabled(void *data, kde_output_device_v2 *, int32_t on)
{
    deviceOf(data)->enabled = on != 0;
}
void name(void *data, kde_output_device_v2 *, const char *text)
{
    deviceOf(data)->name = QString::fromUtf8(text);
}

#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
// Lower comes first; commit falls back to it when no output order has finished.
void priority(void *data, kde_output_device_v2 *, uint32_t value)
{
    deviceOf(data)->priority = value;
}
// A device that the registry handed out goes on this event, not on a global's removal: it is
// destroyed and the rest committed.
void removed(void *data, kde_output_device_v2 *)
{
    Device *d = deviceOf(data);
    KdeOutputDevices::State *state = d->state;
    state->devices.removeOne(d);
    destroyDevice(d);
    state->commit();
}
#endif

kde_output_device_v2_listener makeDeviceListener()
{
    kde_output_device_v2_listener listener = ignoringDeviceListener();
    listener.geometry = geometry;
    listener.current_mode = currentMode;
    listener.mode = mode;
    listener.done = done;
    listener.scale = scale;
    listener.edid = edid;
    listener.enabled = enabled;
    listener.name = name;
#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
    listener.priority = priority;
    listener.removed = removed;
#endif
    return listener;
}
const kde_output_device_v2_listener deviceListener = makeDeviceListener();

// Used for both ways in: a bound global, or a device the registry handed out (global 0).
void addDevice(KdeOutputDevices::State *state, kde_output_device_v2 *proxy, quint32 global)
{
    auto *d = new Device;
    d->state = state;
    d->global = global;
    d->proxy = proxy;
    kde_output_device_v2_add_listener(d->proxy, &deviceListener, d);
    state->devices.append(d);
}

void orderOutput(void *data, kde_output_order_v1 *, const char *outputName)
{
    static_cast<KdeOutputDevices::State *>(data)->orderSeen.append(QString::fromUtf8(outputName));
}
// Replaces the finished order whole and leaves `orderSeen` empty for the next round.
void orderDone(void *data, kde_output_order_v1 *)
{
    auto *state = static_cast<KdeOutputDevices::State *>(data);
    state->orderDone = std::exchange(state->orderSeen, {});
    state->commit();
}
kde_output_order_v1_listener makeOrderListener()
{
    kde_output_order_v1_listener listener{};
    listener.output = orderOutput;
    listener.done = orderDone;
    return listener;
}
const kde_output_order_v1_listener orderListener = makeOrderListener();

// Device globals and the device registry go to the source; of the rest only the first order global
// is bound, and others are ignored.
void global(void *data, wl_registry *registry, uint32_t id, const char *interface, uint32_t version)
{
    auto *state = static_cast<KdeOutputDevices::State *>(data);
    if (state->source->offer(registry, interface, id, version)) {
        return;
    }
    if (qstrcmp(interface, kde_output_order_v1_interface.name) == 0 && !state->order) {
        state->order = static_cast<kde_output_order_v1 *>(
            wl_registry_bind(registry, id, &kde_output_order_v1_interface, 1));
        kde_output_order_v1_add_listener(state->order, &orderListener, state);
    }
}

void globalRemove(void *data, wl_registry *, uint32_t id)
{
    auto *state = static_cast<KdeOutputDevices::State *>(data);
    for (int i = 0; i < state->devices.size(); ++i) {
        Device *d = state->devices[i];
        // Global 0 marks a device from the registry, which its removed event takes care of, so it
        // never matches here.
        if (d->global != 0 && d->global == id) {
            state->devices.removeAt(i);
            destroyDevice(d);
            state->commit();
            return;
        }
    }
}

const wl_registry_listener registryListener{global, globalRemove};

} // namespace

// An empty socket connects to WAYLAND_DISPLAY's. When the connection fails, `display_` stays null,
// no thread starts and `devices()` stays empty.
KdeOutputDevices::KdeOutputDevices(std::function<void()> changed, QString socket)
    : changed_(std::move(changed))
    , state_(std::make_unique<State>())
{
    const QByteArray name = socket.toLocal8Bit();
    display_ = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!display_) {
        return;
    }
    State *state = state_.get();
    state->source =
        std::make_unique<KdeDeviceSource>([state](kde_output_device_v2 *device, uint32_t global) {
            addDevice(state, device, global);
        });
    state_->registry = wl_display_get_registry(display_);
    wl_registry_add_listener(state_->registry, &registryListener, state_.get());
    // The globals, then the devices (from the registry or the globals), then each device's
    // state, then anything its modes send.
    if (wl_display_roundtrip(display_) >= 0) {
        state_->source->decide(state_->registry);
        // A failed round trip stops early, and the state gathered so far is what is kept.
        for (int i = 0; i < 3; ++i) {
            if (wl_display_roundtrip(display_) < 0) {
                break;
            }
        }
    }
    // Counts devices bound by now, complete or not.
    hasDevices_ = !state_->devices.isEmpty();
    // From here on a change is announced; the first state is there to be read.
    state_->changed = changed_;
    // Lets the destructor wake the thread out of its poll.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last: from here on the listeners run on this thread only.
    thread_ = std::thread([this] { run(); });
}

KdeOutputDevices::~KdeOutputDevices()
{
    if (thread_.joinable()) {
        const quint64 one = 1;
        // Any nonzero write makes the eventfd readable, which ends `run()`.
        [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) {
        close(wake_);
    }
    if (!display_) {
        return;
    }
    // Devices first, then the source, whose destructor destroys the device registry, then order
    // and registry, all before the connection is closed.
    for (Device *d : std::as_const(state_->devices)) {
        destroyDevice(d);
    }
    state_->source.reset();
    if (state_->order) {
        kde_output_order_v1_destroy(state_->order);
    }
    wl_registry_destroy(state_->registry);
    wl_display_disconnect(display_);
}

QList<OutputDevice> KdeOutputDevices::devices() const
{
    std::lock_guard lock(state_->mutex);
    return state_->committed;
}

// prepare_read fails while events are queued, so those are dispatched first. Outgoing requests are
// flushed, and then the thread waits on both the socket and the eventfd.
void KdeOutputDevices::run()
{
    const int fd = wl_display_get_fd(display_);
    for (;;) {
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) {
                return;
            }
        }
        wl_display_flush(display_);
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        // Each prepared read must be either read or cancelled, so every exit after a prepare
        // cancels it.
        if (ready < 0 || (fds[1].revents & POLLIN)) {
            wl_display_cancel_read(display_);
            return;
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) {
            // The compositor went away; the bridge follows KWin on the bus.
            wl_display_cancel_read(display_);
            return;
        }
        // Reads the socket's events, then dispatches them; either failing ends the thread and the
        // committed list stays as it was.
        if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
            return;
        }
    }
}

} // namespace ostrel::kwin
