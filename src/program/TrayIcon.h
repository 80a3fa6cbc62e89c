#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>

class QWidget;

namespace ostrel::TrayIcon {

// The name the tray icon goes by in the icon theme (installed with the program): a StatusNotifier
// host that finds it draws the monochrome drawing in its panel's own colours, or, one that draws
// it as it is, in its own: dark for a light desktop, light ("ostrel-tray-light-symbolic") for a
// dark one.
QString themeName(bool dark);

// The window glyph for a tray that shows pixels as they are (XEmbed), `pixels` square, snapped
// to whole pixels: drawn in `glyph` and ringed by an outline in `outline` (one pixel wide, two
// from 32 pixels on), so that it keeps its contrast on a light panel and on a dark one alike.
QImage image(int pixels, const QColor &glyph, const QColor &outline);

// Whether the icon of `themeName(dark)` is installed where tray hosts look for it: the hicolor
// theme of one of the desktop's data folders (XDG_DATA_HOME, XDG_DATA_DIRS).
bool isInstalled(bool dark);

// The icon handed to the tray: the outlined glyph at the sizes panels ask for, and, when `named`,
// the name `themeName(dark)` too. A host that finds the name draws the installed drawing
// (recoloured where it recolours symbolic icons); one that is given a name it cannot find draws a
// "missing image" instead of the pixels, so an icon that is not installed goes without its name.
// The glyph is light on a dark outline for a dark panel, dark on a light one otherwise; the outline
// keeps either readable where the panel's colour is only guessed.
QIcon icon(bool dark, bool named);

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

} // namespace ostrel::TrayIcon
