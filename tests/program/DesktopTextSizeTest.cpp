// Plasma's interface font, read from a kdeglobals file as Plasma writes it.

#include "program/DesktopTextSize.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

std::optional<double> fontSizeIn(const QByteArray &contents)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kdeglobals"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    return kdeFontSize(path);
}

TEST(DesktopTextSize, PlasmasFontIsReadFromTheGeneralSectionOfKdeglobals)
{
    // As Plasma 5 and 6 write the file: the fonts in [General] among other groups and keys.
    const QByteArray plasma =
        "[$Version]\n"
        "update_info=fonts_global.upd:Fonts_Global,kdeglobals.upd:Kdeglobals\n"
        "\n"
        "[Colors:Button]\n"
        "BackgroundNormal=49,54,59\n"
        "\n"
        "[General]\n"
        "ColorScheme=BreezeDark\n"
        "fixed=Hack,15,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n"
        "font=Noto Sans,15,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n"
        "menuFont=Noto Sans,12,-1,5,50,0,0,0,0,0\n"
        "smallestReadableFont=Noto Sans,8,-1,5,50,0,0,0,0,0\n"
        "\n"
        "[KDE]\n"
        "LookAndFeelPackage=org.kde.breezedark.desktop\n"
        "font=Not This,30,-1,5,50,0,0,0,0,0\n";
    EXPECT_EQ(fontSizeIn(plasma), std::optional<double>(15));
    EXPECT_EQ(fontSizeIn("[General]\nfont=Noto Sans,10,-1,5,50,0,0,0,0,0\n"),
              std::optional<double>(10));
    // No font of its own: Plasma's default, as nothing said.
    EXPECT_EQ(fontSizeIn("[General]\nColorScheme=BreezeLight\n"), std::nullopt);
    EXPECT_EQ(fontSizeIn("[WM]\nfont=Noto Sans,20,-1,5,50,0,0,0,0,0\n"), std::nullopt);
    EXPECT_EQ(fontSizeIn(""), std::nullopt);
    EXPECT_EQ(kdeFontSize(QStringLiteral("/nonexistent/kdeglobals")), std::nullopt);
}

} // namespace
