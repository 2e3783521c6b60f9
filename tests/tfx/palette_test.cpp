#include <gtest/gtest.h>

#include "test_support.h"
#include "tfx/palette.h"

using tfxtest::rgb;

namespace {

struct NearestCase {
    int r, g, b;
    int expected;
};

class NearestColourTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestColourTest, FindsTheListedEntry) {
    const NearestCase& c = GetParam();
    EXPECT_EQ(nearestColour(rgb(c.r, c.g, c.b)), c.expected);
    EXPECT_EQ(nearestColourExcept(c.b, c.g, c.r, -1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Palette, NearestColourTest,
    ::testing::Values(NearestCase{0, 0, 0, 0}, NearestCase{255, 255, 255, 15},
                      // Equally far from black and dark grey (12288): the lower index wins.
                      NearestCase{64, 64, 64, 0},
                      // Equally far from light grey and dark grey: 7 wins over 8.
                      NearestCase{160, 160, 160, 7}, NearestCase{160, 32, 240, 13}, NearestCase{192, 192, 192, 7},
                      NearestCase{128, 128, 128, 8}, NearestCase{0, 0, 128, 1}, NearestCase{255, 0, 0, 12},
                      // (64, 0, 0) ties black and dark red: black.
                      NearestCase{64, 0, 0, 0}, NearestCase{65, 0, 0, 4}));

TEST(NearestColour, IgnoresTheTopByte) {
    EXPECT_EQ(nearestColour(0xFF000000u | rgb(255, 0, 0)), 12);
    EXPECT_EQ(nearestColour(0xFF000000u), 0);
}

struct ExceptCase {
    int blue, green, red, excluded;
    int expected;
};

class NearestColourExceptTest : public ::testing::TestWithParam<ExceptCase> {};

TEST_P(NearestColourExceptTest, SkipsTheExcludedEntry) {
    const ExceptCase& c = GetParam();
    EXPECT_EQ(nearestColourExcept(c.blue, c.green, c.red, c.excluded), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Palette, NearestColourExceptTest,
    ::testing::Values(ExceptCase{0, 0, 192, 4, 12},  // dark red excluded: the bright red
                      ExceptCase{0, 0, 192, -1, 12}, ExceptCase{0, 0, 190, -1, 4}, ExceptCase{0, 0, 190, 4, 12},
                      // Black excluded at the origin: 1, 2 and 4 tie at 16384, the lowest wins.
                      ExceptCase{0, 0, 0, 0, 1},
                      // The coloured glyph converter's doubled differences lie outside 0..255.
                      ExceptCase{-6, -6, -6, 15, 0}, ExceptCase{-30, 64, -190, 13, 0},
                      ExceptCase{510, 510, 510, -1, 15}, ExceptCase{510, 510, 510, 15, 7},
                      ExceptCase{-510, -510, -510, 0, 1}, ExceptCase{128, 128, 128, 0, 8},
                      // Excluding the only entry at distance 0 takes the next nearest.
                      ExceptCase{255, 255, 255, 15, 7}));

TEST(QuadAverage, DropsTheTwoLowBitsBeforeSumming) {
    EXPECT_EQ(quadAverage(rgb(3, 3, 3), rgb(3, 3, 3), rgb(3, 3, 3), rgb(3, 3, 3)), 0u);
    const Pixel red = rgb(255, 0, 0);
    EXPECT_EQ(quadAverage(red, red, 0, 0), rgb(126, 0, 0));
    const Pixel white = rgb(255, 255, 255);
    EXPECT_EQ(quadAverage(white, white, white, white), rgb(252, 252, 252));
    EXPECT_EQ(quadAverage(rgb(4, 8, 12), rgb(8, 12, 16), rgb(12, 16, 20), rgb(16, 20, 24)), rgb(10, 14, 18));
}

TEST(QuadAverage, KeepsTheChannelsApartAndTheTopByteClear) {
    const Pixel full = 0xFFFFFFFFu;
    EXPECT_EQ(quadAverage(full, full, full, full), rgb(252, 252, 252));
    EXPECT_EQ(quadAverage(rgb(255, 0, 255), rgb(255, 0, 255), rgb(255, 0, 255), rgb(255, 0, 255)),
              rgb(252, 0, 252));
    EXPECT_EQ(quadAverage(rgb(0, 255, 0), rgb(0, 255, 0), rgb(0, 0, 0), rgb(0, 0, 0)), rgb(0, 126, 0));
}

}  // namespace
