#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <functional>

class QWidget;

namespace ostrel {

// Where the program's windows may stand: each monitor's available area, what the desktop's
// panels and docks leave of it on every side. Qt gives one for each screen, but on X11 it comes
// from _NET_WORKAREA, which spans every monitor, and Qt leaves it aside altogether where there
// are several: a window placed by it alone may stand under a bottom panel. The program hands in
// the desktop's own areas, monitor by monitor (`setSource`); without them Qt's serve.
//
// Every window the program shows is kept wholly inside the area of the monitor that holds it:
// moved, never cut. Main thread only. Coordinates are Qt's (see RootPixels).
namespace WorkAreas {

struct Monitor {
    QRect frame;
    QRect available;

    bool operator==(const Monitor &) const = default;
};

// The monitors, the primary first. An empty source goes back to Qt's screens.
using Source = std::function<QList<Monitor>()>;
void setSource(Source source);
QList<Monitor> monitors();

// The available area of the monitor that holds `point`; empty when no monitor does.
QRect availableAt(QPoint point);
// The available area a window with this frame belongs to: the one of the monitor that holds its
// centre, else of the monitor it overlaps most, else of the primary; empty without monitors.
QRect availableFor(const QRect &frame);
// The available area a window is kept inside: the one it belongs to, unless it is too small to
// hold the window whole and another monitor's is not (the primary's first).
QRect areaHolding(const QRect &frame);
// `frame` moved as little as it takes to lie wholly inside `area`; a frame larger than the area
// keeps its top left corner in it.
QRect keptInside(const QRect &frame, const QRect &area);

// Moves a top-level window, its window manager's frame included, inside the available area of
// its monitor (or of one that holds it whole), if it is not there already. A window shown but not
// yet exposed is left alone: the window manager is still framing and placing it.
void keepInside(QWidget *window);
// Keeps `window` inside whenever it is shown, once the window manager has framed and placed it,
// and whenever it changes its size. Once per window.
void follow(QWidget *window);

} // namespace WorkAreas

} // namespace ostrel
