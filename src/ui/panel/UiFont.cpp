/*
 * Builds every panel font from the application font at the size that system converts; rounded and
 * the named styles only choose a size and a weight.
 */
#include "ui/panel/UiFont.h"

#include <QGuiApplication>

namespace ostrel {

QFont UiFont::system(double pt, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // E.g. 13 becomes 9.75 typographic points, which is 13 pixels at 96 dpi.
    font.setPointSizeF(pt * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

QFont UiFont::rounded(double pt, QFont::Weight weight)
{
    return system(pt, weight);
}

QFont UiFont::headline()
{
    return system(13, QFont::Bold);
}

QFont UiFont::subheadline()
{
    return system(11);
}

QFont UiFont::callout()
{
    return system(12);
}

QFont UiFont::body()
{
    return system(13);
}

QFont UiFont::menu()
{
    return system(13);
}

QFont UiFont::caption()
{
    return system(10);
}

} // namespace ostrel
