// The committed pictures in data/ must have the sizes and layout the
// presentation loads them with.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/image.h"
#include "common/types.h"
#include "tfx/ascii_art.h"
#include "tfx/palette.h"

namespace {

const std::string kDataDir = std::string(PW_SOURCE_DIR) + "/data/";

std::vector<std::uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

struct DataFile {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
};

void PrintTo(const DataFile& f, std::ostream* os) { *os << f.name; }

class DataFiles : public ::testing::TestWithParam<DataFile> {};

// A bottom-up 24-bit BMP with the standard headers whose pixel block ends the
// file, so the loader's block and a viewer's picture are the same bytes.
TEST_P(DataFiles, AreStandardBottomUpBmpsEndingWithThePixelBlock) {
    const DataFile& f = GetParam();
    const auto bytes = readAll(kDataDir + f.name);
    const std::uint32_t block = f.width * 3 * f.height;
    ASSERT_EQ(f.width * 3 % 4, 0u);
    ASSERT_EQ(bytes.size(), 54u + block);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    EXPECT_EQ(le32(bytes, 18), f.width);
    EXPECT_EQ(le32(bytes, 22), f.height);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(le32(bytes, 30), 0u);
}

INSTANTIATE_TEST_SUITE_P(Committed, DataFiles,
                         ::testing::Values(DataFile{"font.bmp", 32, 3008}, DataFile{"1.bmp", 160, 100}));

int litPixels(const Image& strip, int glyph, int firstRow, int lastRow) {
    int count = 0;
    for (int i = firstRow; i <= lastRow; ++i) {
        for (int j = 0; j < 32; ++j) count += strip.pixels[(glyph * 32 + i) * 32 + j] != 0;
    }
    return count;
}

TEST(FontStrip, HoldsNinetyFourDistinctGlyphs) {
    const Image strip(kDataDir + "font.bmp", 32, 3008);
    std::vector<std::vector<Pixel>> seen;
    for (int g = 0; g < 94; ++g) {
        EXPECT_GE(litPixels(strip, g, 0, 31), 8) << "code " << g + 33;
        const Pixel* first = strip.pixels.get() + g * 32 * 32;
        std::vector<Pixel> glyph(first, first + 32 * 32);
        for (const auto& other : seen) EXPECT_NE(glyph, other) << "code " << g + 33;
        seen.push_back(std::move(glyph));
    }
}

// Glyphs that live only in the top or bottom of their square show that the
// strip runs in code order from the top.
TEST(FontStrip, GlyphsStandInCodeOrder) {
    const Image strip(kDataDir + "font.bmp", 32, 3008);
    struct Case {
        char code;
        bool low;  // all ink in rows 16..31, else all in rows 0..15
    };
    for (const Case c : {Case{'.', true}, Case{',', true}, Case{'_', true}, Case{'"', false}, Case{'^', false},
                         Case{'`', false}, Case{'\'', false}}) {
        const int g = c.code - 33;
        EXPECT_EQ(litPixels(strip, g, c.low ? 0 : 16, c.low ? 15 : 31), 0) << c.code;
        EXPECT_GT(litPixels(strip, g, 0, 31), 0) << c.code;
    }
}

// The converter turns each 2x2 block of the frame into a cell, and the titles
// stand at odd rows (5, 33, 65): ink in whole blocks at even columns and odd
// rows of a glyph falls on that grid, so that no cell holds part of a
// stroke's top or bottom edge.
TEST(FontStrip, InkFillsWholeBlocksOnTheTitlesGrid) {
    const Image strip(kDataDir + "font.bmp", 32, 3008);
    const auto at = [&](int glyph, int row, int column) { return strip.pixels[(glyph * 32 + row) * 32 + column]; };
    for (int g = 0; g < 94; ++g) {
        for (int column = 0; column < 32; ++column) EXPECT_EQ(at(g, 0, column) | at(g, 31, column), 0u) << g + 33;
        for (int row = 1; row < 31; row += 2) {
            for (int column = 0; column < 32; column += 2) {
                const Pixel p = at(g, row, column);
                ASSERT_TRUE(at(g, row, column + 1) == p && at(g, row + 1, column) == p &&
                            at(g, row + 1, column + 1) == p)
                    << "code " << g + 33 << ", block at row " << row << ", column " << column;
            }
        }
    }
}

// The titles are drawn over purple in the coloured glyph converter: the ink is
// warm (red at full strength, green = blue below it) and never black.
TEST(FontStrip, InkIsWarm) {
    const Image strip(kDataDir + "font.bmp", 32, 3008);
    for (std::uint32_t k = 0; k < 32u * 3008u; ++k) {
        const Pixel p = strip.pixels[k];
        if (p == 0) continue;
        ASSERT_EQ(p & 0xFFu, 0xFFu) << "strip pixel " << k;
        ASSERT_LT((p >> 8) & 0xFFu, 0xFFu) << "strip pixel " << k;
    }
}

// The glyph converter's cell for a 2x2 block, top-left pixel first.
Cell convertBlock(Pixel topLeft, Pixel topRight, Pixel bottomLeft, Pixel bottomRight) {
    const Pixel block[4] = {topLeft, topRight, bottomLeft, bottomRight};
    Cell cell = 0;
    static TFX_ColAsciiArt converter;
    static const bool built = (converter.init(), true);
    (void)built;
    converter.convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, TFX_Canvas{&cell, 1, 1, 1});
    return cell;
}

double lightness(int colour) {
    const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(colour)];
    return 0.299 * p.red + 0.587 * p.green + 0.114 * p.blue;
}

// Both text scenes show the font through the coloured glyph converter. The
// titles cover whole blocks over the purple waves; the closing scene keeps
// only the top-left pixel of each block, beside the dotted screen's purple
// 0xCC3299. Every ink colour must stand out, lighter, in both.
TEST(FontStrip, InkStandsOutInTheTitlesAndTheClosingText) {
    const Image strip(kDataDir + "font.bmp", 32, 3008);
    std::vector<Pixel> inks;
    for (std::uint32_t k = 0; k < 32u * 3008u; ++k) {
        const Pixel p = strip.pixels[k];
        if (p != 0 && std::find(inks.begin(), inks.end(), p) == inks.end()) inks.push_back(p);
    }
    ASSERT_FALSE(inks.empty());
    constexpr Pixel kWaves = 0xF020A0;
    constexpr Pixel kDottedScreen = 0xCC3299;
    const int wavesBackground = convertBlock(kWaves, kWaves, kWaves, kWaves) >> 12;
    const Cell screenMark = convertBlock(kDottedScreen, 0, 0, 0);
    for (const Pixel ink : inks) {
        SCOPED_TRACE(testing::Message() << std::hex << "ink 0x" << ink);
        const int titleBackground = convertBlock(ink, ink, ink, ink) >> 12;
        EXPECT_GT(lightness(titleBackground), lightness(wavesBackground) + 64);
        const Cell textMark = convertBlock(ink, 0, 0, 0);
        EXPECT_GT(lightness((textMark >> 8) & 15), lightness((screenMark >> 8) & 15) + 64);
    }
}

// White is transparent in the picture scene: the motif stands on white.
TEST(PictureFile, MotifOnWhite) {
    const Image picture(kDataDir + "1.bmp", 160, 100);
    int white = 0;
    for (int k = 0; k < 160 * 100; ++k) white += picture.pixels[k] == 0xFFFFFFu;
    for (const int corner : {0, 159, 99 * 160, 99 * 160 + 159}) EXPECT_EQ(picture.pixels[corner], 0xFFFFFFu);
    EXPECT_GT(white, 160 * 100 / 5);
    EXPECT_LT(white, 160 * 100 * 4 / 5);
}

}  // namespace
