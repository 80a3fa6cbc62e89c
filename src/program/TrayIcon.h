#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>

class QWidget;

namespace ostrel::TrayIcon {

// How a StatusNotifier host is to draw the icon it finds by name. A symbolic icon
// ("ostrel-tray-symbolic") it recolours where it recolours those, in the text colour of its theme,
// which need not be its panel's (an Xfce panel of a light colour of its own under a dark theme
// draws it light): only where the program cannot see the panel. Where it can, the icon goes by a
// name that asks to be drawn as it is ("ostrel-tray"), in the ink the program chose for it.
enum class Drawing { recoloured, asItIs };

// The name the tray icon goes by in the icon theme (installed with the program): the glyph dark
// for a light panel, light ("ostrel-tray-light", "ostrel-tray-light-symbolic") for a dark one.
QString themeName(bool dark, Drawing drawing);

// The window glyph for a tray that shows pixels as they are (XEmbed), `pixels` square, snapped
// to whole pixels: drawn in `glyph` and ringed by an outline in `outline` (one pixel wide, two
// from 32 pixels on), so that it keeps its contrast on a light panel and on a dark one alike.
QImage image(int pixels, const QColor &glyph, const QColor &outline);

// Whether the icon of `themeName(dark, drawing)` is installed where tray hosts look for it: the
// hicolor theme of one of the desktop's data folders (XDG_DATA_HOME, XDG_DATA_DIRS).
bool isInstalled(bool dark, Drawing drawing);

// The icon handed to the tray: the outlined glyph at the sizes panels ask for, and, when `named`,
// the name `themeName(dark, drawing)` too. A host that finds the name draws the installed drawing
// (recoloured where it recolours symbolic icons); one that is given a name it cannot find draws a
// "missing image" instead of the pixels, so an icon that is not installed goes without its name.
// The glyph is light on a dark outline for a dark panel, dark on a light one otherwise; the outline
// keeps either readable where the panel's colour is only guessed.
QIcon icon(bool dark, bool named, Drawing drawing = Drawing::recoloured);

// The two inks of the glyph.
QColor lightInk();
QColor darkInk();
// Whether the glyph reads better in the light ink than in the dark one on `backdrop`.
bool lightInkOn(const QColor &backdrop);

// The colour a tray shows behind the icon, as a person sees it where `icon`, as Qt paints it into
// the icon's own window (an XEmbed tray's), leaves the window uncovered: the median of those
// pixels by lightness. Absent where nothing of the panel can be seen there (a window drawn before
// the tray painted, or one the tray blends itself on a scaled screen).
std::optional<QColor> backdrop(QWidget *iconWindow, const QIcon &icon);

// The colour of the panels a StatusNotifier host may draw the icon in (the desktop's docks,
// `panels` in Qt's coordinates; the host does not say which), as a person sees it: the median of
// what the screen shows in each, by lightness. Absent where none shows anything, or where they
// would take different inks.
std::optional<QColor> panelsBackdrop(const QList<QRect> &panels);

} // namespace ostrel::TrayIcon
