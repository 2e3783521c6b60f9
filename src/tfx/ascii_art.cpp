#include "tfx/ascii_art.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "tfx/glyphs.h"
#include "tfx/palette.h"

namespace {

inline int channel(Pixel p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

inline int luminance(Pixel p) { return (channel(p, 0) + 6 * channel(p, 1) + 3 * channel(p, 2)) / 10; }

inline std::int8_t clampError(int value) { return static_cast<std::int8_t>(std::clamp(value, -128, 127)); }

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

TFX_AsciiArt::~TFX_AsciiArt() {
    glyphTable.reset();
    shownLevels.reset();
    cellError.reset();
}

void TFX_AsciiArt::init() {
    const std::array<QuadrantSums, 95> sums = glyphQuadrantSums();
    glyphTable = std::make_unique<std::uint8_t[]>(kKeys);
    shownLevels = std::make_unique<std::uint16_t[]>(4 * kKeys);
    cellError = std::make_unique<std::int8_t[]>(kCellErrorBytes);
    for (int key = 0; key < kKeys; ++key) {
        const int target[4] = {384 * (key >> 12), 384 * ((key >> 8) & 15), 384 * ((key >> 4) & 15), 384 * (key & 15)};
        int best = INT_MAX;
        int bestGlyph = 0;
        for (int g = 0; g < 95; ++g) {
            int distance = 0;
            for (int q = 0; q < 4; ++q) {
                const int d = sums[static_cast<std::size_t>(g)][static_cast<std::size_t>(q)] - target[q];
                distance += d * d;
            }
            if (distance < best) {
                best = distance;
                bestGlyph = g;
            }
        }
        glyphTable[key] = static_cast<std::uint8_t>(32 + bestGlyph);
        for (int q = 0; q < 4; ++q) {
            shownLevels[4 * key + q] =
                static_cast<std::uint16_t>(sums[static_cast<std::size_t>(bestGlyph)][static_cast<std::size_t>(q)] / 24);
        }
    }
}

void TFX_AsciiArt::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                              int destRow, Cell* cells) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    const bool memory = (flags & 1) != 0;
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        const int cellBase = (destRow + j) * kCellRowStride + destColumn;
        for (int i = 0; i < width; ++i) {
            int level[4] = {luminance(row0[2 * i]), luminance(row0[2 * i + 1]), luminance(row1[2 * i]),
                            luminance(row1[2 * i + 1])};
            std::int8_t* e = memory ? cellError.get() + 4 * (cellBase + i) : nullptr;
            if (memory) {
                for (int q = 0; q < 4; ++q) level[q] = std::clamp(level[q] + e[q], 0, 255);
            }
            const int key = makeKey(level);
            cells[cellBase + i] = static_cast<Cell>(glyphTable[key] | 0x07 << 8);
            if (memory) {
                for (int q = 0; q < 4; ++q) e[q] = clampError(shownLevels[4 * key + q] - level[q]);
            }
        }
    }
}

void TFX_ColAsciiArt::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                 int destRow, Cell* cells) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    const bool memory = (flags & 1) != 0;
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        const int cellBase = (destRow + j) * kCellRowStride + destColumn;
        for (int i = 0; i < width; ++i) {
            Pixel px[4] = {row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]};
            std::int8_t* e = memory ? cellError.get() + 12 * (cellBase + i) : nullptr;
            if (memory) {
                for (int q = 0; q < 4; ++q) {
                    Pixel adjusted = 0;
                    for (int c = 0; c < 3; ++c) {
                        const int v = std::clamp(channel(px[q], c) + e[3 * q + c], 0, 255);
                        adjusted |= static_cast<Pixel>(v) << (8 * c);
                    }
                    px[q] = adjusted;
                }
            }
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
                intensity[q] = std::min(largest, 255);
            }
            const int key = makeKey(intensity);
            cells[cellBase + i] = static_cast<Cell>(glyphTable[key] | (fg | bg << 4) << 8);
            if (memory) {
                const PaletteEntry& fgEntry = TFX_Palette[static_cast<std::size_t>(fg)];
                const int fc[3] = {fgEntry.red, fgEntry.green, fgEntry.blue};
                for (int q = 0; q < 4; ++q) {
                    const int level = std::min<int>(shownLevels[4 * key + q], 255);
                    for (int c = 0; c < 3; ++c) {
                        const int shown = pc[c] + (fc[c] - pc[c]) * level / 255;
                        e[3 * q + c] = clampError(shown - channel(px[q], c));
                    }
                }
            }
        }
    }
}
