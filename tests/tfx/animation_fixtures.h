#pragma once
// Small animated pictures made by the libraries themselves (giflib's
// encoder, libwebp's animation encoder) and, for APNG, chunks put together
// here around PNG data written by stb_image_write.

#include <cstdint>
#include <string>
#include <vector>

namespace animtest {

// A GIF frame: indices into the global palette over its rectangle.
struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    int disposal = 0;  // 0 or 1 keep, 2 background, 3 previous
    int delayCs = 10;
    int transparent = -1;
};
// `loops` < 0: no loop block (played once); else the NETSCAPE2.0 count.
// `palette`: RGB triples, padded to a power of two.
std::string makeGif(int width, int height, const std::vector<std::uint8_t>& palette,
                    const std::vector<GifFrame>& frames, int loops);

// A WebP animation of whole-canvas RGBA frames, each shown `durations[i]` ms.
std::string makeWebp(int width, int height, const std::vector<std::vector<std::uint8_t>>& frames,
                     const std::vector<int>& durations, int loops);

struct PngFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    int dispose = 0;  // 0 none, 1 background, 2 previous
    int blend = 0;    // 0 source, 1 over
    int delayNumerator = 1;
    int delayDenominator = 10;
};
// An APNG whose default image is the first frame (or, `hiddenDefault`, a
// picture of its own the animation leaves out).
std::string makeApng(int width, int height, const std::vector<PngFrame>& frames, int plays,
                     bool hiddenDefault = false);

// A solid RGBA block.
std::vector<std::uint8_t> solid(int width, int height, std::uint32_t rgba);

}  // namespace animtest
