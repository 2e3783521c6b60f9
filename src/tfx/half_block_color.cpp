#include "tfx/half_block_color.h"

#include <algorithm>

#include "tfx/palette.h"

namespace {

// Per-channel floor average of two pixels, red and blue summed together.
inline Pixel average2(Pixel a, Pixel b) {
    return ((((a & 0xFF00FF) + (b & 0xFF00FF)) >> 1) & 0xFF00FF) | ((((a & 0xFF00) + (b & 0xFF00)) >> 1) & 0xFF00);
}

inline int channel(Pixel p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

inline int contrast(Pixel a, Pixel b) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = channel(a, c) - channel(b, c);
        sum += d * d;
    }
    return sum;
}

}  // namespace

void TFX_HalfBlockColor::init() { cellError = std::make_unique<std::int8_t[]>(kScreenCells * 12); }

void TFX_HalfBlockColor::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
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
            // Top-left, top-right, bottom-left, bottom-right.
            Pixel px[4] = {row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]};
            std::int8_t* e = memory ? cellError.get() + 12 * (cellBase + i) : nullptr;
            if (memory) {
                for (int q = 0; q < 4; ++q) {
                    Pixel corrected = 0;
                    for (int c = 0; c < 3; ++c) {
                        const int v = std::clamp(channel(px[q], c) + e[3 * q + c], 0, 255);
                        corrected |= static_cast<Pixel>(v) << (8 * c);
                    }
                    px[q] = corrected;
                }
            }
            const Pixel top = average2(px[0], px[1]);
            const Pixel bottom = average2(px[2], px[3]);
            const Pixel left = average2(px[0], px[2]);
            const Pixel right = average2(px[1], px[3]);
            const int dv = contrast(top, bottom);
            const int dh = contrast(left, right);
            int character, foreground, background;
            if (dh < dv) {
                character = 220;
                foreground = nearestColour(bottom);
                background = nearestColour(top);
            } else {
                character = 221;
                foreground = nearestColour(left);
                background = nearestColour(right);
            }
            cells[cellBase + i] = static_cast<Cell>(character | (foreground | background << 4) << 8);
            if (memory) {
                for (int q = 0; q < 4; ++q) {
                    // Character 220: top pixels show the background, bottom ones the foreground.
                    // Character 221: left pixels show the foreground, right ones the background.
                    const bool showsForeground = character == 220 ? q >= 2 : (q & 1) == 0;
                    const PaletteEntry& shown =
                        TFX_Palette[static_cast<std::size_t>(showsForeground ? foreground : background)];
                    const int s[3] = {shown.red, shown.green, shown.blue};
                    for (int c = 0; c < 3; ++c) {
                        e[3 * q + c] = static_cast<std::int8_t>(static_cast<std::uint8_t>(s[c] - channel(px[q], c)));
                    }
                }
            }
        }
    }
}
