// How much larger than its measures the program is drawn for the desktop's text size.

#include "ui/panel/UiScale.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel {
namespace {

TEST(UiScale, TheDesktopsFontSizeAndItsSettingsDpiMakeTheFactorInQuarterSteps)
{
    struct Case {
        const char *desktop;
        std::optional<double> font;
        std::optional<double> settingsDpi;
        bool qtScalesByDpi;
        double factor;
    };
    const Case cases[] = {
        {"nothing said", std::nullopt, std::nullopt, false, 1.0},
        {"Xfce's Sans 10", 10, 96, true, 1.0},
        {"GNOME's Cantarell 11", 11, 96, true, 1.0},
        {"Sans 12", 12, std::nullopt, false, 1.25},
        {"Xfce's Sans 14", 14, 96, true, 1.5},
        {"Sans 15", 15, std::nullopt, false, 1.5},
        {"Sans 20", 20, std::nullopt, false, 2.0},
        {"a smaller font keeps the measures", 8, std::nullopt, false, 1.0},
        // Xft.dpi in the X resources: Qt scales by it already.
        {"Xft.dpi 144 for Qt", 10, 144, true, 1.0},
        // Only XSETTINGS says it: the program does.
        {"Xft/DPI 144 alone", 10, 144, false, 1.5},
        {"Xft/DPI 192 alone", 10, 192, false, 2.0},
        {"both", 15, 144, false, 2.25},
        {"beyond what a window can show", 40, 192, false, 4.0},
        {"nonsense", -3, 0, false, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_DOUBLE_EQ(UiScale::factor({c.font, c.settingsDpi, c.qtScalesByDpi}), c.factor);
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
