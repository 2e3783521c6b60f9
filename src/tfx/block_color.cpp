#include "tfx/block_color.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "tfx/cp437.h"
#include "tfx/internal/palette_search.h"
#include "tfx/internal/vector_kernel.h"
#include "tfx/palette.h"

namespace {

constexpr Cell makeCell(int character, int foreground, int background) {
    return static_cast<Cell>(character | (foreground | background << 4) << 8);
}

// Exact per-channel floor average of four pixels, red and blue summed together.
inline Pixel average4(Pixel a, Pixel b, Pixel c, Pixel d) {
    const Pixel rb = (a & 0xFF00FF) + (b & 0xFF00FF) + (c & 0xFF00FF) + (d & 0xFF00FF);
    const Pixel g = (a & 0xFF00) + (b & 0xFF00) + (c & 0xFF00) + (d & 0xFF00);
    return ((rb >> 2) & 0xFF00FF) | ((g >> 2) & 0xFF00);
}

// Table indices of the exact averages of n 2x2 blocks of two pixel rows: the
// top six bits of each channel's average are bits 4-9 of its four-pixel sum.
TFX_VECTOR_KERNEL void averageIndices(const Pixel* __restrict row0, const Pixel* __restrict row1, int n, std::uint32_t* __restrict index) {
    for (int i = 0; i < n; ++i) {
        const Pixel a = row0[2 * i];
        const Pixel b = row0[2 * i + 1];
        const Pixel c = row1[2 * i];
        const Pixel d = row1[2 * i + 1];
        const Pixel rb = (a & 0xFF00FF) + (b & 0xFF00FF) + (c & 0xFF00FF) + (d & 0xFF00FF);
        const Pixel g = (a & 0xFF00) + (b & 0xFF00) + (c & 0xFF00) + (d & 0xFF00);
        index[i] = ((rb << 8) & 0x3F000) | ((g >> 6) & 0xFC0) | ((rb >> 20) & 0x3F);
    }
}

inline int pixelIndex(Pixel p) {
    return static_cast<int>(((p & 0xFC) << 10) | ((p >> 4) & 0xFC0) | ((p >> 18) & 0x3F));
}

}  // namespace

// Builds cellTable as buildEntry would, entry for entry.
//
// buildEntry takes k, the nearest palette entry (lowest index among equals),
// and then the first of 49 candidates in the order [solid k; for j = 0..15 the
// half, one-third and two-thirds mixes of k and j] whose measured colour has
// the smallest squared distance to the target. Along one row of the table (red
// and green fixed, blue = 4x for x = 0..63) a candidate's distance minus blue^2
// is linear in x, so with the key (distance - blue^2 + offset) x 64 + position
// the first nearest candidate is the least key, and candidates with the same
// blue component keep only their least intercept (the others never win).
// k itself is found the same way along the row (palette_search.h).
class TFX_BlockColor::TableBuilder {
public:
    explicit TableBuilder(Cell* cells) : cells_(cells) {
        for (int k = 0; k < 16; ++k) {
            const PaletteEntry& K = TFX_Palette[static_cast<std::size_t>(k)];
            const int kc[3] = {K.red, K.green, K.blue};
            Candidate* list = candidates_[k];
            list[0] = {{kc[0], kc[1], kc[2]}, makeCell(cp437::kFullBlock, k, 0)};
            for (int j = 0; j < 16; ++j) {
                const PaletteEntry& J = TFX_Palette[static_cast<std::size_t>(j)];
                const int jc[3] = {J.red, J.green, J.blue};
                Candidate& half = list[1 + 3 * j];
                Candidate& oneThird = list[2 + 3 * j];
                Candidate& twoThirds = list[3 + 3 * j];
                half.cell = makeCell(cp437::kMediumShade, std::max(j, k), std::min(j, k));
                oneThird.cell = j > k ? makeCell(cp437::kDarkShade, j, k) : makeCell(cp437::kLightShade, k, j);
                twoThirds.cell = k <= j ? makeCell(cp437::kLightShade, j, k) : makeCell(cp437::kDarkShade, k, j);
                for (int c = 0; c < 3; ++c) {
                    half.measured[c] = (kc[c] + jc[c]) / 2;
                    oneThird.measured[c] = kc[c] / 3 + 2 * jc[c] / 3;
                    twoThirds.measured[c] = 2 * kc[c] / 3 + jc[c] / 3;
                }
            }
            // Group the candidates by the blue component of their measured colour.
            Groups& groups = groups_[k];
            groups.count = 0;
            for (int pos = 0; pos < kCandidates; ++pos) {
                const int blue = list[pos].measured[2];
                int g = 0;
                while (g < groups.count && groups.blue[g] != blue) ++g;
                if (g == groups.count) {
                    groups.blue[groups.count] = blue;
                    groups.size[groups.count++] = 0;
                }
                groups.member[g][groups.size[g]++] = static_cast<std::uint8_t>(pos);
            }
        }
    }

    void build() {
        for (int r = 0; r < 64; ++r) {
            for (int g = 0; g < 64; ++g) buildRow(4 * r, 4 * g, r * 4096 + g * 64);
        }
    }

private:
    static constexpr int kCandidates = 49;
    // Added to distance - blue^2 (at least -8 x 63 x 255) to keep keys positive.
    static constexpr int kOffset = 1 << 17;

    struct Candidate {
        int measured[3];
        Cell cell;
    };

    struct Groups {
        int count;
        int blue[kCandidates];
        int size[kCandidates];
        std::uint8_t member[kCandidates][kCandidates];
    };

    void buildRow(int red, int green, int base) {
        std::int32_t nearest[64];
        tfx_detail::nearestAlongRow(red, green, 0, 4, 64, nearest);
        for (int x0 = 0; x0 < 64;) {
            const int k = nearest[x0];
            int x1 = x0 + 1;
            while (x1 < 64 && nearest[x1] == k) ++x1;
            buildSegment(red, green, k, x0, x1, base);
            x0 = x1;
        }
    }

    // Entries base + x0 .. base + x1 - 1, all with nearest entry k.
    void buildSegment(int red, int green, int k, int x0, int x1, int base) {
        const Candidate* list = candidates_[k];
        const Groups& groups = groups_[k];
        std::int32_t start[kCandidates];
        std::int32_t step[kCandidates];
        for (int g = 0; g < groups.count; ++g) {
            int least = 0x7FFFFFFF;
            for (int m = 0; m < groups.size[g]; ++m) {
                const int pos = groups.member[g][m];
                const int dr = list[pos].measured[0] - red;
                const int dg = list[pos].measured[1] - green;
                least = std::min(least, (dr * dr + dg * dg) * 64 + pos);
            }
            const int blue = groups.blue[g];
            // (measured blue - 4x)^2 - (4x)^2 = blue^2 - 8 x blue.
            step[g] = -8 * blue * 64;
            start[g] = least + (blue * blue + kOffset) * 64 + step[g] * x0;
        }
        std::int32_t keys[64];
        tfx_detail::lowestKeys(start, step, groups.count, x1 - x0, keys);
        for (int x = x0; x < x1; ++x) {
            cells_[base + x] = list[keys[x - x0] & 63].cell;
        }
    }

    Cell* cells_;
    Candidate candidates_[16][kCandidates];
    Groups groups_[16];
};

void TFX_BlockColor::init() {
    // Left unset (every entry is written next): new[], since the browser
    // build's library has no make_unique_for_overwrite.
    cellTable = std::unique_ptr<Cell[]>(new Cell[kTableSize]);
    // The same entries as calling buildEntry for every index in turn (see TableBuilder).
    TableBuilder builder(cellTable.get());
    builder.build();
}

void TFX_BlockColor::buildEntry(int red, int green, int blue, int index) {
    const auto error = [&](int r, int g, int b) {
        return (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
    };
    int best = INT_MAX;
    int k = 0;
    Cell cell = 0;
    for (int i = 0; i < 16; ++i) {
        const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(i)];
        const int e = error(p.red, p.green, p.blue);
        if (e < best) {
            best = e;
            k = i;
            cell = makeCell(cp437::kFullBlock, i, 0);
        }
    }
    const PaletteEntry& K = TFX_Palette[static_cast<std::size_t>(k)];
    const int kc[3] = {K.red, K.green, K.blue};
    for (int j = 0; j < 16; ++j) {
        const PaletteEntry& J = TFX_Palette[static_cast<std::size_t>(j)];
        const int jc[3] = {J.red, J.green, J.blue};
        // Half and half.
        int e = error((kc[0] + jc[0]) / 2, (kc[1] + jc[1]) / 2, (kc[2] + jc[2]) / 2);
        if (e < best) {
            best = e;
            cell = makeCell(cp437::kMediumShade, std::max(j, k), std::min(j, k));
        }
        // One third K, two thirds J.
        e = error(kc[0] / 3 + 2 * jc[0] / 3, kc[1] / 3 + 2 * jc[1] / 3, kc[2] / 3 + 2 * jc[2] / 3);
        if (e < best) {
            best = e;
            cell = j > k ? makeCell(cp437::kDarkShade, j, k) : makeCell(cp437::kLightShade, k, j);
        }
        // Two thirds K, one third J.
        e = error(2 * kc[0] / 3 + jc[0] / 3, 2 * kc[1] / 3 + jc[1] / 3, 2 * kc[2] / 3 + jc[2] / 3);
        if (e < best) {
            best = e;
            cell = k <= j ? makeCell(cp437::kLightShade, j, k) : makeCell(cp437::kDarkShade, k, j);
        }
    }
    cellTable[index] = cell;
}

std::array<std::uint8_t, 3> TFX_BlockColor::shownColourOf(Cell cell) {
    const PaletteEntry& f = TFX_Palette[static_cast<std::size_t>((cell >> 8) & 15)];
    const PaletteEntry& b = TFX_Palette[static_cast<std::size_t>(cell >> 12)];
    const int fc[3] = {f.red, f.green, f.blue};
    const int bc[3] = {b.red, b.green, b.blue};
    std::array<std::uint8_t, 3> shown{};
    for (int c = 0; c < 3; ++c) {
        int v = fc[c];  // the full block
        if ((cell & 0xFF) == cp437::kMediumShade) v = (fc[c] + bc[c]) / 2;
        if ((cell & 0xFF) == cp437::kDarkShade) v = (2 * fc[c] + bc[c]) / 3;
        if ((cell & 0xFF) == cp437::kLightShade) v = (fc[c] + 2 * bc[c]) / 3;
        shown[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(v);
    }
    return shown;
}

void TFX_BlockColor::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, const TFX_Canvas& canvas) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    const Cell* table = cellTable.get();
    const bool memory = (flags & 1) != 0;
    if (memory) cellError.prepare(canvas);
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + j) * canvas.stride + destColumn;
        if (!memory) {
            // Indices first, in a loop the compiler vectorises, then the lookups.
            constexpr int kChunk = tfx_detail::kKernelCells;
            for (int i0 = 0; i0 < width; i0 += kChunk) {
                const int n = std::min(kChunk, width - i0);
                std::uint32_t index[kChunk];
                averageIndices(row0 + 2 * i0, row1 + 2 * i0, n, index);
                for (int i = 0; i < n; ++i) out[i0 + i] = table[index[i]];
            }
            continue;
        }
        for (int i = 0; i < width; ++i) {
            const Pixel avg = average4(row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]);
            std::int8_t* e = cellError.at(canvas, destColumn + i, destRow + j);
            const int r = std::clamp(static_cast<int>(avg & 0xFF) + e[0], 0, 255);
            const int g = std::clamp(static_cast<int>((avg >> 8) & 0xFF) + e[1], 0, 255);
            const int b = std::clamp(static_cast<int>((avg >> 16) & 0xFF) + e[2], 0, 255);
            const int index = tableIndex(r, g, b);
            out[i] = table[index];
            const std::array<std::uint8_t, 3> shown = shownColour(index);
            e[0] = static_cast<std::int8_t>(r - shown[0]);
            e[1] = static_cast<std::int8_t>(g - shown[1]);
            e[2] = static_cast<std::int8_t>(b - shown[2]);
        }
    }
}

void TFX_BlockColor::convert1x1(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, const TFX_Canvas& canvas) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    const Cell* table = cellTable.get();
    for (int y = 0; y < height; ++y) {
        const Pixel* in = source + static_cast<std::ptrdiff_t>(rect.top + y) * stride + rect.left;
        Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + y) * canvas.stride + destColumn;
        for (int x = 0; x < width; ++x) out[x] = table[pixelIndex(in[x])];
    }
}

void TFX_BlockColor::convert4x4(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, const TFX_Canvas& canvas) {
    const int width = (rect.right - rect.left) / 4;
    const int height = (rect.bottom - rect.top) / 4;
    if (width <= 0 || height <= 0) return;
    const Cell* table = cellTable.get();
    for (int j = 0; j < height; ++j) {
        const Pixel* top = source + static_cast<std::ptrdiff_t>(rect.top + 4 * j) * stride + rect.left;
        Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + j) * canvas.stride + destColumn;
        for (int i = 0; i < width; ++i) {
            Pixel rb = 0;
            Pixel g = 0;
            for (int y = 0; y < 4; ++y) {
                const Pixel* p = top + static_cast<std::ptrdiff_t>(y) * stride + 4 * i;
                for (int x = 0; x < 4; ++x) {
                    rb += p[x] & 0xFF00FF;
                    g += p[x] & 0xFF00;
                }
            }
            out[i] = table[pixelIndex(((rb >> 4) & 0xFF00FF) | ((g >> 4) & 0xFF00))];
        }
    }
}
