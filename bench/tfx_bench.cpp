// Speed of the text-mode converters: convert2x2 of a 160x100 frame
// into 80x50 cells for each converter, a plain 262144-entry table lookup for
// the same 4000 cells as the yardstick, building the converter set, and
// libcaca and chafa on the same frames when they are installed.
//
// Ratios to read from one run: BlockColor / PlainLookup <= 1.5, the other
// three <= 4; ConverterSetBuild <= 10 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/types.h"
#include "tfx/converter_set.h"
#include "tfx/internal/colour_pairs.h"
#include "tfx/internal/glyph_search.h"
#include "tfx/internal/inspect.h"

#ifdef PW_HAVE_CACA
#include <caca.h>
#endif
#ifdef PW_HAVE_CHAFA
#include <chafa.h>
#endif

namespace {

Pixel rgb(int r, int g, int b) {
    const auto clamp = [](int v) { return static_cast<Pixel>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return clamp(r) | clamp(g) << 8 | clamp(b) << 16;
}

// Purple interference waves on black, like the title scene's background.
Frame wavePattern() {
    Frame frame;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            const double v = std::sin(x * 0.11 + std::sin(y * 0.07) * 2.0) * std::cos(y * 0.13 - x * 0.03);
            const double a = v > 0 ? v : 0;
            frame[static_cast<std::size_t>(y * kFrameWidth + x)] =
                rgb(static_cast<int>(0xA0 * a), static_cast<int>(0x20 * a), static_cast<int>(0xF0 * a));
        }
    }
    return frame;
}

// A smooth three-channel gradient with +-24 of noise per channel.
Frame noisyGradient() {
    Frame frame;
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            frame[static_cast<std::size_t>(y * kFrameWidth + x)] =
                rgb(x * 255 / 159 + noise(rng), y * 255 / 99 + noise(rng), 255 - (x + y) * 255 / 258 + noise(rng));
        }
    }
    return frame;
}

// A soft picture: overlapping coloured blobs over a sky-like gradient, with a
// little grain, the kind of smooth shading a photograph has.
Frame softPicture() {
    Frame frame;
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> grain(-3, 3);
    struct Blob {
        double x, y, radius;
        int r, g, b;
    };
    const Blob blobs[] = {{40, 60, 30, 200, 120, 60}, {110, 40, 35, 60, 140, 70}, {90, 80, 25, 230, 200, 160},
                          {20, 20, 20, 90, 90, 160},  {140, 85, 30, 120, 60, 40}};
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            double r = 70 + y * 0.9;
            double g = 110 + y * 0.6;
            double b = 190 - y * 0.5;
            for (const Blob& blob : blobs) {
                const double d2 = ((x - blob.x) * (x - blob.x) + (y - blob.y) * (y - blob.y)) / (blob.radius * blob.radius);
                const double w = std::exp(-d2 * 1.5);
                r += (blob.r - r) * w;
                g += (blob.g - g) * w;
                b += (blob.b - b) * w;
            }
            frame[static_cast<std::size_t>(y * kFrameWidth + x)] = rgb(static_cast<int>(r) + grain(rng),
                                                                       static_cast<int>(g) + grain(rng),
                                                                       static_cast<int>(b) + grain(rng));
        }
    }
    return frame;
}

const Frame& frameNumber(int n) {
    static const Frame frames[3] = {wavePattern(), noisyGradient(), softPicture()};
    return frames[n];
}

const char* frameName(int n) {
    static const char* names[3] = {"wave", "gradient", "soft"};
    return names[n];
}

void setFrameLabel(benchmark::State& state) { state.SetLabel(frameName(static_cast<int>(state.range(0)))); }

// The yardstick: one read of a 262144-entry Cell table per cell, indexed by the
// top six bits of each channel of one pixel of the cell.
void PlainLookup(benchmark::State& state) {
    std::vector<Cell> table(262144);
    std::mt19937 rng(3);
    for (Cell& c : table) c = static_cast<Cell>(rng());
    const Frame& frame = frameNumber(static_cast<int>(state.range(0)));
    CellScreen cells{};
    for (auto _ : state) {
        for (int j = 0; j < kScreenRows; ++j) {
            const Pixel* row = frame.data() + 2 * j * kFrameWidth;
            Cell* out = cells.data() + j * kScreenColumns;
            for (int i = 0; i < kScreenColumns; ++i) {
                const Pixel p = row[2 * i];
                out[i] = table[((p & 0xFC) << 10) | ((p >> 4) & 0xFC0) | ((p >> 18) & 0x3F)];
            }
        }
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    setFrameLabel(state);
}

template <typename Get>
void convertFrame(benchmark::State& state, Get get) {
    static TFX_ConverterSet set;
    TFX_TCConverter* converter = get(&set);
    const Frame& frame = frameNumber(static_cast<int>(state.range(0)));
    CellScreen cells{};
    for (auto _ : state) {
        converter->convert2x2(frame.data(), SourceRect{0, 0, kFrameWidth, kFrameHeight}, kFrameWidth, 0, 0,
                              cells.data());
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    setFrameLabel(state);
}

void BlockColor(benchmark::State& state) {
    convertFrame(state, [](TFX_ConverterSet* s) -> TFX_TCConverter* { return s->blockColor.get(); });
}
void HalfBlockColor(benchmark::State& state) {
    convertFrame(state, [](TFX_ConverterSet* s) -> TFX_TCConverter* { return s->halfBlockColor.get(); });
}
void AsciiArt(benchmark::State& state) {
    convertFrame(state, [](TFX_ConverterSet* s) -> TFX_TCConverter* { return s->asciiArt.get(); });
}
void ColAsciiArt(benchmark::State& state) {
    convertFrame(state, [](TFX_ConverterSet* s) -> TFX_TCConverter* { return s->colAsciiArt.get(); });
}

// The glyph search alone: the larger part of the converters' start-up.
void GlyphSearch(benchmark::State& state) {
    std::vector<std::uint8_t> glyphs(TFX_AsciiArt::kKeys);
    for (auto _ : state) {
        searchGlyphTable(glyphs.data());
        benchmark::DoNotOptimize(glyphs.data());
    }
}

// What making a TFX_ConverterSet does: create and initialise the four
// converters, with the work that init does once per
// process (the glyph search, the colour-pair table) done in every iteration.
void ConverterSetBuild(benchmark::State& state) {
    std::vector<std::uint8_t> glyphs(TFX_AsciiArt::kKeys);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tfx_detail::buildColourPairTable().get());
        searchGlyphTable(glyphs.data());
        benchmark::DoNotOptimize(glyphs.data());
        TFX_AsciiArt asciiArt;
        TFX_BlockColor blockColor;
        TFX_HalfBlockColor halfBlockColor;
        TFX_ColAsciiArt colAsciiArt;
        asciiArt.init();
        blockColor.init();
        halfBlockColor.init();
        colAsciiArt.init();
        benchmark::DoNotOptimize(TFX_Inspect::cellTable(blockColor));
        benchmark::DoNotOptimize(TFX_Inspect::glyphTable(colAsciiArt));
    }
}

// The frame as bytes R, G, B, A with A = 255, for the libraries that read RGBA.
std::vector<std::uint32_t> opaqueFrame(int n) {
    const Frame& frame = frameNumber(n);
    std::vector<std::uint32_t> pixels(frame.begin(), frame.end());
    for (std::uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
}

#ifdef PW_HAVE_CACA
void Libcaca(benchmark::State& state) {
    const std::vector<std::uint32_t> pixels = opaqueFrame(static_cast<int>(state.range(0)));
    caca_canvas_t* canvas = caca_create_canvas(kScreenColumns, kScreenRows);
    caca_dither_t* dither =
        caca_create_dither(32, kFrameWidth, kFrameHeight, 4 * kFrameWidth, 0x000000FF, 0x0000FF00, 0x00FF0000, 0);
    caca_set_dither_color(dither, "16");
    for (auto _ : state) {
        caca_dither_bitmap(canvas, 0, 0, kScreenColumns, kScreenRows, dither, pixels.data());
        benchmark::ClobberMemory();
    }
    caca_free_dither(dither);
    caca_free_canvas(canvas);
    setFrameLabel(state);
}
BENCHMARK(Libcaca)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

#ifdef PW_HAVE_CHAFA
void Chafa(benchmark::State& state) {
    const std::vector<std::uint32_t> pixels = opaqueFrame(static_cast<int>(state.range(0)));
    chafa_set_n_threads(1);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, kScreenColumns, kScreenRows);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    for (auto _ : state) {
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED,
                                     reinterpret_cast<const guint8*>(pixels.data()), kFrameWidth, kFrameHeight,
                                     4 * kFrameWidth);
        benchmark::ClobberMemory();
    }
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    setFrameLabel(state);
}
BENCHMARK(Chafa)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK(PlainLookup)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlockColor)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(HalfBlockColor)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(AsciiArt)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(ColAsciiArt)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(GlyphSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(ConverterSetBuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
