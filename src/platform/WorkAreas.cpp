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
#include <optional>
#include <utility>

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

// Where a shown window's frame stands, in the units of the monitor that holds it, as the work
// areas are: Qt gives a shown window's place in those of the screen it takes the window to be on,
// which after the window manager put it on another monitor is for a moment the old one. Where Qt
// scales by a fraction, the monitors' units do not meet edge to edge, and the window would read as
// standing far from where it does.
QRect standingFrame(const QWindow *handle)
{
    const QRectF root = RootPixels::fromScreen(QRectF(handle->frameGeometry()), handle->screen());
    return RootPixels::toQt(root).toRect();
}

// Puts a shown window's frame at `frame`'s place (units of the monitor that holds it); gives the
// window's own place that it asked for.
QPoint placeFrame(QWindow *handle, const QRect &frame)
{
    // The window itself (not its frame) is placed, as a widget's move does: placed by its frame's
    // corner (QWindow::setFramePosition), a window that openbox had put with its own corner at a
    // monitor's corner stayed there, its title bar off the screen, however often it was asked.
    // Qt takes the place in the units of the monitor that holds it; the frame's width is the same
    // number of pixels on every monitor.
    const QRectF target = RootPixels::fromQt(QRectF(frame));
    const QMarginsF margins = QMarginsF(handle->frameMargins()) * screenRatio(handle->screen());
    const QRectF client = RootPixels::toQt(target.marginsRemoved(margins));
    // Rounded inwards: a unit of Qt's may be more than a pixel, and rounded down the frame would
    // stand a pixel over the area's edge.
    const QPoint place(int(std::ceil(client.x() - 1e-6)), int(std::ceil(client.y() - 1e-6)));
    handle->setPosition(place);
    return place;
}

// Keeps a window inside from the moment it is shown, and each time its size changes.
//
// Until the window manager has framed and placed it, Qt's word for where a window stands is not
// to be built on: while the window manager reparents it into its frame, Qt reads the window's
// place inside that frame, not yet placed, as the window's place on the screen (its corner at the
// screen's top left, its title bar off the screen), and the window manager's own word follows
// only later, under load after the window is active. Moved inside from that corner, the window
// went where nobody put it (and openbox then kept it across two monitors). So until the window
// has been moved once after it became active (the window manager's place reaching Qt, or the
// person's own move: pressing on a title bar activates its window), the follower keeps to the
// place it asked for: a place reported outside the area before activation is answered with that
// place again, and a window that grows is kept inside from that place.
class Follower final : public QObject {
public:
    explicit Follower(QWidget *window)
        : QObject(window)
        , window_(window)
    {
        setObjectName(QStringLiteral("work-area-follower"));
        window->installEventFilter(this);
    }

    // `reassert`: the window is reported outside before the window manager's word: it goes back
    // to the place asked for.
    void keepInside(bool reassert = false)
    {
        QWindow *handle = window_->windowHandle();
        const bool shown = handle && handle->isVisible();
        const QRect reported = reportedFrame();
        // The window's own corner within its frame.
        const QPoint offset = shown
            ? QPoint(handle->frameMargins().left(), handle->frameMargins().top())
            : window_->geometry().topLeft() - window_->frameGeometry().topLeft();
        const QRect frame = asked_ ? QRect(*asked_ - offset, reported.size()) : reported;
        const QRect inside = WorkAreas::keptInside(frame, WorkAreas::areaHolding(frame));
        if (inside.topLeft() == frame.topLeft() && !(reassert && inside != reported)) {
            return;
        }
        QPoint client;
        if (shown) {
            client = placeFrame(handle, inside);
        } else {
            // Until it is shown, Qt places it where it is told, in the units of the screen it is
            // told.
            window_->move(inside.topLeft());
            client = inside.topLeft() + offset;
        }
        if (asked_) {
            asked_ = client;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window_) {
            if (watched == window_->windowHandle() && event->type() == QEvent::Move) {
                windowMoved_ = true;
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            if (QWindow *handle = window_->windowHandle()) {
                handle->installEventFilter(this);
            }
            active_ = false;
            asked_.reset();
            keepInside();
            asked_ = window_->geometry().topLeft();
            break;
        case QEvent::Move:
            if (!std::exchange(windowMoved_, false)) {
                // The program's own place for it (the panel beside its icon, say): kept to
                // until the window manager's word.
                if (asked_) {
                    asked_ = window_->geometry().topLeft();
                }
            } else if (active_) {
                // The window manager's place, or the person's, who may put it where they like.
                asked_.reset();
            } else if (asked_) {
                const QRect reported = reportedFrame();
                if (WorkAreas::keptInside(reported, WorkAreas::areaHolding(reported)) != reported) {
                    keepInside(true);
                }
            }
            break;
        case QEvent::WindowActivate:
            active_ = true;
            break;
        case QEvent::Resize:
            if (window_->isVisible()) {
                keepInside();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QRect reportedFrame() const
    {
        const QWindow *handle = window_->windowHandle();
        return handle && handle->isVisible() ? standingFrame(handle) : window_->frameGeometry();
    }

    QWidget *window_;
    bool active_ = false;
    // A move the program asked for reaches the widget at once; the window system's own (the
    // window manager's, the person's) reaches the window first, and the widget from it.
    bool windowMoved_ = false;
    // Where the follower put the window (its own place, not its frame's), while Qt's word is not
    // yet the window manager's.
    std::optional<QPoint> asked_;
};

Follower *followerOf(QWidget *window)
{
    return dynamic_cast<Follower *>(window->findChild<QObject *>(
        QStringLiteral("work-area-follower"), Qt::FindDirectChildrenOnly));
}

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
    if (Follower *follower = followerOf(window)) {
        follower->keepInside();
        return;
    }
    const QRect frame = standingFrame(handle);
    const QRect inside = keptInside(frame, areaHolding(frame));
    if (inside.topLeft() != frame.topLeft()) {
        placeFrame(handle, inside);
    }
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
