// How much larger than its measures the program is drawn for the desktop's text size.

#include "ui/panel/UiScale.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel {
namespace {

// Each part of the desktop's text size is applied once: the DPI Qt reads (the daemon's Xft/DPI,
// else Xft.dpi of the resources) Qt scales by itself, the font size and a DPI Qt does not read the
// program does.
TEST(UiScale, TheProgramAddsOnlyWhatQtDoesNotScaleByItself)
{
    constexpr qint32 noDpi = -1;
    struct Case {
        const char *desktop;
        std::optional<double> font;
        std::optional<qint32> settingsDpi;
        std::optional<double> resourceDpi;
        std::optional<double> qtDpi;
        double factor;
    };
    const Case cases[] = {
        {"nothing said", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1.0},
        {"Xfce's Sans 10", 10, 96 * 1024, 96, 96, 1.0},
        {"GNOME's Cantarell 11", 11, 96 * 1024, 96, 96, 1.0},
        {"Sans 12", 12, std::nullopt, std::nullopt, std::nullopt, 1.25},
        {"Xfce's Sans 14", 14, 96 * 1024, 96, 96, 1.5},
        {"Sans 15", 15, std::nullopt, std::nullopt, std::nullopt, 1.5},
        {"Sans 20", 20, std::nullopt, std::nullopt, std::nullopt, 2.0},
        {"a smaller font keeps the measures", 8, std::nullopt, std::nullopt, std::nullopt, 1.0},
        // Qt scales by the DPI, whichever way the desktop gives it.
        {"Xft.dpi 144 alone", 10, std::nullopt, 144, 144, 1.0},
        {"Xft.dpi 192 alone", std::nullopt, std::nullopt, 192, 192, 1.0},
        {"Xft.dpi 96.5, as GNOME 3 wrote it", 10, std::nullopt, 96.5, 97, 1.0},
        {"Xft/DPI 144 alone", 10, 144 * 1024, std::nullopt, 144, 1.0},
        {"Xft/DPI 192 alone", 10, 192 * 1024, std::nullopt, 192, 1.0},
        {"both, the daemon's first", 10, 192 * 1024, 96, 192, 1.0},
        {"a larger font on a larger DPI", 15, 144 * 1024, 144, 144, 1.5},
        {"Xft/DPI 120 and Sans 15", 15, 120 * 1024, std::nullopt, 120, 1.5},
        // A daemon's -1 leaves Qt with no DPI at all, the resource's too: the program scales by it.
        {"Xft/DPI -1 over Xft.dpi 192", 10, noDpi, 192, std::nullopt, 2.0},
        {"Xft/DPI -1 over Xft.dpi 144 and Sans 15", 15, noDpi, 144, std::nullopt, 2.25},
        {"Xft/DPI -1 alone", 10, noDpi, std::nullopt, std::nullopt, 1.0},
        // Never smaller than the measures: a DPI below 96 that Qt shrinks by is made up for.
        {"Xft.dpi 72", 10, std::nullopt, 72, 72, 96.0 / 72.0},
        {"beyond what a window can show", 40, 192 * 1024, std::nullopt, 192, 2.0},
        {"beyond, with a DPI Qt does not read", 40, noDpi, 192, std::nullopt, 4.0},
        {"nonsense", -3, 0, -5, std::nullopt, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktop);
        const UiScale::Desktop desktop{c.font, c.settingsDpi, c.resourceDpi};
        EXPECT_EQ(UiScale::qtDpi(desktop), c.qtDpi);
        EXPECT_DOUBLE_EQ(UiScale::factor(desktop), c.factor);
    }
}

TEST(UiScale, FontDescriptionsGiveTheirPointSize)
{
    struct Case {
        const char *description;
        std::optional<double> size;
    };
    const Case cases[] = {
        {"Sans 10", 10},
        {"Cantarell 11", 11},
        {"DejaVu Sans Bold Italic 14", 14},
        {"Noto Sans 10.5", 10.5},
        {"Noto Sans,10,-1,5,50,0,0,0,0,0", 10},
        {"Noto Sans,12,-1,5,400,0,0,0,0,0,0,0,0,0,0,1,Regular", 12},
        {"Sans", std::nullopt},
        {"Sans 14px", std::nullopt},
        {"Noto Sans,-1,16,5,50,0,0,0,0,0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(UiScale::pointSize(QString::fromUtf8(c.description)), c.size);
    }
}

TEST(UiScale, TheFactorGoesToQtUnlessTheUserSetOne)
{
    const QByteArray saved = qgetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCALE_FACTOR");
    UiScale::apply(1.0);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) << "the default size asks nothing";
    UiScale::apply(1.5);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1.5");
    qputenv("QT_SCALE_FACTOR", "1.25");
    UiScale::apply(2.0);
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "1.25") << "the user's own";
    if (saved.isEmpty()) {
        qunsetenv("QT_SCALE_FACTOR");
    } else {
        qputenv("QT_SCALE_FACTOR", saved);
    }
}

} // namespace
} // namespace ostrel
