/*
 * Tests TFX_BlockColor, which turns each averaged block of pixels into one Cell by looking the
 * colour up in a precomputed table. The read-only checks use the shared converter from
 * tfxtest::converters(): listed table entries, a sample against the reference search, the form of
 * every Cell, exact averaging at each density, and how many cells each density writes. Tests that
 * set flags bit 0 build their own instance. That keeps the shared one at flags zero with no error
 * memory, which the repeatability test relies on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "error_memory_check.h"
#include "reference.h"
#include "test_support.h"
#include "tfx/converter_set.h"
#include "tfx/internal/inspect.h"

namespace {

using tfxtest::rgb;
using tfxtest::sentinelScreen;

// The shared converter. Tests that change its flags or error memory would leak that state into
// later tests, so those tests use a local TFX_BlockColor instead.
TFX_BlockColor& converter() { return *tfxtest::converters().blockColor; }

// One table entry: an input colour, the Cell expected for it, and the colour that Cell shows. As
// the shade test reads a Cell, the character is in the low byte, bits 8-11 are one colour index
// and bits 12-15 the other; 0x4CB1 is character 177 with nibbles C and 4.
struct EntryCase {
    int r, g, b;
    Cell cell;
    std::array<int, 3> shown;
};

class BlockColorEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(BlockColorEntryTest, TableHoldsTheListedCellAndShownColour) {
    const EntryCase& c = GetParam();
    // Going by the decoding in the sampling test, the index packs each channel divided by 4 into a
    // 6-bit field: red at bit 12, green at bit 6, blue at bit 0.
    const int index = TFX_BlockColor::tableIndex(c.r, c.g, c.b);
    EXPECT_EQ(TFX_Inspect::cellTable(converter())[index], c.cell) << std::hex << TFX_Inspect::cellTable(converter())[index];
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(TFX_Inspect::shownColour(converter(), index)[ch], c.shown[ch]) << ch;
    // buildEntry, run on its own, stores the same.
    TFX_BlockColor scratch;
    scratch.init();
    // Zeroing the entry first means the check below proves that buildEntry itself writes the Cell,
    // rather than seeing what init already stored.
    TFX_Inspect::writableCellTable(scratch)[index] = 0;
    TFX_Inspect::buildEntry(scratch, c.r, c.g, c.b, index);
    EXPECT_EQ(TFX_Inspect::cellTable(scratch)[index], c.cell);
}

INSTANTIATE_TEST_SUITE_P(
    Part32, BlockColorEntryTest,
    ::testing::Values(EntryCase{0, 0, 0, 0x00DB, {0, 0, 0}}, EntryCase{252, 252, 252, 0x0FDB, {255, 255, 255}},
                      EntryCase{252, 0, 0, 0x0CDB, {255, 0, 0}}, EntryCase{160, 160, 160, 0x78B1, {160, 160, 160}},
                      EntryCase{192, 0, 0, 0x4CB1, {191, 0, 0}}, EntryCase{64, 64, 64, 0x07B0, {64, 64, 64}},
                      EntryCase{96, 96, 96, 0x08B2, {85, 85, 85}}, EntryCase{124, 124, 124, 0x88B0, {128, 128, 128}},
                      EntryCase{200, 100, 0, 0x6CB0, {170, 85, 0}}, EntryCase{0, 60, 0, 0x02B1, {0, 64, 0}}));

// Decodes each sampled index back to channels that are multiples of 4. For example, index 4097
// gives red 4, green 0, blue 4, which is what the reference search is given.
TEST(BlockColor, TablesAreTheStraightforwardSearchOnASample) {
    // Every 7th entry (the full comparison runs in tfx_exhaustive_tests).
    for (int index = 0; index < TFX_BlockColor::kTableSize; index += 7) {
        const ref::BlockEntry expected = ref::blockEntry(4 * (index >> 12), 4 * ((index >> 6) & 63), 4 * (index & 63));
        ASSERT_EQ(TFX_Inspect::cellTable(converter())[index], expected.cell) << index;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(TFX_Inspect::shownColour(converter(), index)[c], expected.shown[c]) << index;
    }
}

// Every Cell is either a full block (219), whose background nibble must be 0, or a shade
// (176-178), whose foreground nibble is at least its background nibble.
TEST(BlockColor, ShadeCellsPutTheHigherIndexInTheForeground) {
    for (int index = 0; index < TFX_BlockColor::kTableSize; ++index) {
        const Cell cell = TFX_Inspect::cellTable(converter())[index];
        const int character = cell & 0xFF;
        ASSERT_TRUE(character == 219 || character == 176 || character == 177 || character == 178) << index;
        if (character == 219) {
            ASSERT_EQ(cell >> 12, 0) << index;
        } else {
            ASSERT_GE((cell >> 8) & 15, cell >> 12) << index;
        }
    }
}

// Averaging gives floor(510 / 4) = 127 per channel, which falls in field 31, the same entry as the
// listed (124, 124, 124) case, hence 0x88B0.
TEST(BlockColor, TwoBlackAndTwoWhitePixelsShowTheMiddleGrey) {
    const Pixel white = rgb(255, 255, 255);
    const Pixel block[4] = {white, 0, 0, white};
    CellScreen screen = sentinelScreen();
    converter().convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, screen.data());
    EXPECT_EQ(screen[0], 0x88B0);
}

// 252 through 255 all divide to 63 under the shift by 2, so the full-white entry 0x0FDB is
// expected for each, both from a 2x2 block and from a single pixel written into column 1.
TEST(BlockColor, ValuesFrom252To255ShareAnEntry) {
    for (int v = 252; v <= 255; ++v) {
        const Pixel block[4] = {rgb(v, v, v), rgb(v, v, v), rgb(v, v, v), rgb(v, v, v)};
        CellScreen screen = sentinelScreen();
        converter().convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, screen.data());
        EXPECT_EQ(screen[0], 0x0FDB) << v;
        converter().convert1x1(block, SourceRect{0, 0, 1, 1}, 2, 1, 0, screen.data());
        EXPECT_EQ(screen[1], 0x0FDB) << v;
    }
}

// The blue sum of a 2x2 block is 255 + 255 + 2 + 2 = 514, which still floors to 128. A 4x4 block
// gives 2056 / 16, which floors to 128 too.
TEST(BlockColor, AveragesExactlyInEveryDensity) {
    // Channel sums that the mask arithmetic must keep apart: 255 and 1 in turn.
    std::vector<Pixel> frame(16 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 16; ++x) frame[y * 16 + x] = (x + y) % 2 ? rgb(255, 1, 255) : rgb(1, 255, 2);
    }
    // Every 2x2 and 4x4 block averages to (128, 128, 128) exactly: floor of 512 / 4 and of 2048 / 16.
    CellScreen screen = sentinelScreen();
    // A 16x4 frame gives 8x2 cells at rows 0-1 (indices 0-7 and 80-87) in 2x2 density, and 4x1
    // cells at row 2 (indices 160-163) in 4x4 density.
    converter().convert2x2(frame.data(), SourceRect{0, 0, 16, 4}, 16, 0, 0, screen.data());
    converter().convert4x4(frame.data(), SourceRect{0, 0, 16, 4}, 16, 0, 2, screen.data());
    const Cell expected = TFX_Inspect::cellTable(converter())[TFX_BlockColor::tableIndex(128, 128, 128)];
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(screen[i], expected) << i;
        EXPECT_EQ(screen[80 + i], expected) << i;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen[160 + i], expected) << i;
    // One pixel per cell takes each pixel's own colour.
    converter().convert1x1(frame.data(), SourceRect{0, 0, 2, 1}, 16, 0, 5, screen.data());
    EXPECT_EQ(screen[400], TFX_Inspect::cellTable(converter())[TFX_BlockColor::tableIndex(1, 255, 2)]);
    EXPECT_EQ(screen[401], TFX_Inspect::cellTable(converter())[TFX_BlockColor::tableIndex(255, 1, 255)]);
}

// Incomplete blocks are dropped: 78 / 4 = 19 by 42 / 4 = 10 cells, then 39 by 21, and at one pixel
// per cell all 78 x 42 = 3276, which fits within 80 x 50. The count takes every cell no longer
// holding the sentinel 0xFFFF.
TEST(BlockColor, DensitiesOfA78By42Rectangle) {
    const std::vector<Pixel> frame = tfxtest::noisyGradient(78, 42, 20, 3);
    const auto count = [](const CellScreen& s) { return std::count_if(s.begin(), s.end(), [](Cell c) { return c != 0xFFFF; }); };
    CellScreen screen = sentinelScreen();
    converter().convert4x4(frame.data(), SourceRect{0, 0, 78, 42}, 78, 0, 0, screen.data());
    EXPECT_EQ(count(screen), 19 * 10);
    screen = sentinelScreen();
    converter().convert2x2(frame.data(), SourceRect{0, 0, 78, 42}, 78, 0, 0, screen.data());
    EXPECT_EQ(count(screen), 39 * 21);
    screen = sentinelScreen();
    converter().convert1x1(frame.data(), SourceRect{0, 0, 78, 42}, 78, 0, 0, screen.data());
    EXPECT_EQ(count(screen), 78 * 42);
}

TEST(BlockColor, WithoutTheFlagConversionsRepeatAndTheErrorStaysZero) {
    const std::vector<Pixel> frame = tfxtest::noisyGradient(160, 100, 30, 11);
    CellScreen first = sentinelScreen();
    CellScreen second = sentinelScreen();
    converter().convert2x2(frame.data(), SourceRect{0, 0, 160, 100}, 160, 0, 0, first.data());
    converter().convert2x2(frame.data(), SourceRect{0, 0, 160, 100}, 160, 0, 0, second.data());
    EXPECT_EQ(first, second);
    // No error memory is even kept.
    EXPECT_EQ(TFX_Inspect::cellErrorBytes(converter()), 0u);
}

// A converter of its own, because setting flags bit 0 here would leave error memory in the shared
// one.
TEST(BlockColor, ErrorMemoryCarriesWantedMinusShownIntoTheNextFrame) {
    TFX_BlockColor c;
    c.init();
    c.setFlags(1);
    // A grey (100, 100, 100) block at cell (3, 2).
    const Pixel grey = rgb(100, 100, 100);
    const Pixel block[4] = {grey, grey, grey, grey};
    const int index = TFX_BlockColor::tableIndex(100, 100, 100);
    const std::array<std::uint8_t, 3> shown = TFX_Inspect::shownColour(c, index);
    CellScreen screen = sentinelScreen();
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 3, 2, screen.data());
    // Cell (3, 2) on the 80-column screen is index 2 * 80 + 3 = 163. Its three error bytes sit at
    // 3 * 163 and the two after.
    const int n = 2 * 80 + 3;
    EXPECT_EQ(screen[n], TFX_Inspect::cellTable(c)[index]);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(TFX_Inspect::cellError(c)[3 * n + ch], 100 - shown[ch]);
    // The next conversion adds that error before the lookup.
    const int corrected = 100 + (100 - shown[0]);
    c.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 3, 2, screen.data());
    const int next = TFX_BlockColor::tableIndex(corrected, corrected, corrected);
    EXPECT_EQ(screen[n], TFX_Inspect::cellTable(c)[next]);
    EXPECT_EQ(TFX_Inspect::cellError(c)[3 * n], corrected - TFX_Inspect::shownColour(c, next)[0]);
    // Only that cell's entry changed.
    ASSERT_EQ(TFX_Inspect::cellErrorBytes(c), 80u * 50 * 3);
    for (int i = 0; i < 12000; ++i) {
        if (i / 3 != n) {
            ASSERT_EQ(TFX_Inspect::cellError(c)[i], 0) << i;
        }
    }
}

TEST(BlockColor, ErrorMemoryMatchesTheReferenceOverSeveralFrames) {
    // Runs the shared four-frame comparison, passing the reference's 2x2 block conversion and the
    // error vector it fills.
    tfxtest::expectErrorMemoryLikeReference<TFX_BlockColor>(&ref::Converters::block2x2, &ref::Converters::blockError);
}

}  // namespace
