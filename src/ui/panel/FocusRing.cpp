/*
 * Draws an accent ring around a control that has focus, as a separate widget on the control's
 * window, so neither the layout nor a parent's edge clips it. A FocusRing follower, made a child
 * of the control, filters the control's events to decide when the ring is wanted and where it
 * goes. While the control is focused it also watches the move and resize events of the control's
 * ancestors. Ring only paints. A window is marked quiet through a dynamic property, and one
 * application-wide KeyWatch clears that mark on every top-level window at the first key.
 */
#include "ui/panel/FocusRing.h"

#include "ui/panel/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace ostrel {

namespace {

// The ring reaches gap plus width beyond each edge: with gap 1 and width 2 that is 3 px, so a
// 100×30 control gets a 106×36 ring.
constexpr int outset = FocusRing::gap + FocusRing::width;

// The property that marks a window quiet.
constexpr char quietProperty[] = "ostrel-focus-ring-quiet";

// Takes every window's quiet back at the first key pressed anywhere in the program.
class KeyWatch final : public QObject {
public:
    static void ensure()
    {
        // Kept in a QPointer, so the watch is made once and made again only if it has been
        // destroyed, and only while an application object exists.
        static QPointer<KeyWatch> watch;
        if (!watch && qApp) {
            watch = new KeyWatch(qApp);
            qApp->installEventFilter(watch);
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ShortcutOverride counts as well, since a key that runs a shortcut may never arrive as a
        // KeyPress.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                if (window->property(quietProperty).toBool()) {
                    window->setProperty(quietProperty, false);
                }
            }
        }
        // The watch only observes: every event goes on to its target.
        return false;
    }

private:
    using QObject::QObject;
};

bool byKeyboard(Qt::FocusReason reason)
{
    // Only Tab, Backtab and shortcut focus count as the keyboard; these draw the ring even in a
    // quiet window.
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
}

} // namespace

// The drawing: a transparent widget over the control and a ring's width around it.
class FocusRing::Ring final : public QWidget {
public:
    Ring(QWidget *window, const QWidget *control, qreal radius)
        : QWidget(window)
        , control_(control)
        , radius_(radius)
    {
        setObjectName(QStringLiteral("focus-ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!control_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so the rectangle is inset by half the width to keep the
        // whole stroke inside the widget.
        const qreal half = FocusRing::width / 2.0;
        const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
        // The radius grows by the gap and half the width, so the ring stays concentric with the
        // control's corners: a face radius of 6 gives 6 + 1 + 1 = 8.
        const qreal radius = radius_ + FocusRing::gap + half;
        painter.setPen(QPen(Theme::accent(control_->palette()), FocusRing::width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, radius, radius);
    }

private:
    // A QPointer, so a paint that comes after the control is destroyed draws nothing.
    QPointer<const QWidget> control_;
    qreal radius_;
};

FocusRing::FocusRing(QWidget *control, qreal radius)
    : QObject(control)
    , control_(control)
    , radius_(radius)
{
    setObjectName(QStringLiteral("focus-ring-follower"));
    // The follower is the control's child and is destroyed with it.
    control->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    // The ring belongs to the window, not to this object, so it is deleted here; otherwise it
    // would outlive the control.
    delete ring_;
}

void FocusRing::follow(QWidget *control, qreal radius)
{
    // Only a direct FocusRing child counts, so a second follow on the same control adds nothing.
    if (control && !control->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly)) {
        new FocusRing(control, radius);
    }
}

void FocusRing::quietUntilKeys(QWidget *window, bool quiet)
{
    if (!window) {
        return;
    }
    if (quiet) {
        KeyWatch::ensure();
    }
    // Clearing the mark does not need the key watch, so the watch is only ensured when quieting.
    window->setProperty(quietProperty, quiet);
}

bool FocusRing::isQuiet(const QWidget *window)
{
    return window && window->property(quietProperty).toBool();
}

QRect FocusRing::shownAt(const QWidget *control)
{
    const FocusRing *follower =
        control ? control->findChild<FocusRing *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // An empty rectangle while there is no follower, no ring yet, or the ring is hidden.
    if (!follower || !follower->ring_ || !follower->ring_->isVisible()) {
        return {};
    }
    return follower->ring_->geometry();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == control_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // A mouse-given focus never draws the ring. Keyboard reasons always draw it. Any other
            // reason, such as window activation or focus moved by the program, draws it unless the
            // window is quiet.
            if (const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                reason != Qt::MouseFocusReason
                && (byKeyboard(reason) || !isQuiet(control_->window()))) {
                wanted_ = true;
                watchAncestors(true);
                place();
                // A scroll area brings the control into view after the focus arrived.
                QTimer::singleShot(0, this, &FocusRing::place);
            }
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            // Once focus leaves or the control hides, its ancestors are no longer watched, so
            // their moves stop calling place.
            wanted_ = false;
            watchAncestors(false);
            showRing(false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ParentChange:
            place();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        place();
    }
    return false;
}

void FocusRing::watchAncestors(bool watch)
{
    // The loop stops below the window, because moving the window itself does not change the
    // control's position in the window's coordinates.
    for (QWidget *ancestor = control_->parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        if (watch) {
            ancestor->installEventFilter(this);
        } else {
            ancestor->removeEventFilter(this);
        }
    }
}

void FocusRing::showRing(bool show)
{
    if (ring_) {
        ring_->setVisible(show);
    }
}

void FocusRing::place()
{
    // place also hides the ring whenever any condition has lapsed, such as a deferred call
    // arriving after the focus left.
    if (!wanted_ || !control_->isVisible() || !control_->hasFocus()) {
        showRing(false);
        return;
    }
    // On the control's window, so that neither the layout nor a parent's edge cuts it, raised
    // above whatever lies there.
    QWidget *window = control_->window();
    // If the control has moved to another window, the old ring is deleted and a new one is made on
    // the current window.
    if (!ring_ || ring_->parentWidget() != window) {
        delete ring_;
        ring_ = new Ring(window, control_, radius_);
    }
    // The control's top-left corner is mapped into the window's coordinates, at the control's own
    // size.
    const QRect area(control_->mapTo(window, QPoint(0, 0)), control_->size());
    ring_->setGeometry(area.adjusted(-outset, -outset, outset, outset));
    // The ring is raised on every placement, so siblings shown or added after it do not cover it.
    ring_->raise();
    ring_->show();
    ring_->update();
}

} // namespace ostrel
