/*
 * Turns the compositor bridge's signals into display, application and trust events. Output reports
 * start a single-shot timer, and its one check compares the screens with the last list read while
 * the bridge answered. Window reports lead to a snapshot whose processes are compared with the
 * previous set. A process whose windows have all left ends at once if it is a window's own number
 * or already gone; otherwise it is watched and polled each second. Trust is read again each time
 * the bridge comes or goes.
 */
#include "system/wayland/WaylandEvents.h"

#include <signal.h>

#include <cerrno>

namespace ostrel::wayland {

namespace {

bool processGone(qint32 pid)
{
    // Signal 0 sends nothing and only checks the process. Only ESRCH counts as gone, so a process
    // the program may not signal (EPERM) still runs.
    return kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

WaylandDisplayEvents::WaylandDisplayEvents(CompositorBridge &bridge, ScreenList &screens,
                                           QObject *parent)
    : DisplayEvents(parent)
    , bridge_(bridge)
    , screens_(screens)
{
    burst_.setSingleShot(true);
    burst_.setInterval(burstMs);
    connect(&burst_, &QTimer::timeout, this, &WaylandDisplayEvents::check);
    connect(&bridge, &CompositorBridge::outputsChanged, this, [this] {
        // Reports that arrive while the timer runs do not restart it, so a burst is read at most
        // burstMs after its first report. Reports at 0, 60 and 120 ms give a read at 100 ms, then
        // another at 220 ms.
        if (!burst_.isActive()) {
            burst_.start();
        }
    });
    // A bridge that comes back may bring other outputs than it left with.
    connect(&bridge, &CompositorBridge::availabilityChanged, this, [this] { burst_.start(); });
    // Without the bridge, last_ stays absent, so the first check after the bridge comes up only
    // records the list.
    if (bridge_.isAvailable()) {
        last_ = screens_.screens();
    }
}

void WaylandDisplayEvents::check()
{
    if (bridge_.isAvailable()) {
        const QList<Screen> now = screens_.screens();
        // With no earlier list, nothing counts as changed.
        const bool changed = last_ && now != *last_;
        // Because of the guard above, last_ is not touched while the bridge is down.
        last_ = now;
        if (changed) {
            emit screenParametersChanged();
        }
    }
    // Sent on every check, even when the bridge is down.
    emit screensChecked();
}

WaylandApplicationEvents::WaylandApplicationEvents(CompositorBridge &bridge, WindowHandles &handles,
                                                   QObject *application, QObject *parent)
    : ApplicationEvents(parent)
    , bridge_(bridge)
    , handles_(handles)
{
    followActivation(application);
    poll_.setInterval(processPollMs);
    connect(&poll_, &QTimer::timeout, this, &WaylandApplicationEvents::poll);
    connect(&bridge, &CompositorBridge::windowsChanged, this, &WaylandApplicationEvents::check);
    connect(&bridge, &CompositorBridge::availabilityChanged, this,
            &WaylandApplicationEvents::check);
    // listed_ starts empty, so this first check can only record processes, never end them.
    check();
}

void WaylandApplicationEvents::check()
{
    const auto snapshot =
        bridge_.snapshot(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    if (!snapshot) {
        // Without the bridge nothing can be told; the processes known are looked for when it
        // is back.
        emit windowsChecked();
        // listed_, watched_ and the poll timer stay as they were.
        return;
    }
    QSet<qint32> listed;
    for (const BridgeWindow &window : snapshot->windows) {
        // Windows of one process give one entry, while each window of unknown process gives its
        // own negative number.
        listed.insert(handles_.processOf(window));
    }
    bool ended = false;
    for (const qint32 pid : std::as_const(listed_)) {
        if (listed.contains(pid)) {
            continue;
        }
        // Testing isWindowsOwn first also keeps kill away from negative numbers, which POSIX reads
        // as process groups.
        if (WindowHandles::isWindowsOwn(pid) || processGone(pid)) {
            ended = true;
        } else {
            watched_.insert(pid);
        }
    }
    // A watched process that shows a window again runs on as before.
    watched_.subtract(listed);
    listed_ = listed;
    // The timer runs only while some process is watched.
    if (watched_.isEmpty()) {
        poll_.stop();
    } else if (!poll_.isActive()) {
        poll_.start();
    }
    if (ended) {
        // One signal per check, however many applications ended.
        emit applicationTerminated();
    }
    emit windowsChecked();
}

void WaylandApplicationEvents::poll()
{
    bool ended = false;
    // erase returns the next element, so the iterator is advanced only when nothing was removed.
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (processGone(*it)) {
            it = watched_.erase(it);
            ended = true;
        } else {
            ++it;
        }
    }
    if (watched_.isEmpty()) {
        poll_.stop();
    }
    if (ended) {
        emit applicationTerminated();
    }
}

WaylandTrustEvents::WaylandTrustEvents(CompositorBridge &bridge, AccessibilityTrust &trust,
                                       QObject *parent)
    : TrustEvents(parent)
    , trust_(trust)
    , trusted_(trust.isProcessTrusted())
{
    connect(&bridge, &CompositorBridge::availabilityChanged, this, [this] {
        const bool trusted = trust_.isProcessTrusted();
        if (trusted != trusted_) {
            trusted_ = trusted;
            emit trustChanged();
        }
    });
}

} // namespace ostrel::wayland
