/*
 * Checks the colours, fonts and announcements the panel builds for itself. Theme and ThemeColor
 * are read against the light and dark palettes from AppearancePalettes and against a palette with
 * a changed highlight. UiFont sizes are measured through QFontInfo, and an Announcer is checked
 * through both its kept list and its announced signal.
 */
#include "UiTest.h"

#include "platform/AppearancePalettes.h"
#include "ui/panel/Announcer.h"
#include "ui/panel/Theme.h"
#include "ui/panel/ThemeColor.h"
#include "ui/panel/UiFont.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

class ThemeTest : public ::testing::Test {
protected:
    // Runs before every test, because QFontInfo and the palettes need a Qt application object in
    // place.
    void SetUp() override { test::ensureUiApplication(); }
};

TEST_F(ThemeTest, ColoursFollowThePaletteTheyAreReadFrom)
{
    // Each check runs once per appearance, and SCOPED_TRACE tags a failure with the appearance it
    // came from.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = AppearancePalettes::forDark(dark);
        EXPECT_EQ(Theme::isDark(palette), dark);

        // The hover veil is the primary colour at 9 %: dark on light, light on dark.
        const QColor hover = Theme::hoverBackground(palette);
        // The tolerance of 0.005 absorbs 8-bit alpha rounding: 0.09 × 255 is 22.95, so the stored
        // alpha 23 reads back as about 0.0902.
        EXPECT_NEAR(hover.alphaF(), 0.09, 0.005);
        EXPECT_EQ(hover.lightness() > 128, dark);

        const QColor accent = Theme::accent(palette);
        EXPECT_EQ(accent.alpha(), 255);
        // Selection and live rows are the accent itself made translucent, so only the alpha may
        // differ: 0.14 × 255 is 35.7, stored as 36, which reads back as about 0.141.
        for (const QColor &c :
             {Theme::selectedBackground(palette), Theme::liveBackground(palette)}) {
            EXPECT_EQ(c.rgb(), accent.rgb());
            EXPECT_NEAR(c.alphaF(), 0.14, 0.005);
        }
        EXPECT_NEAR(Theme::liveBorder(palette).alphaF(), 0.55, 0.005);

        // The dimmed styles keep the label's hue and step down in opacity.
        const QColor primary = Theme::primary(palette);
        EXPECT_EQ(primary.alpha(), 255);
        EXPECT_EQ(Theme::secondary(palette).rgb(), primary.rgb());
        // Opacity must fall strictly from primary (1.0) to secondary to tertiary, so the three
        // styles stay told apart.
        EXPECT_LT(Theme::secondary(palette).alphaF(), 1.0);
        EXPECT_LT(Theme::tertiary(palette).alphaF(), Theme::secondary(palette).alphaF());

        // Each state colour is the system colour of the appearance; dark takes the brighter one.
        for (const auto &[name, colour] : {std::pair{"success", Theme::success(palette)},
                                           {"warning", Theme::warning(palette)},
                                           {"danger", Theme::danger(palette)}}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(colour.alpha(), 255);
        }
        // These only check the hue family, green for success and red for danger, and leave the
        // exact system values open.
        EXPECT_GT(Theme::success(palette).green(), Theme::success(palette).red());
        EXPECT_GT(Theme::danger(palette).red(), Theme::danger(palette).green());
        EXPECT_EQ(Theme::controlBackground(palette), palette.color(QPalette::Base));
    }
    // The warning colour differs between the two appearances, unlike a colour fixed once for both.
    EXPECT_NE(Theme::warning(AppearancePalettes::light()),
              Theme::warning(AppearancePalettes::dark()));
}

TEST_F(ThemeTest, AChangedAccentReachesEveryColourBuiltOnIt)
{
    QPalette palette = AppearancePalettes::light();
    // Any highlight set on the palette must reach the accent and every colour built on it, with no
    // cached default left in between.
    palette.setColor(QPalette::Highlight, QColor(0xaf, 0x52, 0xde));
    EXPECT_EQ(Theme::accent(palette), QColor(0xaf, 0x52, 0xde));
    EXPECT_EQ(Theme::selectedBackground(palette).rgb(), QColor(0xaf, 0x52, 0xde).rgb());
    EXPECT_EQ(Theme::liveBorder(palette).rgb(), QColor(0xaf, 0x52, 0xde).rgb());
    // A ThemeColor resolves only when given a palette: accent follows the highlight, fixed ignores
    // the palette, and role reads that role.
    EXPECT_EQ(ThemeColor::accent().resolve(palette), Theme::accent(palette));
    EXPECT_EQ(ThemeColor::fixed(Qt::white).resolve(palette), QColor(Qt::white));
    EXPECT_EQ(ThemeColor::role(QPalette::HighlightedText).resolve(palette),
              palette.color(QPalette::HighlightedText));
}

TEST_F(ThemeTest, FontSizesAreDeviceIndependentPixels)
{
    struct Case {
        QFont font;
        int pixels;
    };
    for (const Case &c :
         {Case{UiFont::body(), 13}, Case{UiFont::subheadline(), 11}, Case{UiFont::callout(), 12},
          Case{UiFont::system(22), 22}, Case{UiFont::rounded(11), 11}}) {
        // QFontInfo reports the pixel size of the font actually matched, so the expected values
        // are device-independent pixels: body is 13 and subheadline 11.
        EXPECT_EQ(QFontInfo(c.font).pixelSize(), c.pixels);
    }
    EXPECT_EQ(UiFont::headline().weight(), QFont::Bold);
    EXPECT_EQ(UiFont::system(11, QFont::Medium).weight(), QFont::Medium);
}

// An empty announcement is dropped from both the kept list and the signal, while other text is
// kept verbatim, markup and ampersand included.
TEST_F(ThemeTest, TheAnnouncerKeepsWhatItSaidInOrder)
{
    Announcer announcer;
    QStringList heard;
    QObject::connect(&announcer, &Announcer::announced,
                     [&](const QString &text) { heard << text; });
    announcer.announce("Restore finished. 3 windows restored.");
    announcer.announce(QString());
    announcer.announce("Undo finished. <b>2</b> windows & more");
    const QStringList expected{"Restore finished. 3 windows restored.",
                               "Undo finished. <b>2</b> windows & more"};
    EXPECT_EQ(announcer.announcements(), expected);
    EXPECT_EQ(heard, expected);
}

} // namespace
} // namespace ostrel
