// Any bytes as one of tfxconv's animations (GIF, WebP, APNG): opened, then
// every frame composed, twice through as a loop plays it. Each frame leaves
// the canvas its size; a failure is one line; the second play composes the
// same frames as the first.
//
// Canvases of more than kFuzzPixels are opened (the size checks run) but not
// played: they compose like small ones, only slower.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tfxconv/animation.h"

namespace {
constexpr long long kFuzzPixels = 1LL << 16;
constexpr int kFuzzFrames = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tfxconv::ByteSource source(data, size);
    std::unique_ptr<tfxconv::Animation> animation;
    std::string error;
    if (!tfxconv::openAnimation(source, "the input", animation, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (!animation) return 0;
    const tfxconv::detail::Samples& canvas = animation->canvas();
    const long long pixels = static_cast<long long>(canvas.width) * canvas.height;
    if (pixels > kFuzzPixels) return 0;
    std::vector<std::uint8_t> firstPlayLast;
    for (int pass = 0; pass < 2; ++pass) {
        animation->restart();
        int frames = 0;
        while (frames < kFuzzFrames && animation->next(error)) {
            if (canvas.rgba.size() != static_cast<std::size_t>(pixels) * 4 || animation->delayMs() < 0) std::abort();
            ++frames;
        }
        if (!error.empty() && error.find('\n') != std::string::npos) std::abort();
        if (pass == 0) {
            firstPlayLast = canvas.rgba;
        } else if (error.empty() && canvas.rgba != firstPlayLast) {
            std::abort();
        }
    }
    return 0;
}
