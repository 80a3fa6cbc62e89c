/*
 * Gives a scroll area overlay-style scroll bars. It removes the frame and background fills, keeps
 * the vertical bar always shown, and gives each bar a proxy style. That style paints only a thin
 * rounded knob and makes a click on the track jump straight to that point. A dynamic property
 * marks each bar so that calling overlayScrolling again installs no second style. The same
 * property on the area is what hasOverlayScrolling reads.
 */
#include "ui/panel/OverlayScrolling.h"

#include "ui/panel/ScreenReader.h"
#include "ui/panel/Theme.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace ostrel {

namespace {

// The bar's full thickness, returned as PM_ScrollBarExtent, so the area reserves this many pixels
// for each visible bar.
constexpr int trailingMargin = 10;
// The painted knob is narrower than the bar; drawComplexControl places it inside the 10-pixel bar.
constexpr qreal knobThickness = 6;
// The knob never gets shorter than this along the bar unless the bar itself is shorter; it is also
// reported as PM_ScrollBarSliderMin.
constexpr qreal knobMinimumLength = 24;

// The same property name is set on the area (read by hasOverlayScrolling) and on each bar (guards
// styleBar against a repeat).
const char *const styledProperty = "ostrelOverlayScrolling";

// The style of one scroll bar: the whole bar is the track, drawn as nothing; the knob is a
// rounded bar in the primary colour, a little stronger while the pointer is on the bar.
class OverlayScrollBarStyle : public QProxyStyle {
public:
    // Every metric, hint and control not overridden below falls back to the Fusion style, whatever
    // the application's own style is.
    OverlayScrollBarStyle()
        : QProxyStyle(QStringLiteral("Fusion"))
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        switch (metric) {
        case PM_ScrollBarExtent:
            return trailingMargin;
        case PM_ScrollBarSliderMin:
            return int(knobMinimumLength);
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        // A click on the track moves the value to the clicked point instead of paging by one step.
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition) {
            return true;
        }
        // The bar offers no context menu.
        if (hint == SH_ScrollBar_ContextMenu) {
            return false;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        // The cast yields null when the option is not a slider option; such calls, and controls
        // other than a scroll bar, go to the base style.
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
        const QRect whole = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? whole.width() : whole.height();
        switch (sub) {
        case SC_ScrollBarGroove:
            return whole;
        case SC_ScrollBarSlider: {
            const int range = bar->maximum - bar->minimum;
            // With nothing to scroll there is no knob, so the page areas are empty too and hit
            // testing finds nothing.
            if (range <= 0) {
                return {};
            }
            // A page step of 0 or less counts as 1, so the knob keeps a length above zero.
            const qreal page = std::max(1, bar->pageStep);
            // The knob's share of the bar is page / (range + page). Example: length 200, range
            // 300, page 100 gives 200*100/400 = 50.
            int knob = int(length * page / (range + page));
            // Example: length 200, range 10000, page 100 gives 1, raised to 24. The lower bound is
            // capped at length so the knob never outgrows a bar shorter than 24.
            knob = std::clamp(knob, std::min(length, int(knobMinimumLength)), length);
            // Maps sliderPosition onto 0..length-knob, mirrored when upsideDown. Example: knob 50
            // on 200 leaves 150; position 150 of 0..300 lands at 75.
            const int position = sliderPositionFromValue(
                bar->minimum, bar->maximum, bar->sliderPosition, length - knob, bar->upsideDown);
            return horizontal ? QRect(whole.x() + position, whole.y(), knob, whole.height())
                              : QRect(whole.x(), whole.y() + position, whole.width(), knob);
        }
        case SC_ScrollBarAddPage:
        case SC_ScrollBarSubPage: {
            // The page areas are the parts of the bar before and after the knob. QRect's right()
            // and bottom() are inclusive, hence the +1 and the differences taken from them.
            const QRect knob = subControlRect(control, option, SC_ScrollBarSlider, widget);
            if (knob.isEmpty()) {
                return {};
            }
            const bool add = sub == SC_ScrollBarAddPage;
            if (horizontal) {
                return add ? QRect(knob.right() + 1, whole.y(), whole.right() - knob.right(),
                                   whole.height())
                           : QRect(whole.x(), whole.y(), knob.x() - whole.x(), whole.height());
            }
            return add
                ? QRect(whole.x(), knob.bottom() + 1, whole.width(), whole.bottom() - knob.bottom())
                : QRect(whole.x(), whole.y(), whole.width(), knob.y() - whole.y());
        }
        // Arrows and every other sub-control get an empty rect, so the bar has no buttons.
        default:
            return {};
        }
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                     const QPoint &point, const QWidget *widget) const override
    {
        if (control != CC_ScrollBar) {
            return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        }
        // Only the knob and the two page areas can be hit; they do not overlap, so the first match
        // is the only one.
        for (SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarAddPage, SC_ScrollBarSubPage}) {
            if (subControlRect(control, option, sub, widget).contains(point)) {
                return sub;
            }
        }
        return SC_None;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Only the knob is painted; the groove and page areas stay unpainted, so whatever lies
        // behind the bar shows through.
        const QRect knob = subControlRect(control, option, SC_ScrollBarSlider, widget);
        if (knob.isEmpty()) {
            return;
        }
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        const bool horizontal = bar && bar->orientation == Qt::Horizontal;
        QRectF shape(knob);
        if (horizontal) {
            // Pushes a 6-pixel strip against the trailing edge with 2 pixels to spare. Example: a
            // vertical bar spanning x 0..9 gives left = 10 - 6 - 2 = 2, so the strip covers x
            // 2..7.
            shape.setTop(shape.bottom() + 1 - knobThickness - 2);
            shape.setHeight(knobThickness);
        } else {
            shape.setLeft(shape.right() + 1 - knobThickness - 2);
            shape.setWidth(knobThickness);
        }
        // Shortens the knob by 2 pixels at each end along its length.
        shape.adjust(horizontal ? 2 : 0, horizontal ? 0 : 2, horizontal ? -2 : 0,
                     horizontal ? 0 : -2);
        // The knob turns stronger (alpha 0.5 instead of 0.32) while hovered or pressed; hover
        // state reaches the style only because styleBar sets WA_Hover.
        const bool active = option->state & (State_MouseOver | State_Sunken);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::primary(option->palette, active ? 0.5 : 0.32));
        painter->drawRoundedRect(shape, knobThickness / 2, knobThickness / 2);
        painter->restore();
    }
};

// Runs once per bar: later calls see the property and return. The style is parented to the bar, so
// it is deleted along with it.
void styleBar(QScrollBar *bar)
{
    if (bar->property(styledProperty).toBool()) {
        return;
    }
    bar->setProperty(styledProperty, true);
    auto *style = new OverlayScrollBarStyle;
    style->setParent(bar);
    bar->setStyle(style);
    bar->setAttribute(Qt::WA_Hover);
    bar->setAutoFillBackground(false);
}

} // namespace

// A null area is ignored. The viewport, and a QScrollArea's content widget, stop filling their
// backgrounds so the unpainted bar shows the surface beneath.
void overlayScrolling(QAbstractScrollArea *area)
{
    if (!area) {
        return;
    }
    area->setProperty(styledProperty, true);
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll && scroll->widget()) {
        scroll->widget()->setAutoFillBackground(false);
    }
    // The vertical bar stays shown, so its 10 pixels are reserved even while nothing needs
    // scrolling; the horizontal policy is left as it was.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    styleBar(area->verticalScrollBar());
    styleBar(area->horizontalScrollBar());
    ScreenReader::boundChildren(area);
}

// False for null; true once overlayScrolling has marked the area.
bool hasOverlayScrolling(const QAbstractScrollArea *area)
{
    return area && area->property(styledProperty).toBool();
}

} // namespace ostrel
