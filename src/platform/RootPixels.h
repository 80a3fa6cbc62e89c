#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

class QScreen;

namespace ostrel {

// The X screen's pixels (root-window coordinates, what the desktop's windows, struts and monitors
// are measured in) and Qt's coordinates of the program's own windows are one space only while Qt
// draws at one device pixel per unit. Where it scales (the desktop's Xft.dpi, the program's text
// size), Qt keeps each monitor's top left where it is and divides the rest of the monitor by its
// device pixel ratio. These turn one into the other, monitor by monitor: a rectangle goes by the
// monitor that holds its centre, a point by the one that holds it (else the primary's).
// Main thread only, after the application is made.
namespace RootPixels {

QPointF toQt(const QPointF &root);
QRectF toQt(const QRectF &root);
// The largest rectangle of whole units that a window placed inside it in Qt's coordinates stays
// inside on the screen: Qt rounds a window's position and size to pixels each on its own, so at a
// fractional ratio its far edge may land a pixel further out.
QRect insideInQt(const QRectF &root);
QPointF fromQt(const QPointF &qt);
QRectF fromQt(const QRectF &qt);
// The same for one window's own geometry, which Qt gives in the units of the screen it takes the
// window to be on (`screen`). That is not always the monitor the window stands on: Qt hears of a
// move to another monitor a moment before it hears of the new screen, and converts the move with
// the old one.
QRectF fromScreen(const QRectF &qt, const QScreen *screen);

} // namespace RootPixels

} // namespace ostrel
