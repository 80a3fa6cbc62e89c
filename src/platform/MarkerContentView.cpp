/*
 * Draws the numbered marker over one candidate window: a rounded outline inset from the panel edge
 * and a filled circular badge holding the number near the top-left corner. With a compositor,
 * `paintEvent` strokes the outline and fills the badge with blended edges. Without one, it fills
 * the whole panel flat, and the window mask built from `paintedShape` (applied through
 * `updateShape`) cuts it down to the outline band and the badge. `setClearArea` removes the same
 * region from both the paint clip and the shape, so the two paths always agree about where nothing
 * is drawn.
 */
#include "platform/MarkerContentView.h"

#include "platform/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace ostrel {

namespace {

// The pen of width 3 is centred on the outline, so 1.5 pixels spill outward; an inset of 3 keeps
// the stroke inside the window.
constexpr double inset = 3;
constexpr double cornerRadius = 10;
constexpr double lineWidth = 3;
constexpr double badgeSide = 28;
constexpr double badgeOffset = 8;
constexpr double numberPixelSize = 15;

} // namespace

MarkerContentView::MarkerContentView(int number, Compositing *compositing)
    : OverlayPanel(compositing)
    , number_(number)
{
    setObjectName(QStringLiteral("candidate-marker-%1").arg(number));
}

QRectF MarkerContentView::outline() const
{
    // For a 200 × 100 panel the outline is (3, 3) 194 × 94.
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

QRectF MarkerContentView::badge() const
{
    const QRectF r = outline();
    // Offset from the outline rather than the window, so for that panel the badge is the 28 × 28
    // square at (11, 11).
    return QRectF(r.left() + badgeOffset, r.top() + badgeOffset, badgeSide, badgeSide);
}

void MarkerContentView::setClearArea(const QRegion &area)
{
    // An unchanged area skips recomputing the mask and repainting.
    if (area == clear_) {
        return;
    }
    clear_ = area;
    // The mask is refreshed before the repaint is queued, so an opaque panel's shape already
    // excludes the new clear area when it is drawn.
    updateShape();
    update();
}

void MarkerContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!clear_.isEmpty()) {
        painter.setClipRegion(QRegion(rect()) - clear_);
    }
    if (!isTranslucent()) {
        // Cut to the outline and the badge: a flat fill draws both without edges blended into
        // the black an opaque window starts from; the number goes on top.
        painter.fillRect(rect(), SystemColors::green());
        // Only the number needs drawing here, because the mask limits the flat fill to the outline
        // band and the badge.
        drawNumber(painter);
        return;
    }

    QColor outlineColor = SystemColors::green();
    outlineColor.setAlphaF(0.92f);
    painter.setPen(QPen(outlineColor, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline(), cornerRadius, cornerRadius);

    const QRectF circle = badge();
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::green());
    painter.drawEllipse(circle);
    drawNumber(painter);
}

void MarkerContentView::drawNumber(QPainter &painter) const
{
    QFont font = painter.font();
    font.setPixelSize(int(numberPixelSize));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge(), Qt::AlignCenter, QString::number(number_));
}

QRegion MarkerContentView::paintedShape() const
{
    // The outline's band and the badge, filled flat where nothing blends.
    const QRectF r = outline();
    // The band spans the pen's width around the outline, with radii 11.5 outside and 8.5 inside,
    // matching what the translucent path strokes.
    const double half = lineWidth / 2;
    QPainterPath band;
    band.addRoundedRect(r.adjusted(-half, -half, half, half), cornerRadius + half,
                        cornerRadius + half);
    QPainterPath inner;
    inner.addRoundedRect(r.adjusted(half, half, -half, -half), std::max(0.0, cornerRadius - half),
                         std::max(0.0, cornerRadius - half));
    QPainterPath shape = band.subtracted(inner);
    QPainterPath circle;
    circle.addEllipse(badge());
    shape = shape.united(circle);
    // Taking out the clear area leaves a hole in the opaque window's mask, so whatever lies
    // beneath shows there.
    return regionOf(shape) - clear_;
}

} // namespace ostrel
