#pragma once
// Pixel helpers of the converters' error memories (internal).

#include <algorithm>
#include <cstdint>

#include "tfx/types.h"

namespace tfx_detail {

// Channel c (0 red, 1 green, 2 blue) of a Pixel.
inline int channel(Pixel p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

// Adds to each channel of the four pixels its signed error byte (red, green,
// blue per pixel, 12 bytes) and clamps the sums to 0..255; the results have
// bits 24-31 zero.
inline void addPixelErrors(Pixel pixels[4], const std::int8_t* error) {
    for (int q = 0; q < 4; ++q) {
        Pixel adjusted = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = std::clamp(channel(pixels[q], c) + error[3 * q + c], 0, 255);
            adjusted |= static_cast<Pixel>(v) << (8 * c);
        }
        pixels[q] = adjusted;
    }
}

}  // namespace tfx_detail
