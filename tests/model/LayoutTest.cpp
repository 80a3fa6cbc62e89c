/*
 * Checks WindowEntry labels and size descriptions, Layout equality and display keys, and the raw
 * names and labels of HighlightColor. The entry helper builds entries that differ only in host and
 * frame.
 */
#include "model/HighlightColor.h"
#include "model/Layout.h"
#include "model/WindowEntry.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ostrel;

namespace {

// Each call draws a new random UUID, so two entries from it never compare equal even with the same
// arguments.
WindowEntry entry(std::optional<QString> hostname, RelativeFrame frame = {0, 0, 0.5, 0.5})
{
    return {QUuid::createUuid(), "com.example.app", "Example", "AXWindow",
            "AXStandardWindow",  hostname,          "1-2-0",   frame};
}

} // namespace

TEST(WindowEntryTest, LabelAddsTheHostAfterAnEmDash)
{
    EXPECT_EQ(entry(QString("example.org")).label(), "Example — example.org");
    // An empty host and a missing host both give the bare app name, with no dash.
    EXPECT_EQ(entry(QString()).label(), "Example");
    EXPECT_EQ(entry(std::nullopt).label(), "Example");
}

TEST(WindowEntryTest, GeometryDescriptionRoundsHalvesAwayFromZero)
{
    struct Case {
        double width;
        double height;
        QString text;
    };
    // Width and height become percentages, rounded half away from zero: 0.505 gives 51 and 0.125
    // gives 13. Values above 1 are not capped (16 gives 1600%), and infinity or NaN show as 0%.
    const Case cases[] = {
        {0.505, 0.333, "51% × 33%"},
        {1.0, 0.995, "100% × 100%"},
        {0.125, 1.0, "13% × 100%"},
        {0.004, 16, "0% × 1600%"},
        {std::numeric_limits<double>::infinity(), std::nan(""), "0% × 0%"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(entry(std::nullopt, {0, 0, c.width, c.height}).geometryDescription(), c.text);
    }
}

TEST(LayoutTest, EqualityCoversEveryFieldAndDisplayKeysCollapse)
{
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    const DisplaySnapshot display{{1, 2, 0, 0}, {0, 0, 10, 10}, {0, 0, 10, 10}, 10, 10,
                                  1.0,          true,           false};
    // The twin differs from the display only in x position and primary flag, so the display keys
    // collapse to the single "1-2-0".
    DisplaySnapshot twin = display;
    twin.frame.x = 10;
    twin.isPrimary = false;
    const Layout layout{
        QUuid::createUuid(), "Work", created,     created, {display, twin}, {entry(std::nullopt)},
        Shortcut{0, 0x100},  false,  std::nullopt};
    EXPECT_EQ(layout.displayKeys(), QSet<QString>{"1-2-0"});

    Layout touched = layout;
    touched.updatedAt = created.addSecs(1);
    // A changed update time alone is enough to make two layouts unequal.
    EXPECT_FALSE(touched == layout);

    Layout moved = layout;
    moved.entries[0].relativeFrame.x = 0.25;
    EXPECT_FALSE(moved == layout);
    EXPECT_FALSE(moved.entries[0] == layout.entries[0]);
    // A plain copy compares equal, which shows the inequalities above come from the one changed
    // field.
    EXPECT_EQ(Layout(layout), layout);
}

TEST(HighlightColorTest, RawValuesAndLabels)
{
    QStringList raw;
    QStringList labels;
    // allCases yields the colours in a fixed order, and each raw value must map back to its colour
    // through fromRawValue.
    for (HighlightColor c : allCases<HighlightColor>()) {
        raw.append(rawValue(c));
        labels.append(label(c));
        EXPECT_EQ(fromRawValue<HighlightColor>(rawValue(c)), c);
    }
    EXPECT_EQ(raw,
              (QStringList{"blue", "indigo", "purple", "pink", "red", "orange", "yellow", "green",
                           "teal", "graphite"}));
    EXPECT_EQ(labels,
              (QStringList{"Blue", "Indigo", "Purple", "Pink", "Red", "Orange", "Yellow", "Green",
                           "Teal", "Graphite"}));
    // Matching is exact: a capitalised, space-led or empty text gives nullopt.
    EXPECT_EQ(fromRawValue<HighlightColor>("Blue"), std::nullopt);
    EXPECT_EQ(fromRawValue<HighlightColor>(" blue"), std::nullopt);
    EXPECT_EQ(fromRawValue<HighlightColor>(""), std::nullopt);
}
