#include "tfx/ascii_art.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "tfx/glyphs.h"
#include "tfx/internal/colour_pairs.h"
#include "tfx/internal/glyph_search.h"
#include "tfx/internal/pixel_error.h"
#include "tfx/internal/vector_kernel.h"
#include "tfx/palette.h"

// SSE2, part of every x86-64 processor, as every x86-64 compiler spells it.
#ifndef TFX_HAVE_SSE2
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define TFX_HAVE_SSE2 1
#else
#define TFX_HAVE_SSE2 0
#endif
#endif
#if TFX_HAVE_SSE2
#include <emmintrin.h>
#endif

namespace {

using tfx_detail::channel;

inline int luminance(Pixel p) { return (channel(p, 0) + 6 * channel(p, 1) + 3 * channel(p, 2)) / 10; }

inline std::int8_t clampError(int value) { return static_cast<std::int8_t>(std::clamp(value, -128, 127)); }

constexpr int kChunk = tfx_detail::kKernelCells;

// The quadrant keys of n cells of two pixel rows by luminance: the top four
// bits of (R + 6G + 3B) / 10 are (R + 6G + 3B) / 160.
TFX_VECTOR_KERNEL void luminanceKeys(const Pixel* __restrict row0, const Pixel* __restrict row1, int n, std::uint32_t* __restrict key) {
    const auto level = [](Pixel p) { return ((p & 0xFF) + 6 * ((p >> 8) & 0xFF) + 3 * ((p >> 16) & 0xFF)) / 160; };
    for (int i = 0; i < n; ++i) {
        key[i] = level(row0[2 * i]) << 12 | level(row0[2 * i + 1]) << 8 | level(row1[2 * i]) << 4 | level(row1[2 * i + 1]);
    }
}

// The buckets of the 2x2 averages (quadAverage) of n cells.
TFX_VECTOR_KERNEL void averageBuckets(const Pixel* __restrict row0, const Pixel* __restrict row1, int n, Pixel* __restrict average,
                    std::uint32_t* __restrict bucket) {
    for (int i = 0; i < n; ++i) {
        constexpr Pixel mask = 0xFCFCFC;
        const Pixel m = ((row0[2 * i] & mask) + (row0[2 * i + 1] & mask) + (row1[2 * i] & mask) + (row1[2 * i + 1] & mask)) >> 2;
        average[i] = m;
        bucket[i] = static_cast<std::uint32_t>(tfx_detail::pairBucket(m));
    }
}

// The quadrant keys of n cells by ink against each cell's background colour:
// per pixel the largest channel difference d from the background, as the level
// min(d / 8, 15), the top four bits of the intensity min(2d, 255).
TFX_VECTOR_KERNEL void inkKeys(const Pixel* __restrict row0, const Pixel* __restrict row1, int n, const Pixel* __restrict background,
             std::uint32_t* __restrict key) {
    for (int i = 0; i < n; ++i) {
        const Pixel bg = background[i];
        const auto level = [bg](Pixel p) {
            std::uint32_t largest = 0;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t v = (p >> (8 * c)) & 0xFF;
                const std::uint32_t w = (bg >> (8 * c)) & 0xFF;
                const std::uint32_t d = v > w ? v - w : w - v;
                largest = d > largest ? d : largest;
            }
            largest >>= 3;
            return largest < 15 ? largest : 15u;
        };
        key[i] = level(row0[2 * i]) << 12 | level(row0[2 * i + 1]) << 8 | level(row1[2 * i]) << 4 | level(row1[2 * i + 1]);
    }
}

// The background and foreground pairs of the coloured glyph converter for n
// average colours, by the searches themselves: composite keys distance x 16 +
// index make "lowest index among the nearest" a minimum, and the loops over
// the 16 entries unroll so that the compiler vectorises across the averages.
// One channel of the palette, as the searches below read it.
constexpr std::array<std::int32_t, 16> paletteChannel(std::int32_t PaletteEntry::*channel) {
    std::array<std::int32_t, 16> values{};
    for (std::size_t i = 0; i < 16; ++i) values[i] = TFX_Palette[i].*channel;
    return values;
}
constexpr std::array<std::int32_t, 16> kRed = paletteChannel(&PaletteEntry::red);
constexpr std::array<std::int32_t, 16> kGreen = paletteChannel(&PaletteEntry::green);
constexpr std::array<std::int32_t, 16> kBlue = paletteChannel(&PaletteEntry::blue);

TFX_VECTOR_KERNEL void searchPairs(const Pixel* __restrict average, int n, std::int32_t* __restrict pair) {
    for (int i = 0; i < n; ++i) {
        const std::int32_t r = static_cast<std::int32_t>(average[i] & 0xFF);
        const std::int32_t g = static_cast<std::int32_t>((average[i] >> 8) & 0xFF);
        const std::int32_t b = static_cast<std::int32_t>((average[i] >> 16) & 0xFF);
        std::int32_t back = 0x7FFFFFFF;
        for (std::int32_t j = 0; j < 16; ++j) {
            const std::int32_t key = ((kRed[j] - r) * (kRed[j] - r) + (kGreen[j] - g) * (kGreen[j] - g) +
                                      (kBlue[j] - b) * (kBlue[j] - b)) * 16 + j;
            back = key < back ? key : back;
        }
        back &= 15;
        // Twice the difference from the background; the background itself is left out.
        const std::int32_t tr = 2 * (r - kRed[back]);
        const std::int32_t tg = 2 * (g - kGreen[back]);
        const std::int32_t tb = 2 * (b - kBlue[back]);
        std::int32_t fore = 0x7FFFFFFF;
        for (std::int32_t j = 0; j < 16; ++j) {
            std::int32_t key = ((kRed[j] - tr) * (kRed[j] - tr) + (kGreen[j] - tg) * (kGreen[j] - tg) +
                                (kBlue[j] - tb) * (kBlue[j] - tb)) * 16 + j;
            key = j == back ? 0x7FFFFFFF : key;
            fore = key < fore ? key : fore;
        }
        pair[i] = (fore & 15) | back << 4;
    }
}

// Palette colours as Pixels.
constexpr std::array<Pixel, 16> makePalettePixels() {
    std::array<Pixel, 16> pixels{};
    for (std::size_t i = 0; i < 16; ++i) {
        pixels[i] = static_cast<Pixel>(TFX_Palette[i].red) | static_cast<Pixel>(TFX_Palette[i].green) << 8 |
                    static_cast<Pixel>(TFX_Palette[i].blue) << 16;
    }
    return pixels;
}
constexpr std::array<Pixel, 16> kPalettePixels = makePalettePixels();

inline int makeKey(const int level[4]) {
    return (level[0] / 16) << 12 | (level[1] / 16) << 8 | (level[2] / 16) << 4 | (level[3] / 16);
}

}  // namespace

std::array<QuadrantSums, 95> glyphQuadrantSums() {
    std::array<QuadrantSums, 95> sums{};
    for (int g = 0; g < 95; ++g) {
        int grid[12][8];
        for (int r = 0; r < 12; ++r) {
            for (int c = 0; c < 8; ++c) grid[r][c] = (glyphBitmaps[g][r] >> c) & 1 ? 255 : 0;
        }
        const auto at = [&](int r, int c) { return r < 0 || r >= 12 || c < 0 || c >= 8 ? 0 : grid[r][c]; };
        for (int r = 0; r < 12; ++r) {
            for (int c = 0; c < 8; ++c) {
                const int edges = at(r - 1, c) + at(r + 1, c) + at(r, c - 1) + at(r, c + 1);
                const int corners = at(r - 1, c - 1) + at(r - 1, c + 1) + at(r + 1, c - 1) + at(r + 1, c + 1);
                const int smoothed = (4 * grid[r][c] + 2 * edges + corners) / 8;
                sums[static_cast<std::size_t>(g)][static_cast<std::size_t>((r / 6) * 2 + c / 4)] += smoothed;
            }
        }
    }
    return sums;
}

TFX_AsciiArt::~TFX_AsciiArt() = default;

namespace {

// Fills glyphTable as the straightforward glyph search does, key for key.
//
// The distance of glyph g to key L = (L0, L1, L2, L3) is
//   sum_q (S_gq - 384 L_q)^2 = C_g - 768 sum_q S_gq L_q + 147456 sum_q L_q^2
// with C_g = sum_q S_gq^2; the last term is the same for every glyph, so the
// nearest glyph (lowest code among equals) is the one with the least key
//   (C_g - 768 sum_q S_gq L_q + offset) x 128 + (code - 32),
// which is linear in L3. All keys are integers below 2^37, exact in doubles, so
// a row of 16 keys (L3 = 0..15) is the element-wise minimum over the 95 glyphs.
TFX_VECTOR_KERNEL void searchGlyphs(const std::array<QuadrantSums, 95>& sums, std::uint8_t* glyphTable) {
    // Added to C_g - 768 sum S L (at least -768 x 15 x 4 x 12240) to keep keys positive.
    constexpr std::int64_t kOffset = std::int64_t{1} << 30;
    // Per glyph, the change of its key with L3 = 0..15.
    alignas(16) double step[95][16];
    std::int64_t base[95];
    for (int g = 0; g < 95; ++g) {
        const QuadrantSums& s = sums[static_cast<std::size_t>(g)];
        base[g] = (std::int64_t{s[0]} * s[0] + std::int64_t{s[1]} * s[1] + std::int64_t{s[2]} * s[2] +
                   std::int64_t{s[3]} * s[3] + kOffset) * 128 + g;
        for (int x = 0; x < 16; ++x) step[g][x] = static_cast<double>(-768 * 128 * std::int64_t{s[3]} * x);
    }
    for (int row = 0; row < 4096; ++row) {
        const int l0 = row >> 8;
        const int l1 = (row >> 4) & 15;
        const int l2 = row & 15;
        alignas(16) double least[16];
#if TFX_HAVE_SSE2
        // Two keys at a time, the 16 minimums held in registers across the
        // glyphs (compilers leave the plain loop below unvectorised: the
        // comparison is a branch to them). MINPD picks its first operand
        // when it is strictly less, as the plain loop does.
        __m128d low[8];
        for (__m128d& v : low) v = _mm_set1_pd(1e300);
        for (int g = 0; g < 95; ++g) {
            const QuadrantSums& s = sums[static_cast<std::size_t>(g)];
            const __m128d start = _mm_set1_pd(static_cast<double>(
                base[g] - 768 * 128 * (std::int64_t{s[0]} * l0 + std::int64_t{s[1]} * l1 + std::int64_t{s[2]} * l2)));
            for (int i = 0; i < 8; ++i) low[i] = _mm_min_pd(_mm_add_pd(start, _mm_load_pd(&step[g][2 * i])), low[i]);
        }
        for (int i = 0; i < 8; ++i) _mm_store_pd(&least[2 * i], low[i]);
#else
        for (double& v : least) v = 1e300;
        for (int g = 0; g < 95; ++g) {
            const QuadrantSums& s = sums[static_cast<std::size_t>(g)];
            const double start = static_cast<double>(
                base[g] - 768 * 128 * (std::int64_t{s[0]} * l0 + std::int64_t{s[1]} * l1 + std::int64_t{s[2]} * l2));
            for (int x = 0; x < 16; ++x) {
                const double key = start + step[g][x];
                least[x] = key < least[x] ? key : least[x];
            }
        }
#endif
        for (int x = 0; x < 16; ++x) {
            const int g = static_cast<int>(static_cast<std::int64_t>(least[x]) & 127);
            glyphTable[row << 4 | x] = static_cast<std::uint8_t>(32 + g);
        }
    }
}

}  // namespace

void searchGlyphTable(std::uint8_t* table) { searchGlyphs(glyphQuadrantSums(), table); }

void TFX_AsciiArt::init() {
    // Left unset (every entry is written next): new[], since the browser
    // build's library has no make_unique_for_overwrite.
    glyphTable = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kKeys]);
    const std::array<QuadrantSums, 95> sums = glyphQuadrantSums();
    for (std::size_t g = 0; g < 95; ++g) {
        for (std::size_t q = 0; q < 4; ++q) glyphLevels[g][q] = static_cast<std::uint16_t>(sums[g][q] / 24);
    }
    // The search depends on nothing but the built-in glyph set, so every object
    // (TFX_AsciiArt and TFX_ColAsciiArt) copies the one result of this process.
    static const std::unique_ptr<std::uint8_t[]> searched = [] {
        auto table = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[kKeys]);
        searchGlyphTable(table.get());
        return table;
    }();
    std::copy(searched.get(), searched.get() + kKeys, glyphTable.get());
}

void TFX_AsciiArt::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                              int destRow, const TFX_Canvas& canvas) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    const bool memory = (flags & 1) != 0;
    if (memory) cellError.prepare(canvas);
    const std::uint8_t* glyphs = glyphTable.get();
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + j) * canvas.stride + destColumn;
        if (!memory) {
            for (int i0 = 0; i0 < width; i0 += kChunk) {
                const int n = std::min(kChunk, width - i0);
                std::uint32_t key[kChunk];
                luminanceKeys(row0 + 2 * i0, row1 + 2 * i0, n, key);
                for (int i = 0; i < n; ++i) out[i0 + i] = static_cast<Cell>(glyphs[key[i]] | 0x07 << 8);
            }
            continue;
        }
        for (int i = 0; i < width; ++i) {
            int level[4] = {luminance(row0[2 * i]), luminance(row0[2 * i + 1]), luminance(row1[2 * i]),
                            luminance(row1[2 * i + 1])};
            std::int8_t* e = cellError.at(canvas, destColumn + i, destRow + j);
            for (int q = 0; q < 4; ++q) level[q] = std::clamp(level[q] + e[q], 0, 255);
            const int key = makeKey(level);
            out[i] = static_cast<Cell>(glyphs[key] | 0x07 << 8);
            for (int q = 0; q < 4; ++q) e[q] = clampError(shownLevels(key, q) - level[q]);
        }
    }
}

void TFX_ColAsciiArt::init() {
    TFX_AsciiArt::init();
    // The background and foreground table is shared by every TFX_ColAsciiArt
    // and built here, with the converter's own tables, never during a conversion.
    tfx_detail::colourPairTable();
}

void TFX_ColAsciiArt::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                 int destRow, const TFX_Canvas& canvas) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    if (flags & 1) {
        convertWithErrorMemory(source, rect, stride, destColumn, destRow, canvas);
        return;
    }
    const std::uint8_t* glyphs = glyphTable.get();
    const std::uint8_t* pairs = tfx_detail::colourPairTable();
    // Bands of up to kBand cells, whole rows (rows wider than kBand in pieces):
    // averages and buckets, then the pairs, with the averages that the table
    // leaves open (b | b << 4, or 0) searched together, then ink and glyphs.
    constexpr int kBand = 2048;
    const int piece = std::min(width, kBand);
    const int bandRows = kBand / piece;
    // The last average that the table left open: flat areas repeat it.
    Pixel lastOpen = 0;
    for (int i0 = 0; i0 < width; i0 += piece) {
        const int n = std::min(piece, width - i0);
        for (int j0 = 0; j0 < height; j0 += bandRows) {
            const int rows = std::min(bandRows, height - j0);
            const auto rowStart = [&](int j) {
                return source + static_cast<std::ptrdiff_t>(rect.top + 2 * (j0 + j)) * stride + rect.left + 2 * i0;
            };
            Pixel average[kBand];
            std::uint32_t bucket[kBand];
            for (int j = 0; j < rows; ++j) averageBuckets(rowStart(j), rowStart(j) + stride, n, average + j * n, bucket + j * n);
            const int count = rows * n;
            // which[i]: the table's pair, or for an open cell -1 - (the index of
            // the search that answers it). Search 0 repeats the previous band's
            // last open average, so every open cell has one. No branches.
            int which[kBand];
            Pixel openAverage[kBand + 1];
            openAverage[0] = lastOpen;
            int openCount = 1;
            for (int i = 0; i < count; ++i) {
                const int p = pairs[bucket[i]];
                const bool open = (p & 15) == p >> 4;
                const bool fresh = open && average[i] != lastOpen;
                openAverage[openCount] = average[i];
                openCount += fresh;
                lastOpen = fresh ? average[i] : lastOpen;
                which[i] = open ? -openCount : p;
            }
            std::int32_t searched[kBand + 1];
            searchPairs(openAverage, openCount, searched);
            int pair[kBand];
            Pixel background[kBand];
            for (int i = 0; i < count; ++i) {
                const int w = which[i];
                const int p = w >= 0 ? w : searched[-1 - w];
                pair[i] = p;
                background[i] = kPalettePixels[static_cast<std::size_t>(p >> 4)];
            }
            for (int j = 0; j < rows; ++j) {
                std::uint32_t key[kBand];
                inkKeys(rowStart(j), rowStart(j) + stride, n, background + j * n, key);
                Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + j0 + j) * canvas.stride + destColumn + i0;
                for (int i = 0; i < n; ++i) out[i] = static_cast<Cell>(glyphs[key[i]] | pair[j * n + i] << 8);
            }
        }
    }
}

void TFX_ColAsciiArt::convertWithErrorMemory(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                             int destRow, const TFX_Canvas& canvas) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    cellError.prepare(canvas);
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + j) * canvas.stride + destColumn;
        for (int i = 0; i < width; ++i) {
            Pixel px[4] = {row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]};
            std::int8_t* e = cellError.at(canvas, destColumn + i, destRow + j);
            tfx_detail::addPixelErrors(px, e);  // step A
            const Pixel m = quadAverage(px[0], px[1], px[2], px[3]);
            const int mc[3] = {channel(m, 0), channel(m, 1), channel(m, 2)};
            const int bg = nearestColourExcept(mc[2], mc[1], mc[0], -1);
            const PaletteEntry& bgEntry = TFX_Palette[static_cast<std::size_t>(bg)];
            const int pc[3] = {bgEntry.red, bgEntry.green, bgEntry.blue};
            const int fg = nearestColourExcept(2 * (mc[2] - pc[2]), 2 * (mc[1] - pc[1]), 2 * (mc[0] - pc[0]), bg);
            int intensity[4];
            for (int q = 0; q < 4; ++q) {
                int largest = 0;
                for (int c = 0; c < 3; ++c) largest = std::max(largest, 2 * std::abs(channel(px[q], c) - pc[c]));
                intensity[q] = std::min(largest, 255);  // a difference of 128 or more is full ink
            }
            const int key = makeKey(intensity);
            out[i] = static_cast<Cell>(glyphTable[key] | (fg | bg << 4) << 8);
            // Step B: shown colour minus adjusted pixel, per quadrant and channel.
            const PaletteEntry& fgEntry = TFX_Palette[static_cast<std::size_t>(fg)];
            const int fc[3] = {fgEntry.red, fgEntry.green, fgEntry.blue};
            for (int q = 0; q < 4; ++q) {
                const int level = std::min(shownLevels(key, q), 255);
                for (int c = 0; c < 3; ++c) {
                    const int shown = pc[c] + (fc[c] - pc[c]) * level / 255;
                    e[3 * q + c] = clampError(shown - channel(px[q], c));
                }
            }
        }
    }
}
