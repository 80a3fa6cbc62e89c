// What the KWin tests do to the desktop that a person would do: change an output through KWin's
// output management, and press keys through KWin's fake input (a restricted interface: the
// session's desktop entry for this program asks for it).
//   ostrel_kwin_test_tool output NAME enable|disable|scale=F|position=X,Y
//   ostrel_kwin_test_tool keys EVDEV...      pressed in order, released in reverse
//   ostrel_kwin_test_tool keyboard           connected first, then a line of evdev codes on
//                                            standard input is pressed at once ("pressed" once
//                                            KWin has them), until the input ends
// The output devices come as the program reads them (KdeDeviceSource).
#include "fake-input-client-protocol.h"
#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

#include "system/kwin/KdeDeviceSource.h"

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

using ostrel::kwin::KdeDeviceSource;

// An output device KWin offered, named by its name event; the heap object is the listener's data,
// so its address stays fixed while `devices` grows.
struct Device {
    kde_output_device_v2 *proxy = nullptr;
    std::string name;
};

std::vector<Device *> devices;
kde_output_management_v2 *management = nullptr;
org_kde_kwin_fake_input *fakeInput = nullptr;
// Stays -1 until KWin answers the configuration, then 1 when it applied it and 0 when it failed;
// main dispatches events until it leaves -1.
int applied = -1;

void name(void *data, kde_output_device_v2 *, const char *value)
{
    static_cast<Device *>(data)->name = value;
}
const kde_output_device_v2_listener deviceListener = [] {
    kde_output_device_v2_listener listener = ostrel::kwin::ignoringDeviceListener();
    listener.name = name;
    return listener;
}();

// Called through `source` for each device it takes; the listener goes on at once so that the
// device's name event is caught on the next roundtrip.
void addDevice(kde_output_device_v2 *proxy, uint32_t)
{
    auto *device = new Device;
    device->proxy = proxy;
    kde_output_device_v2_add_listener(device->proxy, &deviceListener, device);
    devices.push_back(device);
}
KdeDeviceSource source(addDevice);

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

// Each global goes to `source` first, and one it takes is not looked at here; fake input is bound
// at the compositor's version but never above 4.
void global(void *, wl_registry *registry, uint32_t id, const char *interface, uint32_t version)
{
    if (source.offer(registry, interface, id, version)) {
        return;
    }
    if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
        management = static_cast<kde_output_management_v2 *>(
            wl_registry_bind(registry, id, &kde_output_management_v2_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        fakeInput = static_cast<org_kde_kwin_fake_input *>(wl_registry_bind(
            registry, id, &org_kde_kwin_fake_input_interface, std::min(version, 4u)));
    }
}
void globalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener registryListener{global, globalRemove};

// Prints the reason on standard output, where the harness reads the tool's output, and gives exit
// status 1.
int fail(const char *what)
{
    std::fprintf(stdout, "%s\n", what);
    return 1;
}

// A roundtrip after each event makes KWin handle it before the next goes out and before this
// returns; for codes {29, 56, 67} it presses 29, 56, 67, then releases 67, 56, 29.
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
    // The first roundtrip delivers the globals, after which `source` binds its devices; the two
    // roundtrips after that let those devices send their names before any lookup.
    wl_display_roundtrip(display);
    source.decide(registry);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    const std::string command = argv[1];
    if (command == "output" && argc == 4) {
        if (!management) {
            return fail("no output management");
        }
        // With no break, the last device of that name is chosen when names repeat.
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
        // "scale=1.5" gives factor 1.5 as a wl_fixed; a position needs both numbers, so
        // "position=10" matches only one and ends as an unknown change.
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
        // Waits for KWin's applied or failed event; if the connection breaks first, `applied`
        // stays -1 and the refusal message is printed.
        while (applied < 0 && wl_display_dispatch(display) != -1) {
        }
        return applied == 1 ? 0 : fail("KWin refused the configuration");
    }
    if (command == "keys" || command == "keyboard") {
        if (!fakeInput) {
            return fail("no fake input");
        }
        // KWin is asked once to let this client use fake input, and the roundtrip has it handle
        // the request before any key is sent.
        org_kde_kwin_fake_input_authenticate(fakeInput, "Ostrel tests", "press a shortcut");
        wl_display_roundtrip(display);
        if (command == "keys") {
            std::vector<uint32_t> codes;
            // Each argument becomes a code through atoi, so a word that is not a number is sent as
            // 0.
            for (int i = 2; i < argc; ++i) {
                codes.push_back(uint32_t(std::atoi(argv[i])));
            }
            press(display, codes);
            return 0;
        }
        // "ready" tells the reader that the connection and authentication are done, so a line
        // written after it goes out at once.
        std::fprintf(stdout, "ready\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            // Reading stops at the first word that is not a number; an empty line presses nothing
            // yet still answers "pressed".
            std::istringstream words(line);
            std::vector<uint32_t> codes;
            for (uint32_t code = 0; words >> code;) {
                codes.push_back(code);
            }
            press(display, codes);
            // Printed only after every press and release has made its roundtrip, so the reader
            // knows KWin has the keys.
            std::fprintf(stdout, "pressed\n");
            std::fflush(stdout);
        }
        return 0;
    }
    // Also reached by "output" given without exactly a name and a change.
    return fail("unknown command");
}
