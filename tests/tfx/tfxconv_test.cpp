// tfxconv end to end: fixture pictures written with stb_image_write, the tool
// run as a process, its output compared with converting the same pixels
// directly.

#include <gtest/gtest.h>

#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/printable.h"
#include "term/text_encoding.h"
#include "declared_bmp.h"
#include "temp_folder_test.h"
#include "test_support.h"
#include "tfx/converter_set.h"
#include "tfxconv/tfxconv.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one run of the tool as a process: its exit status, or -1 when it did not exit
// normally, and all it wrote to standard output and to standard error.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes, opened in binary so no line ends are translated. A file that
// cannot be opened yields an empty string, so absent output compares equal to "".
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tool as a shell command, in the locale `locale` and with no terminal
// named for its colours: they follow TERM and COLORTERM wherever the output
// goes, and the expected texts are those of a tool told nothing.
std::string toolCommand(const std::string& locale = "C.UTF-8") {
    // TFXCONV_PATH is a string literal joined to the quotes at compile time, so the path sits
    // inside single quotes. `env -u` drops both variables for the child alone, and LC_ALL
    // overrides every other locale variable.
    return "env -u TERM -u COLORTERM LC_ALL=" + locale + " '" TFXCONV_PATH "'";
}

// Each test works in the folder `dir` from TempFolderTest. run() reuses the same stdout and stderr
// files there, so each call overwrites what the last one wrote.
class TfxconvTest : public tfxtest::TempFolderTest {
protected:

    // Runs the tool with the locale `locale`; arguments are quoted for the shell.
    Result run(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8") {
        std::string command = toolCommand(locale);
        // Each argument goes inside single quotes, so spaces and shell characters in paths and
        // option values reach the tool unchanged.
        for (const std::string& a : args) command += " '" + a + "'";
        // Both streams go to files and are read back once the command has ended, so the texts are
        // compared whole.
        command += " > '" + (dir / "stdout").string() + "' 2> '" + (dir / "stderr").string() + "'";
        // std::system returns a wait status, not the exit code itself, so it is decoded below.
        const int raw = std::system(command.c_str());
        // WIFEXITED is false when the tool was ended by a signal. The status is then -1, which no
        // test expects, so such an end fails every status check.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "stdout"), readFile(dir / "stderr")};
    }

    // Writes pixels as a PNG or BMP file (3 channels) and returns its path.
    std::string writePicture(const std::string& name, int width, int height, const std::vector<Pixel>& pixels) {
        // Pixel keeps channel c at bit 8*c: red in the low byte, then green, then blue. The loop
        // unpacks that into the R, G, B byte order stb_image_write takes; 0x0088FF, for example,
        // gives 255, 136, 0.
        std::vector<unsigned char> rgb(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<unsigned char>(pixels[i] >> (8 * c));
        }
        const std::string path = (dir / name).string();
        // Only a name ending in ".png" with at least one character before it picks PNG. Every
        // other name, ".bmp" included, is written as BMP.
        const bool png = name.size() > 4 && name.substr(name.size() - 4) == ".png";
        // The PNG row stride is width * 3 because the rows are packed with no padding between
        // them. stbi_write_bmp takes no stride argument.
        const int ok = png ? stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3)
                           : stbi_write_bmp(path.c_str(), width, height, 3, rgb.data());
        // A zero return means the write failed. The failure is recorded, but the path is still
        // returned, so the run that follows reports its own error as well.
        EXPECT_NE(ok, 0) << path;
        return path;
    }
};

// Maps the tool's converter names to the shared set from tfxtest::converters(). Any name other
// than the first three, "colascii" among them, gets the coloured ASCII converter.
TFX_TCConverter* converterNamed(const std::string& name) {
    TFX_ConverterSet& set = tfxtest::converters();
    if (name == "block") return set.blockColor.get();
    if (name == "halfblock") return set.halfBlockColor.get();
    if (name == "ascii") return set.asciiArt.get();
    return set.colAsciiArt.get();
}

// The reference the tool is held to: the chosen converter run straight on the pixels, with no
// scaling, into a zeroed screen starting at cell 0,0. A density other than 1, 2 or 4 converts
// nothing and leaves every cell zero.
CellScreen convertDirectly(const std::string& converter, int density, const std::vector<Pixel>& pixels, int width,
                           int height) {
    CellScreen cells{};
    TFX_TCConverter* c = converterNamed(converter);
    // The source rectangle covers the whole picture and the row stride is its width, so the pixels
    // must be packed row after row with no gaps.
    const SourceRect rect{0, 0, width, height};
    if (density == 1) c->convert1x1(pixels.data(), rect, width, 0, 0, cells.data());
    if (density == 2) c->convert2x2(pixels.data(), rect, width, 0, 0, cells.data());
    if (density == 4) c->convert4x4(pixels.data(), rect, width, 0, 0, cells.data());
    return cells;
}

// The byte form of the cells format: every cell of the screen, used or not, as two bytes with its
// low byte first. A cell 0x1F41 gives 0x41, then 0x1F.
std::string cellBytes(const CellScreen& cells) {
    std::string bytes;
    for (Cell c : cells) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Area averaging as the tool does it, on the three channels.
std::vector<Pixel> boxResize(const std::vector<Pixel>& pixels, int width, int height, int toWidth, int toHeight) {
    // Unpacks the pixels the same way as writePicture, channel c from bit 8*c.
    std::vector<unsigned char> in(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (int c = 0; c < 3; ++c) in[3 * i + c] = static_cast<unsigned char>(pixels[i] >> (8 * c));
    }
    std::vector<unsigned char> out(static_cast<std::size_t>(toWidth) * toHeight * 3);
    // A box filter with clamped edges in linear colour space averages the plain byte values with
    // no gamma step. The tool's output is expected to match this byte for byte.
    stbir_resize_uint8_generic(in.data(), width, height, width * 3, out.data(), toWidth, toHeight, toWidth * 3, 3,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    std::vector<Pixel> scaled(static_cast<std::size_t>(toWidth) * toHeight);
    // The result is repacked through tfxtest::rgb, so it compares with pixels made the same way.
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = tfxtest::rgb(out[3 * i], out[3 * i + 1], out[3 * i + 2]);
    return scaled;
}

// The expected terminal text: a full block, or a symbol in the colour under
// it, as a space on its colour; each colour set where it changes (a space
// needs no foreground); the terminal's own colours restored at the end of a
// line that changed them.
std::string ansiText(const CellScreen& cells, int columns, int rows, term::Charset charset, term::ColourMode mode) {
    // The text is built row by row, for `rows` rows of `columns` cells, read from a screen 80
    // cells wide.
    std::string text;
    for (int y = 0; y < rows; ++y) {
        // Both colours start unknown on each row, so the first cell of a row always sets its
        // background. It also sets its foreground, unless it is shown as a space.
        int fg = -1;  // the terminal's own
        int bg = -1;
        for (int x = 0; x < columns; ++x) {
            // Cell layout as read here: the character code in bits 0-7, the foreground in bits
            // 8-11 and the background in bits 12 and up.
            const Cell c = cells[static_cast<std::size_t>(y * 80 + x)];
            const int code = c & 0xFF;
            int cellFg = c >> 8 & 15;
            int cellBg = c >> 12;
            // Codes 0, 32 and 255 draw no glyph. Such a cell is a space on its background, and its
            // foreground is never set.
            const bool blank = code == 0 || code == ' ' || code == 255;
            bool space = blank;
            // A full block (code 219), or a glyph whose two colours match, looks the same as a
            // space on the foreground colour, so it is written that way. For example, code 219
            // with foreground 4 and background 1 becomes a space with background 4.
            if (!blank && (code == 219 || cellFg == cellBg)) {
                space = true;
                cellBg = cellFg;
            }
            std::string codes;
            // The foreground is written only when it differs from the last one set on this row,
            // and never for a space.
            if (!space && cellFg != fg) {
                term::appendColourParameters(codes, cellFg, false, mode);
                fg = cellFg;
            }
            if (cellBg != bg) {
                // Both parameters share one escape sequence, separated by ';', as in ESC[94;44m.
                if (!codes.empty()) codes += ';';
                term::appendColourParameters(codes, cellBg, true, mode);
                bg = cellBg;
            }
            if (!codes.empty()) text += "\x1b[" + codes + "m";
            // glyphBytes gives the character in the chosen charset, so in UTF-8 one cell may take
            // several bytes.
            text += space ? std::string(" ") : std::string(term::glyphBytes(static_cast<std::uint8_t>(code), charset));
        }
        // The reset is written only at the end of a row that set some colour.
        text += fg >= 0 || bg >= 0 ? "\x1b[0m\n" : "\n";
    }
    return text;
}

TEST_F(TfxconvTest, ConvertsASmallPngAndBmpInEveryMode) {
    // Sizes every density divides, asked for cell for cell at a square cell
    // shape: the pixels reach the converter as they are.
    constexpr int kWidth = 36;
    constexpr int kHeight = 24;
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(kWidth, kHeight, 30, 9);
    // The same pixels, saved as PNG and as BMP, must each match the direct conversion for all four
    // converters at all three densities. This holds in the cells format and as text in 16 and in
    // 24-bit colour.
    for (const std::string& file : {writePicture("small.png", kWidth, kHeight, pixels),
                                    writePicture("small.bmp", kWidth, kHeight, pixels)}) {
        for (const std::string converter : {"block", "halfblock", "ascii", "colascii"}) {
            for (const int density : {1, 2, 4}) {
                SCOPED_TRACE(file + " " + converter + " " + std::to_string(density));
                const CellScreen expected = convertDirectly(converter, density, pixels, kWidth, kHeight);
                const std::string d = std::to_string(density);
                const std::string out = (dir / "out").string();
                // The size asked for is one cell per density x density block. Density 4 asks for
                // 9x6 cells, for example, so the picture is not scaled before conversion.
                const std::string size = std::to_string(kWidth / density) + "x" + std::to_string(kHeight / density);

                // With --out, all output goes to the file, so standard output and standard error
                // must both stay empty.
                Result r = run({"--converter", converter, "--density", d, "--size", size, "--cell-ratio", "1/1",
                                "--format", "cells", "--out", out, file});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(r.out.empty());
                EXPECT_TRUE(r.err.empty());
                EXPECT_EQ(readFile(out), cellBytes(expected));

                // A bare "1" is taken as the ratio 1/1. With no --out, and output that is not a
                // terminal, the text goes to standard output in 16 colours.
                r = run({"--converter", converter, "--density", d, "--size", size, "--cell-ratio", "1", file});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, ansiText(expected, kWidth / density, kHeight / density, term::Charset::Utf8,
                                          term::ColourMode::Ansi16));

                // The same run in --name=value form: 2/2 is another way to write a square cell,
                // "--out -" names standard output, and --truecolor switches to 24-bit colour
                // codes.
                r = run({"--converter=" + converter, "--density=" + d, "--size=" + size, "--cell-ratio=2/2",
                         "--truecolor", "--out", "-", file});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, ansiText(expected, kWidth / density, kHeight / density, term::Charset::Utf8,
                                          term::ColourMode::TrueColour));
            }
        }
    }
}

TEST_F(TfxconvTest, DefaultsAreSymbolsIn16ColoursAsAnsiEnlargedTo80ColumnsOfTallCells) {
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(20, 12, 10, 4);
    const std::string file = writePicture("p.png", 20, 12, pixels);
    // Runs with nothing but the file, so every choice is the tool's default.
    const Result r = run({file});
    ASSERT_EQ(r.status, 0) << r.err;
    // 20 x 12 pixels on cells twice as tall as wide: 80 x 24 cells.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 24);
    // Naming the default converter, colours and area gives the same text, with 80x50 as the area
    // used when the output is not a terminal.
    EXPECT_EQ(r.out, run({"--converter", "symbols", "--colors", "16", "--size", "80x50", file}).out);
    // The block converter at its default density two: 160 x 48 pixels.
    const Result block = run({"--converter", "block", file});
    ASSERT_EQ(block.status, 0) << block.err;
    // The block converter's text must equal converting a box-scaled 160x48 copy at density 2: 80
    // columns of 2 pixels and 24 rows of 2 pixels.
    EXPECT_EQ(block.out, ansiText(convertDirectly("block", 2, boxResize(pixels, 20, 12, 160, 48), 160, 48), 80, 24,
                                  term::Charset::Utf8, term::ColourMode::Ansi16));
}

TEST_F(TfxconvTest, CharactersFollowTheCharsetTheLocaleNames) {
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(20, 12, 10, 4);
    const std::string file = writePicture("p.png", 20, 12, pixels);
    // One reference serves all locales: the charset changes only the bytes written for each glyph,
    // not the cells.
    const CellScreen cells = convertDirectly("halfblock", 2, pixels, 20, 12);
    struct Case {
        const char* locale;
        term::Charset charset;
        char halfBlock;  // how one of the half blocks shows
    };
    // Per this table, the "C" locale still gives UTF-8 text. Its '\0' marks that there is no
    // single byte to look for.
    const Case cases[] = {{"C", term::Charset::Utf8, '\0'},
                          {"en_US.IBM437", term::Charset::Cp437, '\xDC'},
                          {"en_US.ISO-8859-1", term::Charset::Ascii, '_'}};
    for (const Case& c : cases) {
        // 10x6 cells at the default density 2 with square cells is exactly 20x12 pixels, so the
        // picture is not scaled.
        const Result r = run({"--converter", "halfblock", "--size", "10x6", "--cell-ratio", "1/1", file}, c.locale);
        ASSERT_EQ(r.status, 0) << c.locale << ": " << r.err;
        EXPECT_EQ(r.out, ansiText(cells, 10, 6, c.charset, term::ColourMode::Ansi16)) << c.locale;
        // This check runs only where the charset shows the half block as a single byte.
        if (c.halfBlock != '\0') {
            EXPECT_NE(r.out.find(c.halfBlock), std::string::npos) << c.locale;
        }
    }
}

TEST_F(TfxconvTest, ScalesATooLargePictureToFitKeepingItsShape) {
    constexpr int kWidth = 400;
    constexpr int kHeight = 120;
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(kWidth, kHeight, 20, 5);
    const std::string file = writePicture("wide.png", kWidth, kHeight, pixels);
    // Square cells in 80 x 50: 400 x 120 becomes 160 x 48 pixels, 80 x 24 cells.
    const std::vector<Pixel> scaled = boxResize(pixels, kWidth, kHeight, 160, 48);
    const CellScreen expected = convertDirectly("colascii", 2, scaled, 160, 48);

    // With --format cells and no --out, the bytes go to standard output, since it is not a
    // terminal here.
    const Result r = run({"--converter", "colascii", "--cell-ratio", "1/1", "--format", "cells", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cellBytes(expected));
    // Every cell from row 24 on stays zero, while the last cell of row 23 is set. The picture
    // therefore fills exactly 24 rows and all 80 columns of the 80-wide screen.
    for (int i = 24 * 80; i < 4000; ++i) ASSERT_EQ(expected[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_NE(expected[23 * 80 + 79], 0);

    const Result text = run({"--converter", "colascii", "--cell-ratio", "1/1", file});
    ASSERT_EQ(text.status, 0);
    // The text form writes only the picture's rows, one line each.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 24);
}

TEST(TfxconvFit, CellsKeepThePictureShapeOnScreenAndFillTheArea) {
    struct Case {
        int width, height, maxColumns, maxRows;
        double cellRatio;
        int columns, rows;
    };
    // Width-limited cases take every column, with rows = columns x height/width x cellRatio; for
    // 200x100 that is 80 x 0.5 x 0.5 = 20. Height-limited cases take every row, with columns =
    // rows x width/height / cellRatio; the icon gives 23 / 0.5 = 46, and 300x200 gives 30 x 1.5 /
    // 0.5 = 90, well inside 1000. One pixel gives 80 x 0.5 = 40 rows.
    for (const Case& c : {
             Case{200, 100, 80, 50, 0.5, 80, 20},     // 2:1 on cells twice as tall: 20 rows
             Case{400, 120, 80, 50, 1.0, 80, 24},     // square cells
             Case{160, 100, 80, 50, 1.0, 80, 50},     // exactly the area
             Case{100, 500, 80, 50, 1.0, 10, 50},     // tall: limited by the rows
             Case{48, 48, 80, 23, 0.5, 46, 23},       // a small icon fills the height
             Case{1, 1, 80, 50, 0.5, 80, 40},         // one pixel enlarged
             Case{5000, 3, 80, 50, 0.5, 80, 1},       // never below one row
             Case{1, 10000, 80, 50, 0.5, 1, 50},      // nor below one column
             Case{300, 200, 1000, 30, 0.5, 90, 30},   // a side left open
         }) {
        // The outputs start at zero, so a call that sets nothing shows up as a mismatch.
        int columns = 0;
        int rows = 0;
        tfxconv::fitCells(c.width, c.height, c.maxColumns, c.maxRows, c.cellRatio, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.width << "x" << c.height << " in " << c.maxColumns << "x" << c.maxRows;
        EXPECT_EQ(rows, c.rows) << c.width << "x" << c.height << " in " << c.maxColumns << "x" << c.maxRows;
    }
}

TEST_F(TfxconvTest, ABrokenFileGivesItsMessageAndStatusOne) {
    const fs::path broken = dir / "broken.png";
    // Plain text under a .png name: the decoder, not the name, must reject it.
    std::ofstream(broken) << "this is not a picture";
    const fs::path out = dir / "out.txt";
    // Even with --out given, no file may be created when the only picture fails.
    const Result r = run({"--out", out.string(), broken.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    // The error is a single line that names the file.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("broken.png"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));

    // A PNG cut short after its header.
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(30, 30, 10, 1);
    const std::string good = writePicture("cut.png", 30, 30, pixels);
    const std::string whole = readFile(good);
    // Only the first 40 bytes are kept. Reading then fails after it has begun, and the error must
    // still be one line with no output file.
    std::ofstream(good, std::ios::binary | std::ios::trunc) << whole.substr(0, 40);
    const Result cut = run({"--format", "cells", "--out", out.string(), good});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 1) << cut.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(TfxconvTest, AMissingFileOrBadOptionGivesOneLineAndStatusOne) {
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(8, 8, 0, 1);
    const std::string file = writePicture("ok.png", 8, 8, pixels);
    const std::string out = (dir / "out").string();
    // Each set breaks one rule: a zero, missing or extra size part, a width over 1000, a zero or
    // negative ratio, an unoffered colour count, an unknown converter, format or option, "-c"
    // followed by an option instead of a count, a missing file or missing value, two pictures in
    // cells format, five hex digits, or one column more than the 80-column cell screen. After
    // "--", "--out" is only a picture name, and no such file exists.
    const std::vector<std::vector<std::string>> bad = {
        {"--out", out, (dir / "missing.png").string()},
        {"--density", "3", "--out", out, file},
        {"--converter", "fancy", "--out", out, file},
        {"--format", "html", "--out", out, file},
        {"--bogus", "--out", out, file},
        {"--out", out},
        {file, "--density"},
        {"--size", "0x10", "--out", out, file},
        {"--size", "x", "--out", out, file},
        {"--size", "80x50x2", "--out", out, file},
        {"--size", "1001x", "--out", out, file},
        {"--cell-ratio", "0/1", "--out", out, file},
        {"--cell-ratio", "-1/2", "--out", out, file},
        {"--colors", "8", "--out", out, file},
        {"-c", "--out", out, file},
        {"-x", "--out", out, file},
        {"--converter", "symbols", "--colors", "2", "--out", out, file},
        {"--format", "cells", "--out", out, file, file},
        {"--bg", "#12345", "--out", out, file},
        {"--format", "cells", "--size", "81x50", "--out", out, file},
        {"--", "--out"},
    };
    // For every set the tool must exit with status 1, write nothing to standard output, give one
    // error line beginning "tfxconv: " and leave no output file.
    for (const auto& args : bad) {
        const Result r = run(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.status, 1) << joined;
        EXPECT_TRUE(r.out.empty()) << joined;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << ": " << r.err;
        // rfind at position 0 can match only at the start, so this checks a prefix.
        EXPECT_EQ(r.err.rfind("tfxconv: ", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(out)) << joined;
    }
}

TEST_F(TfxconvTest, APictureDeclaredTooLargeOrEmptyIsRefusedBeforeDecoding) {
    const fs::path out = dir / "out";
    // Each case gives a width and height for declaredBmp and the words the message must contain.
    // Both sides large, one side very large, or a zero height are all refused.
    for (const auto& [width, height, words] : {std::tuple{9000, 9000, "too large"}, std::tuple{40, 3000000, "too large"},
                                               std::tuple{20000, 1, "too large"}, std::tuple{4, 0, "no pixels"}}) {
        const fs::path file = dir / "declared.bmp";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << declaredBmp(width, height);
        // Each case overwrites the same file and checks that no output file appears.
        const Result r = run({"--out", out.string(), file.string()});
        EXPECT_EQ(r.status, 1) << width << "x" << height;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(TfxconvMessages, BytesOutsidePrintableAsciiAreEscaped) {
    EXPECT_EQ(printable("plain text"), "plain text");
    // A newline, escape, DEL and each byte of a two-byte UTF-8 character each become \x and two
    // lowercase hex digits. The '[' and the digits after the escape stay as they are.
    EXPECT_EQ(printable("a\nb\x1b[2J\x7f\xc3\xa9"), "a\\x0ab\\x1b[2J\\x7f\\xc3\\xa9");
    std::string out;
    std::string err;
    // An option value that carries a terminal control sequence is rejected with status 1. The
    // message must not pass the raw escape byte on.
    EXPECT_EQ(tfxconv::run({"--converter", "\x1b]0;title\x07"}, out, err), 1);
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    // The error is one line: its only newline is its last byte.
    EXPECT_EQ(err.find('\n'), err.size() - 1);
}

TEST(TfxconvOptions, DefaultsAndChoices) {
    // parseOptions fills `options` only on success, and ASSERT stops the test before a missing
    // value is dereferenced.
    const tfxconv::ParseResult plain = tfxconv::parseOptions({"a.png"});
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->converter, tfxconv::ConverterKind::Block);
    EXPECT_EQ(plain.options->density, 2);
    EXPECT_EQ(plain.options->format, tfxconv::OutputFormat::Auto);
    EXPECT_EQ(plain.options->colours, tfxconv::Colours::Detect);
    // The two "given" flags are false when the option is absent, and the ratio still holds its
    // default of 0.5.
    EXPECT_FALSE(plain.options->sizeGiven);
    EXPECT_EQ(plain.options->cellRatio, 0.5);
    EXPECT_FALSE(plain.options->cellRatioGiven);
    // The default background 0 is black.
    EXPECT_EQ(plain.options->background, 0u);
    EXPECT_EQ(plain.options->out, "");
    EXPECT_EQ(plain.options->images, std::vector<std::string>{"a.png"});

    // Mixes the space and = forms and uses the older --truecolor spelling for 24-bit colour.
    const tfxconv::ParseResult all = tfxconv::parseOptions(
        {"--converter", "colascii", "--density=4", "--format", "cells", "--truecolor", "--out", "x", "b.bmp"});
    ASSERT_TRUE(all.options);
    EXPECT_EQ(all.options->converter, tfxconv::ConverterKind::ColAscii);
    EXPECT_EQ(all.options->density, 4);
    EXPECT_EQ(all.options->format, tfxconv::OutputFormat::Cells);
    EXPECT_EQ(all.options->colours, tfxconv::Colours::TrueColour);
    EXPECT_EQ(all.options->out, "x");
    EXPECT_EQ(all.options->images, std::vector<std::string>{"b.bmp"});

    // The text format keeps its first name.
    using tfxconv::OutputFormat;
    for (const auto& [name, format] :
         {std::pair{"symbols", OutputFormat::Symbols}, std::pair{"ansi", OutputFormat::Symbols},
          std::pair{"sixel", OutputFormat::Sixel}, std::pair{"kitty", OutputFormat::Kitty},
          std::pair{"iterm", OutputFormat::Iterm}, std::pair{"auto", OutputFormat::Auto}}) {
        const tfxconv::ParseResult parsed = tfxconv::parseOptions({"--format", name, "a.png"});
        ASSERT_TRUE(parsed.options) << name;
        EXPECT_EQ(parsed.options->format, format) << name;
    }
}

// Columns and rows of terminal text: characters counted between the colour
// sequences of each line.
std::pair<int, int> textSize(const std::string& text) {
    // `rows` counts newlines and `widest` keeps the longest line, so a last line with no newline
    // is not counted.
    int rows = 0;
    int widest = 0;
    int columns = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // An escape sequence is skipped up to its closing 'm', which ends every colour sequence
        // written here.
        if (byte == 0x1b) {
            i = text.find('m', i);
        } else if (byte == '\n') {
            ++rows;
            widest = std::max(widest, columns);
            columns = 0;
        } else if ((byte & 0xC0) != 0x80) {
            ++columns;
        }
    }
    return {widest, rows};
}

// Runs the tool in-process with a chosen Environment instead of as a process. It also checks that
// status 0 comes with empty error text and that a failure comes with some.
std::string runIn(const std::vector<std::string>& args, const tfxconv::Environment& environment, int& status) {
    std::string out;
    std::string err;
    status = tfxconv::run(args, environment, out, err);
    EXPECT_EQ(status == 0, err.empty()) << err;
    return out;
}

TEST_F(TfxconvTest, PicturesFillTheAreaInTheShapeTheyHaveOnScreen) {
    // The ASSERT stops the test where the C.UTF-8 locale is not available.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);  // characters counted as UTF-8
    // A default Environment stands for output to a pipe, with nothing known about a terminal.
    tfxconv::Environment pipe;
    tfxconv::Environment terminal;
    terminal.outputIsTerminal = true;
    terminal.terminalColumns = 100;
    terminal.terminalRows = 30;
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::string> options;
        const tfxconv::Environment& environment;
        int columns, rows;
    };
    // Worked numbers at the default ratio 1/2. In 80x50, 200x50 gives 80 x 50/200 x 0.5 = 10 rows,
    // and 3x2 gives 80 x 2/3 x 0.5 = 26.7, rounded to 27. The 100x30 terminal leaves one row free:
    // 50x200 gets 29 rows and 29 x 0.25 / 0.5 = 14.5, rounded to 15 columns. 200x50 there gets 100
    // columns and 12.5 rows, rounded to 13.
    const std::vector<Case> cases = {
        {"wide, not a terminal: 80x50", 200, 50, {}, pipe, 80, 10},
        {"tall", 50, 200, {}, pipe, 25, 50},
        {"tiny, enlarged", 3, 2, {}, pipe, 80, 27},
        {"tiny at density 4", 1, 1, {"--density", "4"}, pipe, 80, 40},
        {"the terminal less a row", 50, 200, {}, terminal, 15, 29},
        {"wide in the terminal", 200, 50, {}, terminal, 100, 13},
        {"columns only", 200, 50, {"--size", "40x"}, terminal, 40, 5},
        {"rows only", 200, 50, {"--size", "x4"}, pipe, 32, 4},
        {"both", 100, 100, {"--size", "30x10"}, terminal, 20, 10},
        {"another cell shape", 200, 50, {"--cell-ratio", "3/5"}, pipe, 80, 12},
        {"written to a file", 200, 50, {"--out", (dir / "o.txt").string()}, terminal, 80, 10},
    };
    // With one side given, the other follows the picture: "x4" gives 4 x 4 / 0.5 = 32 columns.
    // "30x10" on a square picture is held by the rows, giving 10 / 0.5 = 20 columns. Written to a
    // file, the terminal's size is not used, so the pipe's 80x50 applies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the picture's size matters here, and the file is rewritten for each case.
        const std::string file = writePicture("p.png", c.width, c.height,
                                              tfxtest::randomPixels(static_cast<std::size_t>(c.width * c.height), 1));
        std::vector<std::string> args = c.options;
        args.push_back(file);
        int status = 0;
        std::string out = runIn(args, c.environment, status);
        ASSERT_EQ(status, 0);
        // With --out, standard output stays empty, so the text is read from the file instead.
        if (out.empty()) out = readFile(dir / "o.txt");
        EXPECT_EQ(textSize(out), std::make_pair(c.columns, c.rows));
    }
}

TEST_F(TfxconvTest, StandardInputGivesWhatTheFileGives) {
    const std::string file = writePicture("p.png", 64, 40, tfxtest::noisyGradient(64, 40, 20, 3));
    // The text from the named file is the reference both standard-input runs must reproduce byte
    // for byte.
    const Result fromFile = run({"--converter", "halfblock", file});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    // Through a pipe, and as a redirected file.
    const std::string command = "cat '" + file + "' | " + toolCommand() + " --converter halfblock - > '" +
                                (dir / "piped").string() + "'";
    // Here "-" reads standard input through cat and a pipe. The pipeline's exit status is the
    // tool's, since it comes last.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(dir / "piped"), fromFile.out);
    const std::string redirected = toolCommand() + " --converter halfblock -- - < '" + file +
                                   "' > '" + (dir / "redirected").string() + "'";
    // "--" ends the options, so the "-" after it still names standard input, here a file
    // redirected in.
    ASSERT_EQ(std::system(redirected.c_str()), 0);
    EXPECT_EQ(readFile(dir / "redirected"), fromFile.out);
    // A terminal as standard input would wait for a picture typed in.
    tfxconv::Environment typing;
    typing.inputIsTerminal = true;
    std::string out;
    std::string err;
    EXPECT_EQ(tfxconv::run({"-"}, typing, out, err), 1);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Binary cells would reach a terminal as control codes: they need a file.
TEST_F(TfxconvTest, CellsAreNotWrittenToATerminal) {
    const std::string file = writePicture("p.png", 8, 8, tfxtest::noisyGradient(8, 8, 0, 1));
    tfxconv::Environment terminal;
    terminal.outputIsTerminal = true;
    std::string out;
    std::string err;
    // With the output on a terminal, the cells format is refused with one line and nothing
    // written.
    EXPECT_EQ(tfxconv::run({"--format", "cells", file}, terminal, out, err), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    const std::string written = (dir / "cells").string();
    // The same run succeeds through --out. The file holds 8000 bytes, two per cell as cellBytes
    // lays them out, for the whole cell screen.
    EXPECT_EQ(tfxconv::run({"--format", "cells", "--out", written, file}, terminal, out, err), 0) << err;
    EXPECT_EQ(readFile(written).size(), 8000u);
}

TEST_F(TfxconvTest, TransparentPixelsShowTheBackground) {
    struct Case {
        const char* what;
        std::array<unsigned char, 4> rgba;
        const char* background;
        Pixel expected;  // the opaque pixel that must give the same cells
    };
    // Each clear picture is 4x4 of one RGBA pixel, and `expected` is what blending it gives. Alpha
    // 0 leaves only the background, with black when --bg is absent. "#f80" repeats each digit to
    // ff8800, which is 0x0088FF with red in the low byte. Half red over blue gives (255·128 + 127)
    // / 255 = 128 red and (255·127 + 127) / 255 = 127 blue.
    for (const Case& c : {
             Case{"hidden green over the default black", {0, 255, 0, 0}, nullptr, 0x000000},
             Case{"hidden green over white", {0, 255, 0, 0}, "white", 0xFFFFFF},
             Case{"hidden green over #RGB", {0, 255, 0, 0}, "#f80", 0x0088FF},
             Case{"half red over blue", {255, 0, 0, 128}, "#0000ff", tfxtest::rgb(128, 0, 127)},
             Case{"opaque stays", {10, 200, 30, 255}, "ffffff", tfxtest::rgb(10, 200, 30)},
         }) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> rgba;
        for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), c.rgba.begin(), c.rgba.end());
        const std::string clear = (dir / "clear.png").string();
        // The stride is 16 bytes: 4 pixels of 4 bytes per row.
        ASSERT_NE(stbi_write_png(clear.c_str(), 4, 4, 4, rgba.data(), 16), 0);
        const std::string opaque = writePicture("opaque.png", 4, 4, std::vector<Pixel>(16, c.expected));
        std::vector<std::string> args = {"--format", "cells", "--converter", "colascii"};
        // "ffffff" without '#' is accepted too, as the opaque case shows.
        if (c.background != nullptr) args.insert(args.end(), {"--bg", c.background});
        std::vector<std::string> plain = args;
        args.push_back(clear);
        plain.push_back(opaque);
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Equal cells show that the clear picture was blended onto the background before
        // conversion, so it converts exactly like the opaque one.
        EXPECT_EQ(r.out, run(plain).out);
    }
    // WebP and TIFF with alpha give what the PNG with the same pixels gives.
    std::vector<unsigned char> rgba;
    // Alpha i·4 + 3 runs from 3 to 255 over the 64 pixels, so each pixel has its own opacity and
    // the last is fully opaque. Red rises and blue falls across them.
    for (int i = 0; i < 64; ++i) {
        rgba.insert(rgba.end(), {static_cast<unsigned char>(i * 4), 200, static_cast<unsigned char>(255 - i * 3),
                                 static_cast<unsigned char>(i * 4 + 3)});
    }
    const std::string png = (dir / "alpha.png").string();
    ASSERT_NE(stbi_write_png(png.c_str(), 8, 8, 4, rgba.data(), 32), 0);
    std::uint8_t* webp = nullptr;
    // The lossless encoder keeps every value, so the WebP decodes to the same RGBA bytes as the
    // PNG. WebPFree releases the buffer the library allocated.
    const std::size_t webpSize = WebPEncodeLosslessRGBA(rgba.data(), 8, 8, 32, &webp);
    ASSERT_GT(webpSize, 0u);
    std::ofstream(dir / "alpha.webp", std::ios::binary)
        .write(reinterpret_cast<const char*>(webp), static_cast<std::streamsize>(webpSize));
    WebPFree(webp);
    const std::string tif = (dir / "alpha.tif").string();
    // A plain 8-bit RGBA TIFF whose fourth sample is marked as unassociated alpha, the same kind
    // of alpha a PNG carries. Each row is 32 bytes, 8 pixels of 4.
    TIFF* tiff = TIFFOpen(tif.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const std::uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &unassociated);
    for (std::uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tiff, rgba.data() + y * 32, y, 0);
    TIFFClose(tiff);
    // Each pixel laid over the background: exact from PNG and WebP; TIFF's
    // library hands out colours already multiplied by alpha, rounded once more.
    for (const Pixel background : {Pixel{0}, Pixel{0xFFFFFF}, tfxtest::rgb(0x30, 0x80, 0xC0)}) {
        SCOPED_TRACE(background);
        for (const auto& [file, slack] : {std::pair{png, 0}, std::pair{(dir / "alpha.webp").string(), 0},
                                          std::pair{tif, 1}}) {
            SCOPED_TRACE(file);
            const std::string bytes = readFile(file);
            // readPicture is called directly on the file's bytes with the background passed in, so
            // the blended pixels themselves can be checked.
            tfxconv::ByteSource source(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            tfxconv::Picture picture;
            std::string error;
            ASSERT_TRUE(tfxconv::readPicture(source, file, background, picture, error)) << error;
            ASSERT_EQ(picture.pixels.size(), 64u);
            for (std::size_t i = 0; i < 64; ++i) {
                const unsigned alpha = rgba[4 * i + 3];
                for (int c = 0; c < 3; ++c) {
                    const int under = static_cast<int>(background >> (8 * c) & 0xFF);
                    // Each channel is blended with rounding: (colour·alpha + background·(255 −
                    // alpha) + 127) / 255. Pixel 0 over white, with red 0 and alpha 3, gives (0 +
                    // 255·252 + 127) / 255 = 252.
                    const int expected = static_cast<int>((rgba[4 * i + c] * alpha + under * (255 - alpha) + 127) / 255);
                    const int got = static_cast<int>(picture.pixels[i] >> (8 * c) & 0xFF);
                    ASSERT_LE(std::abs(got - expected), slack) << "pixel " << i << " channel " << c;
                }
            }
        }
    }

    // A GIF's transparent colour: one pixel, white but transparent.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00\x00\x00\x00"
                          "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                          43);
    std::ofstream(dir / "clear.gif", std::ios::binary) << gif;
    // 0x0000FF is red, since red sits in the low byte. The clear GIF laid on --bg red must give
    // the same cells as this opaque red pixel.
    const std::string red = writePicture("red.png", 1, 1, {0x0000FF});
    const Result overRed = run({"--format", "cells", "--bg", "#ff0000", (dir / "clear.gif").string()});
    ASSERT_EQ(overRed.status, 0) << overRed.err;
    EXPECT_EQ(overRed.out, run({"--format", "cells", red}).out);
}

// Every kind of PNM, binary or plain text, against a PNG of the same pixels.
TEST_F(TfxconvTest, PnmOfEveryKindGivesWhatThePngOfItsPixelsGives) {
    const Pixel red = tfxtest::rgb(255, 0, 0);
    const Pixel grey = tfxtest::rgb(136, 136, 136);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Pixel> pixels;  // 3 x 2
    };
    // Each case is a 3x2 picture with the colours it must read as. In the plain grey case, with a
    // maximum of 15, the value 8 scales to 8·255/15 = 136, the grey used here, and 15 to white.
    const std::vector<Case> cases = {
        {"plain bitmap, digits run together", "P1\n# a comment\n3 2\n10 1\n010", {0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF}},
        {"plain grey of 15 steps", "P2 3 2 15 0 8 15\n15 8 0", {0, grey, 0xFFFFFF, 0xFFFFFF, grey, 0}},
        {"plain colour", "P3\n3 2\n255\n255 0 0  0 0 0  255 255 255\n0 0 0  255 0 0  136 136 136\n",
         {red, 0, 0xFFFFFF, 0, red, grey}},
        {"raw bitmap", std::string("P4\n3 2\n\xA0\x40", 10), {0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF}},
        {"raw grey, 16 bits", std::string("P5\n3 2\n65535\n\x00\x00\x88\x88\xFF\xFF\xFF\xFF\x88\x88\x00\x00", 26),
         {0, grey, 0xFFFFFF, 0xFFFFFF, grey, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same .pnm name is used each time, and the file is replaced for each case.
        std::ofstream(dir / "p.pnm", std::ios::binary | std::ios::trunc) << c.bytes;
        const std::string png = writePicture("p.png", 3, 2, c.pixels);
        const Result fromPnm = run({"--format", "cells", (dir / "p.pnm").string()});
        ASSERT_EQ(fromPnm.status, 0) << fromPnm.err;
        // Identical cells from the PNM and from a PNG of the expected pixels show that the PNM was
        // read to exactly those pixels.
        EXPECT_EQ(fromPnm.out, run({"--format", "cells", png}).out);
    }
}

TEST_F(TfxconvTest, ColoursFollowTheTerminalUnlessForced) {
    const std::string file = writePicture("p.png", 16, 8, tfxtest::noisyGradient(16, 8, 0, 1));
    // The environments build on each other: a pipe whose COLORTERM says truecolor, the same as a
    // terminal, then variants that change only COLORTERM or TERM.
    tfxconv::Environment pipe;
    pipe.colorterm = "truecolor";
    tfxconv::Environment terminal = pipe;
    terminal.outputIsTerminal = true;
    tfxconv::Environment bits = terminal;
    bits.colorterm = "24bit";
    tfxconv::Environment plainTerminal = terminal;
    plainTerminal.colorterm = "";
    tfxconv::Environment other = terminal;
    other.colorterm = "yes";
    tfxconv::Environment xterm256 = plainTerminal;
    xterm256.term = "xterm-256color";
    tfxconv::Environment xterm = plainTerminal;
    xterm.term = "xterm";
    tfxconv::Environment xtermDirect = plainTerminal;
    xtermDirect.term = "xterm-direct";
    tfxconv::Environment pipe256;
    pipe256.term = "screen-256color";
    tfxconv::Environment plainPipe;
    plainPipe.term = "xterm";
    tfxconv::Environment nothing;
    // Sixteen means basic codes only, Numbered the 256-colour form and TrueColour the 24-bit form.
    enum Depth { Sixteen, Numbered, TrueColour };
    struct Case {
        const char* what;
        std::vector<std::string> options;
        const tfxconv::Environment& environment;
        Depth depth;
    };
    // By these cases, COLORTERM "truecolor" or "24bit" gives 24-bit colour, whether the output is
    // a terminal, a pipe or a file. Otherwise a TERM such as xterm-256color gives 256 colours,
    // xterm-direct gives 24-bit and anything else gives 16. -c and --colors override all of it,
    // joined forms such as "-c16" included.
    for (const Case& c : std::vector<Case>{
             {"a terminal saying truecolor", {}, terminal, TrueColour},
             {"a terminal saying 24bit", {}, bits, TrueColour},
             {"a terminal saying nothing", {}, plainTerminal, Sixteen},
             {"a terminal saying something else", {}, other, Sixteen},
             {"a 256-colour terminal", {}, xterm256, Numbered},
             {"a terminal of 16", {}, xterm, Sixteen},
             {"a terminal of 24 by its name", {}, xtermDirect, TrueColour},
             {"a pipe from a terminal saying truecolor", {}, pipe, TrueColour},
             {"a pipe from a 256-colour terminal", {}, pipe256, Numbered},
             {"a pipe from a terminal of 16", {}, plainPipe, Sixteen},
             {"a pipe with nothing said", {}, nothing, Sixteen},
             {"a file, from a terminal saying truecolor", {"--out", (dir / "o.txt").string()}, terminal, TrueColour},
             {"a file, from a terminal of 16", {"--out", (dir / "o.txt").string()}, xterm, Sixteen},
             {"forced 16 into a pipe saying truecolor", {"-c", "16"}, pipe, Sixteen},
             {"forced 24", {"--colors", "24"}, plainTerminal, TrueColour},
             {"forced 24 into a pipe", {"--colors=24"}, pipe, TrueColour},
             {"forced 256", {"-c", "256"}, terminal, Numbered},
             {"the old spelling", {"--truecolor"}, pipe, TrueColour},
             {"forced 16", {"-c16"}, terminal, Sixteen},
         }) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.options;
        args.push_back(file);
        int status = 0;
        std::string out = runIn(args, c.environment, status);
        ASSERT_EQ(status, 0);
        if (out.empty()) out = readFile(dir / "o.txt");
        ASSERT_FALSE(out.empty());
        // ";2;" appears in 24-bit codes (38;2;r;g;b or 48;2;...) and ";5;" in 256-colour codes, so
        // each check shows which form the text used. The 16-colour codes expected here contain
        // neither.
        EXPECT_EQ(out.find(";2;") != std::string::npos, c.depth == TrueColour);
        EXPECT_EQ(out.find(";5;") != std::string::npos, c.depth == Numbered);
    }
}

// Where the picture leaves one choice, the exact text of each colour mode:
// flat cells as spaces on their colour, a cell split in two as a half block.
TEST_F(TfxconvTest, ColourModesWriteTheColoursAPictureForces) {
    const Pixel red = tfxtest::rgb(255, 0, 0);
    const Pixel blue = tfxtest::rgb(0, 0, 255);
    std::vector<Pixel> halves(16 * 8);
    // In every row the left 8 columns are red and the right 8 blue.
    for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = i % 16 < 8 ? red : blue;
    const std::string sideBySide = writePicture("halves.png", 16, 8, halves);
    std::vector<Pixel> split(8 * 16);
    // The first 64 pixels, the top 8 rows of 8, are white and the bottom 8 rows black.
    for (std::size_t i = 0; i < split.size(); ++i) split[i] = i < 64 ? 0xFFFFFF : 0;
    const std::string topAndBottom = writePicture("split.png", 8, 16, split);
    // The upper half block in UTF-8: its foreground colour fills the top and its background the
    // bottom.
    const std::string upperHalf = "\xE2\x96\x80";
    struct Case {
        std::vector<std::string> options;
        const std::string& file;
        std::string expected;
    };
    // The 256-colour indices come from the 6x6x6 cube: 196 is 16 + 36·5 for pure red, 21 is 16 + 5
    // for pure blue, and 231 and 16 are the cube's white and black corners.
    for (const Case& c : std::vector<Case>{
             {{"-c", "24"}, sideBySide, "\x1b[48;2;255;0;0m \x1b[48;2;0;0;255m \x1b[0m\n"},
             {{"-c", "256"}, sideBySide, "\x1b[48;5;196m \x1b[48;5;21m \x1b[0m\n"},
             // Blue between the terminal's two blues: a light shade of the bright one over the dark one.
             {{"-c", "16", "--converter", "symbols"}, sideBySide, "\x1b[101m \x1b[94;44m\u2591\x1b[0m\n"},
             {{"-c", "16"}, sideBySide, "\x1b[101m \x1b[94;44m\u2591\x1b[0m\n"},
             {{"-c", "16", "--converter", "block"}, sideBySide, "\x1b[101m \x1b[104m \x1b[0m\n"},
             {{"-c", "24"}, topAndBottom, "\x1b[38;2;255;255;255;48;2;0;0;0m" + upperHalf + "\x1b[0m\n"},
             {{"-c", "256"}, topAndBottom, "\x1b[38;5;231;48;5;16m" + upperHalf + "\x1b[0m\n"},
         }) {
        std::vector<std::string> args = c.options;
        // The side-by-side picture is asked for as 2x1 square cells, one flat colour each. The
        // split one is asked for as 1x1 with cells twice as tall, so both halves fall in that one
        // cell.
        args.insert(args.end(), {"--size", c.file == sideBySide ? "2x1" : "1x1", "--cell-ratio",
                                 c.file == sideBySide ? "1" : "1/2", c.file});
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // args[0] and args[1] name the colour option in the failure message.
        EXPECT_EQ(r.out, c.expected) << args[0] << " " << args[1];
    }
    // Without colour: glyph art and nothing else.
    const Result plain = run({"-c", "2", topAndBottom});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    EXPECT_NE(plain.out.find_first_not_of(" \n"), std::string::npos);
}

// Clear pixels show the terminal's own background, in every colour mode,
// unless --bg lays them on a colour.
TEST_F(TfxconvTest, ClearCellsShowTheTerminalsBackground) {
    // A 16x8 RGBA picture starting all zero: its left half stays fully clear, and its right half
    // is set to opaque red.
    std::vector<unsigned char> rgba(16 * 8 * 4, 0);
    for (int i = 0; i < 16 * 8; ++i) {
        if (i % 16 >= 8) {
            rgba[4 * i] = 255;
            rgba[4 * i + 3] = 255;
        }
    }
    const std::string file = (dir / "clear.png").string();
    ASSERT_NE(stbi_write_png(file.c_str(), 16, 8, 4, rgba.data(), 16 * 4), 0);
    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    // The clear cell is a bare space with no colour code, so the terminal's own background shows
    // and only the red cell sets a background. With --bg white the clear cell is laid on white
    // instead; in 16 colours 107 is bright white and 101 bright red.
    for (const Case& c : std::vector<Case>{
             {{"-c", "24"}, " \x1b[48;2;255;0;0m \x1b[0m\n"},
             {{"-c", "256"}, " \x1b[48;5;196m \x1b[0m\n"},
             {{"-c", "16"}, " \x1b[101m \x1b[0m\n"},
             {{"-c", "24", "--bg", "white"}, "\x1b[48;2;255;255;255m \x1b[48;2;255;0;0m \x1b[0m\n"},
             {{"-c", "16", "--bg", "white"}, "\x1b[107m \x1b[101m \x1b[0m\n"},
         }) {
        std::vector<std::string> args = c.options;
        // "-s 2x1" with square cells puts each half of the picture in one cell.
        args.insert(args.end(), {"-s", "2x1", "--cell-ratio", "1", file});
        const Result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << args[1] << " " << args.size();
    }
}

// Several pictures show one after another; one that cannot be read is
// reported and the others still show.
TEST_F(TfxconvTest, SeveralPicturesShowInTurn) {
    const std::string a = writePicture("a.png", 20, 10, tfxtest::noisyGradient(20, 10, 10, 1));
    const std::string b = writePicture("b.bmp", 12, 12, tfxtest::noisyGradient(12, 12, 30, 2));
    const Result first = run({"-c", "256", "-s", "30x", a});
    const Result second = run({"-c", "256", "-s", "30x", b});
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    const Result both = run({"-c", "256", "-s", "30x", a, b});
    EXPECT_EQ(both.status, 0);
    // The text for several pictures is each picture's text in order, with nothing between them.
    EXPECT_EQ(both.out, first.out + second.out);
    // A missing picture in the middle gives status 1 and a single error line naming it, while the
    // pictures before and after are still written.
    const Result missing = run({"-c", "256", "-s", "30x", a, (dir / "missing.png").string(), b});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, first.out + second.out);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_NE(missing.err.find("missing.png"), std::string::npos);
    // Into a file, which is written only when every picture converted.
    const std::string out = (dir / "out.txt").string();
    EXPECT_EQ(run({"-c", "256", "-s", "30x", "-o", out, a, b}).status, 0);
    EXPECT_EQ(readFile(out), first.out + second.out);
    // The file is removed, so the next check sees only what the failing run creates.
    fs::remove(out);
    EXPECT_EQ(run({"-c", "256", "-s", "30x", "-o", out, a, (dir / "missing.png").string()}).status, 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST(TfxconvOptions, ShortOptionsAreTheLongOnes) {
    // A value joined to its short option, as in "-c256", counts the same as the separate form.
    // Both non-option arguments become images.
    const tfxconv::ParseResult parsed = tfxconv::parseOptions({"-s", "40x20", "-c256", "-o", "x.txt", "a", "b"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->columns, 40);
    EXPECT_EQ(parsed.options->rows, 20);
    EXPECT_EQ(parsed.options->colours, tfxconv::Colours::Indexed256);
    EXPECT_EQ(parsed.options->out, "x.txt");
    EXPECT_EQ(parsed.options->images, (std::vector<std::string>{"a", "b"}));
    // "-s80x" sets only the columns, and "-ox" names the output file "x".
    const tfxconv::ParseResult joined = tfxconv::parseOptions({"-s80x", "-c", "2", "-ox", "a"});
    ASSERT_TRUE(joined.options) << joined.error;
    EXPECT_EQ(joined.options->columns, 80);
    EXPECT_EQ(joined.options->colours, tfxconv::Colours::Two);
    EXPECT_EQ(joined.options->out, "x");
}

TEST(TfxconvOptions, HelpNamesEveryOptionWithItsDefaultAndAnExample) {
    // --help prints help with status 0 and converts nothing, even when other options and a file
    // surround it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--density", "2", "--help", "x.png"}}) {
        std::string out;
        std::string err;
        ASSERT_EQ(tfxconv::run(args, out, err), 0);
        EXPECT_TRUE(err.empty());
        // Each text must appear somewhere in the help: short and long option names, defaults such
        // as 1/2 and 80x50, format names, environment variables and key names.
        for (const char* text : {"--size", "-s,", "-c,", "-o,", "256", "TERM", "symbols", "--cell-ratio",
                                 "--converter", "--density", "--colors", "--truecolor",
                                 "--bg", "--format", "--out", "--help", "--version", "--", "standard input",
                                 "--loops", "--speed", "--frame", "q, Escape or Ctrl-C",
                                 "default", "1/2", "80x50", "Example", "tfxconv ", "auto", "sixel", "kitty",
                                 "iterm", "100 ms", "TERM_PROGRAM", "LC_TERMINAL"}) {
            EXPECT_NE(out.find(text), std::string::npos) << text;
        }
    }
    std::string out;
    std::string err;
    // --version prints a single line that begins "tfxconv ".
    ASSERT_EQ(tfxconv::run({"--version"}, out, err), 0);
    EXPECT_EQ(out.rfind("tfxconv ", 0), 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST(TfxconvOptions, SizesRatiosColoursAndTheEndOfOptions) {
    struct Case {
        std::vector<std::string> args;
        int columns, rows;
        double cellRatio;
        Pixel background;
        std::string image;
    };
    // Columns and rows stay 0 when not given. "X9" shows that an upper-case X works, and "7" alone
    // sets only the columns. "3/5" gives 0.6, and a decimal numerator works too. "#102030" lands
    // as 0x302010 because red is in the low byte, and "f00" without '#' expands to red. After
    // "--", names that begin with '-' are images.
    for (const Case& c : std::vector<Case>{
             {{"--size", "120x40", "a"}, 120, 40, 0.5, 0, "a"},
             {{"--size=60x", "a"}, 60, 0, 0.5, 0, "a"},
             {{"--size", "X9", "a"}, 0, 9, 0.5, 0, "a"},
             {{"--size", "7", "a"}, 7, 0, 0.5, 0, "a"},
             {{"--cell-ratio", "3/5", "a"}, 0, 0, 0.6, 0, "a"},
             {{"--cell-ratio=1", "a"}, 0, 0, 1.0, 0, "a"},
             {{"--cell-ratio", "0.45/1", "a"}, 0, 0, 0.45, 0, "a"},
             {{"--bg", "#102030", "a"}, 0, 0, 0.5, 0x302010, "a"},
             {{"--bg", "white", "a"}, 0, 0, 0.5, 0xFFFFFF, "a"},
             {{"--bg=f00", "a"}, 0, 0, 0.5, 0x0000FF, "a"},
             {{"-"}, 0, 0, 0.5, 0, "-"},
             {{"--", "-x.png"}, 0, 0, 0.5, 0, "-x.png"},
             {{"--", "--help"}, 0, 0, 0.5, 0, "--help"},
         }) {
        const tfxconv::ParseResult parsed = tfxconv::parseOptions(c.args);
        ASSERT_TRUE(parsed.options) << c.args[0] << ": " << parsed.error;
        EXPECT_EQ(parsed.options->columns, c.columns) << c.args[0];
        EXPECT_EQ(parsed.options->rows, c.rows) << c.args[0];
        EXPECT_DOUBLE_EQ(parsed.options->cellRatio, c.cellRatio) << c.args[0];
        EXPECT_EQ(parsed.options->background, c.background) << c.args[0];
        EXPECT_EQ(parsed.options->images, std::vector<std::string>{c.image}) << c.args[0];
        // help stays false in every case, even when "--help" comes after "--".
        EXPECT_FALSE(parsed.options->help);
    }
}

// A block wider and taller than the demo's screen is converted in one call
// into a canvas of its size: every cell as if its pixel were converted alone.
TEST(TfxconvConvert, BlocksLargerThanAScreenConvertEveryCellInPlace) {
    constexpr int kColumns = 170;
    constexpr int kRows = 60;
    tfxconv::Picture picture;
    picture.width = kColumns;
    picture.height = kRows;
    // 170 x 60 is wider than 80 columns and taller than 50 rows.
    picture.pixels = tfxtest::randomPixels(kColumns * kRows, 7);
    const std::vector<Cell> cells =
        tfxconv::convertPicture(*tfxconv::makeConverter(tfxconv::ConverterKind::Block), picture, 1, kColumns, kRows);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(kColumns * kRows));
    // Cells are sampled every 7th row and every 3rd column. Each is compared with its single pixel
    // converted alone at cell 0,0.
    for (int y = 0; y < kRows; y += 7) {
        for (int x = 0; x < kColumns; x += 3) {
            const Pixel pixel = picture.pixels[static_cast<std::size_t>(y * kColumns + x)];
            const CellScreen alone = convertDirectly("block", 1, {pixel}, 1, 1);
            ASSERT_EQ(cells[static_cast<std::size_t>(y * kColumns + x)], alone[0]) << x << "," << y;
        }
    }
}

}  // namespace

namespace {

// Area averaging: each target pixel the mean of the source area it covers,
// partly covered pixels by the part covered; alpha alongside.
TEST(TfxconvConvert, ScalingAveragesTheAreaEachPixelCovers) {
    tfxconv::Picture three;
    three.width = 3;
    three.height = 1;
    three.pixels = {tfxtest::rgb(0, 30, 255), tfxtest::rgb(90, 60, 0), tfxtest::rgb(255, 90, 30)};
    // Alpha is kept beside the pixels, and the colours are averaged without weighting by it, as
    // the expected values show.
    three.alpha = {255, 0, 90};
    // Going from 3 to 2 pixels, each target covers 1.5 source pixels. The first gives red (0·2 +
    // 90)/3 = 30 and blue (255·2 + 0)/3 = 170. The second takes 1/3 of pixel 1 and 2/3 of pixel 2,
    // giving red (90 + 255·2)/3 = 200. Alpha follows the same rule: (255·2 + 0)/3 = 170 and (0 +
    // 90·2)/3 = 60.
    const tfxconv::Picture two = tfxconv::resizePicture(three, 2, 1);
    ASSERT_EQ(two.pixels.size(), 2u);
    EXPECT_EQ(two.pixels[0], tfxtest::rgb(30, 40, 170));   // two thirds of the first, a third of the second
    EXPECT_EQ(two.pixels[1], tfxtest::rgb(200, 80, 20));
    EXPECT_EQ(two.alpha, (std::vector<std::uint8_t>{170, 60}));
    // Enlarging 3x1 to 6x2 puts each target pixel inside one source pixel, so each is an exact
    // copy, and x / 2 picks its source in both rows.
    const tfxconv::Picture wide = tfxconv::resizePicture(three, 6, 2);
    ASSERT_EQ(wide.pixels.size(), 12u);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(wide.pixels[static_cast<std::size_t>(x)], three.pixels[static_cast<std::size_t>(x / 2)]) << x;
        EXPECT_EQ(wide.pixels[static_cast<std::size_t>(6 + x)], three.pixels[static_cast<std::size_t>(x / 2)]) << x;
    }
    // A picture without alpha stays without it after resizing, rather than gaining an alpha
    // channel.
    tfxconv::Picture opaque = three;
    opaque.alpha.clear();
    EXPECT_TRUE(tfxconv::resizePicture(opaque, 2, 1).alpha.empty());
}

}  // namespace
