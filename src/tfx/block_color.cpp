#include "tfx/block_color.h"

#include <algorithm>
#include <climits>
#include <cstring>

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

inline int pixelIndex(Pixel p) {
    return static_cast<int>(((p & 0xFC) << 10) | ((p >> 4) & 0xFC0) | ((p >> 18) & 0x3F));
}

}  // namespace

void TFX_BlockColor::init() {
    cellTable = std::make_unique<Cell[]>(kTableSize);
    shownColour = std::make_unique<std::uint8_t[]>(kTableSize * 3);
    cellError = std::make_unique<std::int8_t[]>(kScreenCells * 3);
    int index = 0;
    for (int red = 0; red < 256; red += 4) {
        for (int green = 0; green < 256; green += 4) {
            for (int blue = 0; blue < 256; blue += 4) buildEntry(red, green, blue, index++);
        }
    }
}

void TFX_BlockColor::buildEntry(int red, int green, int blue, int index) {
    const auto error = [&](int r, int g, int b) {
        return (r - red) * (r - red) + (g - green) * (g - green) + (b - blue) * (b - blue);
    };
    int best = INT_MAX;
    int k = 0;
    Cell cell = 0;
    int shown[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(i)];
        const int e = error(p.red, p.green, p.blue);
        if (e < best) {
            best = e;
            k = i;
            cell = makeCell(219, i, 0);
            shown[0] = p.red;
            shown[1] = p.green;
            shown[2] = p.blue;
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
            cell = makeCell(177, std::max(j, k), std::min(j, k));
            for (int c = 0; c < 3; ++c) shown[c] = (kc[c] + jc[c]) / 2;
        }
        // One third K, two thirds J.
        e = error(kc[0] / 3 + 2 * jc[0] / 3, kc[1] / 3 + 2 * jc[1] / 3, kc[2] / 3 + 2 * jc[2] / 3);
        if (e < best) {
            best = e;
            cell = j > k ? makeCell(178, j, k) : makeCell(176, k, j);
            for (int c = 0; c < 3; ++c) shown[c] = (kc[c] + 2 * jc[c]) / 3;
        }
        // Two thirds K, one third J.
        e = error(2 * kc[0] / 3 + jc[0] / 3, 2 * kc[1] / 3 + jc[1] / 3, 2 * kc[2] / 3 + jc[2] / 3);
        if (e < best) {
            best = e;
            cell = k <= j ? makeCell(176, j, k) : makeCell(178, k, j);
            for (int c = 0; c < 3; ++c) shown[c] = (2 * kc[c] + jc[c]) / 3;
        }
    }
    cellTable[index] = cell;
    for (int c = 0; c < 3; ++c) shownColour[3 * index + c] = static_cast<std::uint8_t>(shown[c]);
}

void TFX_BlockColor::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, Cell* cells) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    const Cell* table = cellTable.get();
    const bool memory = (flags & 1) != 0;
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        const int cellBase = (destRow + j) * kCellRowStride + destColumn;
        Cell* out = cells + cellBase;
        if (!memory) {
            for (int i = 0; i < width; ++i) {
                out[i] = table[pixelIndex(average4(row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]))];
            }
            continue;
        }
        for (int i = 0; i < width; ++i) {
            const Pixel avg = average4(row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]);
            std::int8_t* e = cellError.get() + 3 * (cellBase + i);
            const int r = std::clamp(static_cast<int>(avg & 0xFF) + e[0], 0, 255);
            const int g = std::clamp(static_cast<int>((avg >> 8) & 0xFF) + e[1], 0, 255);
            const int b = std::clamp(static_cast<int>((avg >> 16) & 0xFF) + e[2], 0, 255);
            const int index = tableIndex(r, g, b);
            out[i] = table[index];
            const std::uint8_t* shown = shownColour.get() + 3 * index;
            e[0] = static_cast<std::int8_t>(r - shown[0]);
            e[1] = static_cast<std::int8_t>(g - shown[1]);
            e[2] = static_cast<std::int8_t>(b - shown[2]);
        }
    }
}

void TFX_BlockColor::convert1x1(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, Cell* cells) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    const Cell* table = cellTable.get();
    for (int y = 0; y < height; ++y) {
        const Pixel* in = source + static_cast<std::ptrdiff_t>(rect.top + y) * stride + rect.left;
        Cell* out = cells + (destRow + y) * kCellRowStride + destColumn;
        for (int x = 0; x < width; ++x) out[x] = table[pixelIndex(in[x])];
    }
}

void TFX_BlockColor::convert4x4(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, Cell* cells) {
    const int width = (rect.right - rect.left) / 4;
    const int height = (rect.bottom - rect.top) / 4;
    if (width <= 0 || height <= 0) return;
    const Cell* table = cellTable.get();
    for (int j = 0; j < height; ++j) {
        const Pixel* top = source + static_cast<std::ptrdiff_t>(rect.top + 4 * j) * stride + rect.left;
        Cell* out = cells + (destRow + j) * kCellRowStride + destColumn;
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
