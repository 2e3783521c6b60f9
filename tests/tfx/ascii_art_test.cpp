/*
 * Tests the two ASCII-art converters. It checks the glyph set's quadrant sums and bitmaps and the
 * table that maps a 16-bit brightness key to a glyph and the levels that glyph shows. It also
 * covers conversion of 2×2 pixel blocks into cells and the error memory that carries each
 * quadrant's shown-minus-wanted difference into the next conversion. A key holds one 4-bit level
 * per quadrant, with top-left in the highest nibble and bottom-right in the lowest. A grey cell
 * has attribute 0x07 in its high byte and the glyph in its low byte; a colour cell keeps the
 * background in the top nibble and the foreground in the next. Expected values come from the ref::
 * reference code or are worked out in the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "error_memory_check.h"
#include "reference.h"
#include "test_support.h"
#include "tfx/converter_set.h"
#include "tfx/glyphs.h"
#include "tfx/internal/glyph_search.h"
#include "tfx/palette.h"
#include "tfx/internal/inspect.h"

namespace {

using tfxtest::rgb;
using tfxtest::sentinelScreen;

// Shared converters from tfxtest. Tests that read or change error memory build their own converter
// instead, so these carry no state between tests.
TFX_AsciiArt& ascii() { return *tfxtest::converters().asciiArt; }
TFX_ColAsciiArt& colAscii() { return *tfxtest::converters().colAsciiArt; }

// The block is row-major with a stride of 2 pixels, and it lands at destination cell (0, 0), which
// is screen[0].
Cell convertBlock(TFX_TCConverter& c, Pixel tl, Pixel tr, Pixel bl, Pixel br) {
    const Pixel block[4] = {tl, tr, bl, br};
    CellScreen screen = sentinelScreen();
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, screen.data());
    return screen[0];
}

// sums is indexed by code − 32 for the 95 printable codes 32 to 126. The largest quadrant sum of
// the whole set, 7417, is the first quadrant of code 77.
TEST(GlyphSet, QuadrantSumsOfTheListedGlyphs) {
    const auto sums = glyphQuadrantSums();
    EXPECT_EQ(sums[32 - 32], (QuadrantSums{0, 0, 0, 0}));
    EXPECT_EQ(sums[46 - 32], (QuadrantSums{0, 0, 2032, 1014}));
    EXPECT_EQ(sums[58 - 32], (QuadrantSums{2032, 1014, 2032, 1014}));
    EXPECT_EQ(sums[33 - 32], (QuadrantSums{6364, 1778, 2667, 379}));
    EXPECT_EQ(sums[77 - 32][0], 7417);
    int largest = 0;
    for (const QuadrantSums& s : sums) largest = std::max(largest, *std::max_element(s.begin(), s.end()));
    EXPECT_EQ(largest, 7417);
    for (int code = 32; code <= 126; ++code) {
        const auto expected = ref::glyphSums(code);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sums[code - 32].begin())) << code;
    }
}

// Bit k is column k counted from the left, so 0x3F covers columns 0 to 5 (the six-pixel foot), and
// 0x40 near the top is column 6.
TEST(GlyphSet, BitOrderDrawsTheCharacters) {
    // The digit one: flag on the left, foot six pixels wide; the slash rises to the right.
    const auto& one = glyphBitmaps[49 - 32];
    EXPECT_EQ(one[3], 0x0F);
    EXPECT_EQ(one[9], 0x3F);
    const auto& slash = glyphBitmaps[47 - 32];
    EXPECT_EQ(slash[2], 0x40);  // near the top, column 6
    EXPECT_EQ(slash[9], 0x01);  // near the bottom, column 0
}

struct KeyCase {
    int key;
    int code;
};

class GlyphTableTest : public ::testing::TestWithParam<KeyCase> {};

// Both converters share the same key-to-glyph table.
TEST_P(GlyphTableTest, GivesTheListedGlyph) {
    const KeyCase& c = GetParam();
    EXPECT_EQ(TFX_Inspect::glyphTable(ascii())[c.key], c.code);
    EXPECT_EQ(TFX_Inspect::glyphTable(colAscii())[c.key], c.code);
}

INSTANTIATE_TEST_SUITE_P(Part34, GlyphTableTest,
                         ::testing::Values(KeyCase{0x0000, 32}, KeyCase{0xFFFF, 48}, KeyCase{0xF000, 39},
                                           KeyCase{0x0F00, 34}, KeyCase{0x00F0, 44}, KeyCase{0x000F, 95},
                                           KeyCase{0xFF00, 126}, KeyCase{0x00FF, 121}, KeyCase{0x8888, 108},
                                           KeyCase{0x4444, 61}, KeyCase{0x2222, 45}, KeyCase{0x1111, 32},
                                           KeyCase{0xBBBB, 79}, KeyCase{0xC000, 39}, KeyCase{0x9999, 51}));

// These levels are the ones the error-memory test subtracts from luminance 136.
TEST(GlyphTable, ShownLevelsOf0x8888) {
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(TFX_Inspect::shownLevels(ascii(), 0x8888, q), (std::array<int, 4>{148, 105, 127, 127})[q]) << q;
    }
}

// 95 printable codes minus '8' (56) and 'M' (77) leaves the 93 the table uses. used is indexed by
// code, up to 126.
TEST(GlyphTable, NeverChoosesEightOrCapitalM) {
    for (int key = 0; key < TFX_AsciiArt::kKeys; ++key) {
        ASSERT_NE(TFX_Inspect::glyphTable(ascii())[key], 56) << key;
        ASSERT_NE(TFX_Inspect::glyphTable(ascii())[key], 77) << key;
    }
    std::array<bool, 127> used{};
    for (int key = 0; key < TFX_AsciiArt::kKeys; ++key) used[TFX_Inspect::glyphTable(ascii())[key]] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 93);
}

// Both the glyph and all four shown levels must match the reference for each sampled key, on both
// converters.
TEST(GlyphTable, IsTheStraightforwardSearchOnASample) {
    // Every 5th key (the full comparison runs in tfx_exhaustive_tests).
    for (int key = 0; key < TFX_AsciiArt::kKeys; key += 5) {
        const ref::GlyphChoice expected = ref::glyphFor(key);
        ASSERT_EQ(TFX_Inspect::glyphTable(ascii())[key], expected.code) << key;
        ASSERT_EQ(TFX_Inspect::glyphTable(colAscii())[key], expected.code) << key;
        for (int q = 0; q < 4; ++q) {
            ASSERT_EQ(TFX_Inspect::shownLevels(ascii(), key, q), expected.shownLevels[q]) << key;
            ASSERT_EQ(TFX_Inspect::shownLevels(colAscii(), key, q), expected.shownLevels[q]) << key;
        }
    }
}

// The key is i / 4 and the quadrant i % 4. Shown levels above 255 are why the colour converter
// caps a level at 255 before mixing.
TEST(GlyphTable, SomeShownLevelsExceed255) {
    int above = 0;
    int largest = 0;
    for (int i = 0; i < 4 * TFX_AsciiArt::kKeys; ++i) {
        above += TFX_Inspect::shownLevels(ascii(), i / 4, i % 4) > 255;
        largest = std::max(largest, TFX_Inspect::shownLevels(ascii(), i / 4, i % 4));
    }
    EXPECT_EQ(above, 1575);
    EXPECT_LE(largest, 307);
}

struct AsciiCase {
    Pixel tl, tr, bl, br;
    Cell cell;
};

class AsciiArtCellTest : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(AsciiArtCellTest, GivesTheListedCell) {
    const AsciiCase& c = GetParam();
    EXPECT_EQ(convertBlock(ascii(), c.tl, c.tr, c.bl, c.br), c.cell);
}

// Here the level is luminance / 16: blue 76 gives 4, green 153 gives 9, and white gives 15, key
// 0xFFFF, glyph 48.
const Pixel kWhite = rgb(255, 255, 255);
const Pixel kBlue = rgb(0, 0, 255);
const Pixel kGreen = rgb(0, 255, 0);

INSTANTIATE_TEST_SUITE_P(
    Part34, AsciiArtCellTest,
    ::testing::Values(AsciiCase{0, 0, 0, 0, 0x0720}, AsciiCase{kWhite, kWhite, kWhite, kWhite, 0x0730},
                      // Blue has luminance 76 (key 0x4444), green 153 (key 0x9999).
                      AsciiCase{kBlue, kBlue, kBlue, kBlue, 0x073D}, AsciiCase{kGreen, kGreen, kGreen, kGreen, 0x0733},
                      // Red has luminance 25: level 1 everywhere, key 0x1111, the space.
                      AsciiCase{rgb(255, 0, 0), rgb(255, 0, 0), rgb(255, 0, 0), rgb(255, 0, 0), 0x0720},
                      // One bright quadrant: key 0xF000 gives the apostrophe.
                      AsciiCase{kWhite, 0, 0, 0, 0x0727}, AsciiCase{0, 0, 0, kWhite, 0x075F},
                      AsciiCase{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0x0720}));

// 160 × 100 pixels in 2×2 blocks fill 80 × 50 cells, every one grey-on-black with a printable
// glyph.
TEST(AsciiArt, WholeFrameIsGreyOnBlack) {
    const std::vector<Pixel> frame = tfxtest::noisyGradient(160, 100, 40, 2);
    CellScreen screen = sentinelScreen();
    ascii().convert2x2(frame.data(), SourceRect{0, 0, 160, 100}, 160, 0, 0, screen.data());
    for (Cell c : screen) {
        ASSERT_EQ(c >> 8, 0x07);
        ASSERT_GE(c & 0xFF, 32);
        ASSERT_LE(c & 0xFF, 126);
    }
}

// This converter starts with its own zeroed error memory and has flag 1 set.
TEST(AsciiArt, ErrorMemoryStoresTheShownLevelMinusTheLuminance) {
    TFX_AsciiArt c;
    c.init();
    c.setFlags(1);
    // Luminances 136 (key level 8) in every quadrant: 0x8888 shows 148, 105, 127, 127.
    const Pixel grey = rgb(136, 136, 136);
    const Pixel block[4] = {grey, grey, grey, grey};
    CellScreen screen = sentinelScreen();
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 2, 1, screen.data());
    // The block was converted to column 2, row 1, and the test indexes that cell as row × 80 +
    // column. Each cell has four error bytes, one per quadrant.
    const int n = 80 + 2;
    EXPECT_EQ(screen[n], 0x076C);
    // The error is shown minus luminance: 148 − 136 = 12, 105 − 136 = −31, and 127 − 136 = −9 for
    // the last two.
    EXPECT_EQ(TFX_Inspect::cellError(c)[4 * n + 0], 12);
    EXPECT_EQ(TFX_Inspect::cellError(c)[4 * n + 1], -31);
    EXPECT_EQ(TFX_Inspect::cellError(c)[4 * n + 2], -9);
    EXPECT_EQ(TFX_Inspect::cellError(c)[4 * n + 3], -9);
    // The next conversion adds those: 148, 105, 127, 127 give key 0x9677.
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 2, 1, screen.data());
    // Traced: 148 / 16 = 9, 105 / 16 = 6 and 127 / 16 = 7, which gives key 0x9677.
    EXPECT_EQ(screen[n], 0x0700 | TFX_Inspect::glyphTable(c)[0x9677]);
    // Only the converted cell's four bytes are written; every other cell's memory stays zero.
    for (int i = 0; i < static_cast<int>(TFX_Inspect::cellErrorBytes(c)); ++i) {
        if (i / 4 != n) {
            ASSERT_EQ(TFX_Inspect::cellError(c)[i], 0) << i;
        }
    }
}

TEST(AsciiArt, ErrorMemoryClampsToASignedByte) {
    TFX_AsciiArt c;
    c.init();
    c.setFlags(1);
    // A grey pixel (v, v, v) has luminance v. Look for a key and quadrant whose
    // glyph shows a level more than 127 above the lowest luminance of the
    // quadrant's level, or more than 128 below its highest one.
    for (const bool above : {true, false}) {
        // The search takes the first key and quadrant in order whose shown level is out of
        // signed-byte reach of the quadrant's wanted luminance.
        int key = -1;
        int quadrant = 0;
        for (int k = 0; k < TFX_AsciiArt::kKeys && key < 0; ++k) {
            for (int q = 0; q < 4 && key < 0; ++q) {
                const int level = (k >> (12 - 4 * q)) & 15;
                const int shown = TFX_Inspect::shownLevels(c, k, q);
                if (above ? shown - 16 * level > 127 : shown - (16 * level + 15) < -128) {
                    key = k;
                    quadrant = q;
                }
            }
        }
        ASSERT_GE(key, 0) << above;
        Pixel block[4];
        for (int q = 0; q < 4; ++q) {
            // Each quadrant gets the lowest luminance of its level (16 × level) when testing above
            // and the highest (16 × level + 15) when testing below, so the block maps back to the
            // key that was found.
            const int v = 16 * ((key >> (12 - 4 * q)) & 15) + (above ? 0 : 15);
            block[q] = rgb(v, v, v);
        }
        // Error memory is cleared between the two passes; otherwise the first pass's stored error
        // would shift the second block's key.
        std::fill(TFX_Inspect::cellError(c), TFX_Inspect::cellError(c) + static_cast<int>(TFX_Inspect::cellErrorBytes(c)), 0);
        CellScreen screen = sentinelScreen();
        c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, screen.data());
        EXPECT_EQ(screen[0], 0x0700 | TFX_Inspect::glyphTable(c)[key]);
        EXPECT_EQ(TFX_Inspect::cellError(c)[quadrant], above ? 127 : -128) << std::hex << key;
    }
}

TEST(AsciiArt, ErrorMemoryMatchesTheReferenceOverSeveralFrames) {
    tfxtest::expectErrorMemoryLikeReference<TFX_AsciiArt>(&ref::Converters::ascii2x2, &ref::Converters::asciiError);
}

class ColAsciiArtCellTest : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(ColAsciiArtCellTest, GivesTheListedCell) {
    const AsciiCase& c = GetParam();
    EXPECT_EQ(convertBlock(colAscii(), c.tl, c.tr, c.bl, c.br), c.cell) << std::hex
                                                                       << convertBlock(colAscii(), c.tl, c.tr, c.bl, c.br);
}

INSTANTIATE_TEST_SUITE_P(
    Part35, ColAsciiArtCellTest,
    ::testing::Values(AsciiCase{kWhite, kWhite, kWhite, kWhite, 0xF020}, AsciiCase{0, 0, 0, 0, 0x0120},
                      AsciiCase{rgb(192, 192, 192), rgb(192, 192, 192), rgb(192, 192, 192), rgb(192, 192, 192), 0x7020},
                      AsciiCase{rgb(64, 64, 64), rgb(64, 64, 64), rgb(64, 64, 64), rgb(64, 64, 64), 0x086C},
                      AsciiCase{rgb(100, 0, 0), 0, 0, 0, 0x0427},
                      AsciiCase{rgb(160, 32, 240), rgb(160, 32, 240), rgb(160, 32, 240), rgb(160, 32, 240), 0xD04F},
                      // A difference of 128 or more is full ink: (200, 0, 0) on black has intensity
                      // 255, key 0xF000 (the apostrophe), not a wrapped level.
                      AsciiCase{rgb(200, 0, 0), 0, 0, 0, 0x0427},
                      AsciiCase{0xFF000000u | kWhite, 0xFF000000u | kWhite, 0xFF000000u | kWhite,
                                0xFF000000u | kWhite, 0xF020}));

// A palette colour that fills the block comes out as a space on that background, so the foreground
// never shows.
TEST(ColAsciiArt, BlocksOfAPaletteColourAreSpacesOnThatColour) {
    for (int i = 0; i < 16; ++i) {
        const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(i)];
        const Pixel px = rgb(p.red, p.green, p.blue);
        const Cell cell = convertBlock(colAscii(), px, px, px, px);
        EXPECT_EQ(cell & 0xFF, 32) << i;
        // The average drops two low bits, so 255 reads as 252 but stays nearest to itself.
        EXPECT_EQ(cell >> 12, i) << i;
        EXPECT_NE((cell >> 8) & 15, i) << i;
    }
}

// Each quadrant stores three bytes, one per colour channel, indexed 3 × q + ch.
TEST(ColAsciiArt, ErrorMemoryStoresShownMinusAdjustedPixel) {
    TFX_ColAsciiArt c;
    c.init();
    c.setFlags(1);
    // (160, 32, 240): background magenta (255, 0, 255), foreground black, key 0xBBBB, glyph 79.
    const Pixel px = rgb(160, 32, 240);
    const Pixel block[4] = {px, px, px, px};
    CellScreen screen = sentinelScreen();
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, screen.data());
    EXPECT_EQ(screen[0], 0xD04F);
    const int bg[3] = {255, 0, 255};
    const int wanted[3] = {160, 32, 240};
    for (int q = 0; q < 4; ++q) {
        // The cap matters here because some shown levels go above 255, as SomeShownLevelsExceed255
        // counts.
        const int level = std::min<int>(TFX_Inspect::shownLevels(c, 0xBBBB, q), 255);
        for (int ch = 0; ch < 3; ++ch) {
            // Foreground black: shown = bg + (0 - bg) * level / 255, truncating toward zero.
            const int shown = bg[ch] + (0 - bg[ch]) * level / 255;
            EXPECT_EQ(TFX_Inspect::cellError(c)[3 * q + ch], std::clamp(shown - wanted[ch], -128, 127)) << q << "," << ch;
        }
    }
}

// Compares several frames against the reference, so any error carried wrongly from one frame shows
// up in the frames after it.
TEST(ColAsciiArt, ErrorMemoryMatchesTheReferenceOverSeveralFrames) {
    tfxtest::expectErrorMemoryLikeReference<TFX_ColAsciiArt>(&ref::Converters::colAscii2x2, &ref::Converters::colError);
}

}  // namespace
