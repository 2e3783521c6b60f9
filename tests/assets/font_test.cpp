/*
 * Checks drawGlyph and drawText against a Font built in memory. Each strip pixel encodes its
 * glyph, row and column, so a pixel put in the wrong place shows up as a wrong value. Every test
 * starts from a Frame filled with one background colour, which zero strip pixels must leave
 * showing. Parameterised cases cover which square of the strip a code draws from, codes that draw
 * nothing, and how text advances, restarts on a line feed and clips at each edge of the Frame.
 */
#include "assets/font.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

constexpr int kGlyph = 32;
constexpr int kGlyphs = 94;
constexpr Pixel kBackground = 0x123456u;

// Every strip pixel tells its glyph, row and column apart; a sparse pattern
// of zeros in every glyph checks transparency wherever anything is drawn.
Pixel stripPixel(int glyph, int row, int column) {
    // About one pixel in five is zero. The zeros shift with the glyph, so transparency is checked
    // across the whole area of every glyph.
    if ((row * 7 + column * 3 + glyph) % 5 == 0) return 0;
    // For example, glyph 0 at row 2, column 5 gives 29 % 5 = 4, so it is nonzero and becomes
    // 0x010205.
    return static_cast<Pixel>((glyph + 1) << 16 | row << 8 | column);
}

std::unique_ptr<Font> makeFont(std::int32_t xDivisor) {
    // The file holds only the bytes for 94 glyphs of 32×32 pixels at three bytes each. It exists
    // so Image can load something, and every loaded pixel is then overwritten below.
    ScratchFile blank(std::vector<std::uint8_t>(kGlyph * kGlyph * kGlyphs * 3, 0));
    auto font = std::make_unique<Font>();
    font->image = std::make_unique<Image>(blank.path, kGlyph, kGlyph * kGlyphs);
    for (int g = 0; g < kGlyphs; ++g) {
        for (int i = 0; i < kGlyph; ++i) {
            for (int j = 0; j < kGlyph; ++j) font->image->pixels[(g * kGlyph + i) * kGlyph + j] = stripPixel(g, i, j);
        }
    }
    // These fields are set by hand to match the strip just filled. The placement cases depend on
    // xDivisor.
    font->glyphSize = kGlyph;
    font->stripHeight = kGlyph * kGlyphs;
    font->xDivisor = xDivisor;
    return font;
}

Frame backgroundFrame() {
    Frame frame;
    frame.fill(kBackground);
    return frame;
}

struct StripRowCase {
    std::uint8_t code;
    int firstStripRow;
};

class GlyphRows : public ::testing::TestWithParam<StripRowCase> {};

// '!' (33) is glyph 0 at strip row 0, 'A' (65) is glyph 32 at row 32 × 32 = 1024, and '~' (126) is
// glyph 93 at row 2976.
TEST_P(GlyphRows, GlyphComesFromItsSquareOfTheStrip) {
    const auto font = makeFont(1);
    const StripRowCase& c = GetParam();
    Frame frame = backgroundFrame();
    drawGlyph(c.code, *font, 0, 1, frame);
    for (int i = 0; i < kGlyph; ++i) {
        for (int j = 0; j < kGlyph; ++j) {
            const Pixel strip = font->image->pixels[(c.firstStripRow + i) * kGlyph + j];
            // The glyph is drawn at x 0, y 1, so strip row i lands on Frame row 1 + i. Zero strip
            // pixels must leave the background there.
            ASSERT_EQ(frame[(1 + i) * kFrameWidth + j], strip == 0 ? kBackground : strip) << i << "," << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, GlyphRows,
                         ::testing::Values(StripRowCase{'!', 0}, StripRowCase{'A', 1024}, StripRowCase{'~', 2976}));

class NoGlyph : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(NoGlyph, DrawsNothing) {
    const auto font = makeFont(1);
    Frame frame = backgroundFrame();
    drawGlyph(GetParam(), *font, 10, 10, frame);
    EXPECT_EQ(frame, backgroundFrame());
}

// Control codes, space, delete and bytes from 128 up all lie outside the 94 glyphs that start at
// '!'.
INSTANTIATE_TEST_SUITE_P(Codes, NoGlyph, ::testing::Values(0, 9, 10, 13, 31, 32, 127, 128, 200, 255));

// Part of a glyph expected in the Frame: glyph rows and columns first..last,
// its top-left corner at Frame column `left`, row `top`.
struct Placement {
    char code;
    int left;
    int top;
    int firstColumn = 0;
    int lastColumn = kGlyph - 1;
    int firstRow = 0;
    int lastRow = kGlyph - 1;
};

struct TextCase {
    std::string name;
    std::string text;
    std::int32_t x;
    std::int32_t y;
    std::int32_t xDivisor;
    std::vector<Placement> placements;  // later ones cover earlier ones
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextLayout : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextLayout, PlacesTheVisibleGlyphPixels) {
    const TextCase& c = GetParam();
    const auto font = makeFont(c.xDivisor);
    Frame expected = backgroundFrame();
    for (const Placement& p : c.placements) {
        // Codes map to strip glyphs by subtracting 33, the code of '!'.
        const int glyph = static_cast<unsigned char>(p.code) - 33;
        for (int i = p.firstRow; i <= p.lastRow; ++i) {
            for (int j = p.firstColumn; j <= p.lastColumn; ++j) {
                const int column = p.left + j;
                const int row = p.top + i;
                // Every expected pixel must lie inside the Frame, so a Placement that reaches past
                // an edge fails here and does not index out of range.
                ASSERT_TRUE(column >= 0 && column < kFrameWidth && row >= 0 && row < kFrameHeight);
                if (const Pixel s = stripPixel(glyph, i, j); s != 0) expected[row * kFrameWidth + column] = s;
            }
        }
    }
    Frame frame = backgroundFrame();
    drawText(c.text, *font, c.x, c.y, frame);
    for (int k = 0; k < kFramePixels; ++k) {
        ASSERT_EQ(frame[k], expected[k]) << "column " << k % kFrameWidth << ", row " << k / kFrameWidth;
    }
}

// With xDivisor 2, both x and each advance are halved. "Hi\n!" at x 20 puts H at 10 and i at 10 +
// 16 = 26, and the line feed brings '!' back to 10, 32 rows lower at 42. A space advances half a
// glyph, while other bytes without a glyph advance a full one. The cases expect column 159 and row
// 99 to be the last ones drawn, row 0 never to be written, and AboveTheTop to show only glyph row
// 31 on Frame row 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLayout,
    ::testing::Values(
        TextCase{"SideBySide", "AB", 0, 1, 1, {{'A', 0, 1}, {'B', 32, 1}}},
        TextCase{"HalfOverlap", "AB", 0, 1, 2, {{'A', 0, 1}, {'B', 16, 1}}},
        TextCase{"SpaceIsHalfAGlyph", "A B", 0, 1, 1, {{'A', 0, 1}, {'B', 48, 1}}},
        TextCase{"SpaceHalvedToo", "A B", 0, 1, 2, {{'A', 0, 1}, {'B', 24, 1}}},
        TextCase{"LeadingSpaces", "  ~", 4, 2, 1, {{'~', 36, 2}}},
        TextCase{"LineFeed", "A\nB", 10, 5, 1, {{'A', 10, 5}, {'B', 10, 37}}},
        TextCase{"LineFeedHalved", "Hi\n!", 20, 10, 2, {{'H', 10, 10}, {'i', 26, 10}, {'!', 10, 42}}},
        TextCase{"CarriageReturnTakesAFullGlyph", "\rA", 0, 1, 1, {{'A', 32, 1}}},
        TextCase{"TabTakesAFullGlyph", "\tA", 0, 1, 1, {{'A', 32, 1}}},
        TextCase{"NulTakesAFullGlyph", std::string("\0A", 2), 0, 1, 1, {{'A', 32, 1}}},
        TextCase{"DeleteTakesAFullGlyph", "\x7f" "A", 0, 1, 1, {{'A', 32, 1}}},
        TextCase{"HighBytesTakeAFullGlyph", "\x80\xff" "A", 0, 1, 2, {{'A', 32, 1}}},
        TextCase{"RowZeroIsNeverWritten", "A", 0, 0, 1, {{'A', 0, 0, 0, 31, 1, 31}}},
        TextCase{"AboveTheTop", "A", 0, -30, 1, {{'A', 0, -30, 0, 31, 31, 31}}},
        TextCase{"WhollyAboveRowOne", "A", 0, -31, 1, {}},
        TextCase{"BottomEdge", "A", 0, 80, 1, {{'A', 0, 80, 0, 31, 0, 19}}},
        TextCase{"BelowTheBottom", "A", 0, 100, 1, {}},
        TextCase{"LeftEdge", "A", -10, 1, 1, {{'A', -10, 1, 10, 31}}},
        // The left test uses the undivided x, the placement x / 2 truncated toward zero.
        TextCase{"LeftEdgeHalved", "A", -11, 1, 2, {{'A', -5, 1, 11, 31}}},
        TextCase{"RightEdge", "A", 140, 1, 1, {{'A', 140, 1, 0, 19}}},
        TextCase{"RightEdgeHalved", "A", 300, 1, 2, {{'A', 150, 1, 0, 9}}},
        TextCase{"PastTheRight", "AB", 150, 1, 1, {{'A', 150, 1, 0, 9}}},
        TextCase{"Corner", "A", 150, 90, 1, {{'A', 150, 90, 0, 9, 0, 9}}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Transparent strip pixels leave what was there: text drawn twice at an
// offset shows both copies, the later one on top.
TEST(TextLayout, SecondCopyCoversOnlyWhereItsGlyphIsSet) {
    // "W" is drawn at x 3 and then at x 0. Where the later copy has a zero pixel, the earlier copy
    // shifted by 3 shows through, and the background shows only where both are zero.
    const auto font = makeFont(1);
    Frame frame = backgroundFrame();
    drawText("W", *font, 3, 20, frame);
    drawText("W", *font, 0, 20, frame);
    const int w = 'W' - 33;
    for (int i = 0; i < kGlyph; ++i) {
        for (int column = 0; column < kGlyph + 3; ++column) {
            Pixel expected = kBackground;
            // The copy at x 0 covers columns 0 to 31 and is checked first because it was drawn
            // last.
            if (column < kGlyph && stripPixel(w, i, column) != 0) {
                expected = stripPixel(w, i, column);
            } else if (column >= 3 && stripPixel(w, i, column - 3) != 0) {
                expected = stripPixel(w, i, column - 3);
            }
            ASSERT_EQ(frame[(20 + i) * kFrameWidth + column], expected) << i << "," << column;
        }
    }
}

}  // namespace
