#pragma once

#include "system/AccessibilityTrust.h"
#include "system/ApplicationEvents.h"
#include "system/DisplayEvents.h"
#include "system/ScreenList.h"
#include "system/TrustEvents.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WindowHandles.h"

#include <QList>
#include <QSet>
#include <QTimer>

#include <optional>

namespace ostrel::wayland {

// Display changes as the bridge reports them. A report does not say whether anything the
// program sees changed (a panel that redraws, an output set to what it was), and a signal here
// cancels a running restore, so each burst of reports leads to one read of the screens, and only
// a list that differs from the last one is announced. Main thread.
class WaylandDisplayEvents : public DisplayEvents {
    Q_OBJECT

public:
    // How long a burst of reports may go on before the screens are read.
    static constexpr int burstMs = 100;

    WaylandDisplayEvents(CompositorBridge &bridge, ScreenList &screens, QObject *parent = nullptr);

signals:
    // After every read of the screens that reports asked for, whether or not they had changed.
    void screensChecked();

private:
    void check();

    CompositorBridge &bridge_;
    ScreenList &screens_;
    QTimer burst_;
    // The screens of the last read while the bridge answered; absent before the first. The
    // bridge usually comes up after the program has started: its first outputs are the setup
    // the program started on, not a change of it (on X11 nothing is reported at start either),
    // and a bridge that went away and came back is compared with what it showed before.
    std::optional<QList<Screen>> last_;
};

// Applications ending, and this program becoming the active one. An application has ended for
// the program when the last window of its process has left the compositor's list and the
// process itself is gone (one of a window's own, with its window); a process that keeps running
// without windows is looked for once a second until it ends or shows a window again. Activation
// comes from the Qt application object (`followActivation`). Main thread.
class WaylandApplicationEvents : public ApplicationEvents {
    Q_OBJECT

public:
    static constexpr int processPollMs = 1000;

    WaylandApplicationEvents(CompositorBridge &bridge, WindowHandles &handles,
                             QObject *application = nullptr, QObject *parent = nullptr);

signals:
    // After every look at the windows that a report asked for.
    void windowsChecked();

private:
    void check();
    void poll();

    CompositorBridge &bridge_;
    WindowHandles &handles_;
    QSet<qint32> listed_;
    QSet<qint32> watched_;
    QTimer poll_;
};

// The bridge coming and going (the compositor restarted, the script unloaded): only an answer
// that differs from the last one is announced.
class WaylandTrustEvents : public TrustEvents {
    Q_OBJECT

public:
    WaylandTrustEvents(CompositorBridge &bridge, AccessibilityTrust &trust,
                       QObject *parent = nullptr);

private:
    AccessibilityTrust &trust_;
    bool trusted_ = false;
};

} // namespace ostrel::wayland
