/*
 * Tests the coloured half-block converter, which turns each 2x2 pixel block into one cell. In
 * every expected value the low byte is glyph 220 or 221, and the high byte holds the foreground
 * index in its low nibble and the background index in its high nibble, the layout that
 * ref::Converters::half2x2 builds. Most tests use the shared converter from tfxtest::converters().
 * The error-memory tests build their own instance, call init() and then setFlags(1), and read its
 * 12 error bytes per cell through TFX_Inspect. Screens start from sentinelScreen(), so a cell the
 * converter never wrote can be told apart from one it did.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "error_memory_check.h"
#include "reference.h"
#include "test_support.h"
#include "tfx/converter_set.h"
#include "tfx/palette.h"
#include "tfx/internal/inspect.h"

namespace {

using tfxtest::rgb;
using tfxtest::sentinelScreen;

// The shared converter used by the tests that do not look at error memory.
TFX_HalfBlockColor& converter() { return *tfxtest::converters().halfBlockColor; }

const Pixel kWhite = rgb(255, 255, 255);
const Pixel kRed = rgb(255, 0, 0);
const Pixel kBlue = rgb(0, 0, 255);

// One block's pixels in top-left, top-right, bottom-left, bottom-right order, and the single cell
// expected for them.
struct BlockCase {
    Pixel tl, tr, bl, br;
    Cell cell;
};

class HalfBlockCellTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(HalfBlockCellTest, GivesTheListedCell) {
    const BlockCase& c = GetParam();
    // The block is a 2-pixel-wide image, so stride 2 and SourceRect {0, 0, 2, 2} cover it exactly,
    // and destination column 0, row 0 is screen[0].
    const Pixel block[4] = {c.tl, c.tr, c.bl, c.br};
    CellScreen screen = sentinelScreen();
    converter().convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, screen.data());
    EXPECT_EQ(screen[0], c.cell) << std::hex << screen[0];
}

// 0xC9DC is glyph 220 with the bottom blue as foreground 9 and the top red as background 12.
// 0x9CDD is glyph 221 with the left red as foreground and the right blue as background. Uniform
// grey and the white/black diagonal give equal left/right and top/bottom differences, and that tie
// gives 221. In the gradient, the top and bottom halves (72,56,40) and (168,152,136) differ more
// than the left and right halves (96,80,64) and (144,128,112). That gives 220, with foreground 8
// from the bottom and background 4 from the top.
INSTANTIATE_TEST_SUITE_P(Part33, HalfBlockCellTest,
                         ::testing::Values(BlockCase{kWhite, kWhite, 0, 0, 0xF0DC},
                                           BlockCase{kRed, kRed, kBlue, kBlue, 0xC9DC},
                                           BlockCase{kRed, kBlue, kRed, kBlue, 0x9CDD},
                                           BlockCase{rgb(128, 128, 128), rgb(128, 128, 128), rgb(128, 128, 128),
                                                     rgb(128, 128, 128), 0x88DD},
                                           BlockCase{kWhite, 0, 0, kWhite, 0x88DD},
                                           BlockCase{rgb(48, 32, 16), rgb(96, 80, 64), rgb(144, 128, 112),
                                                     rgb(192, 176, 160), 0x48DC},
                                           // The top byte of a pixel is ignored.
                                           BlockCase{0xFF000000u | kWhite, 0xFF000000u | kWhite, 0xFF000000u,
                                                     0xFF000000u, 0xF0DC}));

// Converting at column 6, row 4 makes the only written cell 4 × 80 + 6 = 326, so its error bytes
// start at 12 × 326. Each pixel's three bytes are its shown palette colour minus its wanted
// colour, in TL, TR, BL, BR order.
TEST(HalfBlockColor, ErrorMemoryStoresShownMinusWanted) {
    TFX_HalfBlockColor c;
    c.init();
    c.setFlags(1);
    const Pixel block[4] = {rgb(48, 32, 16), rgb(96, 80, 64), rgb(144, 128, 112), rgb(192, 176, 160)};
    CellScreen screen = sentinelScreen();
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 6, 4, screen.data());
    const int n = 4 * 80 + 6;
    EXPECT_EQ(screen[n], 0x48DC);
    const std::int8_t* e = &TFX_Inspect::cellError(c)[12 * n];
    // Top-left: dark red (128, 0, 0) minus (48, 32, 16).
    EXPECT_EQ(e[0], 80);
    EXPECT_EQ(e[1], -32);
    EXPECT_EQ(e[2], -16);
    // Top-right: dark red minus (96, 80, 64); bottom-left: dark grey minus (144, 128, 112).
    EXPECT_EQ(e[3], 32);
    EXPECT_EQ(e[4], -80);
    EXPECT_EQ(e[5], -64);
    EXPECT_EQ(e[6], -16);
    EXPECT_EQ(e[7], 0);
    EXPECT_EQ(e[8], 16);
    // Bottom-right: dark grey (128, 128, 128) minus (192, 176, 160).
    EXPECT_EQ(e[9], -64);
    EXPECT_EQ(e[10], -48);
    EXPECT_EQ(e[11], -32);
    // The buffer holds 80 × 50 cells of 12 bytes, which is the 48000 the loop below walks. The
    // loop checks that every other cell's bytes stayed zero.
    ASSERT_EQ(TFX_Inspect::cellErrorBytes(c), 80u * 50 * 12);
    for (int i = 0; i < 48000; ++i) {
        if (i / 12 != n) {
            ASSERT_EQ(TFX_Inspect::cellError(c)[i], 0) << i;
        }
    }
}

TEST(HalfBlockColor, ErrorMemoryKeepsTheLowEightBits) {
    TFX_HalfBlockColor c;
    c.init();
    c.setFlags(1);
    // Top black, bottom white: character 220, every pixel shown exactly.
    const Pixel block[4] = {0, 0, kWhite, kWhite};
    CellScreen screen = sentinelScreen();
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, screen.data());
    EXPECT_EQ(screen[0], 0x0FDC);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(TFX_Inspect::cellError(c)[i], 0) << i;
    // A left/right split whose halves average to 127: TL black shown dark grey, 128 - 0 wraps to -128.
    const Pixel split[4] = {0, kWhite, kWhite, 0};
    // Column 1 writes a fresh cell whose error bytes start at 12. All four halves average to 127,
    // and the tie gives glyph 221 with dark grey 8 on both sides.
    c.convert2x2(split, SourceRect{0, 0, 2, 2}, 2, 1, 0, screen.data());
    EXPECT_EQ(screen[1], 0x88DD);
    const std::int8_t* e = &TFX_Inspect::cellError(c)[12];
    EXPECT_EQ(e[0], -128);  // 128 - 0 = 128, kept to 8 bits
    EXPECT_EQ(e[3], -127);  // 128 - 255
}

TEST(HalfBlockColor, ErrorMemoryMatchesTheReferenceOverSeveralFrames) {
    tfxtest::expectErrorMemoryLikeReference<TFX_HalfBlockColor>(&ref::Converters::half2x2, &ref::Converters::halfError);
}

// Each source pixel fills a whole cell, so both halves take that pixel's nearest colour and the
// foreground equals the background. The source has 40 pixels per row while the screen has 80 cells
// per row.
TEST(HalfBlockColor, OnePixelPerCellGivesEqualHalves) {
    const std::vector<Pixel> frame = tfxtest::randomPixels(40 * 25, 5);
    CellScreen screen = sentinelScreen();
    converter().convert1x1(frame.data(), SourceRect{0, 0, 40, 25}, 40, 0, 0, screen.data());
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int colour = nearestColour(frame[y * 40 + x]);
            ASSERT_EQ(screen[y * 80 + x], static_cast<Cell>(221 | (colour | colour << 4) << 8)) << x << "," << y;
        }
    }
}

// A 5-pixel-wide frame holds two whole blocks, so changing column 4 must change nothing. The third
// cell keeps the 0xFFFF that sentinelScreen put there.
TEST(HalfBlockColor, OddWidthLeavesTheLastColumnUnread) {
    std::vector<Pixel> frame(5 * 2, kWhite);
    CellScreen a = sentinelScreen();
    converter().convert2x2(frame.data(), SourceRect{0, 0, 5, 2}, 5, 0, 0, a.data());
    frame[4] = kRed;
    frame[9] = kBlue;
    CellScreen b = sentinelScreen();
    converter().convert2x2(frame.data(), SourceRect{0, 0, 5, 2}, 5, 0, 0, b.data());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[2], 0xFFFF);
}

}  // namespace
