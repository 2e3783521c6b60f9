// Speed of tfxconv on a photograph-sized picture (1920x1080) as a JPEG and a
// PNG, into a terminal-sized area and the default 80x50, and on a 48x48 icon
// enlarged. Goal: at most 100 ms a picture, 30 ms for the small ones.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "tfxconv/tfxconv.h"

namespace {

// A smooth picture with detail, written once per process.
std::string picture(const char* kind, int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(128 + 127 * std::sin(x * 0.01 + y * 0.003));
            p[1] = static_cast<unsigned char>(x * 255 / width);
            p[2] = static_cast<unsigned char>((x ^ y) & 0xFF);
        }
    }
    const std::string path = "/tmp/pw-tfxconv-bench-" + std::to_string(::getpid()) + "-" + std::to_string(width) +
                             "." + kind;
    const bool ok = std::string(kind) == "jpg"
                        ? stbi_write_jpg(path.c_str(), width, height, 3, rgb.data(), 90) != 0
                        : stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
    if (!ok) std::abort();
    return path;
}

void convert(benchmark::State& state, const std::vector<std::string>& args) {
    std::string out;
    std::string err;
    for (auto _ : state) {
        if (tfxconv::run(args, out, err) != 0) state.SkipWithError(err.c_str());
        benchmark::DoNotOptimize(out.data());
    }
}

void PhotoJpegTerminalSize(benchmark::State& state) {
    static const std::string file = picture("jpg", 1920, 1080);
    convert(state, {"--size", "200x60", file});
}
BENCHMARK(PhotoJpegTerminalSize)->Unit(benchmark::kMillisecond);

void PhotoPngDefault(benchmark::State& state) {
    static const std::string file = picture("png", 1920, 1080);
    convert(state, {"--converter", "colascii", file});
}
BENCHMARK(PhotoPngDefault)->Unit(benchmark::kMillisecond);

// The symbol-fitting converter at a terminal's size, in each of its colour modes.
void PhotoJpegSymbols(benchmark::State& state) {
    static const std::string file = picture("jpg", 1920, 1080);
    convert(state, {"--colors", state.range(0) == 24 ? "24" : "256", "--size", "100x40", file});
}
BENCHMARK(PhotoJpegSymbols)->Arg(256)->Arg(24)->Unit(benchmark::kMillisecond);

void IconEnlargedAtDensity4(benchmark::State& state) {
    static const std::string file = picture("png", 48, 48);
    convert(state, {"--density", "4", "--size", "200x60", file});
}
BENCHMARK(IconEnlargedAtDensity4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {"1920.jpg", "1920.png", "48.png"}) {
        std::remove(("/tmp/pw-tfxconv-bench-" + std::to_string(::getpid()) + "-" + name).c_str());
    }
    return 0;
}
