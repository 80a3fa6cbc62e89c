#pragma once

// Where KWin's output devices come from, for the program and for the KWin tests' tool alike
// (header only and without Qt: the tool links neither). The devices are globals up to KWin 6.3
// and come from kde_output_device_registry_v2 where KWin offers it (6.7), when the protocol
// the code is built with has it.

#include "kde-output-device-v2-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace ostrel::kwin {

// The version the devices' registry is bound at: the least KWin takes (below it is a protocol
// error), and the highest whose every event is handled here.
inline constexpr uint32_t deviceRegistryVersion = 21;

// An event a listener has no use for, of whatever arguments.
template <class Handler>
struct Ignore;
template <class... Arguments>
struct Ignore<void (*)(Arguments...)> {
    static void call(Arguments...) {}
};
template <class Handler>
void ignore(Handler &handler)
{
    handler = Ignore<Handler>::call;
}

// A device listener that takes no event; its user sets the ones it reads. Filled member by
// member, so that a newer protocol's further events stay empty: they never come at the versions
// bound here.
inline kde_output_device_v2_listener ignoringDeviceListener()
{
    kde_output_device_v2_listener listener{};
    ignore(listener.geometry);
    ignore(listener.current_mode);
    ignore(listener.mode);
    ignore(listener.done);
    ignore(listener.scale);
    ignore(listener.edid);
    ignore(listener.enabled);
    ignore(listener.uuid);
    ignore(listener.serial_number);
    ignore(listener.eisa_id);
    ignore(listener.capabilities);
    ignore(listener.overscan);
    ignore(listener.vrr_policy);
    ignore(listener.rgb_range);
    ignore(listener.name);
#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
    // A device the registry hands out comes at the registry's version, with every event up to
    // it.
    ignore(listener.high_dynamic_range);
    ignore(listener.sdr_brightness);
    ignore(listener.wide_color_gamut);
    ignore(listener.auto_rotate_policy);
    ignore(listener.icc_profile_path);
    ignore(listener.brightness_metadata);
    ignore(listener.brightness_overrides);
    ignore(listener.sdr_gamut_wideness);
    ignore(listener.color_profile_source);
    ignore(listener.brightness);
    ignore(listener.color_power_tradeoff);
    ignore(listener.dimming);
    ignore(listener.replication_source);
    ignore(listener.ddc_ci_allowed);
    ignore(listener.max_bits_per_color);
    ignore(listener.max_bits_per_color_range);
    ignore(listener.automatic_max_bits_per_color_limit);
    ignore(listener.edr_policy);
    ignore(listener.sharpness);
    ignore(listener.priority);
    ignore(listener.auto_brightness);
    ignore(listener.removed);
#endif
    return listener;
}

// Hands each output device KWin offers to `add`, with the global it was bound from (0 for one
// the registry announced). Fed the Wayland registry's globals; decides after the first round
// trip which way the devices come, and from then on binds a device global as it comes (where
// there is no device registry).
class KdeDeviceSource {
public:
    using Add = std::function<void(kde_output_device_v2 *device, uint32_t global)>;

    explicit KdeDeviceSource(Add add)
        : add_(std::move(add))
    {
    }
    ~KdeDeviceSource()
    {
#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
        if (deviceRegistry_) {
            kde_output_device_registry_v2_destroy(deviceRegistry_);
        }
#endif
    }
    KdeDeviceSource(const KdeDeviceSource &) = delete;
    KdeDeviceSource &operator=(const KdeDeviceSource &) = delete;

    // Takes a global of the Wayland registry's if it concerns the devices; false for another.
    bool offer(wl_registry *registry, const char *interface, uint32_t id, uint32_t version)
    {
        if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
            if (!decided_) {
                globals_.emplace_back(id, version);
            } else if (!usesRegistry()) {
                bindGlobal(registry, id, version);
            }
            return true;
        }
        if (std::strcmp(interface, "kde_output_device_registry_v2") == 0) {
            registryGlobal_ = id;
            registryOffered_ = version;
            return true;
        }
        return false;
    }

    // After the first round trip: the devices' registry where KWin offers it, else the device
    // globals.
    void decide(wl_registry *registry)
    {
        decided_ = true;
#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
        if (registryGlobal_ != 0 && registryOffered_ >= deviceRegistryVersion) {
            deviceRegistry_ = static_cast<kde_output_device_registry_v2 *>(
                wl_registry_bind(registry, registryGlobal_,
                                 &kde_output_device_registry_v2_interface, deviceRegistryVersion));
            kde_output_device_registry_v2_add_listener(deviceRegistry_, &registryListener, this);
            globals_.clear();
            return;
        }
#endif
        for (const auto &[id, version] : globals_) {
            bindGlobal(registry, id, version);
        }
        globals_.clear();
    }

private:
    bool usesRegistry() const
    {
#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
        return deviceRegistry_ != nullptr;
#else
        return false;
#endif
    }

    void bindGlobal(wl_registry *registry, uint32_t id, uint32_t version)
    {
        add_(static_cast<kde_output_device_v2 *>(wl_registry_bind(
                 registry, id, &kde_output_device_v2_interface, std::min(version, 2u))),
             id);
    }

#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
    static void registryOutput(void *data, kde_output_device_registry_v2 *,
                               kde_output_device_v2 *device)
    {
        static_cast<KdeDeviceSource *>(data)->add_(device, 0);
    }
    static kde_output_device_registry_v2_listener makeRegistryListener()
    {
        kde_output_device_registry_v2_listener listener{};
        ignore(listener.finished);
        listener.output = registryOutput;
        return listener;
    }
    static inline const kde_output_device_registry_v2_listener registryListener =
        makeRegistryListener();

    kde_output_device_registry_v2 *deviceRegistry_ = nullptr;
#endif

    Add add_;
    std::vector<std::pair<uint32_t, uint32_t>> globals_;
    uint32_t registryGlobal_ = 0;
    uint32_t registryOffered_ = 0;
    bool decided_ = false;
};

} // namespace ostrel::kwin
