// Printing a frame for the terminal: a full redraw (first frame, resize,
// resume), a typical frame in which about one cell in ten changed, and the
// whole show as the recorder sees it at 62.5 frames a second, in 16 and 24-bit
// colour. Reports the bytes each frame puts on the terminal.
//
// Goal for the whole show: a median of at most 5 KB per frame that changes
// anything in 16 colours and 10 KB in 24-bit colour (p90 beside it), with the
// printer's time per frame beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/demo.h"
#include "platform/headless/headless.h"
#include "term/screen_printer.h"

namespace {

// A busy picture: block and shade characters with colours that change often,
// as the converters produce them.
CellScreen picture(std::mt19937& random) {
    static const std::uint16_t kChars[] = {0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 0x20, '#'};
    CellScreen cells;
    for (Cell& c : cells) {
        const std::uint16_t ch = kChars[random() % 8];
        c = static_cast<Cell>(ch | (random() & 0xFF) << 8);
    }
    return cells;
}

void changeTenthOfCells(CellScreen& cells, std::mt19937& random) {
    for (int n = 0; n < kScreenCells / 10; ++n) {
        Cell& c = cells[random() % kScreenCells];
        const unsigned attribute = ((c >> 8) + 1 + random() % 254) & 0xFF;
        c = static_cast<Cell>((c & 0xFF) | attribute << 8);
    }
}

void fullRedraw(benchmark::State& state, term::ColourMode mode) {
    std::mt19937 random(1);
    const CellScreen cells = picture(random);
    term::ScreenPrinter printer(term::Charset::Utf8, mode);
    std::string out;
    out.reserve(256 * 1024);
    for (auto _ : state) {
        printer.invalidate();
        out.clear();
        printer.print(cells, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = static_cast<double>(out.size());
}

void typicalChange(benchmark::State& state, term::ColourMode mode) {
    std::mt19937 random(2);
    // Precomputed frames, so that the loop times the printer alone.
    std::vector<CellScreen> frames{picture(random)};
    for (int i = 1; i < 64; ++i) {
        frames.push_back(frames.back());
        changeTenthOfCells(frames.back(), random);
    }
    term::ScreenPrinter printer(term::Charset::Utf8, mode);
    std::string out;
    out.reserve(256 * 1024);
    printer.print(frames[0], out);
    std::size_t next = 1;
    int step = 1;
    double bytes = 0;
    std::int64_t count = 0;
    for (auto _ : state) {
        out.clear();
        printer.print(frames[next], out);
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

// Every frame of the presentation from the repository's data/, one every 16 ms
// of music time (what `paintitwarm-record --step 16` hands its output).
const std::vector<CellScreen>& wholeShow() {
    static const std::vector<CellScreen> frames = [] {
        std::vector<CellScreen> shown;
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(PW_SOURCE_DIR);
        HeadlessRun run({16});
        run.handleFrames([&](const CellScreen& cells, std::uint32_t) {
            shown.push_back(cells);
            return true;
        });
        if (runPresentation(run.platform, DemoOptions{.countdown = false}) != 0)
            std::fprintf(stderr, "the presentation did not run: no data/ in %s?\n", PW_SOURCE_DIR);
        std::filesystem::current_path(previous);
        return shown;
    }();
    return frames;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// One iteration prints the whole show; the counters give the bytes of the
// frames that change anything and the time per frame.
void wholeShowBytes(benchmark::State& state, term::ColourMode mode) {
    const auto& frames = wholeShow();
    if (frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    std::string out;
    out.reserve(256 * 1024);
    std::vector<double> sizes;
    for (auto _ : state) {
        term::ScreenPrinter printer(term::Charset::Utf8, mode);
        sizes.clear();
        for (const auto& frame : frames) {
            out.clear();
            printer.print(frame, out);
            benchmark::DoNotOptimize(out.data());
            if (!out.empty()) sizes.push_back(static_cast<double>(out.size()));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["median_bytes"] = percentile(sizes, 0.5);
    state.counters["p90_bytes"] = percentile(sizes, 0.9);
    state.counters["time_per_frame"] = benchmark::Counter(
        static_cast<double>(frames.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(wholeShowBytes, ansi16, term::ColourMode::Ansi16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wholeShowBytes, truecolour, term::ColourMode::TrueColour)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fullRedraw, ansi16, term::ColourMode::Ansi16);
BENCHMARK_CAPTURE(fullRedraw, truecolour, term::ColourMode::TrueColour);
BENCHMARK_CAPTURE(typicalChange, ansi16, term::ColourMode::Ansi16);
BENCHMARK_CAPTURE(typicalChange, truecolour, term::ColourMode::TrueColour);
