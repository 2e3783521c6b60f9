// Each benchmark drives a scene to a representative moment (the argument:
// milliseconds since the scene's first update) and then measures one frame:
// one update tick and one render with its conversion, at that same time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "assets/font.h"
#include "assets/image.h"
#include "scenes/scene1.h"
#include "tfx/converter_set.h"
#include "scenes/scene2.h"
#include "scenes/scene3.h"
#include "scenes/scene_x.h"

namespace {

constexpr std::uint32_t kStart = 1000;

// The loader reads only the pixel block at the end of a file.
std::unique_ptr<Image> makeImage(std::uint32_t width, std::uint32_t height, const std::vector<Pixel>& pixels) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("scenes_bench_" + std::to_string(::getpid()) + ".raw");
    std::vector<unsigned char> block;
    for (std::uint32_t r = height; r-- > 0;) {
        for (std::uint32_t c = 0; c < width; ++c) {
            const Pixel p = pixels[static_cast<std::size_t>(r) * width + c];
            block.push_back(static_cast<unsigned char>(p));
            block.push_back(static_cast<unsigned char>(p >> 8));
            block.push_back(static_cast<unsigned char>(p >> 16));
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
    auto image = std::make_unique<Image>(path.string(), width, height);
    std::filesystem::remove(path);
    return image;
}

// Glyphs with a ring of ink, about as busy as lettering.
std::unique_ptr<Font> makeFont() {
    std::vector<Pixel> pixels(32u * 3008u, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const int r = static_cast<int>((i / 32) % 32) - 16, c = static_cast<int>(i % 32) - 16;
        const int d = r * r + c * c;
        if (d > 64 && d < 196) pixels[i] = 0xC0C0F0;
    }
    auto font = std::make_unique<Font>();
    font->image = makeImage(32, 3008, pixels);
    font->glyphSize = 32;
    font->stripHeight = 3008;
    return font;
}

// A picture with a white (transparent) border and coloured content.
// The converters the scenes take theirs from, as the demo hands them its own.
TFX_ConverterSet& converters() {
    static TFX_ConverterSet set;
    return set;
}

std::unique_ptr<Image> makePicture() {
    std::vector<Pixel> pixels(160u * 100u);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 160; ++x) {
            const bool border = x < 8 || x >= 152 || y < 6 || y >= 94 || ((x / 20 + y / 20) % 5 == 0);
            const auto g = static_cast<Pixel>((x * 3 + y) & 0xFF);
            pixels[static_cast<std::size_t>(y * 160 + x)] = border ? 0xFFFFFF : (static_cast<Pixel>(y * 2) | (g << 8) | (g << 16));
        }
    }
    return makeImage(160, 100, pixels);
}

template <typename Scene>
void runFrames(benchmark::State& state, Scene& scene) {
    const auto elapsed = static_cast<std::uint32_t>(state.range(0));
    // Reach the moment the way the main loop does: a tick and a frame per 10 ms.
    CellScreen cells{};
    for (std::uint32_t e = 0; e <= elapsed; e += 10) {
        scene.update(kStart + e);
        scene.render(cells, kStart + e);
    }
    for (auto _ : state) {
        scene.update(kStart + elapsed);
        scene.render(cells, kStart + elapsed);
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
}

void BM_Scene1Frame(benchmark::State& state) {
    PlayOrder order;
    auto font = makeFont();
    Scene1 scene(order, *font, converters());
    runFrames(state, scene);
}
BENCHMARK(BM_Scene1Frame)->Arg(1000)->Arg(9000)->Arg(17000)->Unit(benchmark::kMicrosecond);

void BM_Scene2Frame(benchmark::State& state) {
    PlayOrder order;
    Scene2 scene(order, makePicture(), converters());
    runFrames(state, scene);
}
BENCHMARK(BM_Scene2Frame)->Arg(500)->Arg(20000)->Arg(52000)->Unit(benchmark::kMicrosecond);

void BM_Scene3Frame(benchmark::State& state) {
    PlayOrder order;
    Scene3 scene(order, converters());
    runFrames(state, scene);
}
BENCHMARK(BM_Scene3Frame)->Arg(1000)->Arg(15000)->Arg(31300)->Unit(benchmark::kMicrosecond);

void BM_SceneXFrame(benchmark::State& state) {
    PlayOrder order;
    auto font = makeFont();
    SceneX scene(order, *font, converters());
    runFrames(state, scene);
}
BENCHMARK(BM_SceneXFrame)->Arg(500)->Arg(8000)->Arg(17000)->Unit(benchmark::kMicrosecond);

}  // namespace
