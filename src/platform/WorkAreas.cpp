#include "platform/WorkAreas.h"

#include "platform/RootPixels.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPointer>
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

// Where a shown window's frame stands, in the units of the monitor that holds it, as the work
// areas are: Qt gives a shown window's place in those of the screen it takes the window to be on,
// which after the window manager put it on another monitor is for a moment the old one. Where Qt
// scales by a fraction, the monitors' units do not meet edge to edge, and the window would read as
// standing far from where it does.
QRect frameOnItsMonitor(const QWindow *handle)
{
    const QRectF root = RootPixels::fromScreen(QRectF(handle->frameGeometry()), handle->screen());
    return RootPixels::toQt(root).toRect();
}

// The same place within a unit: where Qt scales by a fraction, a place comes back rounded.
bool near(QPoint one, QPoint other)
{
    return (one - other).manhattanLength() <= 2;
}

bool standsInside(const QWindow *handle)
{
    const QRect frame = frameOnItsMonitor(handle);
    return WorkAreas::keptInside(frame, WorkAreas::areaHolding(frame)) == frame;
}

// Keeps a window inside from the moment it is shown: again once the window manager has framed and
// placed it (the window is then exposed: a frame is mapped once placed), each time the window
// manager moves it until the window is first activated, and each time its size changes. A person's
// own moves come once the window is active (pressing on a title bar activates it).
//
// While openbox frames a new window, Qt reads the window for a moment where it stands in the not
// yet placed frame, at the screen's top left (keepInside leaves a window that is not exposed
// alone). If the window's size changes in that moment, Qt asks for that place again with the new
// size, and openbox, once it has placed the window, moves it there, before or after the window is
// exposed or active. A place read while the window was framed that stands outside the area is Qt's
// stale request, not the window manager's word nor the person's: the window goes back to where it
// stood, or where the program put it.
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
        if (watched == handle_) {
            if (event->type() == QEvent::Expose && !framed_ && handle_->isExposed()) {
                framed_ = true;
                if (!wentBack()) {
                    // The window manager's word: where it stands is no stale request.
                    const QPoint placed = handle_->position();
                    readWhileFramed_.removeIf([placed](QPoint read) { return near(read, placed); });
                    WorkAreas::keepInside(window_);
                }
            }
            return false;
        }
        if (watched != window_) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            placing_ = true;
            readWhileFramed_.clear();
            watchHandle();
            // Without a window of the window system's there is no frame to wait for.
            framed_ = !handle_;
            WorkAreas::keepInside(window_);
            // Where the program put it, if it did.
            stood_ = handle_ && window_->testAttribute(Qt::WA_Moved);
            standing_ = handle_ ? handle_->position() : QPoint();
            break;
        case QEvent::Move:
            moved();
            break;
        case QEvent::WindowActivate:
            placing_ = false;
            break;
        case QEvent::Resize:
            if (framed_ && window_->isVisible()) {
                WorkAreas::keepInside(window_);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void moved()
    {
        if (!handle_ || !handle_->isVisible()) {
            return;
        }
        if (!framed_) {
            readWhileFramed_.append(handle_->position());
            return;
        }
        // Moves after activation are the person's, who may put a window where they like.
        if (!wentBack() && placing_) {
            WorkAreas::keepInside(window_);
        }
    }

    // Sends the window back to where it stood if Qt's stale request took it away; else takes
    // where it stands now for where it stands.
    bool wentBack()
    {
        const QPoint place = handle_->position();
        const bool readThen = std::any_of(readWhileFramed_.cbegin(), readWhileFramed_.cend(),
                                          [place](QPoint read) { return near(read, place); });
        if (stood_ && readThen && !standsInside(handle_)) {
            handle_->setPosition(standing_);
            // It may have grown since it stood there.
            WorkAreas::keepInside(window_);
            return true;
        }
        stood_ = true;
        standing_ = place;
        return false;
    }

    void watchHandle()
    {
        QWindow *handle = window_->windowHandle();
        if (handle != handle_) {
            if (handle_) {
                handle_->removeEventFilter(this);
            }
            handle_ = handle;
            if (handle_) {
                handle_->installEventFilter(this);
            }
        }
    }

    QWidget *window_;
    QPointer<QWindow> handle_;
    bool placing_ = false;
    // Exposed since it was last shown: framed and placed by the window manager.
    bool framed_ = false;
    // The places Qt read while the window was framed, and where the window last stood since it
    // was shown (where the program put it, until it was placed), if anywhere.
    QList<QPoint> readWhileFramed_;
    QPoint standing_;
    bool stood_ = false;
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
    // Shown but not exposed, the window manager is still framing it: where Qt reads it then is not
    // where it will stand, and a move from there would reach the window manager after it placed
    // the window.
    if (!handle->isExposed()) {
        return;
    }
    const QScreen *screen = handle->screen();
    const QRect frame = frameOnItsMonitor(handle);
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
