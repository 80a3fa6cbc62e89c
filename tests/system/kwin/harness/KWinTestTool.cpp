// What the KWin tests do to the desktop that a person would do: change an output through KWin's
// output management, and press keys through KWin's fake input (a restricted interface: the
// session's desktop entry for this program asks for it).
//   ostrel_kwin_test_tool output NAME enable|disable|scale=F|position=X,Y
//   ostrel_kwin_test_tool keys EVDEV...      pressed in order, released in reverse
//   ostrel_kwin_test_tool keyboard           connected first, then a line of evdev codes on
//                                            standard input is pressed at once ("pressed" once
//                                            KWin has them), until the input ends
// The output devices are globals up to KWin 6.3 and come from kde_output_device_registry_v2
// where KWin offers it (6.7), when the protocol it is built with has it.
#include "fake-input-client-protocol.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The least version KWin takes the registry at, and the highest whose events are handled here.
constexpr uint32_t registryVersion = 21;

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

struct Device {
    kde_output_device_v2 *proxy = nullptr;
    std::string name;
};

std::vector<Device *> devices;
std::vector<std::pair<uint32_t, uint32_t>> deviceGlobals;
uint32_t registryGlobal = 0;
uint32_t registryOffered = 0;
kde_output_management_v2 *management = nullptr;
org_kde_kwin_fake_input *fakeInput = nullptr;
int applied = -1;

void name(void *data, kde_output_device_v2 *, const char *value)
{
    static_cast<Device *>(data)->name = value;
}
void mode(void *, kde_output_device_v2 *, kde_output_device_mode_v2 *) {}

// Filled member by member: a newer protocol's further events stay empty, and never come at the
// versions bound here.
kde_output_device_v2_listener makeDeviceListener()
{
    kde_output_device_v2_listener listener{};
    ignore(listener.geometry);
    ignore(listener.current_mode);
    listener.mode = mode;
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
    listener.name = name;
#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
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
const kde_output_device_v2_listener deviceListener = makeDeviceListener();

void addDevice(kde_output_device_v2 *proxy)
{
    auto *device = new Device;
    device->proxy = proxy;
    kde_output_device_v2_add_listener(device->proxy, &deviceListener, device);
    devices.push_back(device);
}

#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
void registryOutput(void *, kde_output_device_registry_v2 *, kde_output_device_v2 *device)
{
    addDevice(device);
}
kde_output_device_registry_v2_listener makeRegistryListener()
{
    kde_output_device_registry_v2_listener listener{};
    ignore(listener.finished);
    listener.output = registryOutput;
    return listener;
}
const kde_output_device_registry_v2_listener devicesRegistryListener = makeRegistryListener();
#endif

void configurationApplied(void *, kde_output_configuration_v2 *)
{
    applied = 1;
}
void configurationFailed(void *, kde_output_configuration_v2 *)
{
    applied = 0;
}
kde_output_configuration_v2_listener makeConfigurationListener()
{
    kde_output_configuration_v2_listener listener{};
    listener.applied = configurationApplied;
    listener.failed = configurationFailed;
    return listener;
}
const kde_output_configuration_v2_listener configurationListener = makeConfigurationListener();

void global(void *, wl_registry *registry, uint32_t id, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
        deviceGlobals.push_back({id, version});
    } else if (std::strcmp(interface, "kde_output_device_registry_v2") == 0) {
        registryGlobal = id;
        registryOffered = version;
    } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
        management = static_cast<kde_output_management_v2 *>(
            wl_registry_bind(registry, id, &kde_output_management_v2_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        fakeInput = static_cast<org_kde_kwin_fake_input *>(wl_registry_bind(
            registry, id, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
    }
}
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

// The devices, from the registry where KWin offers it, else from the globals.
void bindDevices(wl_registry *registry)
{
#ifdef KDE_OUTPUT_DEVICE_REGISTRY_V2_OUTPUT_SINCE_VERSION
    if (registryGlobal != 0 && registryOffered >= registryVersion) {
        auto *devicesRegistry = static_cast<kde_output_device_registry_v2 *>(wl_registry_bind(
            registry, registryGlobal, &kde_output_device_registry_v2_interface, registryVersion));
        kde_output_device_registry_v2_add_listener(devicesRegistry, &devicesRegistryListener,
                                                   nullptr);
        return;
    }
#endif
    for (const auto &[id, version] : deviceGlobals) {
        addDevice(static_cast<kde_output_device_v2 *>(wl_registry_bind(
            registry, id, &kde_output_device_v2_interface, std::min(version, 2u))));
    }
}

int fail(const char *what)
{
    std::fprintf(stdout, "%s\n", what);
    return 1;
}

void press(wl_display *display, const std::vector<uint32_t> &codes)
{
    for (const uint32_t code : codes) {
        org_kde_kwin_fake_input_keyboard_key(fakeInput, code, 1);
        wl_display_roundtrip(display);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        org_kde_kwin_fake_input_keyboard_key(fakeInput, *it, 0);
        wl_display_roundtrip(display);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        return fail("usage: output NAME CHANGE | keys EVDEV... | keyboard");
    }
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        return fail("no Wayland display");
    }
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    bindDevices(registry);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    const std::string command = argv[1];
    if (command == "output" && argc == 4) {
        if (!management) {
            return fail("no output management");
        }
        Device *device = nullptr;
        for (Device *d : devices) {
            if (d->name == argv[2]) {
                device = d;
            }
        }
        if (!device) {
            return fail("no such output");
        }
        kde_output_configuration_v2 *configuration =
            kde_output_management_v2_create_configuration(management);
        kde_output_configuration_v2_add_listener(configuration, &configurationListener, nullptr);
        const std::string change = argv[3];
        int x = 0, y = 0;
        double factor = 1;
        if (change == "enable" || change == "disable") {
            kde_output_configuration_v2_enable(configuration, device->proxy, change == "enable");
        } else if (std::sscanf(change.c_str(), "scale=%lf", &factor) == 1) {
            kde_output_configuration_v2_scale(configuration, device->proxy,
                                              wl_fixed_from_double(factor));
        } else if (std::sscanf(change.c_str(), "position=%d,%d", &x, &y) == 2) {
            kde_output_configuration_v2_position(configuration, device->proxy, x, y);
        } else {
            return fail("unknown change");
        }
        kde_output_configuration_v2_apply(configuration);
        while (applied < 0 && wl_display_dispatch(display) != -1) {
        }
        return applied == 1 ? 0 : fail("KWin refused the configuration");
    }
    if (command == "keys" || command == "keyboard") {
        if (!fakeInput) {
            return fail("no fake input");
        }
        org_kde_kwin_fake_input_authenticate(fakeInput, "Ostrel tests", "press a shortcut");
        wl_display_roundtrip(display);
        if (command == "keys") {
            std::vector<uint32_t> codes;
            for (int i = 2; i < argc; ++i) {
                codes.push_back(uint32_t(std::atoi(argv[i])));
            }
            press(display, codes);
            return 0;
        }
        std::fprintf(stdout, "ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::vector<uint32_t> codes;
            for (uint32_t code = 0; words >> code;) {
                codes.push_back(code);
            }
            press(display, codes);
            std::fprintf(stdout, "pressed\n");
            std::fflush(stdout);
        }
        return 0;
    }
    return fail("unknown command");
}
