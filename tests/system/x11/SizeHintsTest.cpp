// The sizes a client's WM_NORMAL_HINTS let its window take, as window managers apply them.
#include "system/x11/SizeHints.h"

#include <gtest/gtest.h>

#include <array>

namespace ostrel::x11 {
namespace {

using Size = std::pair<qint64, qint64>;

// WM_SIZE_HINTS as a client stores it: flags, then the values at their places.
std::array<quint32, 18> hintsWith(quint32 flags, Size minimum, Size maximum, Size increments,
                                  Size base)
{
    // 18 words, one for each field a client stores in WM_SIZE_HINTS. The flags are at 0, the
    // minimum at 5 and 6, the maximum at 7 and 8, the steps at 9 and 10, and the base at 15 and
    // 16. Every other word stays zero.
    std::array<quint32, 18> values{};
    values[0] = flags;
    values[5] = quint32(minimum.first);
    values[6] = quint32(minimum.second);
    values[7] = quint32(maximum.first);
    values[8] = quint32(maximum.second);
    values[9] = quint32(increments.first);
    values[10] = quint32(increments.second);
    values[15] = quint32(base.first);
    values[16] = quint32(base.second);
    return values;
}

// ICCCM's bits: PMinSize, PMaxSize, PResizeInc and PBaseSize.
constexpr quint32 minFlag = 16, maxFlag = 32, incFlag = 64, baseFlag = 256;

// Worked step case: (503 − 4) / 6 rounds down to 83, and 4 + 83 × 6 = 502. Likewise (351 − 4) / 13
// gives 26, and 4 + 26 × 13 = 342. Without a base the minimum takes its place: 10 + 11 × 8 = 98.
// Below the minimum: 4 + 3 × 8 = 28 is less than 30, so one more step gives 36 on both sides.
TEST(SizeHintsTest, AllowedSizesFollowTheWindowManagersRules)
{
    const struct {
        const char *name;
        std::array<quint32, 18> hints;
        Size asked;
        Size allowed;
    } cases[] = {
        {"no hints: any size", hintsWith(0, {}, {}, {}, {}), {503, 351}, {503, 351}},
        // xterm: 6 × 13 cells on a base of 4 × 4; the last whole cell at or below the size.
        {"steps from the base",
         hintsWith(incFlag | baseFlag, {}, {}, {6, 13}, {4, 4}),
         {503, 351},
         {502, 342}},
        {"a size on a step stays",
         hintsWith(incFlag | baseFlag, {}, {}, {6, 13}, {4, 4}),
         {502, 342},
         {502, 342}},
        {"steps from the minimum where no base is given",
         hintsWith(incFlag | minFlag, {10, 10}, {}, {8, 8}, {}),
         {100, 100},
         {98, 98}},
        {"a step below the minimum goes up by one",
         hintsWith(incFlag | baseFlag | minFlag, {30, 30}, {}, {8, 8}, {4, 4}),
         {31, 33},
         {36, 36}},
        {"held by the minimum", hintsWith(minFlag, {600, 450}, {}, {}, {}), {500, 500}, {600, 500}},
        {"held by the maximum", hintsWith(maxFlag, {}, {450, 300}, {}, {}), {500, 200}, {450, 200}},
        {"a maximum of zero is no limit",
         hintsWith(maxFlag, {}, {0, 0}, {}, {}),
         {500, 200},
         {500, 200}},
        {"a fixed size",
         hintsWith(minFlag | maxFlag, {300, 200}, {300, 200}, {}, {}),
         {800, 100},
         {300, 200}},
        {"steps of one are no steps",
         hintsWith(incFlag, {}, {}, {1, 1}, {}),
         {503, 351},
         {503, 351}},
    };
    for (const auto &c : cases) {
        const SizeHints hints = SizeHints::parse(c.hints.data(), qsizetype(c.hints.size()));
        EXPECT_EQ(hints.allowed(c.asked.first, c.asked.second), c.allowed) << c.name;
    }
}

TEST(SizeHintsTest, AShortPropertyHoldsNoHints)
{
    // Seventeen words is one short of a full property. It must give empty hints even with the step
    // flag set, and so must a null pointer with a length of zero.
    const std::array<quint32, 17> values{incFlag};
    EXPECT_EQ(SizeHints::parse(values.data(), qsizetype(values.size())), SizeHints{});
    EXPECT_EQ(SizeHints::parse(nullptr, 0), SizeHints{});
}

} // namespace
} // namespace ostrel::x11
