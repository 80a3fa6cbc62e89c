#include "platform/RestoredWindowFlashView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ostrel {

namespace {

// The pixels of the rectangles (in the global space, `scale` of its pixels to one of the
// panel's), rounded as a path's outline is when it becomes a region.
QRegion regionOfRects(const QList<RectD> &rects, qreal scale)
{
    QRegion region;
    for (const RectD &r : rects) {
        const int left = qRound(r.x / scale);
        const int top = qRound(r.y / scale);
        region += QRect(left, top, qRound((r.x + r.width) / scale) - left,
                        qRound((r.y + r.height) / scale) - top);
    }
    return region;
}

} // namespace

RestoredWindowFlashView::RestoredWindowFlashView(RestoredWindowFlashRegion *region, QColor accent,
                                                 bool translucent)
    : OverlayPanel(translucent)
    , region_(region)
    , accent_(accent)
{
    setObjectName(QStringLiteral("restored-window-flash"));
    connect(region_, &RestoredWindowFlashRegion::rectsChanged, this, [this] {
        updateShape();
        update();
    });
}

void RestoredWindowFlashView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!isTranslucent()) {
        // The window is cut to the visible part of the rim, so a flat fill draws exactly the rim,
        // with no edge blended into the black an opaque window starts from.
        painter.fillRect(rect(), accent_);
        return;
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    const QRegion rim = visibleRim();
    if (rim.isEmpty()) {
        return; // fully covered
    }
    painter.setClipRegion(rim);
    painter.fillRect(rect(), accent_);
}

QRegion RestoredWindowFlashView::paintedShape() const
{
    return visibleRim();
}

QRegion RestoredWindowFlashView::visibleRim() const
{
    // The band changes only with the size; the visible part changes while windows move.
    if (bandSize_ != size()) {
        const QRectF rect(QPointF(0, 0), QSizeF(size()));
        QPainterPath outer;
        outer.addRoundedRect(rect, cornerRadius, cornerRadius);
        QPainterPath inner;
        const double innerRadius = std::max(0.0, cornerRadius - rimWidth);
        inner.addRoundedRect(rect.adjusted(rimWidth, rimWidth, -rimWidth, -rimWidth), innerRadius,
                             innerRadius);
        band_ = regionOf(outer.subtracted(inner));
        bandSize_ = size();
    }
    return band_ & regionOfRects(region_->rects(), pixelsPerUnit());
}

} // namespace ostrel
