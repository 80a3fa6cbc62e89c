/*
 * Puts a numbered marker panel over each candidate window and takes all of them down together,
 * either on request or after `hideAfter`. `show` always clears first, then creates a panel for
 * each large enough candidate, applies the clear area, raises the panels and records their window
 * numbers in the overlay registry. The automatic hide is a coroutine holding a `QPointer` to the
 * service and a shared stop source; `clear` stops it so that a stale timer cannot remove a later
 * set of markers. An event filter on the kept-clear window reapplies the clear area whenever that
 * window moves, resizes, shows or hides.
 */
#include "platform/MarkerOverlayService.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace ostrel {

namespace {

constexpr double smallestSide = 10;
constexpr double panelInset = 2;

} // namespace

MarkerOverlayService::MarkerOverlayService(Clock &clock, OverlayWindowRegistry &overlays,
                                           Compositing *compositing, QObject *parent)
    : QObject(parent)
    , clock_(clock)
    , overlays_(overlays)
    , compositing_(compositing)
{
}

MarkerOverlayService::~MarkerOverlayService()
{
    clear();
}

QList<MarkerContentView *> MarkerOverlayService::panels() const
{
    return panels_;
}

void MarkerOverlayService::show(const QList<NumberedCandidate> &candidates)
{
    clear();
    for (const NumberedCandidate &candidate : candidates) {
        const RectD &frame = candidate.reference.frame;
        // The negated comparison also skips NaN sizes; a side of exactly 10 is skipped too.
        if (!(frame.width > smallestSide) || !(frame.height > smallestSide)) {
            continue; // its number is simply absent on screen
        }
        auto *panel = new MarkerContentView(candidate.number, compositing_);
        // The panel sits 2 inside the frame on every side, so a frame at (100, 50) of 300 × 200
        // gives a panel at (102, 52) of 296 × 196.
        panel->setFrame({frame.x + panelInset, frame.y + panelInset, frame.width - 2 * panelInset,
                         frame.height - 2 * panelInset});
        panels_.append(panel);
    }
    // Applied before the panels are shown, so their first paint already leaves the dialog clear.
    applyClearArea();
    for (MarkerContentView *panel : std::as_const(panels_)) {
        panel->orderFront();
        // Read after `orderFront`, because the number is 0 until the panel has a window.
        overlays_.add(panel->windowNumber());
    }
    // Scheduled even when no marker could be made.
    hideTask_ = std::make_shared<HideTask>();
    // A new task for each `show` replaces the one `clear` just cancelled.
    hideLater(this, &clock_, hideTask_);
}

void MarkerOverlayService::clear()
{
    // Let go first: the hide's coroutine ends inside the stop request and must find it gone.
    if (const std::shared_ptr<HideTask> cancelled = std::exchange(hideTask_, nullptr)) {
        cancelled->stop.request_stop();
    }
    for (MarkerContentView *panel : std::as_const(panels_)) {
        // Each panel is unregistered before its window is hidden and deleted, while `windowNumber`
        // still returns its number.
        overlays_.remove(panel->windowNumber());
        panel->orderOut();
        delete panel;
    }
    panels_.clear();
}

void MarkerOverlayService::keepClearOf(QWidget *window)
{
    // Returning early for the same window keeps the filter from being installed twice.
    if (keptClear_ == window) {
        return;
    }
    if (keptClear_) {
        keptClear_->removeEventFilter(this);
    }
    keptClear_ = window;
    if (window) {
        window->installEventFilter(this);
    }
    applyClearArea();
}

bool MarkerOverlayService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == keptClear_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            applyClearArea();
            break;
        default:
            break;
        }
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

void MarkerOverlayService::applyClearArea()
{
    // The window with its frame, as the window manager draws it, in root coordinates as the
    // panels' own geometry is.
    const QRect area =
        keptClear_ && keptClear_->isVisible() ? keptClear_->frameGeometry() : QRect();
    for (MarkerContentView *panel : std::as_const(panels_)) {
        // The dialog frame is moved into each panel's own coordinates: a frame at (500, 300) over
        // a panel at (480, 280) becomes a region starting at (20, 20). A hidden or absent dialog
        // gives every panel an empty clear area.
        panel->setClearArea(
            area.isEmpty() ? QRegion() : QRegion(area.translated(-panel->geometry().topLeft())));
    }
}

QCoro::Task<void> MarkerOverlayService::hideLater(QPointer<MarkerOverlayService> service,
                                                  Clock *clock, std::shared_ptr<HideTask> task)
{
    QCoro::Task<void> wait = clock->sleep(hideAfter, task->stop.get_token());
    co_await wait;
    // The stop is checked after waking as well, and the `QPointer` covers a service destroyed
    // during the sleep.
    if (task->stop.stop_requested() || !service) {
        co_return;
    }
    service->clear();
}

} // namespace ostrel
