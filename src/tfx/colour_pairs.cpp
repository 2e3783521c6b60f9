#include "tfx/internal/colour_pairs.h"

#include "tfx/palette.h"
#include "tfx/internal/palette_search.h"

namespace tfx_detail {
namespace {

// Pairs at the lattice points 4 (a, b, c), b, c = 0..64, of one plane a, row by
// row. bg is the nearest entry along the row (palette_search.h). For fg, with the target
// t = 2 (M - P_bg), each entry's distance minus t_blue^2 is linear in the
// row's blue 4c; keys (distance - t_blue^2 + offset) x 16 + index make the
// search (lowest index among equals) an element-wise minimum, and entries with
// the same blue keep only their least intercept.
constexpr int kLattice = 65;

void pairsAtPlane(int a, std::uint8_t (*plane)[kLattice]) {
    constexpr int kOffset = 1 << 19;
    const int red = 4 * a;
    for (int b = 0; b < kLattice; ++b) {
        const int green = 4 * b;
        std::int32_t bg[kLattice];
        nearestAlongRow(red, green, 0, 4, kLattice, bg);
        for (int c0 = 0; c0 < kLattice;) {
            const int back = bg[c0];
            int c1 = c0 + 1;
            while (c1 < kLattice && bg[c1] == back) ++c1;
            const PaletteEntry& P = TFX_Palette[static_cast<std::size_t>(back)];
            const int tr = 2 * (red - P.red);
            const int tg = 2 * (green - P.green);
            std::int32_t start[4];
            std::int32_t step[4];
            int lines = 0;
            for (int blue : {0, 128, 192, 255}) {  // lines grouped by blue value
                std::int32_t least = 0x7FFFFFFF;
                for (int j = 0; j < 16; ++j) {
                    const PaletteEntry& J = TFX_Palette[static_cast<std::size_t>(j)];
                    if (j == back || J.blue != blue) continue;
                    const int key = ((J.red - tr) * (J.red - tr) + (J.green - tg) * (J.green - tg)) * 16 + j;
                    least = key < least ? key : least;
                }
                if (least == 0x7FFFFFFF) continue;
                // (blue - t_blue)^2 - t_blue^2 with t_blue = 8c - 2 P_blue.
                step[lines] = -16 * blue * 16;
                start[lines] = least + (blue * blue + 4 * blue * P.blue + kOffset) * 16 + step[lines] * c0;
                ++lines;
            }
            std::int32_t keys[kLattice];
            lowestKeys(start, step, lines, c1 - c0, keys);
            for (int c = c0; c < c1; ++c) plane[b][c] = static_cast<std::uint8_t>((keys[c - c0] & 15) | back << 4);
            c0 = c1;
        }
    }
}

// For the lattice points (b, c), (b, c + 1), (b + 1, c) and (b + 1, c + 1) of
// a plane: the pair where all four hold it, else 0; and the background + 1
// where all four share it, else 0.
void squareAgreement(const std::uint8_t (*plane)[kLattice], std::uint8_t (*pairs)[64], std::uint8_t (*backs)[64]) {
    for (int b = 0; b < 64; ++b) {
        for (int c = 0; c < 64; ++c) {
            const std::uint8_t v = plane[b][c];
            const bool same = v == plane[b][c + 1] && v == plane[b + 1][c] && v == plane[b + 1][c + 1];
            pairs[b][c] = same ? v : 0;
            const int back = v >> 4;
            const bool sameBack = back == plane[b][c + 1] >> 4 && back == plane[b + 1][c] >> 4 &&
                                  back == plane[b + 1][c + 1] >> 4;
            backs[b][c] = static_cast<std::uint8_t>(sameBack ? back + 1 : 0);
        }
    }
}

}  // namespace

std::unique_ptr<std::uint8_t[]> buildColourPairTable() {
    // Bucket (a, b, c) holds the colours 4a..4a + 3 per channel, inside the box
    // with the lattice corners a, a + 1 per channel. The pairs' regions are
    // convex (intersections of half-spaces), so where the eight corners agree
    // every colour of the box has that pair. Two planes at a time: the lattice
    // is never kept whole.
    // The nearest-colour regions are convex too: where only the eight corners'
    // backgrounds agree, the bucket keeps its background (as b | b << 4; for
    // b = 0 that would read as "nothing known", which it then is).
    // Left unset (every entry is written next): new[], since the browser
    // build's library has no make_unique_for_overwrite.
    auto table = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[64 * 64 * 64]);
    std::uint8_t planes[2][kLattice][kLattice];
    std::uint8_t pairSquares[2][64][64];
    std::uint8_t backSquares[2][64][64];
    pairsAtPlane(0, planes[0]);
    squareAgreement(planes[0], pairSquares[0], backSquares[0]);
    for (int a = 0; a < 64; ++a) {
        const int now = a & 1;
        const int next = now ^ 1;
        pairsAtPlane(a + 1, planes[next]);
        squareAgreement(planes[next], pairSquares[next], backSquares[next]);
        const std::uint8_t* lowerPair = &pairSquares[now][0][0];
        const std::uint8_t* upperPair = &pairSquares[next][0][0];
        const std::uint8_t* lowerBack = &backSquares[now][0][0];
        const std::uint8_t* upperBack = &backSquares[next][0][0];
        std::uint8_t* out = table.get() + a * 4096;
        for (int i = 0; i < 4096; ++i) {
            const int back = lowerBack[i] == upperBack[i] && lowerBack[i] > 1 ? lowerBack[i] - 1 : 0;
            out[i] = lowerPair[i] == upperPair[i] && lowerPair[i] != 0 ? lowerPair[i]
                                                                        : static_cast<std::uint8_t>(back * 0x11);
        }
    }
    return table;
}

int colourPair(int red, int green, int blue) {
    const int bg = nearestEntry(red, green, blue);
    return colourPairForeground(red, green, blue, bg) | bg << 4;
}

const std::uint8_t* colourPairTable() {
    static const std::unique_ptr<std::uint8_t[]> table = buildColourPairTable();
    return table.get();
}

}  // namespace tfx_detail
