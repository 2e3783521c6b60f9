#pragma once
// The picture at the canvas's own size in device pixels, so that the browser
// shows the canvas one to one on the screen and never resamples it. Nearest
// neighbour both ways: canvas column x shows picture column x * 640 / width
// (rounded down), and likewise for rows, so each picture pixel takes a whole
// number of device pixels and the counts differ by at most one across the
// picture; a canvas smaller than the picture drops whole pixels instead.

#include <cstdint>
#include <span>
#include <vector>

#include "pixels/screen_picture.h"

// A box of pixels: [x, x + width) x [y, y + height).
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class ScaledPicture {
public:
    // Larger than any screen; the canvas stays far below a browser's limits.
    static constexpr int kLargestSide = 16384;

    ScaledPicture() { resize(kPictureWidth, kPictureHeight); }
    // False, leaving the size as it was, where a side is not 1 to kLargestSide.
    bool resize(int width, int height);
    int width() const { return outWidth; }
    int height() const { return outHeight; }
    // Redraws the canvas pixels that show `box` of `picture` (RGBA, 640 x 600)
    // and returns the canvas box they fill.
    PixelBox draw(std::span<const std::uint8_t, kPictureBytesRgba> picture, PixelBox box);
    // RGBA, width x height, row-major.
    const std::uint8_t* rgba() const { return reinterpret_cast<const std::uint8_t*>(pixels.data()); }

private:
    int outWidth = 0;
    int outHeight = 0;
    // The picture column of each canvas column, the picture row of each canvas row.
    std::vector<std::uint16_t> columns;
    std::vector<std::uint16_t> rows;
    std::vector<std::uint32_t> pixels;
};
