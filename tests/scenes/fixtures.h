#pragma once
// Small in-memory pictures and fonts for the scene tests, independent of the
// artwork in data/: the loader reads only the pixel block at the end of a
// file, so a fixture file is just that block.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/font.h"
#include "assets/image.h"
#include "common/types.h"
#include "scenes/render_target.h"
#include "tfx/converter_set.h"

namespace fixtures {

// The converters the scenes take theirs from, as the demo hands them its own:
// one set for the test program, made on first use.
inline TFX_ConverterSet& converters() {
    static TFX_ConverterSet set;
    return set;
}

// Loads `pixels` (top row first) through the real loader. Only colours with
// green == blue survive the loader's byte rule; the fixtures use only those.
inline std::unique_ptr<Image> makeImage(std::uint32_t width, std::uint32_t height, const std::vector<Pixel>& pixels) {
    static std::atomic<int> serial{0};
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) /
                                       ("scene_fixture_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(serial++) + ".raw");
    std::vector<unsigned char> block;
    block.reserve(static_cast<std::size_t>(width) * height * 3);
    for (std::uint32_t r = height; r-- > 0;) {
        for (std::uint32_t c = 0; c < width; ++c) {
            const Pixel p = pixels[static_cast<std::size_t>(r) * width + c];
            block.push_back(static_cast<unsigned char>(p));
            block.push_back(static_cast<unsigned char>(p >> 8));
            block.push_back(static_cast<unsigned char>(p >> 16));
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
    auto image = std::make_unique<Image>(path.string(), width, height);
    std::filesystem::remove(path);
    return image;
}

// A 32x3008 glyph strip whose every glyph has the pixel (row, column) set to
// `colour` where `ink(row, column)` holds.
inline std::unique_ptr<Font> makeFont(Pixel colour, const std::function<bool(int, int)>& ink) {
    constexpr std::uint32_t size = 32;
    constexpr std::uint32_t strip = 3008;
    std::vector<Pixel> pixels(static_cast<std::size_t>(size) * strip, 0);
    for (std::uint32_t g = 0; g < strip / size; ++g) {
        for (int r = 0; r < static_cast<int>(size); ++r) {
            for (int c = 0; c < static_cast<int>(size); ++c) {
                if (ink(r, c)) pixels[(g * size + static_cast<std::uint32_t>(r)) * size + static_cast<std::uint32_t>(c)] = colour;
            }
        }
    }
    auto font = std::make_unique<Font>();
    font->image = makeImage(size, strip, pixels);
    font->glyphSize = size;
    font->stripHeight = strip;
    font->xDivisor = 1;
    return font;
}

inline std::unique_ptr<Font> makeSolidFont(Pixel colour) {
    return makeFont(colour, [](int, int) { return true; });
}

// A target created on the same play order after the scene under test, so
// that the scene is not the newest one and its hand-over visibly moves its
// order key.
struct LaterTarget : RenderTarget {
    explicit LaterTarget(PlayOrder& order) : RenderTarget(order) {}
    void update(std::uint32_t) override {}
    void render(CellScreen&, std::uint32_t) override {}
};

inline Pixel at(const Frame& frame, int x, int y) { return frame[static_cast<std::size_t>(y * kFrameWidth + x)]; }

// The channel rule of fadeFrame for one Pixel, written out per channel.
inline Pixel faded(Pixel p, std::int32_t level) {
    std::int64_t v = 255 - static_cast<std::int64_t>(level);
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    const auto m = static_cast<std::uint32_t>(256 - ((v * 255) >> 8));
    Pixel out = 0;
    for (int shift = 0; shift < 24; shift += 8) out |= ((((p >> shift) & 0xFFu) * m) >> 8) << shift;
    return out;
}

}  // namespace fixtures
