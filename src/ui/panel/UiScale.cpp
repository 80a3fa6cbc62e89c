#include "ui/panel/UiScale.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// The text size the views' measures are drawn at: the desktops' default interface font.
constexpr double defaultPointSize = 10.0;
// Beyond this a desktop asks for more than a window can show; below 1 the program stays at its
// measures, which already hold the smallest text it shows.
constexpr double largest = 4.0;
constexpr double standardDpi = 96.0;

bool usable(double value)
{
    return std::isfinite(value) && value > 0;
}

} // namespace

std::optional<double> UiScale::qtDpi(const Desktop &desktop)
{
    // Qt takes the resource's DPI first, rounded to a whole number, and then the daemon's in its
    // stead whenever one is published, in whole dots per inch: its -1 (0 once divided) leaves Qt
    // with none at all, whatever the resources say.
    double dpi = 0;
    if (desktop.settingsDpi) {
        dpi = double(*desktop.settingsDpi / 1024);
    } else if (desktop.resourceDpi && std::isfinite(*desktop.resourceDpi)) {
        dpi = std::round(*desktop.resourceDpi);
    }
    return dpi > 0 ? std::optional<double>(dpi) : std::nullopt;
}

double UiScale::factor(const Desktop &desktop)
{
    double text = 1.0;
    if (desktop.fontPointSize && usable(*desktop.fontPointSize)) {
        // Quarter steps, as the fractional sizes Qt draws without blurring its lines most; a
        // size within an eighth of the default (GNOME's 11) is the default.
        text = std::max(1.0, std::round(*desktop.fontPointSize / defaultPointSize * 4.0) / 4.0);
    }
    // The desktop's DPI is the one Qt reads, or the resource's where Qt reads none.
    const std::optional<double> byQt = qtDpi(desktop);
    std::optional<double> stated = byQt;
    if (!stated && desktop.resourceDpi && usable(*desktop.resourceDpi)) {
        stated = desktop.resourceDpi;
    }
    const double dpi = stated ? std::max(1.0, *stated / standardDpi) : 1.0;
    const double whole = std::min(largest, text * dpi);
    return whole / (byQt ? *byQt / standardDpi : 1.0);
}

std::optional<double> UiScale::pointSize(const QString &description)
{
    const QString text = description.trimmed();
    if (text.contains(QLatin1Char(','))) {
        // KDE: family, point size, pixel size, and the rest.
        const QStringList fields = text.split(QLatin1Char(','));
        bool ok = false;
        const double size = fields.value(1).trimmed().toDouble(&ok);
        return ok && usable(size) ? std::optional<double>(size) : std::nullopt;
    }
    // GTK (Pango): the family and styles, then the size as the last word.
    static const QRegularExpression lastNumber(QStringLiteral("\\s(\\d+(?:\\.\\d+)?)(?:px)?$"));
    const QRegularExpressionMatch match = lastNumber.match(text);
    if (!match.hasMatch() || text.endsWith(QLatin1String("px"))) {
        return std::nullopt;
    }
    const double size = match.captured(1).toDouble();
    return usable(size) ? std::optional<double>(size) : std::nullopt;
}

void UiScale::apply(double factor)
{
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR") || !usable(factor)
        || std::abs(factor - 1.0) < 0.001) {
        return;
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 4));
}

} // namespace ostrel
