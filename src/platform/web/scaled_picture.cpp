/*
 * Scales the 640 x 600 RGBA picture onto the canvas by nearest neighbour. resize builds a table
 * giving the picture column of each canvas column and the picture row of each canvas row. draw
 * uses those tables to turn a changed picture box into the canvas box fed from it, and refills
 * only that box. The tables and the pixels always match outWidth and outHeight, which resize sets
 * together.
 */
#include "platform/web/scaled_picture.h"

#include <algorithm>
#include <cstring>

namespace {

// The first of `out` canvas lines showing picture line `line` of `in`: the
// smallest c with c * in / out >= line.
int firstShowing(int line, int in, int out) {
    return static_cast<int>((static_cast<std::int64_t>(line) * out + in - 1) / in);
}

// Each entry is below `in`, so it fits 16 bits. For out 960 and in 640 the table runs 0, 0, 1, 2,
// 2, 3, ...
std::vector<std::uint16_t> sources(int out, int in) {
    std::vector<std::uint16_t> table(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i) table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(
        static_cast<std::int64_t>(i) * in / out);
    return table;
}

}  // namespace

bool ScaledPicture::resize(int width, int height) {
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide) return false;
    // The same size keeps the pixels already drawn. A new size starts all opaque black, with the
    // high byte landing as alpha in little-endian memory.
    if (width == outWidth && height == outHeight) return true;
    outWidth = width;
    outHeight = height;
    columns = sources(width, kPictureWidth);
    rows = sources(height, kPictureHeight);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    return true;
}

PixelBox ScaledPicture::draw(std::span<const std::uint8_t, kPictureBytesRgba> picture, PixelBox box) {
    const int left = firstShowing(box.x, kPictureWidth, outWidth);
    const int right = firstShowing(box.x + box.width, kPictureWidth, outWidth);
    const int top = firstShowing(box.y, kPictureHeight, outHeight);
    const int bottom = firstShowing(box.y + box.height, kPictureHeight, outHeight);
    const std::size_t stride = static_cast<std::size_t>(outWidth);
    // On a canvas smaller than the picture, a box may get no column, with right equal to left. The
    // empty box returned then lets the caller skip it.
    const std::size_t span = static_cast<std::size_t>(std::max(0, right - left));
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* line = pixels.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(left);
        // A row that repeats the picture row above it is a copy of that line.
        if (y > top && rows[static_cast<std::size_t>(y)] == rows[static_cast<std::size_t>(y) - 1]) {
            std::memcpy(line, line - stride, span * sizeof(std::uint32_t));
            continue;
        }
        const std::uint8_t* source = picture.data() + static_cast<std::size_t>(rows[static_cast<std::size_t>(y)]) *
                                                           kPictureWidth * 4;
        for (std::size_t x = 0; x < span; ++x)
            std::memcpy(line + x, source + std::size_t{columns[static_cast<std::size_t>(left) + x]} * 4, 4);
    }
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}
