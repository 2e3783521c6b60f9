#pragma once
// Frames and helpers shared by the converter tests.

#include <cstdint>
#include <random>
#include <vector>

#include "common/types.h"
#include "tfx/converter_set.h"

namespace tfxtest {

// The converters the tests share, made on first use (their tables take a
// moment to build).
inline TFX_ConverterSet& converters() {
    static TFX_ConverterSet set;
    return set;
}

inline Pixel rgb(int r, int g, int b) {
    return static_cast<Pixel>(r) | static_cast<Pixel>(g) << 8 | static_cast<Pixel>(b) << 16;
}

// A CellScreen filled with a value no converter writes.
inline CellScreen sentinelScreen() {
    CellScreen screen;
    screen.fill(0xFFFF);
    return screen;
}

// Pixels with random channels, bits 24-31 zero.
inline std::vector<Pixel> randomPixels(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Pixel> pixels(count);
    for (Pixel& p : pixels) p = rng() & 0xFFFFFF;
    return pixels;
}

// A smooth picture with noise, so that cells fall on every side of the
// palette's boundaries: gradients across the frame plus +-`noise` per channel.
inline std::vector<Pixel> noisyGradient(int width, int height, int noise, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    std::vector<Pixel> pixels(static_cast<std::size_t>(width) * height);
    const auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int r = x * 255 / (width - 1);
            const int g = y * 255 / (height - 1);
            const int b = (x + y) * 255 / (width + height - 2);
            pixels[static_cast<std::size_t>(y) * width + x] =
                rgb(clamp(r + jitter(rng)), clamp(g + jitter(rng)), clamp(255 - b + jitter(rng)));
        }
    }
    return pixels;
}

}  // namespace tfxtest
