#include "tfx/half_block_color.h"

#include <algorithm>

#include "tfx/cp437.h"
#include "tfx/internal/colour_pairs.h"
#include "tfx/internal/palette_search.h"
#include "tfx/internal/pixel_error.h"
#include "tfx/internal/vector_kernel.h"
#include "tfx/palette.h"

namespace {

// Per-channel floor average of two pixels, red and blue summed together.
inline Pixel average2(Pixel a, Pixel b) {
    return ((((a & 0xFF00FF) + (b & 0xFF00FF)) >> 1) & 0xFF00FF) | ((((a & 0xFF00) + (b & 0xFF00)) >> 1) & 0xFF00);
}

using tfx_detail::channel;

inline int contrast(Pixel a, Pixel b) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        const int d = channel(a, c) - channel(b, c);
        sum += d * d;
    }
    return sum;
}

// nearestColour, inline.
inline int nearestOf(Pixel p) {
    return tfx_detail::nearestEntry(static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                    static_cast<int>((p >> 16) & 0xFF));
}

// nearestColour of the colours that the palette table leaves open, with the
// last answer kept: flat areas repeat the same colour.
struct LastSearch {
    Pixel colour = 0xFFFFFFFF;  // the half colours' top byte is 0
    int result = 0;
    int nearest(Pixel p) {
        if (p != colour) {
            colour = p;
            result = nearestOf(p);
        }
        return result;
    }
};

constexpr int kChunk = tfx_detail::kKernelCells;

// For n cells of two pixel rows: the colour shown in the foreground and the one
// in the background with their palette-table buckets, and the character (220
// when the block changes more from top to bottom than from left to right,
// else 221).
TFX_VECTOR_KERNEL void chooseHalves(const Pixel* __restrict row0, const Pixel* __restrict row1, int n, Pixel* __restrict fore,
                  Pixel* __restrict back, std::uint32_t* __restrict foreBucket, std::uint32_t* __restrict backBucket,
                  std::uint32_t* __restrict character) {
    for (int i = 0; i < n; ++i) {
        const Pixel tl = row0[2 * i];
        const Pixel tr = row0[2 * i + 1];
        const Pixel bl = row1[2 * i];
        const Pixel br = row1[2 * i + 1];
        const Pixel top = average2(tl, tr);
        const Pixel bottom = average2(bl, br);
        const Pixel left = average2(tl, bl);
        const Pixel right = average2(tr, br);
        // Dv - Dh = sum over the channels of (v - h)(v + h), v and h the
        // channel's vertical and horizontal differences.
        int difference = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = channel(top, c) - channel(bottom, c);
            const int h = channel(left, c) - channel(right, c);
            difference += (v - h) * (v + h);
        }
        const bool vertical = difference > 0;  // Dh < Dv
        const Pixel f = vertical ? bottom : left;
        const Pixel b = vertical ? top : right;
        fore[i] = f;
        back[i] = b;
        foreBucket[i] = static_cast<std::uint32_t>(tfx_detail::pairBucket(f));
        backBucket[i] = static_cast<std::uint32_t>(tfx_detail::pairBucket(b));
        character[i] = vertical ? cp437::kLowerHalf : cp437::kLeftHalf;
    }
}

}  // namespace

void TFX_HalfBlockColor::init() {
    // The palette table the conversion reads, shared with TFX_ColAsciiArt.
    tfx_detail::colourPairTable();
}

void TFX_HalfBlockColor::convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                    int destRow, const TFX_Canvas& canvas) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    if (flags & 1) {
        convertWithErrorMemory(source, rect, stride, destColumn, destRow, canvas);
        return;
    }
    const std::uint8_t* pairs = tfx_detail::colourPairTable();
    LastSearch searched;
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + j) * canvas.stride + destColumn;
        for (int i0 = 0; i0 < width; i0 += kChunk) {
            const int n = std::min(kChunk, width - i0);
            Pixel fore[kChunk];
            Pixel back[kChunk];
            std::uint32_t foreBucket[kChunk];
            std::uint32_t backBucket[kChunk];
            std::uint32_t character[kChunk];
            chooseHalves(row0 + 2 * i0, row1 + 2 * i0, n, fore, back, foreBucket, backBucket, character);
            for (int i = 0; i < n; ++i) {
                // A bucket whose colours share one pair also shares the nearest entry: its high nibble.
                const int foreEntry = pairs[foreBucket[i]];
                const int backEntry = pairs[backBucket[i]];
                const int foreground = foreEntry != 0 ? foreEntry >> 4 : searched.nearest(fore[i]);
                const int background = backEntry != 0 ? backEntry >> 4 : searched.nearest(back[i]);
                out[i0 + i] = static_cast<Cell>(character[i] | (foreground | background << 4) << 8);
            }
        }
    }
}

void TFX_HalfBlockColor::convertWithErrorMemory(const Pixel* source, const SourceRect& rect, int stride,
                                                int destColumn, int destRow, const TFX_Canvas& canvas) {
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    cellError.prepare(canvas);
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        Cell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + j) * canvas.stride + destColumn;
        for (int i = 0; i < width; ++i) {
            // Top-left, top-right, bottom-left, bottom-right.
            Pixel px[4] = {row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]};
            std::int8_t* e = cellError.at(canvas, destColumn + i, destRow + j);
            tfx_detail::addPixelErrors(px, e);
            const Pixel top = average2(px[0], px[1]);
            const Pixel bottom = average2(px[2], px[3]);
            const Pixel left = average2(px[0], px[2]);
            const Pixel right = average2(px[1], px[3]);
            const bool vertical = contrast(left, right) < contrast(top, bottom);
            const int character = vertical ? cp437::kLowerHalf : cp437::kLeftHalf;
            const int foreground = nearestOf(vertical ? bottom : left);
            const int background = nearestOf(vertical ? top : right);
            out[i] = static_cast<Cell>(character | (foreground | background << 4) << 8);
            for (int q = 0; q < 4; ++q) {
                // Character 220: top pixels show the background, bottom ones the foreground.
                // Character 221: left pixels show the foreground, right ones the background.
                const bool showsForeground = vertical ? q >= 2 : (q & 1) == 0;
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
