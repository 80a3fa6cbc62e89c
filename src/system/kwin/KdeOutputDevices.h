#pragma once

#include "system/kwin/OutputDevice.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct wl_display;

namespace ostrel::kwin {

// KWin's outputs as its output devices describe them (kde_output_device_v2 and
// kde_output_order_v1), over a Wayland connection of the program's own: the connector name,
// position, scale, mode and EDID of each enabled output, and which one comes first (the primary
// one). KWin 5.27's scripts give the screens' areas but none of this, and KWin 6's no pixel
// size. The devices are globals up to KWin 6.3 and come from kde_output_device_registry_v2
// (bound at version 21, the least it takes) where KWin offers that (6.7), when the protocol
// the program is built with has it. The connection's events are read on a thread of its own;
// `changed` is called there after each complete change.
class KdeOutputDevices {
public:
    // `socket` names the compositor's Wayland socket; WAYLAND_DISPLAY's when empty.
    explicit KdeOutputDevices(std::function<void()> changed, QString socket = {});
    ~KdeOutputDevices();
    KdeOutputDevices(const KdeOutputDevices &) = delete;
    KdeOutputDevices &operator=(const KdeOutputDevices &) = delete;

    // Whether the compositor was reached and offers output devices.
    bool isConnected() const { return display_ != nullptr && hasDevices_; }
    // The enabled outputs, as last completed. Any thread.
    QList<OutputDevice> devices() const;

    struct State;

private:
    void run();

    std::function<void()> changed_;
    wl_display *display_ = nullptr;
    bool hasDevices_ = false;
    int wake_ = -1;
    std::unique_ptr<State> state_;
    std::thread thread_;
};

} // namespace ostrel::kwin
