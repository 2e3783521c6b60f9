// The bytes the terminal back-end writes for real frames of the presentation,
// replayed through the terminal model: after every frame each terminal cell
// shows what its cell says, in both colour modes, both character sets, on
// terminals of the picture's size and larger (the picture centred), across
// scene changes and full redraws.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/demo.h"
#include "platform/headless/headless.h"
#include "term/screen_printer.h"
#include "terminal_model.h"

namespace {

struct Terminal {
    const char* name;
    term::Charset charset;
    term::ColourMode colours;
    int columns;
    int rows;
};

// Music-time windows of a few seconds: inside each scene and across the
// first hand-over.
struct Window {
    std::uint32_t from;
    std::uint32_t to;
};
constexpr Window kWindows[] = {
    {2000, 4500}, {17500, 20000}, {40000, 42500}, {88000, 90500}, {109000, 111500}};

class Replay {
public:
    explicit Replay(const Terminal& t)
        : terminal(t), printer(t.charset, t.colours), model(t.columns, t.rows, t.charset) {
        column = (t.columns - kScreenColumns) / 2;
        row = (t.rows - kScreenRows) / 2;
        printer.setPlacement(column, row, t.columns, t.rows);
        // What each cell looks like, for every character and attribute.
        for (int code = 0; code < 256; ++code)
            for (int attribute = 0; attribute < 256; ++attribute)
                expected[static_cast<std::size_t>(code | attribute << 8)] = TerminalModel::expected(
                    static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(attribute), t.charset,
                    t.colours);
    }

    // Prints and replays one frame; false after the first wrong frame.
    bool frame(std::uint32_t timeMs, const CellScreen& cells, bool redraw) {
        if (failed) return false;
        if (redraw) printer.invalidate();
        bytes.clear();
        printer.print(cells, bytes);
        total += bytes.size();
        if (!model.apply(bytes)) return fail(timeMs, "bytes the model does not take");
        if (model.synchronized()) return fail(timeMs, "synchronized update left on");
        for (int y = 0; y < terminal.rows; ++y) {
            for (int x = 0; x < terminal.columns; ++x) {
                const int px = x - column;
                const int py = y - row;
                const bool inside = px >= 0 && px < kScreenColumns && py >= 0 && py < kScreenRows;
                const TestCell& want =
                    inside ? expected[cells[static_cast<std::size_t>(py * kScreenColumns + px)]] : blank;
                if (!(model.at(x, y) == want)) {
                    ADD_FAILURE() << terminal.name << " at " << timeMs << " ms: terminal cell " << x << ","
                                  << y << " shows " << model.at(x, y) << ", not " << want;
                    failed = true;
                    return false;
                }
            }
        }
        ++frames;
        return true;
    }

    Terminal terminal;
    int frames = 0;
    std::size_t total = 0;

private:
    bool fail(std::uint32_t timeMs, const char* what) {
        ADD_FAILURE() << terminal.name << " at " << timeMs << " ms: " << what;
        failed = true;
        return false;
    }

    term::ScreenPrinter printer;
    TerminalModel model;
    int column = 0;
    int row = 0;
    std::vector<TestCell> expected = std::vector<TestCell>(256 * 256);
    TestCell blank = TerminalModel::blank();
    std::string bytes;
    bool failed = false;
};

}  // namespace

TEST(TerminalReplay, EveryFrameOfRecordedRunsShowsItsCells) {
    const Terminal terminals[] = {
        {"UTF-8, 16 colours", term::Charset::Utf8, term::ColourMode::Ansi16, 80, 50},
        {"UTF-8, 24-bit", term::Charset::Utf8, term::ColourMode::TrueColour, 80, 50},
        {"CP437, 16 colours, 101x61", term::Charset::Cp437, term::ColourMode::Ansi16, 101, 61},
        {"CP437, 24-bit", term::Charset::Cp437, term::ColourMode::TrueColour, 80, 50},
        {"UTF-8, 24-bit, 120x52", term::Charset::Utf8, term::ColourMode::TrueColour, 120, 52},
    };
    std::vector<Replay> replays(std::begin(terminals), std::end(terminals));

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(PW_SOURCE_DIR);
    HeadlessRun run({16});
    const Window* window = nullptr;
    bool redrawn = false;
    run.handleFrames([&](const CellScreen& cells, std::uint32_t now) {
        const Window* inside = nullptr;
        for (const Window& w : kWindows)
            if (now >= w.from && now < w.to) inside = &w;
        if (inside != window) redrawn = false;
        window = inside;
        if (inside == nullptr) return true;
        // Half-way through each window the terminal is redrawn whole, as
        // after a suspension or a resize.
        const bool redraw = !redrawn && now >= (inside->from + inside->to) / 2;
        redrawn = redrawn || redraw;
        // Every replay sees the frame, even after another has failed.
        bool goOn = true;
        for (Replay& replay : replays) goOn = replay.frame(now, cells, redraw) && goOn;
        return goOn;
    });
    const int status = runPresentation(run.platform, DemoOptions{.countdown = false});
    std::filesystem::current_path(previous);
    ASSERT_EQ(status, 0);

    for (const Replay& replay : replays) {
        // Every window's frames (2.5 s at 16 ms each), save the few that change nothing.
        EXPECT_GT(replay.frames, 5 * 150) << replay.terminal.name;
        EXPECT_GT(replay.total, 0u);
    }
}
