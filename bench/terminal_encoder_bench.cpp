// Encoding a frame for the terminal: a full redraw (first frame, resize,
// resume) and a typical frame in which about one cell in ten changed, in 16
// and 24-bit colour. Reports the bytes each frame puts on the terminal.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/screen_encoder.h"

namespace {

// A busy picture: block and shade characters with colours that change often,
// as the converters produce them.
std::vector<CharInfo> picture(std::mt19937& random) {
    static const std::uint16_t kChars[] = {0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 0x20, '#'};
    std::vector<CharInfo> records(kScreenCells);
    for (CharInfo& r : records) {
        r.ch = kChars[random() % 8];
        r.attributes = static_cast<std::uint16_t>(random() & 0xFF);
    }
    return records;
}

void changeTenthOfCells(std::vector<CharInfo>& records, std::mt19937& random) {
    for (int n = 0; n < kScreenCells / 10; ++n) {
        CharInfo& r = records[random() % kScreenCells];
        r.attributes = static_cast<std::uint16_t>((r.attributes + 1 + random() % 254) & 0xFF);
    }
}

void fullRedraw(benchmark::State& state, term::ColourMode mode) {
    std::mt19937 random(1);
    const std::vector<CharInfo> records = picture(random);
    ScreenEncoder encoder(term::Charset::Utf8, mode);
    std::string out;
    out.reserve(256 * 1024);
    for (auto _ : state) {
        encoder.invalidate();
        out.clear();
        encoder.encode(records.data(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(out.size());
}

void typicalChange(benchmark::State& state, term::ColourMode mode) {
    std::mt19937 random(2);
    // Precomputed frames, so that the loop times the encoder alone.
    std::vector<std::vector<CharInfo>> frames{picture(random)};
    for (int i = 1; i < 64; ++i) {
        frames.push_back(frames.back());
        changeTenthOfCells(frames.back(), random);
    }
    ScreenEncoder encoder(term::Charset::Utf8, mode);
    std::string out;
    out.reserve(256 * 1024);
    encoder.encode(frames[0].data(), out);
    std::size_t next = 1;
    int step = 1;
    double bytes = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        out.clear();
        encoder.encode(frames[next].data(), out);
        benchmark::DoNotOptimize(out.data());
        bytes += static_cast<double>(out.size());
        ++count;
        // Back and forth through the frames: every step is one frame's change.
        if (next + 1 == frames.size()) step = -1;
        if (next == 0) step = 1;
        next = static_cast<std::size_t>(static_cast<int>(next) + step);
    }
    state.counters["bytes_per_frame"] = count > 0 ? bytes / static_cast<double>(count) : 0;
}

}  // namespace

BENCHMARK_CAPTURE(fullRedraw, ansi16, term::ColourMode::Ansi16);
BENCHMARK_CAPTURE(fullRedraw, truecolour, term::ColourMode::TrueColour);
BENCHMARK_CAPTURE(typicalChange, ansi16, term::ColourMode::Ansi16);
BENCHMARK_CAPTURE(typicalChange, truecolour, term::ColourMode::TrueColour);
