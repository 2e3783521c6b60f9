// The recorder's command line and its three outputs: raw cells, an asciicast
// recording and a picture.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "music_encode.h"
#include "common/build_info.h"
#include "record/frame_sinks.h"
#include "record/progress_line.h"
#include "record/record_options.h"
#include "pixels/screen_picture.h"
#include "stb_image.h"
#include "tfx/glyphs.h"
#include "tfx/palette.h"

namespace {

// Returns std::nullopt when the arguments are accepted and the one-line error text otherwise; the
// tests compare that text whole.
std::optional<std::string> parse(std::vector<std::string_view> args, RecordOptions& options) {
    return parseRecordOptions(args, options);
}

// Reads the whole file as bytes and copies them into a string, so text outputs can be checked with
// string operations.
std::string slurp(const std::filesystem::path& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// std::system gives a wait status, not an exit code: a child that exited normally yields its code
// (1 for a refused run), and one killed by a signal yields -1.
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The recorder's exit code and everything it wrote to standard error.
struct RecorderRun {
    int status;
    std::string err;
};

// The arguments go to the shell unquoted, so callers can add redirections such as "> frames.bin"
// or ">&-". Standard error lands in stderr.txt in the current directory, which each run
// overwrites.
RecorderRun record(const std::string& args) {
    const int status = shell(std::string(PW_RECORD_EXE) + " " + args + " 2>stderr.txt");
    return {status, slurp("stderr.txt")};
}

// Joins four bytes little-endian: 04 03 02 01 give 0x01020304. The top byte is widened before the
// shift by 24, since a promoted int byte of 0x80 or more would overflow there.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// 200 ms of quiet music.
Bytes shortMusic() {
    // 9600 sample frames of 2 channels at 48000 Hz last 9600 / 48000 = 0.2 s. The static encodes
    // once, and each call returns a copy.
    static const Bytes music = encodeVorbis(std::vector<float>(9600 * 2, 0.0f), 2, 48000, 0.0f);
    return music;
}

// The cast checker's verdict on the cast at `path` with `title`, and the
// events it counted, kept beside the cast: tests run side by side.
struct CastCheck {
    // The checker's exit code.
    int status;
    // What the checker printed, the event count followed by a newline.
    std::string events;
};

// The title is wrapped in single quotes for the shell, so it must not contain a single quote
// itself.
CastCheck checkCast(const std::string& path, const std::string& title) {
    const std::string events = path + ".events";
    const int status = shell(PW_CHECK_CAST " " + path + " '" + title + "' > " + events);
    return {status, slurp(events)};
}

// A screen with every cell set to fill; tests then change single cells at index row * 80 + column.
CellScreen screenOf(Cell fill) {
    CellScreen screen;
    screen.fill(fill);
    return screen;
}

}  // namespace

// Values may follow as the next argument or after "=", and the step list keeps its order unsorted.
TEST(RecordOptions, ReadsEveryOption) {
    RecordOptions o;
    EXPECT_EQ(parse({"--step", "7,13,1,25", "--until=5000", "--format", "png", "--at", "1200", "--truecolor",
                     "--out", "shot.png"},
                    o),
              std::nullopt);
    EXPECT_EQ(o.steps, (std::vector<std::uint32_t>{7, 13, 1, 25}));
    EXPECT_EQ(o.until, 5000);
    EXPECT_EQ(o.format, RecordFormat::Png);
    EXPECT_EQ(o.at, 1200);
    EXPECT_TRUE(o.trueColour);
    EXPECT_EQ(o.out, "shot.png");

    // No arguments at all give the defaults: one 10 ms step, no end time, raw cells, and "-" for
    // standard output.
    RecordOptions defaults;
    EXPECT_EQ(parse({}, defaults), std::nullopt);
    EXPECT_EQ(defaults.steps, std::vector<std::uint32_t>{10});
    EXPECT_EQ(defaults.until, std::nullopt);
    EXPECT_EQ(defaults.format, RecordFormat::Cells);
    EXPECT_EQ(defaults.out, "-");

    RecordOptions help;
    // "--format png" alone is refused for lacking --at, yet here the parse succeeds, so --help is
    // taken before that check.
    EXPECT_EQ(parse({"--format", "png", "--help"}, help), std::nullopt);
    EXPECT_TRUE(help.help);
}

// --help names every option the parser takes, with its default.
TEST(RecordOptions, HelpListsEveryOptionAndVersionPrintsIt) {
    // The data directory passed in must appear in the text, beside every option and every default
    // phrase below.
    const std::string help = recordHelp("/opt/pw/share/paintitwarm/data");
    for (const char* option : {"--format FORMAT", "--out FILE", "--step LIST", "--until MS", "--at MS",
                               "--truecolor", "--fps N", "--scale N", "--help", "--version",
                               "/opt/pw/share/paintitwarm/data"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    for (const char* fallback : {"cells (the default)", "default: standard output", "default 10",
                                 "default: the end of the music", "default: the 16 standard colours",
                                 "default 60", "default 2"})
        EXPECT_NE(help.find(fallback), std::string::npos) << fallback;
    WorkDir dir({}, false);
    // The && runs --version only when --help exited 0, so a status of 0 means both runs succeeded.
    const int status = shell(std::string(PW_RECORD_EXE) + " --help > help.txt && " PW_RECORD_EXE " --version > version.txt");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(slurp("help.txt").starts_with("usage: paintitwarm-record [OPTION]...\n"));
    // The version output is the program name, a space, programVersion() and a newline.
    EXPECT_EQ(slurp("version.txt"), "paintitwarm-record " + std::string(programVersion()) + "\n");
    RecordOptions o;
    EXPECT_EQ(parse({"--version"}, o), std::nullopt);
    EXPECT_TRUE(o.version);
}

TEST(RecordOptions, RefusesBadOptionsWithOneLine) {
    // Each case pairs arguments with the exact message. 2147483648 is refused for --until, while
    // 2147483647 is accepted elsewhere. --fps alone fails because the default format is cells. At
    // 10 frames a second one frame lasts 1000 / 10 = 100 ms, so --until 99 is too short.
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases{
        {{"--steps", "5"}, "unknown option --steps"},
        {{"extra"}, "unknown option extra"},
        {{"--step"}, "option --step needs a value"},
        {{"--step", "0"}, "--step needs a comma-separated list of positive milliseconds, not \"0\""},
        {{"--step", "5,,5"}, "--step needs a comma-separated list of positive milliseconds, not \"5,,5\""},
        {{"--until", "-1"}, "--until needs a number of milliseconds, not \"-1\""},
        {{"--until", "2147483648"}, "--until needs a number of milliseconds, not \"2147483648\""},
        {{"--format", "gif"}, "--format must be cells, cast, png, mp4 or webm, not \"gif\""},
        {{"--fps", "30"}, "--fps and --scale are only used with --format mp4 or webm"},
        {{"--format", "cast", "--scale", "1"}, "--fps and --scale are only used with --format mp4 or webm"},
        {{"--format", "mp4", "--fps", "241", "--out", "v.mp4"}, "--fps needs a whole number from 1 to 240, not \"241\""},
        {{"--format", "png"}, "--format png needs --at MS"},
        {{"--at", "100"}, "--at is only used with --format png"},
        {{"--truecolor=1"}, "option --truecolor takes no value"},
        {{"--out", ""}, "--out needs a file name"},
        {{"--format", "webm", "--fps", "10", "--until", "99", "--out", "v.webm"},
         "--until 99 is shorter than one video frame (100 ms at 10 frames a second)"},
    };
    for (const auto& [args, message] : cases) {
        RecordOptions o;
        EXPECT_EQ(parse(args, o), message) << args[0];
    }
}

// 3915 of 7830 frames is 50%, and 83 s left shows as 1:23. As the width shrinks, the bar narrows
// (30 marks at 100 columns, 10 at 60), then the bar, the frame count and the speed are dropped in
// turn. Below the bare percentage's width, the line is cut.
TEST(ProgressLine, FitsTheTerminalOnOneLine) {
    const ProgressFigures f{.frames = 3915, .totalFrames = 7830, .speed = 2.5, .secondsLeft = 83};
    const std::vector<std::pair<int, std::string>> cases{
        {100, "[###############---------------]  50%  3915/7830 frames  speed 2.50x  1:23 left"},
        {60, "[#####-----]  50%  3915/7830 frames  speed 2.50x  1:23 left"},
        {50, " 50%  3915/7830 frames  speed 2.50x  1:23 left"},
        {30, " 50%  speed 2.50x  1:23 left"},
        {16, " 50%  1:23 left"},
        {15, " 50%"},
        {8, " 50%"},
        {3, " 5"},
        {1, ""},
        {0, ""},
    };
    for (const auto& [columns, line] : cases) EXPECT_EQ(progressLine(f, columns), line) << columns;
    for (int columns = 1; columns <= 120; ++columns) {
        const std::string line = progressLine(f, columns);
        // Every line is strictly shorter than the width, so a width of 1 gives an empty line, and
        // no line holds a carriage return or a newline.
        EXPECT_LT(static_cast<int>(line.size()), columns);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
}

// A frame is the time as 4 little-endian bytes followed by the 80 x 50 = 4000 cells, 2
// little-endian bytes each. So cell 3999 starts at 4 + 2 * 3999 = 8002, the second frame's time at
// 8004, and its first cell at 8008.
TEST(CellsSink, WritesTheTimeThenEveryCellLittleEndian) {
    const std::string path = testing::TempDir() + "cells.bin";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    CellsSink sink(out);
    CellScreen screen = screenOf(0x1FDB);
    screen[3999] = 0xF041;
    // The cells sink returns true for each frame here; the PNG sink below shows false once a frame
    // comes after its time.
    EXPECT_TRUE(sink.frame(0x01020304u, screen));
    EXPECT_TRUE(sink.frame(70000, screenOf(0x0000)));
    std::fclose(out);
    const Bytes b = readFile(path);
    ASSERT_EQ(b.size(), 2 * CellsSink::kFrameBytes);
    EXPECT_EQ((std::array<int, 4>{b[0], b[1], b[2], b[3]}), (std::array<int, 4>{4, 3, 2, 1}));
    EXPECT_EQ(b[4], 0xDB);
    EXPECT_EQ(b[5], 0x1F);
    EXPECT_EQ(b[8002], 0x41);
    EXPECT_EQ(b[8003], 0xF0);
    // 70000 is above 65535, so the upper time bytes matter too.
    EXPECT_EQ(le32(b, 8004), 70000u);
    EXPECT_EQ(b[8008], 0);
}

TEST(CastSink, EscapesForJson) {
    std::string out;
    appendJsonString(out, "\x1b[0m \"q\" \\ \n\t\x7f \xe2\x96\x91");
    EXPECT_EQ(out, "\\u001b[0m \\\"q\\\" \\\\ \\u000a\\u0009\\u007f \xe2\x96\x91");
    out.clear();
    appendJsonString(out, std::string_view("a\0b", 3));
    EXPECT_EQ(out, "a\\u0000b");
    // Milliseconds become seconds with three decimals: 125010 gives 125.010, and the largest
    // 32-bit value 4294967295 gives 4294967.295.
    EXPECT_EQ(castSeconds(0), "0.000");
    EXPECT_EQ(castSeconds(7), "0.007");
    EXPECT_EQ(castSeconds(125010), "125.010");
    EXPECT_EQ(castSeconds(4294967295u), "4294967.295");
}

// The first event resets colours, homes the cursor, clears the screen and hides the cursor. The
// frame at 20 matches the one at 10 and writes nothing, so the checker counts 4 events: the
// opening, 10, 30 and the closing at 0.031, 1 ms after the last event.
TEST(CastSink, WritesOnlyFramesThatChangeTheScreen) {
    const std::string path = testing::TempDir() + "sink.cast";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string title = "vorn - \"quoted\" title";
    {
        CastSink sink(out, title, term::ColourMode::Ansi16, 30);
        CellScreen screen = screenOf(0x4EB1);
        EXPECT_TRUE(sink.frame(10, screen));
        EXPECT_TRUE(sink.frame(20, screen));
        screen[123] = 0x0722;
        EXPECT_TRUE(sink.frame(30, screen));
        sink.finish();
    }
    std::fclose(out);
    const std::string cast = slurp(path);
    EXPECT_TRUE(cast.starts_with(
        "{\"version\": 2, \"width\": 80, \"height\": 50, \"title\": \"vorn - \\\"quoted\\\" title\"}\n"
        "[0.000, \"o\", \"\\u001b[0m\\u001b[H\\u001b[2J\\u001b[?25l\"]\n[0.010, \"o\", \""));
    EXPECT_NE(cast.find("\n[0.030, \"o\", \""), std::string::npos);
    EXPECT_EQ(cast.find("[0.020"), std::string::npos);
    // It ends with the colours reset and the cursor shown.
    EXPECT_TRUE(cast.ends_with("\n[0.031, \"o\", \"\\u001b[0m\\u001b[?25h\"]\n"));
    const CastCheck check = checkCast(path, title);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.events, "4\n");
}

// A screen that stands still at the end (the fade to black, the silence)
// prints nothing: the closing event still comes at the end of the show.
TEST(CastSink, LastsAsLongAsTheShow) {
    const std::string path = testing::TempDir() + "still.cast";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string title = "t";
    {
        CastSink sink(out, title, term::ColourMode::TrueColour, 130500);
        // This gives 13050 identical frames, and only the one at 10 prints. The checker counts 3
        // events: the opening, 10, and the closing at the show length, 130.500.
        for (std::uint32_t t = 10; t <= 130500; t += 10) EXPECT_TRUE(sink.frame(t, screenOf(0x0720)));
        sink.finish();
    }
    std::fclose(out);
    const std::string cast = slurp(path);
    EXPECT_NE(cast.find("\n[0.010, \"o\", \""), std::string::npos);
    EXPECT_TRUE(cast.ends_with("\n[130.500, \"o\", \"\\u001b[0m\\u001b[?25h\"]\n"));
    const CastCheck check = checkCast(path, title);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.events, "3\n");
}

TEST(ScreenPicture, DrawsGlyphsShadesAndBlocksInPaletteColours) {
    struct Case {
        std::uint8_t code;
        int foregroundPixels;  // of 96
    };
    // Codes 0, 32, 1 and 200 light no pixel, the shades 176 to 178 light 24, 48 and 72 of the 96,
    // and 219 lights all of them. The half blocks 220 to 223 light 48 each.
    const std::vector<Case> cases{{0, 0},     {32, 0},    {1, 0},     {200, 0},   {176, 24}, {177, 48},
                                  {178, 72},  {219, 96},  {220, 48},  {223, 48},  {221, 48}, {222, 48}};
    for (const Case& c : cases) {
        // Foreground bright red on blue.
        const std::vector<std::uint8_t> rgb = drawScreen(screenOf(static_cast<Cell>(0x1C00 | c.code)));
        // 80 columns of 8 pixels by 50 rows of 12 pixels give 640 x 600, at 3 bytes a pixel.
        ASSERT_EQ(rgb.size(), 640u * 600u * 3u);
        int red = 0, blue = 0;
        // Samples the cell in column 1, row 1: pixels x 8 to 15 and y 12 to 23.
        for (int y = 12; y < 24; ++y)
            for (int x = 8; x < 16; ++x) {
                const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
                red += p[0] == 255 && p[1] == 0 && p[2] == 0;
                blue += p[0] == 0 && p[1] == 0 && p[2] == 128;
            }
        EXPECT_EQ(red, c.foregroundPixels) << int(c.code);
        // Every pixel of the cell is either the foreground or the background colour, none blended.
        EXPECT_EQ(red + blue, 96) << int(c.code);
    }
    // The lower half block fills rows 6 to 11; the left half columns 0 to 3.
    EXPECT_EQ(glyphRow(220, 5), 0x00);
    EXPECT_EQ(glyphRow(220, 6), 0xFF);
    EXPECT_EQ(glyphRow(221, 0), 0x0F);
}

TEST(ScreenPicture, TakesPrintableCharactersFromTheGlyphSet) {
    CellScreen screen = screenOf(0x0000);
    const int column = 79, row = 49;
    screen[row * 80 + column] = 0x7F00 | 'g';  // white on grey
    const std::vector<std::uint8_t> rgb = drawScreen(screen);
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 8; ++c) {
            // The cell at column 79, row 49 covers picture rows 588 to 599 and columns 632 to 639.
            // Only the red channel is checked: 255 where the glyph bit is set and palette entry
            // 7's red elsewhere.
            const std::uint8_t* p =
                &rgb[((static_cast<std::size_t>(row) * 12 + r) * 640 + column * 8 + c) * 3];
            const bool set = (glyphBitmaps['g' - 32][r] >> c) & 1;
            EXPECT_EQ(p[0], set ? 255 : TFX_Palette[7].red) << r << "," << c;
        }
    // For the printable codes 32 to 126, glyphRow must return exactly the glyph set's rows.
    for (int code = 32; code <= 126; ++code)
        for (int r = 0; r < 12; ++r) ASSERT_EQ(glyphRow(static_cast<std::uint8_t>(code), r), glyphBitmaps[code - 32][r]);
}

// The canvas's drawing: RGBA with the RGB picture's colours, and a redraw of
// only the changed cells that leaves the block as a whole drawing would.
TEST(ScreenPicture, RedrawsOnlyChangedCellsToTheWholeDrawing) {
    std::vector<CellScreen> screens(3);
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential sequence, each cell taking bits 16 to 31 of the next state,
    // so every run draws the same screen.
    for (Cell& cell : screens[0]) cell = static_cast<Cell>((seed = seed * 1103515245u + 12345u) >> 16);
    screens[1] = screens[0];
    screens[1][0] ^= 0x0100;                  // top left: colour only
    screens[1][49 * 80 + 79] = 0x4F00 | 219;  // bottom right
    // The three changed cells sit at the top left, the bottom right and column 30, row 20, so
    // their box spans the whole screen.
    screens[1][20 * 80 + 30] = 0x0000;
    screens[2] = screens[1];                  // nothing changed

    auto block = std::make_unique<std::array<std::uint8_t, kPictureBytesRgba>>();
    drawScreenRgba(screens[0], *block);
    const std::vector<std::uint8_t> rgb = drawScreen(screens[0]);
    // Each RGBA pixel repeats the RGB picture's three bytes and adds an alpha of 0xFF.
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        ASSERT_EQ(std::memcmp(&rgb[i * 3], &(*block)[i * 4], 3), 0) << i;
        ASSERT_EQ((*block)[i * 4 + 3], 0xFF) << i;
    }

    // The box is in cells, with right and bottom exclusive: a change in every corner gives 0..80
    // by 0..50.
    const CellBox box = drawChangesRgba(screens[1], screens[0], *block);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 80);
    EXPECT_EQ(box.bottom, 50);
    auto whole = std::make_unique<std::array<std::uint8_t, kPictureBytesRgba>>();
    drawScreenRgba(screens[1], *whole);
    // Redrawing only the changed cells must leave the block equal to a fresh whole drawing of the
    // new screen.
    EXPECT_TRUE(*block == *whole);

    EXPECT_TRUE(drawChangesRgba(screens[2], screens[1], *block).empty());
    screens[2][20 * 80 + 30] = 0x2E00 | 'x';
    // One cell at column 30, row 20 gives the box 30..31 by 20..21.
    const CellBox one = drawChangesRgba(screens[2], screens[1], *block);
    EXPECT_EQ(one.left, 30);
    EXPECT_EQ(one.top, 20);
    EXPECT_EQ(one.right, 31);
    EXPECT_EQ(one.bottom, 21);
    drawScreenRgba(screens[2], *whole);
    EXPECT_TRUE(*block == *whole);
}

TEST(PngSink, KeepsTheLastFrameAtOrBeforeTheTime) {
    const std::string path = testing::TempDir() + "shot.png";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    {
        PngSink sink(out, 20);
        EXPECT_TRUE(sink.frame(10, screenOf(0x09DB)));
        EXPECT_TRUE(sink.frame(20, screenOf(0x0ADB)));
        // The frame at 30 is past the time of 20, so the sink returns false and keeps the frame at
        // 20.
        EXPECT_FALSE(sink.frame(30, screenOf(0x0CDB)));
        sink.finish();
    }
    std::fclose(out);
    int width = 0, height = 0, channels = 0;
    // The request forces 3 channels, while channels reports what the file itself stores; 3 means
    // RGB without alpha.
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(channels, 3);
    // Bright green: the frame at 20.
    EXPECT_EQ((std::array<int, 3>{pixels[0], pixels[1], pixels[2]}), (std::array<int, 3>{0, 255, 0}));
    stbi_image_free(pixels);
}

TEST(Recorder, WritesEveryFrameAsCellsToTheStandardOutputOrAFile) {
    WorkDir dir(shortMusic(), true);
    // "--out -" writes to standard output, which the shell sends to frames.bin. Steps of 7 and 13
    // repeat: 7, 20, 27, 40, 47, then 60, which passes 50.
    ASSERT_EQ(record("--step 7,13 --until 50 --out - > frames.bin").status, 0);
    const Bytes b = readFile("frames.bin");
    ASSERT_EQ(b.size(), 6 * CellsSink::kFrameBytes);
    std::vector<std::uint32_t> times;
    for (std::size_t at = 0; at < b.size(); at += CellsSink::kFrameBytes) times.push_back(le32(b, at));
    // The step to 60 goes past the end: that frame is drawn for the end, 50.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{7, 20, 27, 40, 47, 50}));

    // Music that ends before it starts gives no frame, and the run still ends.
    ASSERT_EQ(record("--until 0 --out none.bin").status, 0);
    EXPECT_EQ(readFile("none.bin").size(), 0u);

    // Without --until, or with one past the end, the music's own length
    // (200 ms) ends the run.
    for (const std::string until : {"", "--until 2147483647"}) {
        // At the default 10 ms step, 200 ms of music gives frames at 10, 20 and so on up to 200:
        // 20 frames.
        ASSERT_EQ(record(until + " --out own.bin").status, 0) << until;
        EXPECT_EQ(readFile("own.bin").size(), 20 * CellsSink::kFrameBytes) << until;
    }
}

TEST(Recorder, WritesACastAndAPicture) {
    WorkDir dir(shortMusic(), true);
    // With no --until the whole 200 ms is recorded, and the checker expects the show's title in
    // the cast.
    ASSERT_EQ(record("--format cast --truecolor --out run.cast").status, 0);
    EXPECT_EQ(shell(PW_CHECK_CAST " run.cast 'vorn - Paint It Warm and Bright' > /dev/null"), 0);
    ASSERT_EQ(record("--format png --at 100 --out shot.png").status, 0);
    int width = 0, height = 0, channels = 0;
    // stbi_info returns 1 when it can read the header, which gives the size without decoding the
    // pixels.
    ASSERT_EQ(stbi_info("shot.png", &width, &height, &channels), 1);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 600);
}

TEST(Recorder, FailsWithOneLineAndLeavesTheOutputFileAlone) {
    struct Case {
        bool data;
        std::string args;
        std::string err;
    };
    // Each case runs in a fresh directory. data false passes no music bytes, so loading fails.
    // "--at 201" passes the 200 ms end, ">&-" closes standard output, and control bytes in an
    // argument show as \x escapes.
    const std::vector<Case> cases{
        {true, "--format jpeg --out x",
         "paintitwarm-record: --format must be cells, cast, png, mp4 or webm, not \"jpeg\"\n"},
        {true, "--format png --at 201 --out x",
         "paintitwarm-record: --at 201 is past the end of the music (200 ms)\n"},
        {true, "--format png --at 101 --until 100 --out x", "paintitwarm-record: --at 101 is after --until 100\n"},
        {true, "--step 1,x --out x", "paintitwarm-record: --step needs a comma-separated list of positive "
                                     "milliseconds, not \"1,x\"\n"},
        {true, "--out no/such/dir/x",
         "paintitwarm-record: cannot open no/such/dir/x for writing: No such file or directory\n"},
        {true, "--until 1000 --out /dev/full", "paintitwarm-record: cannot write /dev/full\n"},
        // A standard output the user closed is not a success.
        {true, "--until 50 --out - >&-", "paintitwarm-record: cannot write the standard output\n"},
        {true, "--until 50 >&-", "paintitwarm-record: cannot write the standard output\n"},
        // The presentation's message, then where the data were looked for
        // (@ stands for the working directory).
        {false, "--out x", "An error occured when loading data/music.ogg\npaintitwarm-record: no music.ogg in @/data nor in "},
        // Control bytes of an argument are quoted, never sent to the terminal.
        {true, "\"--bogus$(printf '\\033[2J\\r')\" --out x", "paintitwarm-record: unknown option --bogus\\x1b[2J\\x0d\n"},
    };
    for (const Case& c : cases) {
        WorkDir dir(c.data ? shortMusic() : Bytes{}, c.data);
        // x is filled beforehand and must still read "keep" afterwards, so a failed run never
        // truncates or replaces an existing output.
        writeFile("x", Bytes{'k', 'e', 'e', 'p'});
        const RecorderRun run = record(c.args + " < /dev/null");
        EXPECT_EQ(run.status, 1) << c.args;
        std::string err = c.err;
        // The working directory's path replaces the @ in the expected text.
        if (const std::size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, dir.path.string());
        // A message that ends in a newline is compared whole. The others are prefixes, followed by
        // the list of places searched, with exactly two lines in all.
        if (err.ends_with('\n')) {
            EXPECT_EQ(run.err, err);
        } else {
            EXPECT_TRUE(run.err.starts_with(err)) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
        }
        EXPECT_EQ(slurp("x"), "keep") << c.args;
    }
}

TEST(Recorder, RefusesToWriteOverADataFileByAnyName) {
    WorkDir dir(shortMusic(), true);
    // A hard link shares the file itself, so comparing names alone would not catch it. The refusal
    // message names the data file's own path, not the link.
    std::filesystem::create_hard_link("data/1.bmp", "linked.bmp");
    std::filesystem::create_symlink("data/font.bmp", "font-link.bmp");
    const Bytes music = readFile("data/music.ogg"), font = readFile("data/font.bmp"),
                picture = readFile("data/1.bmp");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"--out data/music.ogg", "data/music.ogg"},
        {"--format cast --out ./data/../data/font.bmp", "data/font.bmp"},
        {"--format png --at 10 --out linked.bmp", "data/1.bmp"},
        {"--out font-link.bmp", "data/font.bmp"},
    };
    for (const auto& [args, data] : cases) {
        const RecorderRun run = record(args);
        EXPECT_EQ(run.status, 1) << args;
        EXPECT_EQ(run.err, "paintitwarm-record: will not write over the data file " + data + "\n");
    }
    // Every refused run leaves the data files byte for byte as they were.
    EXPECT_EQ(readFile("data/music.ogg"), music);
    EXPECT_EQ(readFile("data/font.bmp"), font);
    EXPECT_EQ(readFile("data/1.bmp"), picture);
}

TEST(Recorder, WritesCellsAndPicturesToAPipeButNotToATerminal) {
    WorkDir dir(shortMusic(), true);
    // `script` gives the recorder a terminal as its standard output.
    const std::vector<std::pair<std::string, std::string>> refusals{
        {"--until 50", "binary frames"},
        {"--format png --at 50", "a binary picture"},
    };
    for (const auto& [args, what] : refusals) {
        // script -qec runs the recorder under a pseudo-terminal and passes on its exit code, so
        // status 1 and an empty tty.txt show the refusal printed nothing to the terminal.
        EXPECT_EQ(shell("script -qec '" + std::string(PW_RECORD_EXE) + " " + args +
                        " 2>stderr.txt' /dev/null > tty.txt"),
                  1)
            << args;
        EXPECT_EQ(slurp("stderr.txt"),
                  "paintitwarm-record: will not write " + what + " to a terminal: give --out FILE or a pipe\n");
        EXPECT_EQ(slurp("tty.txt"), "");
    }
    // Through a pipe the output is accepted: --until 50 at 10 ms steps gives the 5 frames at 10 to
    // 50.
    EXPECT_EQ(shell(std::string(PW_RECORD_EXE) + " --until 50 | wc -c > bytes.txt"), 0);
    EXPECT_EQ(slurp("bytes.txt"), std::to_string(5 * CellsSink::kFrameBytes) + "\n");
}

TEST(Recorder, ReplacesTheFileALinkNamesAndKeepsItsMode) {
    WorkDir dir(shortMusic(), true);
    writeFile("real.bin", Bytes{'o', 'l', 'd'});
    std::filesystem::permissions("real.bin", std::filesystem::perms(0640));
    std::filesystem::create_symlink("real.bin", "link.bin");
    // Writing through the link replaces the contents of real.bin, and the link itself stays a
    // link.
    ASSERT_EQ(record("--until 50 --out link.bin").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink("link.bin"));
    EXPECT_EQ(readFile("real.bin").size(), 5 * CellsSink::kFrameBytes);
    EXPECT_EQ(std::filesystem::status("real.bin").permissions(), std::filesystem::perms(0640));
    // A new file gets the mode the umask leaves.
    ASSERT_EQ(shell("umask 027; " + std::string(PW_RECORD_EXE) + " --until 50 --out new.bin"), 0);
    // A new file asks for 0666, and the umask 027 clears bits from it: 0666 & ~027 = 0640.
    EXPECT_EQ(std::filesystem::status("new.bin").permissions(), std::filesystem::perms(0640));
    // A link that names nothing is refused, not replaced by a file.
    std::filesystem::create_symlink("nowhere/x.bin", "dangling.bin");
    const RecorderRun dangling = record("--until 50 --out dangling.bin");
    EXPECT_EQ(dangling.status, 1);
    EXPECT_EQ(dangling.err, "paintitwarm-record: cannot follow the link dangling.bin: No such file or directory\n");
    EXPECT_TRUE(std::filesystem::is_symlink("dangling.bin"));
    // The listing must hold exactly these six names, so no temporary or partial file is left
    // behind.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"dangling.bin", "data", "link.bin", "new.bin", "real.bin", "stderr.txt"}));
}
