#pragma once

#include "platform/OverlayPanel.h"
#include "platform/RestoredWindowFlashRegion.h"

#include <QColor>

namespace ostrel {

// The flash panel over one restored window: a thin rim along the inside of the window's edge in
// the highlight colour, drawn only where the window is not covered by others. The rim is the same
// with a compositor and without one; a compositor only lets it fade in and out. Nothing reaches
// further in, so the window's title and contents stay as they are.
class RestoredWindowFlashView : public OverlayPanel {
    Q_OBJECT

public:
    // The window's own corners: X tells nothing of a rounded frame, and the windows it manages
    // are square; a rounder outline would leave their corners poking out.
    static constexpr double cornerRadius = 0;
    // How far the rim reaches in from the window's edge.
    static constexpr int rimWidth = 3;

    // The region is observed: the view redraws when it changes. It must outlive the view.
    // Without translucency the panel is cut to the rim.
    RestoredWindowFlashView(RestoredWindowFlashRegion *region, QColor accent, bool translucent);

    RestoredWindowFlashRegion *region() const { return region_; }
    QColor accent() const { return accent_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QRegion paintedShape() const override;

private:
    // The rim's pixels left visible by the windows in front, in the panel's coordinates.
    QRegion visibleRim() const;

    RestoredWindowFlashRegion *region_;
    const QColor accent_;
    // The rim for the size it was cut for.
    mutable QRegion band_;
    mutable QSize bandSize_;
};

} // namespace ostrel
