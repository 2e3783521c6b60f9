/*
 * Plain reference versions of the converters that tests compare the real ones against. Each one
 * maps 2x2 source pixels to one cell of an 80-column screen, where a cell is the character code
 * with the foreground in bits 8..11 and the background in bits 12..15. nearest does the palette
 * search, blockEntry picks a solid or mixed block, and glyphFor picks a printable character by
 * blurred quadrant brightness. When memory is set, each converter first adds the error stored for
 * its cell and then stores what it showed minus what it wanted. That error takes 3 bytes per cell
 * in blockError, 12 in halfError and colError, and 4 in asciiError.
 */
#include "reference.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "tfx/glyphs.h"
#include "tfx/palette.h"

namespace ref {
namespace {

// Red is the low byte and blue is bits 16..23; the top byte is never read.
int red(Pixel p) { return static_cast<int>(p & 0xFF); }
int green(Pixel p) { return static_cast<int>((p >> 8) & 0xFF); }
int blue(Pixel p) { return static_cast<int>((p >> 16) & 0xFF); }
Pixel pack(int r, int g, int b) {
    return static_cast<Pixel>(r) | static_cast<Pixel>(g) << 8 | static_cast<Pixel>(b) << 16;
}
const PaletteEntry& pal(int i) { return TFX_Palette[static_cast<std::size_t>(i)]; }
int clampByte(int v) { return std::min(255, std::max(0, v)); }

// The four pixels of cell (i, j): top-left, top-right, bottom-left, bottom-right.
std::array<Pixel, 4> quad(const Pixel* source, SourceRect rect, int stride, int i, int j) {
    // Rows are stride pixels apart, and cell i covers source columns left + 2i and left + 2i + 1.
    const auto at = [&](int x, int y) { return source[y * stride + x]; };
    const int x = rect.left + 2 * i;
    const int y = rect.top + 2 * j;
    return {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)};
}

// The destination always has 80 cells per row.
int cellIndex(int destColumn, int destRow, int i, int j) { return (destRow + j) * 80 + destColumn + i; }

// Adds each pixel's three stored error bytes to its channels and clamps the result to 0..255, in
// the same TL, TR, BL, BR order as quad.
std::array<Pixel, 4> applyError(std::array<Pixel, 4> px, const std::int8_t* e) {
    for (int q = 0; q < 4; ++q) {
        px[q] = pack(clampByte(red(px[q]) + e[3 * q]), clampByte(green(px[q]) + e[3 * q + 1]),
                     clampByte(blue(px[q]) + e[3 * q + 2]));
    }
    return px;
}

}  // namespace

// Squared RGB distance with a strict <, so the lowest index wins ties. excluded = -1 skips no
// entry. Inputs may lie outside 0..255, as colAscii2x2's doubled differences do.
int nearest(int r, int g, int b, int excluded) {
    int best = 0xFFFFFF;
    int result = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == excluded) continue;
        const int d = (pal(i).red - r) * (pal(i).red - r) + (pal(i).green - g) * (pal(i).green - g) +
                      (pal(i).blue - b) * (pal(i).blue - b);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

// The first pass finds the nearest solid colour k as glyph 219 on background 0. The second pass
// tries only mixes of k with each j: glyph 177 at half and half, with the higher index as
// foreground, and 1/3 to 2/3 blends. For the blends, glyph 178 is chosen when the foreground, the
// higher index, has the 2/3 weight, and 176 when it has 1/3. A strict < keeps the earlier
// candidate on ties, so j == k never replaces the solid block.
BlockEntry blockEntry(int r, int g, int b) {
    const auto err = [&](int cr, int cg, int cb) {
        return (cr - r) * (cr - r) + (cg - g) * (cg - g) + (cb - b) * (cb - b);
    };
    const auto cell = [](int ch, int fg, int bg) { return static_cast<Cell>(ch | (fg | bg << 4) << 8); };
    int best = INT_MAX;
    int k = 0;
    BlockEntry result{};
    for (int i = 0; i < 16; ++i) {
        const int e = err(pal(i).red, pal(i).green, pal(i).blue);
        if (e < best) {
            best = e;
            k = i;
            result = {cell(219, i, 0),
                      {static_cast<std::uint8_t>(pal(i).red), static_cast<std::uint8_t>(pal(i).green),
                       static_cast<std::uint8_t>(pal(i).blue)}};
        }
    }
    const PaletteEntry& K = pal(k);
    const auto shown = [](int sr, int sg, int sb) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(sr), static_cast<std::uint8_t>(sg),
                                           static_cast<std::uint8_t>(sb)};
    };
    for (int j = 0; j < 16; ++j) {
        const PaletteEntry& J = pal(j);
        int e = err((K.red + J.red) / 2, (K.green + J.green) / 2, (K.blue + J.blue) / 2);
        if (e < best) {
            best = e;
            result = {cell(177, std::max(j, k), std::min(j, k)),
                      shown((K.red + J.red) / 2, (K.green + J.green) / 2, (K.blue + J.blue) / 2)};
        }
        e = err(K.red / 3 + (2 * J.red) / 3, K.green / 3 + (2 * J.green) / 3, K.blue / 3 + (2 * J.blue) / 3);
        if (e < best) {
            best = e;
            result = {j > k ? cell(178, j, k) : cell(176, k, j),
                      shown((K.red + 2 * J.red) / 3, (K.green + 2 * J.green) / 3, (K.blue + 2 * J.blue) / 3)};
        }
        e = err((2 * K.red) / 3 + J.red / 3, (2 * K.green) / 3 + J.green / 3, (2 * K.blue) / 3 + J.blue / 3);
        if (e < best) {
            best = e;
            result = {k <= j ? cell(176, j, k) : cell(178, k, j),
                      shown((2 * K.red + J.red) / 3, (2 * K.green + J.green) / 3, (2 * K.blue + J.blue) / 3)};
        }
    }
    return result;
}

// Bit c of each of a glyph's 12 bitmap rows is column c, and a set bit counts as 255. Each pixel
// is blurred with weights 4 at the centre, 2 at the sides and 1 at the corners, divided by 8, with
// neighbours outside the glyph counting 0. The results are summed per 6-row by 4-column quadrant.
std::array<int, 4> glyphSums(int code) {
    int grid[12][8];
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 8; ++c) grid[r][c] = (glyphBitmaps[code - 32][r] & (1 << c)) ? 255 : 0;
    }
    std::array<int, 4> sums{};
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 8; ++c) {
            int weighted = 0;
            for (int dr = -1; dr <= 1; ++dr) {
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr;
                    const int cc = c + dc;
                    if (rr < 0 || rr > 11 || cc < 0 || cc > 7) continue;
                    const int weight = dr == 0 && dc == 0 ? 4 : (dr == 0 || dc == 0 ? 2 : 1);
                    weighted += weight * grid[rr][cc];
                }
            }
            const int quadrant = (r < 6 ? 0 : 2) + (c < 4 ? 0 : 1);
            sums[quadrant] += weighted / 8;
        }
    }
    return sums;
}

GlyphChoice glyphFor(int key) {
    // The quadrant sums of printable codes 32..126 are computed once and indexed by code.
    static const auto sums = [] {
        std::array<std::array<int, 4>, 127> s{};
        for (int code = 32; code <= 126; ++code) s[code] = glyphSums(code);
        return s;
    }();
    // The key packs four 4-bit levels in TL, TR, BL, BR order from the highest nibble down, so
    // 0x1234 gives levels 1, 2, 3 and 4.
    const int levels[4] = {(key >> 12) & 15, (key >> 8) & 15, (key >> 4) & 15, key & 15};
    int best = 0x7FFFFFFF;
    int bestCode = 0;
    for (int code = 32; code <= 126; ++code) {
        int d = 0;
        // The code whose quadrant sums are nearest to 384 × level wins, and on a tie the lowest
        // code is kept.
        for (int q = 0; q < 4; ++q) d += (sums[code][q] - 384 * levels[q]) * (sums[code][q] - 384 * levels[q]);
        if (d < best) {
            best = d;
            bestCode = code;
        }
    }
    GlyphChoice choice{bestCode, {}};
    // shownLevels is each quadrant's sum divided by its 24 pixels.
    for (int q = 0; q < 4; ++q) choice.shownLevels[q] = sums[bestCode][q] / 24;
    return choice;
}

void Converters::block2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow,
                          Cell* cells) {
    // The width and height are halved and truncated, so an odd last column or row is never read.
    const int w = (rect.right - rect.left) / 2;
    const int h = (rect.bottom - rect.top) / 2;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const auto px = quad(source, rect, stride, i, j);
            int avg[3] = {0, 0, 0};
            for (Pixel p : px) {
                avg[0] += red(p);
                avg[1] += green(p);
                avg[2] += blue(p);
            }
            for (int& a : avg) a /= 4;
            const int n = cellIndex(destColumn, destRow, i, j);
            std::int8_t* e = &blockError[3 * n];
            if (memory) {
                for (int c = 0; c < 3; ++c) avg[c] = clampByte(avg[c] + e[c]);
            }
            // The table lookup gets the mean with its two low bits cleared, while the stored error
            // uses the full mean. With a mean of 130 shown as 128, the stored error is 2.
            const BlockEntry entry = blockEntry(avg[0] & ~3, avg[1] & ~3, avg[2] & ~3);
            cells[n] = entry.cell;
            if (memory) {
                for (int c = 0; c < 3; ++c) e[c] = static_cast<std::int8_t>(avg[c] - entry.shown[c]);
            }
        }
    }
}

void Converters::half2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow,
                         Cell* cells) {
    const int w = (rect.right - rect.left) / 2;
    const int h = (rect.bottom - rect.top) / 2;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int n = cellIndex(destColumn, destRow, i, j);
            std::int8_t* e = &halfError[12 * n];
            auto px = quad(source, rect, stride, i, j);
            if (memory) px = applyError(px, e);
            const auto avg = [](Pixel a, Pixel b) {
                return std::array<int, 3>{(red(a) + red(b)) / 2, (green(a) + green(b)) / 2, (blue(a) + blue(b)) / 2};
            };
            const auto top = avg(px[0], px[1]);
            const auto bottom = avg(px[2], px[3]);
            const auto left = avg(px[0], px[2]);
            const auto right = avg(px[1], px[3]);
            const auto dist = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
                return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
            };
            const auto near = [](const std::array<int, 3>& c) { return nearest(c[0], c[1], c[2]); };
            // A top/bottom split (glyph 220) is chosen only when the left and right halves differ
            // strictly less than the top and bottom. Ties take the left/right glyph 221.
            const bool vertical = dist(left, right) < dist(top, bottom);
            int fg, bg;
            // The palette colour each pixel is shown in.
            std::array<int, 4> shownBy;
            if (vertical) {
                fg = near(bottom);
                bg = near(top);
                shownBy = {bg, bg, fg, fg};
            } else {
                fg = near(left);
                bg = near(right);
                shownBy = {fg, bg, fg, bg};
            }
            // Glyph 220 takes the bottom colour as foreground and the top as background. Glyph 221
            // takes the left colour as foreground and the right as background.
            cells[n] = static_cast<Cell>((vertical ? 220 : 221) | (fg | bg << 4) << 8);
            if (memory) {
                for (int q = 0; q < 4; ++q) {
                    const PaletteEntry& s = pal(shownBy[q]);
                    // Only the low 8 bits of the difference are kept, so 128 - 0 = 128 is stored
                    // as -128 rather than clamped.
                    e[3 * q] = static_cast<std::int8_t>((s.red - red(px[q])) & 0xFF);
                    e[3 * q + 1] = static_cast<std::int8_t>((s.green - green(px[q])) & 0xFF);
                    e[3 * q + 2] = static_cast<std::int8_t>((s.blue - blue(px[q])) & 0xFF);
                }
            }
        }
    }
}

void Converters::ascii2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow,
                          Cell* cells) {
    const int w = (rect.right - rect.left) / 2;
    const int h = (rect.bottom - rect.top) / 2;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int n = cellIndex(destColumn, destRow, i, j);
            std::int8_t* e = &asciiError[4 * n];
            const auto px = quad(source, rect, stride, i, j);
            int lum[4];
            for (int q = 0; q < 4; ++q) {
                // Luminance weights red, green and blue 1:6:3, so white gives 255.
                lum[q] = (red(px[q]) + 6 * green(px[q]) + 3 * blue(px[q])) / 10;
                if (memory) lum[q] = clampByte(lum[q] + e[q]);
            }
            // Each pixel's luminance divided by 16 becomes one nibble of the glyphFor key, so 255
            // gives 15.
            const int key = (lum[0] / 16) * 4096 + (lum[1] / 16) * 256 + (lum[2] / 16) * 16 + lum[3] / 16;
            const GlyphChoice choice = glyphFor(key);
            // 0x0700 sets foreground 7 on background 0.
            cells[n] = static_cast<Cell>(choice.code | 0x0700);
            if (memory) {
                for (int q = 0; q < 4; ++q) {
                    // The error is the glyph's shown level minus the luminance, clamped to the
                    // int8 range.
                    e[q] = static_cast<std::int8_t>(std::clamp(choice.shownLevels[q] - lum[q], -128, 127));
                }
            }
        }
    }
}

void Converters::colAscii2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow,
                             Cell* cells) {
    const int w = (rect.right - rect.left) / 2;
    const int h = (rect.bottom - rect.top) / 2;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const int n = cellIndex(destColumn, destRow, i, j);
            std::int8_t* e = &colError[12 * n];
            auto px = quad(source, rect, stride, i, j);
            if (memory) px = applyError(px, e);
            // Each channel is divided by 4 before summing, so m can be up to 3 below the true
            // mean.
            int m[3] = {0, 0, 0};
            for (Pixel p : px) {
                m[0] += red(p) / 4;
                m[1] += green(p) / 4;
                m[2] += blue(p) / 4;
            }
            const int bg = nearest(m[0], m[1], m[2]);
            const PaletteEntry& P = pal(bg);
            // The foreground is the palette entry nearest to twice the mean's offset from the
            // background, with the background excluded. That doubled offset can lie outside
            // 0..255.
            const int fg = nearest(2 * (m[0] - P.red), 2 * (m[1] - P.green), 2 * (m[2] - P.blue), bg);
            int level[4];
            for (int q = 0; q < 4; ++q) {
                const int d = std::max({std::abs(red(px[q]) - P.red), std::abs(green(px[q]) - P.green),
                                        std::abs(blue(px[q]) - P.blue)});
                // A pixel's level is its largest channel distance from the background, doubled,
                // capped at 255, and divided by 16, so it runs 0..15.
                level[q] = std::min(2 * d, 255) / 16;
            }
            const int key = level[0] * 4096 + level[1] * 256 + level[2] * 16 + level[3];
            const GlyphChoice choice = glyphFor(key);
            cells[n] = static_cast<Cell>(choice.code | (fg | bg << 4) << 8);
            if (memory) {
                const PaletteEntry& F = pal(fg);
                const int pc[3] = {P.red, P.green, P.blue};
                const int fc[3] = {F.red, F.green, F.blue};
                for (int q = 0; q < 4; ++q) {
                    const int wanted[3] = {red(px[q]), green(px[q]), blue(px[q])};
                    const int shownLevel = std::min(choice.shownLevels[q], 255);
                    for (int c = 0; c < 3; ++c) {
                        // The shown colour blends from the background to the foreground by
                        // shownLevel / 255, so a level of 255 shows the foreground exactly.
                        const int shown = pc[c] + (fc[c] - pc[c]) * shownLevel / 255;
                        e[3 * q + c] = static_cast<std::int8_t>(std::clamp(shown - wanted[c], -128, 127));
                    }
                }
            }
        }
    }
}

}  // namespace ref
