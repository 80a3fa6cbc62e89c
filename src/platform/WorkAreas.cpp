#include "platform/WorkAreas.h"

#include "platform/RootPixels.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMarginsF>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

WorkAreas::Source &installed()
{
    static WorkAreas::Source source;
    return source;
}

qreal screenRatio(const QScreen *screen)
{
    return screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
}

QList<WorkAreas::Monitor> qtMonitors()
{
    QList<WorkAreas::Monitor> result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const WorkAreas::Monitor monitor{screen->geometry(), screen->availableGeometry()};
        if (screen == primary) {
            result.prepend(monitor);
        } else {
            result.append(monitor);
        }
    }
    return result;
}

int along(int position, int length, int start, int end)
{
    // The area's start wins over its end for what is too long to fit.
    return std::max(start, std::min(position, end - length));
}

// Keeps a window inside from the moment it is shown: again each time the window manager frames or
// places it until the window is first activated, and each time its size changes. A busy window
// manager may place a window after the program has moved it (openbox does under load), so the
// first move after showing is not always the last of the window manager's; a person's own moves
// come once the window is active (pressing on a title bar activates its window).
class Follower final : public QObject {
public:
    explicit Follower(QWidget *window)
        : QObject(window)
        , window_(window)
    {
        setObjectName(QStringLiteral("work-area-follower"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            placing_ = true;
            WorkAreas::keepInside(window_);
            break;
        case QEvent::Move:
            // Moves after activation are the person's, who may put a window where they like.
            if (placing_) {
                WorkAreas::keepInside(window_);
            }
            break;
        case QEvent::WindowActivate:
            placing_ = false;
            break;
        case QEvent::Resize:
            if (window_->isVisible()) {
                WorkAreas::keepInside(window_);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *window_;
    bool placing_ = false;
};

} // namespace

void WorkAreas::setSource(Source source)
{
    installed() = std::move(source);
}

QList<WorkAreas::Monitor> WorkAreas::monitors()
{
    if (const Source &source = installed()) {
        const QList<Monitor> given = source();
        if (!given.isEmpty()) {
            return given;
        }
    }
    return qtMonitors();
}

QRect WorkAreas::availableAt(QPoint point)
{
    for (const Monitor &monitor : monitors()) {
        if (monitor.frame.contains(point)) {
            return monitor.available;
        }
    }
    return {};
}

QRect WorkAreas::availableFor(const QRect &frame)
{
    const QList<Monitor> list = monitors();
    if (list.isEmpty()) {
        return {};
    }
    for (const Monitor &monitor : list) {
        if (monitor.frame.contains(frame.center())) {
            return monitor.available;
        }
    }
    const Monitor *best = &list.first();
    qint64 bestOverlap = 0;
    for (const Monitor &monitor : list) {
        const QRect shared = monitor.frame.intersected(frame);
        const qint64 overlap = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = &monitor;
        }
    }
    return best->available;
}

QRect WorkAreas::areaHolding(const QRect &frame)
{
    const auto holds = [&frame](const QRect &area) {
        return area.width() >= frame.width() && area.height() >= frame.height();
    };
    const QRect own = availableFor(frame);
    if (own.isEmpty() || holds(own)) {
        return own;
    }
    for (const Monitor &monitor : monitors()) {
        if (holds(monitor.available)) {
            return monitor.available;
        }
    }
    return own;
}

QRect WorkAreas::keptInside(const QRect &frame, const QRect &area)
{
    if (!area.isValid()) {
        return frame;
    }
    const int x = along(frame.x(), frame.width(), area.left(), area.left() + area.width());
    const int y = along(frame.y(), frame.height(), area.top(), area.top() + area.height());
    return {QPoint(x, y), frame.size()};
}

void WorkAreas::keepInside(QWidget *window)
{
    if (!window || !window->isWindow()) {
        return;
    }
    QWindow *handle = window->windowHandle();
    // Until it is shown, Qt places it where it is told, in the units of the screen it is told.
    if (!handle || !handle->isVisible()) {
        const QRect frame = window->frameGeometry();
        const QRect inside = keptInside(frame, areaHolding(frame));
        if (inside.topLeft() != frame.topLeft()) {
            window->move(inside.topLeft());
        }
        return;
    }
    // Where the window stands, in the units of the monitor that holds it, as the work areas are:
    // Qt gives a shown window's place in those of the screen it takes the window to be on, which
    // after the window manager put it on another monitor is for a moment the old one. Where Qt
    // scales by a fraction, the monitors' units do not meet edge to edge, and the window would
    // read as standing far from where it does.
    const QScreen *screen = handle->screen();
    const QRectF root = RootPixels::fromScreen(QRectF(handle->frameGeometry()), screen);
    const QRect frame = RootPixels::toQt(root).toRect();
    const QRect inside = keptInside(frame, areaHolding(frame));
    if (inside.topLeft() == frame.topLeft()) {
        return;
    }
    // The window itself (not its frame) is placed, as a widget's move does: placed by its frame's
    // corner (QWindow::setFramePosition), a window that openbox had put with its own corner at a
    // monitor's corner stayed there, its title bar off the screen, however often it was asked.
    // Qt takes the place in the units of the monitor that holds it, as `inside` is; the frame's
    // width is the same number of pixels on every monitor.
    const QRectF target = RootPixels::fromQt(QRectF(inside));
    const QMarginsF margins = QMarginsF(handle->frameMargins()) * screenRatio(screen);
    const QRectF client = RootPixels::toQt(target.marginsRemoved(margins));
    // Rounded inwards: a unit of Qt's may be more than a pixel, and rounded down the frame would
    // stand a pixel over the area's edge.
    handle->setPosition(int(std::ceil(client.x() - 1e-6)), int(std::ceil(client.y() - 1e-6)));
}

void WorkAreas::follow(QWidget *window)
{
    if (window
        && !window->findChild<QObject *>(QStringLiteral("work-area-follower"),
                                         Qt::FindDirectChildrenOnly)) {
        new Follower(window);
    }
}

} // namespace ostrel
