// The tray icon keeps its contrast on any panel: drawn as an XEmbed tray shows it, on light and
// dark panels, and handed by name to the StatusNotifier hosts that recolour symbolic icons.

#include "program/TrayIcon.h"

#include "TestApplication.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace ostrel {
namespace {

double luminance(QRgb colour)
{
    const auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour))
        + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How the glyph reads on a panel of one colour: of the pixels the icon covers at least half,
// the share that keeps 3 : 1 against the panel, and how many those are.
struct Legibility {
    double share = 0;
    int pixels = 0;
};

Legibility onPanel(const QImage &icon, QColor panel, double ratio)
{
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, icon);
    int covered = 0;
    int legible = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (qAlpha(icon.pixel(x, y)) < 128) {
                continue;
            }
            ++covered;
            if (contrast(shown.pixel(x, y), panel.rgb()) >= ratio) {
                ++legible;
            }
        }
    }
    return {covered ? double(legible) / covered : 0.0, legible};
}

TEST(TrayIcon, ReadsAtFourAndAHalfToOneOnTheDesktopsPanelsAtEverySize)
{
    test::ensureApplication();
    // Panels as the desktops draw them: white and light grey bars (Xfce, MATE's Menta, LXDE),
    // Xfce's dark one, BlackMATE, Breeze Dark, tint2's and LXDE's dark ones, black; 4.5 : 1 on
    // each. A mid grey, which no desktop here draws and against which neither ink can reach
    // that, still 3 : 1.
    const struct {
        QColor panel;
        double ratio;
    } panels[] = {{QColor(0xff, 0xff, 0xff), 4.5}, {QColor(0xf6, 0xf5, 0xf4), 4.5},
                  {QColor(0xd4, 0xd4, 0xd4), 4.5}, {QColor(0x35, 0x35, 0x35), 4.5},
                  {QColor(0x3b, 0x3b, 0x3e), 4.5}, {QColor(0x31, 0x36, 0x3b), 4.5},
                  {QColor(0x2b, 0x2b, 0x2b), 4.5}, {QColor(0x00, 0x00, 0x00), 4.5},
                  {QColor(0x80, 0x80, 0x80), 3.0}};
    for (const bool dark : {false, true}) {
        const QIcon icon = TrayIcon::icon(dark, true);
        for (const int side : {16, 22, 24, 32, 48}) {
            const QImage image =
                icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(side, side));
            for (const auto &[panel, ratio] : panels) {
                SCOPED_TRACE(::testing::Message()
                             << (dark ? "dark" : "light") << " desktop, " << side << " px on "
                             << panel.name().toStdString());
                const Legibility legibility = onPanel(image, panel, ratio);
                // A third of what it draws reads at the ratio or better, enough pixels to trace
                // the window's outline all round.
                EXPECT_GE(legibility.share, 1.0 / 3.0);
                EXPECT_GE(legibility.pixels, 2 * side);
            }
        }
    }
}

// A host given a name it cannot find draws a "missing image", not the pixels: the icon goes by
// its theme name only where the theme holds it.
TEST(TrayIcon, GoesByItsThemeNameOnlyWhereItIsInstalled)
{
    test::ensureApplication();
    using Drawing = TrayIcon::Drawing;
    for (const bool dark : {false, true}) {
        for (const bool named : {false, true}) {
            for (const Drawing drawing : {Drawing::recoloured, Drawing::asItIs}) {
                const QIcon icon = TrayIcon::icon(dark, named, drawing);
                const QString name =
                    (dark ? QStringLiteral("ostrel-tray-light") : QStringLiteral("ostrel-tray"))
                    + (drawing == Drawing::recoloured ? QStringLiteral("-symbolic") : QString());
                EXPECT_EQ(icon.name(), named ? name : QString());
                EXPECT_TRUE(icon.availableSizes().contains(QSize(22, 22)));
                EXPECT_FALSE(icon.pixmap(22, 22).isNull());
            }
        }
    }

    // The environment as it was, unset where it was unset.
    const auto kept = [](const char *name) {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    };
    const auto putBack = [](const char *name, const std::optional<QByteArray> &value) {
        value ? qputenv(name, *value) : qunsetenv(name);
    };
    const std::optional<QByteArray> dataHome = kept("XDG_DATA_HOME");
    const std::optional<QByteArray> dataDirs = kept("XDG_DATA_DIRS");
    QTemporaryDir home;
    QTemporaryDir system;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_DIRS", system.path().toUtf8());
    EXPECT_FALSE(TrayIcon::isInstalled(false, Drawing::recoloured));
    const QString folder = system.path() + QStringLiteral("/icons/hicolor/scalable/apps");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile svg(folder + QStringLiteral("/ostrel-tray-symbolic.svg"));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.close();
    EXPECT_TRUE(TrayIcon::isInstalled(false, Drawing::recoloured));
    EXPECT_FALSE(TrayIcon::isInstalled(false, Drawing::asItIs)) << "the name drawn as it is";
    EXPECT_FALSE(TrayIcon::isInstalled(true, Drawing::recoloured))
        << "the light drawing for a dark desktop";
    putBack("XDG_DATA_HOME", dataHome);
    putBack("XDG_DATA_DIRS", dataDirs);

    // The same drawing ringed by its outline: the corner pixels stay clear, the ring shows.
    const QImage image = TrayIcon::image(24, Qt::black, Qt::white);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    bool white = false;
    bool black = false;
    for (int x = 0; x < 24; ++x) {
        const QRgb p = image.pixel(x, 12);
        white = white || (qAlpha(p) == 255 && qRed(p) == 255);
        black = black || (qAlpha(p) == 255 && qRed(p) == 0);
    }
    EXPECT_TRUE(white && black);
}

// Where the tray shows the panel behind the icon, the glyph takes the ink that reads on it: on
// every panel the desktops draw, light or dark, whatever their theme says, the glyph itself keeps
// 4.5 : 1, not only its outline (LXDE's and tint2's dark panels under a light theme).
TEST(TrayIcon, TheGlyphsInkReadsAtFourAndAHalfToOneOnThePanelBehindIt)
{
    const QColor panels[] = {
        QColor(0xff, 0xff, 0xff), QColor(0xf0, 0xf0, 0xf0), QColor(0xee, 0xee, 0xee),
        QColor(0xed, 0xec, 0xeb), QColor(0xd4, 0xd4, 0xd4), QColor(0xb0, 0xb0, 0xb0),
        QColor(0x5a, 0x5a, 0x5a), QColor(0x35, 0x35, 0x35), QColor(0x31, 0x36, 0x3b),
        QColor(0x2b, 0x2b, 0x2b), QColor(0x1d, 0x1f, 0x21), QColor(0x00, 0x00, 0x00),
    };
    for (const QColor &panel : panels) {
        SCOPED_TRACE(panel.name().toStdString());
        const bool light = TrayIcon::lightInkOn(panel);
        const QColor ink = light ? TrayIcon::lightInk() : TrayIcon::darkInk();
        EXPECT_GE(contrast(ink.rgb(), panel.rgb()), 4.5);
    }
}

// The panel behind the icon as the icon's window shows it: where the icon, painted as Qt paints
// a tray icon, leaves the window uncovered.
TEST(TrayIcon, TheBackdropIsWhatTheIconsWindowShowsWhereTheIconDrawsNothing)
{
    test::ensureApplication();
    class IconWindow : public QWidget {
    public:
        QColor panel;
        QIcon icon;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.fillRect(rect(), panel);
            icon.paint(&painter, rect());
        }
    };
    for (const QColor &panel : {QColor(0x1d, 0x1f, 0x21), QColor(0xed, 0xec, 0xeb)}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(::testing::Message() << panel.name().toStdString()
                                              << (dark ? ", light glyph" : ", dark glyph"));
            IconWindow window;
            window.panel = panel;
            window.icon = TrayIcon::icon(dark, false);
            window.setGeometry(100, 100, 24, 24);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            const std::optional<QColor> seen = TrayIcon::backdrop(&window, window.icon);
            ASSERT_TRUE(seen.has_value());
            EXPECT_EQ(seen->rgb(), panel.rgb());
        }
    }
    EXPECT_EQ(TrayIcon::backdrop(nullptr, QIcon()), std::nullopt);
    QWidget hidden;
    EXPECT_EQ(TrayIcon::backdrop(&hidden, TrayIcon::icon(false, false)), std::nullopt);
}

} // namespace
} // namespace ostrel
