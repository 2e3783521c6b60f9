// The library's tables and palette shortcuts against the straightforward
// searches, over every input (or every table entry). Slow under
// sanitizers, so these run in the release suite only.

#include <gtest/gtest.h>

#include "reference.h"
#include "test_support.h"
#include "tfx/internal/colour_pairs.h"
#include "tfx/converter_set.h"
#include "tfx/palette.h"
#include "tfx/internal/inspect.h"

namespace {

// nearestColour, and the colour-pair table's background nibble that
// TFX_HalfBlockColor reads for it, for every colour.
TEST(Exhaustive, NearestColourOfEveryColour) {
    // pairBucket maps a pixel to a bucket. Only a nonzero bucket is checked, and its high nibble
    // must be that colour's nearest palette index.
    const std::uint8_t* table = tfx_detail::colourPairTable();
    // Every one of the 256^3 colours.
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const int expected = ref::nearest(r, g, b);
                const Pixel p = tfxtest::rgb(r, g, b);
                ASSERT_EQ(nearestColour(p), expected) << r << "," << g << "," << b;
                const int entry = table[tfx_detail::pairBucket(p)];
                if (entry != 0) {
                    ASSERT_EQ(entry >> 4, expected) << r << "," << g << "," << b;
                }
            }
        }
    }
}

TEST(Exhaustive, NearestColourExceptOnTheDoubledDifferences) {
    // Every excluded index on a lattice of components over -510..510, both ends included.
    for (int excluded = -1; excluded < 16; ++excluded) {
        // 103 values from -510 to 510 in steps of 10. This spans twice any difference between a
        // channel and a palette component, as the colour-pair search below forms them.
        for (int r = -510; r <= 510; r += 10) {
            for (int g = -510; g <= 510; g += 10) {
                for (int b = -510; b <= 510; b += 10) {
                    ASSERT_EQ(nearestColourExcept(b, g, r, excluded), ref::nearest(r, g, b, excluded))
                        << r << "," << g << "," << b << " without " << excluded;
                }
            }
        }
    }
}

// Every average colour the coloured glyph converter can meet (channels 0..252).
TEST(Exhaustive, ColourPairsOfEveryAverage) {
    const std::uint8_t* table = tfx_detail::colourPairTable();
    long stored = 0;
    for (int r = 0; r <= 252; ++r) {
        for (int g = 0; g <= 252; ++g) {
            for (int b = 0; b <= 252; ++b) {
                // The expected pair puts the background, the nearest colour to the average, in the
                // high nibble. The low nibble holds the colour nearest to twice the average's
                // offset from that background, with the background itself excluded.
                const int bg = ref::nearest(r, g, b);
                const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(bg)];
                const int expected = ref::nearest(2 * (r - p.red), 2 * (g - p.green), 2 * (b - p.blue), bg) | bg << 4;
                ASSERT_EQ(tfx_detail::colourPair(r, g, b), expected) << r << "," << g << "," << b;
                const int entry = table[tfx_detail::pairBucket(tfxtest::rgb(r, g, b))];
                // Unequal nibbles mean the bucket stores the whole pair. Equal nonzero nibbles
                // hold only the background, and the foreground comes from colourPairForeground. A
                // zero bucket is not checked.
                if (entry >> 4 != (entry & 15)) {
                    ASSERT_EQ(entry, expected) << r << "," << g << "," << b;
                    ++stored;
                } else if (entry != 0) {
                    ASSERT_EQ(entry >> 4, bg) << r << "," << g << "," << b;
                    ASSERT_EQ(tfx_detail::colourPairForeground(r, g, b, bg) | bg << 4, expected);
                }
            }
        }
    }
    // Most buckets hold their pair; the rest fall back to the search.
    EXPECT_GT(stored, 253L * 253 * 253 * 3 / 4);
}

// Every table entry, decoded to channels the same way as in the sampled test in
// block_color_test.cpp.
TEST(Exhaustive, BlockColorTables) {
    const TFX_BlockColor& c = *tfxtest::converters().blockColor;
    for (int index = 0; index < TFX_BlockColor::kTableSize; ++index) {
        const ref::BlockEntry expected = ref::blockEntry(4 * (index >> 12), 4 * ((index >> 6) & 63), 4 * (index & 63));
        ASSERT_EQ(TFX_Inspect::cellTable(c)[index], expected.cell) << index;
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(TFX_Inspect::shownColour(c, index)[ch], expected.shown[ch]) << index;
    }
}

// Both glyph converters must agree with the reference for every key: the glyph code and the shown
// level of each of the four quadrants.
TEST(Exhaustive, GlyphTables) {
    const TFX_AsciiArt* converters[] = {tfxtest::converters().asciiArt.get(),
                                        tfxtest::converters().colAsciiArt.get()};
    for (int key = 0; key < TFX_AsciiArt::kKeys; ++key) {
        const ref::GlyphChoice expected = ref::glyphFor(key);
        for (const TFX_AsciiArt* c : converters) {
            ASSERT_EQ(TFX_Inspect::glyphTable(*c)[key], expected.code) << key;
            for (int q = 0; q < 4; ++q) ASSERT_EQ(TFX_Inspect::shownLevels(*c, key, q), expected.shownLevels[q]) << key;
        }
    }
}

// Every converter on many frames, cell for cell against the straightforward versions.
TEST(Exhaustive, ConvertersOnRandomAndNoisyFrames) {
    TFX_ConverterSet& set = tfxtest::converters();
    ref::Converters reference;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        // Every third seed uses uniformly random pixels. The others use a gradient with noise 4 *
        // seed.
        const std::vector<Pixel> frame =
            seed % 3 == 0 ? tfxtest::randomPixels(160 * 100, seed) : tfxtest::noisyGradient(160, 100, 4 * seed, seed);
        const SourceRect rect{0, 0, 160, 100};
        // These are not sentinel-filled: a full 160x100 rectangle writes all 80 x 50 cells. That
        // also lets each converter in turn overwrite the previous converter's output.
        CellScreen got;
        CellScreen want;
        set.blockColor->convert2x2(frame.data(), rect, 160, 0, 0, got.data());
        reference.block2x2(frame.data(), rect, 160, 0, 0, want.data());
        ASSERT_EQ(got, want) << "block " << seed;
        set.halfBlockColor->convert2x2(frame.data(), rect, 160, 0, 0, got.data());
        reference.half2x2(frame.data(), rect, 160, 0, 0, want.data());
        ASSERT_EQ(got, want) << "half " << seed;
        set.asciiArt->convert2x2(frame.data(), rect, 160, 0, 0, got.data());
        reference.ascii2x2(frame.data(), rect, 160, 0, 0, want.data());
        ASSERT_EQ(got, want) << "ascii " << seed;
        set.colAsciiArt->convert2x2(frame.data(), rect, 160, 0, 0, got.data());
        reference.colAscii2x2(frame.data(), rect, 160, 0, 0, want.data());
        ASSERT_EQ(got, want) << "colascii " << seed;
    }
}

}  // namespace
