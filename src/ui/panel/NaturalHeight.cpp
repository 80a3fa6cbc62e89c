/*
 * Works out the height a widget's content wants at a width by walking its layouts. Vertical boxes
 * sum their items plus spacing, horizontal boxes take the tallest hint, stacked layouts measure
 * their current page, and a scroll area counts its content's full height. of shortcuts a content
 * holding a visible scroll area: its current height, less the viewport, plus what the scrolled
 * widget needs. within clamps that result, and follow reruns a fit callback once per event-loop
 * turn after the view shows or relays out.
 */
#include "ui/panel/NaturalHeight.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QWidget>

#include <algorithm>

namespace ostrel::NaturalHeight {

namespace {

// Declared ahead because items, layouts and widgets recurse into one another.
int ofLayout(const QLayout *layout, int width);
int measure(const QWidget *content, int width, bool withinOwnLimits);

// Hidden widgets count as zero; others are held to their own minimum and maximum.
int ofItem(QLayoutItem *item, int width)
{
    if (const QWidget *widget = item->widget()) {
        return widget->isHidden() ? 0 : measure(widget, width, true);
    }
    if (const QLayout *layout = item->layout()) {
        return ofLayout(layout, width);
    }
    // A spacer: a stretch gives nothing, a fixed space its height.
    return item->expandingDirections() & Qt::Vertical ? 0 : item->sizeHint().height();
}

int ofLayout(const QLayout *layout, int width)
{
    const QMargins margins = layout->contentsMargins();
    // Clamped at 0 so margins wider than the width cannot give a negative width.
    const int inner = std::max(0, width - margins.left() - margins.right());
    int height = 0;
    if (const auto *stacked = qobject_cast<const QStackedLayout *>(layout)) {
        height = stacked->currentWidget() ? measure(stacked->currentWidget(), inner, true) : 0;
    } else if (const auto *box = qobject_cast<const QBoxLayout *>(layout)) {
        const bool vertical = box->direction() == QBoxLayout::TopToBottom
            || box->direction() == QBoxLayout::BottomToTop;
        int shown = 0;
        for (int i = 0; i < box->count(); ++i) {
            QLayoutItem *item = box->itemAt(i);
            // Hidden widgets are skipped, so they add neither height nor spacing.
            if (item->widget() && item->widget()->isHidden()) {
                continue;
            }
            // Horizontal boxes take each widget or sub-layout's size-hint height, not a height for
            // width, and spacers contribute 0.
            const int h = vertical
                ? ofItem(item, inner)
                : (item->widget() || item->layout() ? item->sizeHint().height() : 0);
            if (vertical) {
                height += h;
                // Items counted for spacing: every non-spacer and any spacer with height. Three
                // widgets with spacing 5 add 10.
                if (h > 0 || !item->spacerItem()) {
                    ++shown;
                }
            } else {
                height = std::max(height, h);
            }
        }
        if (vertical && shown > 1) {
            height += box->spacing() * (shown - 1);
        }
    } else {
        // Other layouts' totals already include their margins, so they return here without adding
        // them again.
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                             : layout->totalSizeHint().height();
        return height;
    }
    return height + margins.top() + margins.bottom();
}

// A content's own fixed height is what is being worked out; its parts keep theirs.
int measure(const QWidget *content, int width, bool withinOwnLimits)
{
    if (!content) {
        return 0;
    }
    int height = 0;
    if (const auto *area = qobject_cast<const QScrollArea *>(content)) {
        // The frame is counted on both sides and taken off the width given to the content.
        const int frame = 2 * area->frameWidth();
        // The scroll area's own limits do not count: its content's full height does.
        return frame + (area->widget() ? measure(area->widget(), width - frame, false) : 0);
    } else if (const auto *stacked = qobject_cast<const QStackedWidget *>(content)) {
        height = stacked->currentWidget() ? measure(stacked->currentWidget(), width, true) : 0;
    } else if (const QLayout *layout = content->layout()) {
        height = ofLayout(layout, width);
    } else {
        height = content->hasHeightForWidth() ? content->heightForWidth(width)
                                              : content->sizeHint().height();
    }
    // Clamps to the widget's limits; the max guards a maximum below the minimum. With min 20, max
    // 100 and a measured 150, the result is 100.
    return withinOwnLimits
        ? std::clamp(height, content->minimumHeight(),
                     std::max(content->minimumHeight(), content->maximumHeight()))
        : height;
}

} // namespace

int of(const QWidget *content, int width)
{
    if (!content) {
        return 0;
    }
    // Where the content scrolls, its own layout already gives the rest its height: the content
    // is as tall as it is now, less what its scroll area shows, plus what that one holds.
    const QScrollArea *area = nullptr;
    // Picks the tallest visible scroll area that has a widget.
    for (const QScrollArea *candidate : content->findChildren<QScrollArea *>()) {
        if (candidate->widget() && candidate->isVisibleTo(content)
            && (!area || candidate->height() > area->height())) {
            area = candidate;
        }
    }
    if (!area || !content->layout()) {
        return measure(content, width, false);
    }
    // Activating the layout brings the current geometries up to date before they are read.
    const_cast<QLayout *>(content->layout())->activate();
    const QWidget *inside = area->widget();
    const int viewport = area->viewport()->width();
    // The scroll area never makes its content shorter than the content's own minimum, which a
    // layout of parts without a height for their width may set above that height.
    const int needed = std::max(inside->hasHeightForWidth() ? inside->heightForWidth(viewport)
                                                            : inside->sizeHint().height(),
                                inside->minimumSizeHint().height());
    // For example, content 400 tall, viewport 200 and 350 needed give 550.
    return content->height() - area->viewport()->height() + needed;
}

int within(const QWidget *content, int width, int floor, int cap)
{
    // With floor 100, cap 500 and a natural height of 550, the result is 500; the cap wins even
    // over the floor.
    return std::min(cap, std::max(floor, of(content, width)));
}

namespace {

class Follower final : public QObject {
public:
    // Parented to the view, so it is deleted with it. Only scroll areas present now have their
    // widgets watched.
    Follower(QWidget *view, std::function<void()> fit)
        : QObject(view)
        , fit_(std::move(fit))
    {
        view->installEventFilter(this);
        for (QScrollArea *area : view->findChildren<QScrollArea *>()) {
            if (area->widget()) {
                area->widget()->installEventFilter(this);
            }
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // pending_ folds a burst of events into one deferred fit, run on the next event-loop turn.
        if ((event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
            && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                fit_();
            });
        }
        // Never consumes the event.
        return false;
    }

private:
    std::function<void()> fit_;
    bool pending_ = false;
};

} // namespace

void follow(QWidget *view, std::function<void()> fit)
{
    // Ownership passes to view through the QObject parent.
    new Follower(view, std::move(fit));
}

} // namespace ostrel::NaturalHeight
