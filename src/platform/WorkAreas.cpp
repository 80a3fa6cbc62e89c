#include "platform/WorkAreas.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ostrel {

namespace {

WorkAreas::Source &installed()
{
    static WorkAreas::Source source;
    return source;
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
    const QRect frame = window->frameGeometry();
    const QRect inside = keptInside(frame, availableFor(frame));
    if (inside.topLeft() != frame.topLeft()) {
        window->move(inside.topLeft());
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
