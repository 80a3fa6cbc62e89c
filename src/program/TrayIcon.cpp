#include "program/TrayIcon.h"

#include "ui/panel/Symbols.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ostrel::TrayIcon {

namespace {

// An icon with a theme name and pixels of its own: Qt hands the name to a StatusNotifier host
// (which looks it up in its theme and recolours it where it is symbolic) and the pixels to every
// host that does not find it, and to an XEmbed tray.
class NamedIconEngine final : public QIconEngine {
public:
    NamedIconEngine(QIcon pixels, QString name)
        : pixels_(std::move(pixels))
        , name_(std::move(name))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        pixels_.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixels_.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixels_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return pixels_.availableSizes(mode, state);
    }
    QString iconName() override { return name_; }
    QString key() const override { return QStringLiteral("ostrel-tray"); }
    QIconEngine *clone() const override { return new NamedIconEngine(pixels_, name_); }

private:
    QIcon pixels_;
    QString name_;
};

double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The median of `samples` by lightness; absent where they are too few to stand for a panel, not a
// stray row of pixels.
std::optional<QColor> median(std::vector<QColor> samples)
{
    if (samples.size() < 8) {
        return std::nullopt;
    }
    const auto middle = samples.begin() + std::ptrdiff_t(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end(),
                     [](const QColor &a, const QColor &b) { return luminance(a) < luminance(b); });
    return *middle;
}

// The median colour of `seen` (a window of `size` at `ratio` pixels per unit) where `icon`,
// painted as Qt paints a tray icon into its window, covers nothing, nor any pixel next to one it
// covers (its antialiased edge). Absent when too little of it is uncovered and opaque.
std::optional<QColor> uncovered(QImage seen, QSize size, qreal ratio, const QIcon &icon)
{
    if (seen.isNull()) {
        return std::nullopt;
    }
    seen = seen.convertToFormat(QImage::Format_ARGB32);
    QImage drawn(seen.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    drawn.setDevicePixelRatio(ratio);
    {
        QPainter painter(&drawn);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    const auto covered = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int sx = x + dx;
                const int sy = y + dy;
                if (sx >= 0 && sy >= 0 && sx < drawn.width() && sy < drawn.height()
                    && qAlpha(drawn.pixel(sx, sy)) > 0) {
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<QColor> samples;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QRgb pixel = seen.pixel(x, y);
            if (qAlpha(pixel) == 255 && !covered(x, y)) {
                samples.emplace_back(pixel);
            }
        }
    }
    return median(std::move(samples));
}

} // namespace

QImage image(int pixels, const QColor &glyph, const QColor &outline)
{
    if (pixels <= 0 || pixels > 1024) {
        return {};
    }
    const int ring = pixels >= 32 ? 2 : 1;
    // The glyph drawn inside the ring, so that the outline stays within the square.
    const int inner = pixels - 2 * ring;
    const QImage mask = Symbols::trayPixmap(inner, Qt::white)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Coverage of the glyph and of the glyph grown by the ring's width (the outline's shape).
    std::vector<int> coverage(size_t(pixels) * size_t(pixels), 0);
    for (int y = 0; y < inner; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < inner; ++x) {
            coverage[size_t(y + ring) * size_t(pixels) + size_t(x + ring)] = qAlpha(row[x]);
        }
    }
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            int grown = 0;
            for (int dy = -ring; dy <= ring; ++dy) {
                for (int dx = -ring; dx <= ring; ++dx) {
                    const int sx = x + dx;
                    const int sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < pixels && sy < pixels) {
                        grown = std::max(grown, coverage[size_t(sy) * size_t(pixels) + size_t(sx)]);
                    }
                }
            }
            const int a = coverage[size_t(y) * size_t(pixels) + size_t(x)];
            // The glyph over its outline: the outline shows where the glyph does not cover.
            const double g = a / 255.0;
            const double o = grown / 255.0 * (1.0 - g);
            const double alpha = g + o;
            if (alpha <= 0) {
                row[x] = 0;
                continue;
            }
            const auto mix = [&](int glyphChannel, int outlineChannel) {
                return int(std::lround(glyphChannel * g + outlineChannel * o));
            };
            row[x] = qRgba(mix(glyph.red(), outline.red()), mix(glyph.green(), outline.green()),
                           mix(glyph.blue(), outline.blue()), int(std::lround(alpha * 255)));
        }
    }
    return out;
}

QString themeName(bool dark, Drawing drawing)
{
    return (dark ? QStringLiteral("ostrel-tray-light") : QStringLiteral("ostrel-tray"))
        + (drawing == Drawing::recoloured ? QStringLiteral("-symbolic") : QString());
}

bool isInstalled(bool dark, Drawing drawing)
{
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("icons/hicolor/scalable/apps/")
                                       + themeName(dark, drawing) + QStringLiteral(".svg"))
                .isEmpty();
}

QColor lightInk()
{
    return {0xf2, 0xf2, 0xf2};
}

QColor darkInk()
{
    return {0x26, 0x26, 0x26};
}

QIcon icon(bool dark, bool named, Drawing drawing)
{
    QIcon pixels;
    for (int side : {16, 20, 22, 24, 32, 44, 48}) {
        pixels.addPixmap(QPixmap::fromImage(dark ? image(side, lightInk(), darkInk())
                                                 : image(side, darkInk(), lightInk())));
    }
    return named ? QIcon(new NamedIconEngine(pixels, themeName(dark, drawing))) : pixels;
}

bool lightInkOn(const QColor &backdrop)
{
    return contrast(lightInk(), backdrop) > contrast(darkInk(), backdrop);
}

std::optional<QColor> backdrop(QWidget *iconWindow, const QIcon &icon)
{
    if (!iconWindow || !iconWindow->isVisible() || iconWindow->size().isEmpty()) {
        return std::nullopt;
    }
    QScreen *screen = iconWindow->screen();
    if (!screen) {
        return std::nullopt;
    }
    // What the icon's window shows: an XEmbed tray's window without an alpha channel takes its
    // panel's pixels as its background. One with an alpha channel shows nothing of the panel
    // itself; the screen at its place does, where the program draws at one pixel per unit.
    const qreal ratio = iconWindow->devicePixelRatioF();
    std::optional<QColor> seen = uncovered(screen->grabWindow(iconWindow->winId()).toImage(),
                                           iconWindow->size(), ratio, icon);
    if (!seen && qFuzzyCompare(ratio, 1.0)) {
        const QRect place(iconWindow->mapToGlobal(QPoint(0, 0)), iconWindow->size());
        seen = uncovered(
            screen->grabWindow(0, place.x(), place.y(), place.width(), place.height()).toImage(),
            iconWindow->size(), ratio, icon);
    }
    return seen;
}

std::optional<QColor> panelsBackdrop(const QList<QRect> &panels)
{
    std::optional<QColor> found;
    for (const QRect &panel : panels) {
        QScreen *screen = QGuiApplication::screenAt(panel.center());
        if (!screen || panel.isEmpty()) {
            continue;
        }
        // The screen's own pixels, from its top left.
        const QRect place = panel.intersected(screen->geometry());
        const QPoint from = place.topLeft() - screen->geometry().topLeft();
        const QImage seen = screen->grabWindow(0, from.x(), from.y(), place.width(), place.height())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        std::vector<QColor> samples;
        samples.reserve(size_t(seen.width()) * size_t(seen.height()));
        for (int y = 0; y < seen.height(); ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(seen.constScanLine(y));
            for (int x = 0; x < seen.width(); ++x) {
                samples.emplace_back(row[x]);
            }
        }
        const std::optional<QColor> colour = median(std::move(samples));
        if (!colour) {
            continue;
        }
        if (found && lightInkOn(*found) != lightInkOn(*colour)) {
            return std::nullopt;
        }
        found = found.value_or(*colour);
    }
    return found;
}

} // namespace ostrel::TrayIcon
