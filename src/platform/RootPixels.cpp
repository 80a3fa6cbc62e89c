/*
 * Converts rectangles and points between the X root window's pixels and Qt's global coordinates,
 * one monitor at a time. Each monitor's top-left corner is the same point in both spaces. Its
 * extent in root pixels is its Qt size multiplied by its device pixel ratio, so conversion scales
 * offsets from that corner. The monitor is chosen by the point, or by the rectangle's centre, in
 * the space the input is given in, falling back to the primary monitor. The monitor list is read
 * afresh on every call.
 */
#include "platform/RootPixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// `origin` is shared by both spaces, `root` is the monitor in root pixels, and `qt` is the same
// monitor in Qt coordinates.
struct Monitor {
    QPointF origin;
    qreal ratio = 1.0;
    QRectF root;
    QRectF qt;
};

QList<Monitor> monitors()
{
    QList<Monitor> result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRectF qt = screen->geometry();
        // A ratio of zero or less is treated as 1.
        const qreal ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
        Monitor monitor{qt.topLeft(), ratio, QRectF(qt.topLeft(), qt.size() * ratio), qt};
        if (screen == primary) {
            // The primary monitor is put first so that `holding` falls back to it.
            result.prepend(monitor);
        } else {
            result.append(monitor);
        }
    }
    return result;
}

// The monitor holding the point in one space or the other; the primary when none does.
const Monitor *holding(const QList<Monitor> &list, const QPointF &point, bool inRoot)
{
    for (const Monitor &monitor : list) {
        if ((inRoot ? monitor.root : monitor.qt).contains(point)) {
            return &monitor;
        }
    }
    // With no screens the result is null, and `scaled` then returns its input unchanged.
    return list.isEmpty() ? nullptr : &list.first();
}

QPointF scaled(const QPointF &point, const Monitor *monitor, bool toQt)
{
    if (!monitor) {
        return point;
    }
    const qreal factor = toQt ? 1.0 / monitor->ratio : monitor->ratio;
    // For a monitor at (1920, 0) with ratio 2, the root point (2120, 100) becomes (1920 + 100 / 2,
    // 0 + 100 / 2) = (1970, 50) in Qt coordinates.
    return monitor->origin + (point - monitor->origin) * factor;
}

QRectF scaled(const QRectF &rect, bool toQt)
{
    const QList<Monitor> list = monitors();
    // The monitor is found in the space the rectangle is given in.
    const Monitor *monitor = holding(list, rect.center(), toQt);
    if (!monitor) {
        return rect;
    }
    const qreal factor = toQt ? 1.0 / monitor->ratio : monitor->ratio;
    return {scaled(rect.topLeft(), monitor, toQt), rect.size() * factor};
}

// The one screen's conversion, without asking which monitor holds what is converted.
Monitor monitorOf(const QScreen *screen)
{
    if (!screen) {
        // A null screen yields origin (0, 0) and ratio 1, which makes the conversion an identity.
        return {};
    }
    const QRectF qt = screen->geometry();
    const qreal ratio = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    return {qt.topLeft(), ratio, QRectF(qt.topLeft(), qt.size() * ratio), qt};
}

} // namespace

QRectF RootPixels::fromScreen(const QRectF &qt, const QScreen *screen)
{
    const Monitor monitor = monitorOf(screen);
    return {scaled(qt.topLeft(), &monitor, false), qt.size() * monitor.ratio};
}

QPointF RootPixels::toQt(const QPointF &root)
{
    const QList<Monitor> list = monitors();
    return scaled(root, holding(list, root, true), true);
}

QRectF RootPixels::toQt(const QRectF &root)
{
    return scaled(root, true);
}

QRect RootPixels::insideInQt(const QRectF &root)
{
    const QList<Monitor> list = monitors();
    const Monitor *monitor = holding(list, root.center(), true);
    const QRectF qt = scaled(root, true);
    const qreal ratio = monitor ? monitor->ratio : 1.0;
    // A fractional ratio such as 1.5 leaves partial pixels at the far edges, so one pixel is given
    // up on the right and bottom to stay inside.
    const int slack = qFuzzyCompare(ratio, std::round(ratio)) ? 0 : 1;
    // The epsilon keeps a value like 99.9999999 from being rounded past the intended whole pixel.
    // For example, root (0, 0, 300, 300) at ratio 1.5 becomes Qt (0, 0, 200, 200), and with slack
    // this gives (0, 0, 199, 199).
    const int left = int(std::ceil(qt.left() - 1e-6));
    const int top = int(std::ceil(qt.top() - 1e-6));
    const int right = int(std::floor(qt.right() + 1e-6)) - slack;
    const int bottom = int(std::floor(qt.bottom() + 1e-6)) - slack;
    // Clamped so that a tiny rectangle never gets a negative size.
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

QPointF RootPixels::fromQt(const QPointF &qt)
{
    const QList<Monitor> list = monitors();
    return scaled(qt, holding(list, qt, false), false);
}

QRectF RootPixels::fromQt(const QRectF &qt)
{
    return scaled(qt, false);
}

} // namespace ostrel
