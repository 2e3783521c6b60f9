// tfxconv's pixel output and the questions it asks its terminal: the
// encoders read back as a terminal would, the answers parsed, the choices
// made from them, and the real program on a pseudo-terminal that answers.

#include <gtest/gtest.h>

#include <csignal>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <optional>
#include <string>
#include <vector>

#include "common/printable.h"
#include "picture_payloads.h"
#include "pty_terminal.h"
#include "temp_folder_test.h"
#include "test_support.h"
#include "tfxconv/pixel_output.h"
#include "tfxconv/terminal_display.h"
#include "tfxconv/terminal_query.h"

namespace {

namespace fs = std::filesystem;
using tfxtest::rgb;

// A picture as readPicture gives it (laid over black, alpha kept) from
// straight RGBA bytes.
tfxconv::Picture pictureOf(int width, int height, const std::vector<std::uint8_t>& rgba) {
    // Builds the picture with each colour premultiplied by its alpha and packed red in the low
    // byte, green next, blue above; the alpha bytes are kept beside the pixels.
    tfxconv::Picture picture;
    picture.width = width;
    picture.height = height;
    bool clear = false;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        clear = clear || a != 255;
        Pixel p = 0;
        // The +127 rounds to nearest rather than down: red 255 at alpha 128 gives (32640 + 127) /
        // 255 = 128, where plain division would also give 128 but red 1 at alpha 128 gives 1
        // instead of 0.
        for (int c = 0; c < 3; ++c) p |= static_cast<Pixel>((rgba[i + static_cast<std::size_t>(c)] * a + 127) / 255) << (8 * c);
        picture.pixels.push_back(p);
        picture.alpha.push_back(static_cast<std::uint8_t>(a));
    }
    // An empty alpha vector stands for a picture with every pixel opaque.
    if (!clear) picture.alpha.clear();
    return picture;
}

// Noisy colour ramps, with a clear band, a half-clear band and the rest opaque.
std::vector<std::uint8_t> rampsWithClearBands(int width, int height) {
    const std::vector<Pixel> colours = tfxtest::noisyGradient(width, height, 12, 7);
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel p = colours[static_cast<std::size_t>(y) * width + x];
            for (int c = 0; c < 3; ++c) rgba.push_back(static_cast<std::uint8_t>(p >> (8 * c)));
            // For the 150 x 90 picture used below, height / 4 is 22 and height / 2 is 45, so rows
            // 0 to 21 are clear, 22 to 44 have alpha 160 and 45 to 89 are opaque.
            rgba.push_back(y < height / 4 ? 0 : y < height / 2 ? 160 : 255);
        }
    }
    return rgba;
}

// The largest difference of a colour channel, over pixels opaque enough that
// straight colour survives its trip through premultiplied 8 bits.
int worstColourDifference(const tfxtest::Rgba& got, const std::vector<std::uint8_t>& want) {
    int worst = 0;
    for (std::size_t i = 0; i < want.size(); i += 4) {
        // With the bands above, the threshold of 128 drops the clear band and keeps the 160 band
        // and the opaque rows.
        if (want[i + 3] < 128) continue;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got.bytes[i + c] - want[i + c]));
    }
    return worst;
}

TEST(TfxconvPixels, Base64IsStandardWithPadding) {
    // The cases cover no padding, one "=" and two "=", and the last builds its three bytes with an
    // explicit length because a plain literal would end at the NUL.
    const std::pair<std::string, std::string> cases[] = {{"", ""},           {"f", "Zg=="},
                                                         {"fo", "Zm8="},      {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\0", 3), "//4A"}};
    // Each pair is checked both ways: encoding by the tool and decoding by the test helper.
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(tfxconv::base64(bytes), text);
        EXPECT_EQ(tfxtest::decodeBase64(text), bytes);
    }
}

TEST(TfxconvPixels, KittyAndInlineFileCarryThePixelsAndAlphaAsPng) {
    const int width = 150;
    const int height = 90;
    const std::vector<std::uint8_t> rgba = rampsWithClearBands(width, height);
    const tfxconv::Picture picture = pictureOf(width, height, rgba);

    tfxtest::KittyImage kitty;
    // The 15 and 4 are the columns and rows the picture should cover; they come back as the "c"
    // and "r" keys.
    ASSERT_TRUE(tfxtest::findKitty(tfxconv::encodeKitty(picture, 15, 4), kitty));
    EXPECT_EQ(kitty.keys["a"], "T");
    EXPECT_EQ(kitty.keys["f"], "100");
    EXPECT_EQ(kitty.keys["c"], "15");
    EXPECT_EQ(kitty.keys["r"], "4");
    EXPECT_EQ(kitty.keys["q"], "2");  // no answer to leak into the shell
    // The noisy 150 x 90 picture keeps the PNG large, so the chunking rules below are actually
    // exercised.
    ASSERT_GT(kitty.pieces.size(), 2u) << "the picture is meant to need several pieces";
    for (std::size_t i = 0; i < kitty.pieces.size(); ++i) {
        const bool last = i + 1 == kitty.pieces.size();
        // Every piece holds at most 4096 base64 characters, and every piece but the last is a
        // multiple of 4, so no base64 group is split between pieces.
        EXPECT_LE(kitty.pieces[i].size(), 4096u);
        if (!last) {
            EXPECT_EQ(kitty.pieces[i].size() % 4, 0u);
        }
        // The "m" key is "1" on every piece that has more after it and "0" only on the last.
        EXPECT_EQ(kitty.more[i], last ? "0" : "1") << i;
    }

    tfxtest::InlineFile file;
    ASSERT_TRUE(tfxtest::findInlineFile(tfxconv::encodeIterm(picture, 15, 4), file));
    EXPECT_EQ(file.arguments["inline"], "1");
    EXPECT_EQ(file.arguments["width"], "15");
    EXPECT_EQ(file.arguments["height"], "4");
    // The size argument must be the decoded byte count of the file, not the base64 length.
    EXPECT_EQ(file.arguments["size"], std::to_string(file.file.size()));

    // Both carriers must hold a PNG of the picture's own size, with alpha exact at every pixel and
    // straight colour within one step where alpha is at least 128.
    for (const std::string& png : {tfxtest::decodeBase64(kitty.payload), file.file}) {
        tfxtest::Rgba decoded;
        ASSERT_TRUE(tfxtest::decodePng(png, decoded));
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        for (std::size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(decoded.bytes[i], rgba[i]) << "alpha at " << i / 4;
        EXPECT_LE(worstColourDifference(decoded, rgba), 1);
    }
}

TEST(TfxconvPixels, SixelKeepsFewColoursAndLeavesClearPixelsUndrawn) {
    // Four colours in blocks, the top left corner clear; 13 rows: the last band part empty.
    const int width = 9;
    const int height = 13;
    std::vector<std::uint8_t> rgba;
    // Red, a sky blue, near black and near white, all far apart, so none of them should merge into
    // another register.
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 128, 255}, {20, 20, 20}, {250, 250, 250}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks are 3 pixels wide and 4 rows tall, and each band of 4 rows shifts the colours
            // by one, so all four colours appear.
            const std::uint8_t* c = colours[(x / 3 + y / 4) % 4];
            // Only the four pixels with x < 2 and y < 2 are clear; every other pixel is opaque.
            rgba.insert(rgba.end(), {c[0], c[1], c[2], static_cast<std::uint8_t>(x < 2 && y < 2 ? 0 : 255)});
        }
    }
    tfxtest::Sixel sixel;
    ASSERT_TRUE(tfxtest::decodeSixel(tfxconv::encodeSixel(pictureOf(width, height, rgba)), sixel));
    // Clear pixels must be left undrawn, which needs the transparent-background setting rather
    // than painting them a colour.
    EXPECT_TRUE(sixel.transparentBackground);
    // Exactly four registers: one per colour and none spent on the clear corner.
    EXPECT_EQ(sixel.registers, 4);
    ASSERT_EQ(sixel.picture.width, width);
    ASSERT_EQ(sixel.picture.height, height);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // Alpha comes back as it went in: 0 for the clear corner and 255 elsewhere. The colour
        // check below skips clear pixels, and it allows 2 because a percentage step is about 2.55
        // levels.
        EXPECT_EQ(sixel.picture.bytes[i + 3], rgba[i + 3]) << "pixel " << i / 4;
        // Registers hold percentages.
        for (int c = 0; c < 3 && rgba[i + 3] != 0; ++c) EXPECT_NEAR(sixel.picture.bytes[i + c], rgba[i + c], 2);
    }
}

TEST(TfxconvPixels, SixelDithersAPhotographInto256Registers) {
    const int width = 160;
    const int height = 100;
    const std::vector<Pixel> colours = tfxtest::noisyGradient(width, height, 20, 3);
    std::vector<std::uint8_t> rgba;
    // The gradient's packed pixels are unpacked to opaque RGBA, low byte red.
    for (Pixel p : colours) rgba.insert(rgba.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), 255});
    tfxtest::Sixel sixel;
    ASSERT_TRUE(tfxtest::decodeSixel(tfxconv::encodeSixel(pictureOf(width, height, rgba)), sixel));
    // Between 129 and 256 registers: a photograph must use most of the palette but never more than
    // sixel's 256.
    EXPECT_LE(sixel.registers, 256);
    EXPECT_GT(sixel.registers, 128);
    ASSERT_EQ(sixel.picture.width, width);
    ASSERT_EQ(sixel.picture.height, height);
    // Dithering keeps the average of every 4x4 block close: the eye sees those.
    double worst = 0;
    // 160 and 100 are both multiples of 4, so every block is whole and no index runs past the
    // picture.
    for (int by = 0; by < height; by += 4) {
        for (int bx = 0; bx < width; bx += 4) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int y = by; y < by + 4; ++y) {
                    for (int x = bx; x < bx + 4; ++x) {
                        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4 + c;
                        EXPECT_EQ(sixel.picture.bytes[(static_cast<std::size_t>(y) * width + x) * 4 + 3], 255);
                        // Signed differences are summed, so dither errors of opposite sign cancel
                        // within a block, as they do to the eye.
                        sum += sixel.picture.bytes[i] - rgba[i];
                    }
                }
                // The block's mean error per pixel in one channel; for example, +16 spread over 16
                // pixels counts as 1.
                worst = std::max(worst, std::abs(sum / 16));
            }
        }
    }
    // No 4 x 4 block may drift by 12 or more levels in any channel on average.
    EXPECT_LT(worst, 12.0);
}

TEST(TfxconvTerminalAnswers, EachAnswerIsReadAmongOthers) {
    struct Case {
        std::string input;
        bool answered, sixel, kitty;
        int cellWidth, cellHeight, windowWidth, windowHeight;
        std::optional<Pixel> background;
    };
    // Cell size arrives height first ("6;20;9t" gives 9 wide, 20 tall), and so does the window
    // size. Background channels of 4, 2 or 1 hex digits all map to a byte: "8080" gives 128, "80"
    // gives 128, and "8" gives 136. In these cases, answered is true exactly when a complete
    // "?...c" reply is present.
    const Case cases[] = {
        {"\x1b[?62;4;22c", true, true, false, 0, 0, 0, 0, {}},
        {"\x1b[?64;1;2;6;9;15;18;21;22c", true, false, false, 0, 0, 0, 0, {}},
        {"\x1b[?1;2;4c", true, true, false, 0, 0, 0, 0, {}},  // 4 among others, not 14 or 24
        {"\x1b[?1;14;24c", true, false, false, 0, 0, 0, 0, {}},
        {"\x1b_Gi=31;OK\x1b\\\x1b[?62c", true, false, true, 0, 0, 0, 0, {}},
        {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", true, false, false, 0, 0, 0, 0, {}},
        {"\x1b[6;20;9t\x1b[4;480;720t\x1b[?62c", true, false, false, 9, 20, 720, 480, {}},
        {"\x1b[6;0;0t", false, false, false, 0, 0, 0, 0, {}},
        {"\x1b]11;rgb:ffff/8080/0000\x1b\\", false, false, false, 0, 0, 0, 0, rgb(255, 128, 0)},
        {"\x1b]11;rgb:00/ff/80\a\x1b[?62c", true, false, false, 0, 0, 0, 0, rgb(0, 255, 128)},
        {"\x1b]11;rgb:f/0/8\a", false, false, false, 0, 0, 0, 0, rgb(255, 0, 136)},
        {"\x1b]11;rgb:zz/00/00\a", false, false, false, 0, 0, 0, 0, {}},
        {"typed\x1b[6;20", false, false, false, 0, 0, 0, 0, {}},  // cut off: not yet an answer
        {"\x1b[?62", false, false, false, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Several answers arrive run together in one string with stray typed text, so parsing has
        // to pick each reply out from among the others.
        const tfxconv::TerminalAnswers a = tfxconv::parseAnswers(c.input);
        const std::string seen = printable(c.input);
        EXPECT_EQ(a.answered, c.answered) << seen;
        EXPECT_EQ(a.sixel, c.sixel) << seen;
        EXPECT_EQ(a.kitty, c.kitty) << seen;
        EXPECT_EQ(a.cellWidth, c.cellWidth) << seen;
        EXPECT_EQ(a.cellHeight, c.cellHeight) << seen;
        EXPECT_EQ(a.windowWidth, c.windowWidth) << seen;
        EXPECT_EQ(a.windowHeight, c.windowHeight) << seen;
        EXPECT_EQ(a.background, c.background) << seen;
    }
    // Every round ends with DA1, which every terminal answers.
    for (int mask = 0; mask < 8; ++mask) {
        // Mask bit 0 asks the graphics question, bit 1 the cell size and bit 2 the background; all
        // eight combinations are tried.
        const std::string text = tfxconv::questionText({(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0});
        // The last three characters must be the bare DA1 request, so a terminal that ignores the
        // other questions still replies.
        EXPECT_EQ(text.substr(text.size() - 3), "\x1b[c");
        EXPECT_EQ(text.find("\x1b_G") != std::string::npos, (mask & 1) != 0);
        EXPECT_EQ(text.find("\x1b[16t") != std::string::npos, (mask & 2) != 0);
        EXPECT_EQ(text.find("\x1b]11;?") != std::string::npos, (mask & 4) != 0);
    }
}

// A terminal that gives fixed answers and counts what it is asked.
class FixedTerminal : public tfxconv::Terminal {
public:
    // Returns the same answers to every round and records each set of questions, so a test can
    // count the rounds and see what each asked.
    explicit FixedTerminal(tfxconv::TerminalAnswers answers) : answers_(answers) {}
    tfxconv::TerminalAnswers ask(const tfxconv::TerminalQuestions& questions) override {
        asked.push_back(questions);
        return answers_;
    }
    std::vector<tfxconv::TerminalQuestions> asked;

private:
    tfxconv::TerminalAnswers answers_;
};

TEST(TfxconvDisplay, TheOptionsLeaveOpenOnlyWhatTheTerminalIsAsked) {
    using tfxconv::OutputFormat;
    tfxconv::TerminalAnswers sixel;
    // A terminal that replies and claims sixel; the kitty answers below copy it and add kitty, to
    // show kitty preferred when both are claimed.
    sixel.answered = sixel.sixel = true;
    tfxconv::TerminalAnswers kitty = sixel;
    kitty.kitty = true;
    tfxconv::TerminalAnswers cell9x18;
    cell9x18.answered = true;
    cell9x18.cellWidth = 9;
    cell9x18.cellHeight = 18;
    // 640 / 80 = 8 and 384 / 24 = 16, so this answer alone implies 8 x 16 cells.
    tfxconv::TerminalAnswers window;  // 80x24 cells of 8x16
    window.answered = true;
    window.windowWidth = 640;
    window.windowHeight = 384;
    // Default answers: nothing answered, so the choice falls back on names and defaults.
    const tfxconv::TerminalAnswers silent;

    struct Case {
        const char* what;
        OutputFormat format;
        std::optional<double> cellRatio;       // given
        int windowCellWidth, windowCellHeight;  // from TIOCGWINSZ
        std::string lcTerminal;  // with TERM "tmux-256color" when it ends in "in tmux"
        bool toTerminal;
        tfxconv::TerminalAnswers answers;
        bool askGraphics, askCell;             // in the one round, if any
        OutputFormat chosen;
        double ratio;
        int pixelWidth, pixelHeight;
    };
    // When no cell size is known it is taken as 10 x 20, ratio 0.5. A given ratio of 0.6 with 10
    // pixels of width yields 10 / 0.6 = 16.7, rounded to 17. A given ratio of 1.0 for sixel still
    // asks the cell size and keeps the answered 9 x 18 beside the given ratio. iTerm2 under tmux
    // does not get the iTerm format. Output that is not a terminal asks nothing and turns auto
    // into symbols.
    const Case cases[] = {
        {"sixel terminal", OutputFormat::Auto, {}, 0, 0, "", true, sixel, true, true, OutputFormat::Sixel, 0.5, 10, 20},
        {"kitty beats sixel", OutputFormat::Auto, {}, 8, 16, "", true, kitty, true, false, OutputFormat::Kitty, 0.5, 8, 16},
        {"iTerm2 by name", OutputFormat::Auto, {}, 7, 14, "iTerm2", true, silent, true, false, OutputFormat::Iterm, 0.5, 7, 14},
        {"iTerm2 in tmux", OutputFormat::Auto, {}, 7, 14, "iTerm2 in tmux", true, sixel, true, false, OutputFormat::Sixel, 0.5, 7, 14},
        {"silent", OutputFormat::Auto, {}, 0, 0, "", true, silent, true, true, OutputFormat::Symbols, 0.5, 10, 20},
        {"cell answered", OutputFormat::Symbols, {}, 0, 0, "", true, cell9x18, false, true, OutputFormat::Symbols, 0.5, 9, 18},
        {"window answered", OutputFormat::Kitty, {}, 0, 0, "", true, window, false, true, OutputFormat::Kitty, 0.5, 8, 16},
        {"square cells", OutputFormat::Symbols, {}, 10, 10, "", true, silent, false, false, OutputFormat::Symbols, 1.0, 10, 10},
        {"ratio given", OutputFormat::Symbols, 0.6, 0, 0, "", true, cell9x18, false, false, OutputFormat::Symbols, 0.6, 10, 17},
        {"ratio over cells", OutputFormat::Sixel, 1.0, 0, 0, "", true, cell9x18, false, true, OutputFormat::Sixel, 1.0, 9, 18},
        {"not a terminal", OutputFormat::Auto, {}, 0, 0, "iTerm2", false, kitty, false, false, OutputFormat::Symbols, 0.5, 10, 20},
        {"kitty to a file", OutputFormat::Kitty, 1.0, 0, 0, "", false, kitty, false, false, OutputFormat::Kitty, 1.0, 10, 10},
    };
    for (const Case& c : cases) {
        FixedTerminal terminal(c.answers);
        tfxconv::Options options;
        options.format = c.format;
        if (c.cellRatio) {
            options.cellRatio = *c.cellRatio;
            options.cellRatioGiven = true;
        }
        tfxconv::Environment environment;
        environment.terminalColumns = 80;
        environment.terminalRows = 24;
        environment.cellPixelWidth = c.windowCellWidth;
        environment.cellPixelHeight = c.windowCellHeight;
        // Only the first word of the case's terminal string becomes LC_TERMINAL.
        environment.lcTerminal = c.lcTerminal.substr(0, c.lcTerminal.find(' '));
        // A case ending in " in tmux" also sets TERM, to show how a multiplexer changes the
        // choice.
        if (c.lcTerminal.find(" in tmux") != std::string::npos) environment.term = "tmux-256color";
        environment.terminal = &terminal;
        const tfxconv::Display display = tfxconv::findDisplay(options, environment, c.toTerminal);
        EXPECT_EQ(display.format, c.chosen) << c.what;
        EXPECT_DOUBLE_EQ(display.cellRatio, c.ratio) << c.what;
        EXPECT_EQ(display.cellPixelWidth, c.pixelWidth) << c.what;
        EXPECT_EQ(display.cellPixelHeight, c.pixelHeight) << c.what;
        const bool asked = c.askGraphics || c.askCell;
        // At most one round of questions: graphics and cell size share it when both are open.
        ASSERT_EQ(terminal.asked.size(), asked ? 1u : 0u) << c.what;
        if (asked) {
            EXPECT_EQ(terminal.asked[0].graphics, c.askGraphics) << c.what;
            EXPECT_EQ(terminal.asked[0].cellSize, c.askCell) << c.what;
            // The background is never asked here: none of these calls involves a picture with
            // clear pixels.
            EXPECT_FALSE(terminal.asked[0].background) << c.what;
        }
        // The display keeps the terminal only when output goes to it; otherwise it holds null.
        EXPECT_EQ(display.terminal, c.toTerminal ? &terminal : nullptr) << c.what;
    }
}

// --- The real program on a pseudo-terminal. ---

class TfxconvPty : public tfxtest::TempFolderTest {
protected:
    // One colour, `alpha` everywhere.
    std::string flatPng(const std::string& name, int width, int height, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b, std::uint8_t alpha) {
        std::vector<std::uint8_t> rgba;
        // Every pixel gets the same colour and the same alpha.
        for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {r, g, b, alpha});
        return writePng(name, width, height, rgba);
    }

    tfxtest::PtyRun run(const std::vector<std::string>& args, const tfxtest::TerminalModel& model,
                        const std::vector<std::string>& extraEnvironment = {}) {
        // The program path is always argv[0], followed by the caller's arguments.
        std::vector<std::string> argv = {TFXCONV_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // A fixed locale, TERM and PATH keep the host's environment from changing the program's
        // choices; each case's extra variables are appended after them.
        std::vector<std::string> environment = {"LC_ALL=C.UTF-8", "TERM=xterm-256color", "PATH=/usr/bin:/bin"};
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        return tfxtest::runOnPty(argv, environment, model);
    }
    // The same through the shell, for pipes and redirections.
    tfxtest::PtyRun shell(const std::string& command, const tfxtest::TerminalModel& model) {
        // The program path travels in T, so test commands can quote it as "$T" inside pipes and
        // redirections.
        return tfxtest::runOnPty({"/bin/sh", "-c", command},
                                 {"LC_ALL=C.UTF-8", "TERM=xterm-256color", "PATH=/usr/bin:/bin", "T=" TFXCONV_PATH},
                                 model);
    }
};

std::string kindOf(const std::string& output) {
    // Order matters: any escape counts as text, so the three pixel formats are looked for first,
    // each by its own introducer.
    if (output.find("\x1bP") != std::string::npos) return "sixel";
    if (output.find("\x1b_Ga=T") != std::string::npos) return "kitty";
    if (output.find("\x1b]1337;File=") != std::string::npos) return "iterm";
    if (output.find("\x1b[") != std::string::npos) return "symbols";
    return "none";
}

TEST_F(TfxconvPty, AutoDrawsWhatTheTerminalAnswersItDraws) {
    // An opaque 40 x 30 red picture, so no background question joins the round.
    const std::string picture = flatPng("p.png", 40, 30, 200, 40, 40, 255);
    tfxtest::TerminalModel sixel;
    sixel.sixel = true;
    tfxtest::TerminalModel kitty;
    // This model claims kitty and sixel, so kitty has to win over sixel.
    kitty.kitty = kitty.sixel = true;
    const tfxtest::TerminalModel plain;
    tfxtest::TerminalModel silent;
    // The silent model replies to nothing, not even DA1.
    silent.answers = false;
    struct Case {
        const char* what;
        tfxtest::TerminalModel model;
        std::vector<std::string> environment;
        std::string kind;
    };
    // TERM_PROGRAM names iTerm2 even over a sixel answer, and LC_TERMINAL does the same over a
    // plain terminal.
    const Case cases[] = {
        {"sixel", sixel, {}, "sixel"},
        {"kitty", kitty, {}, "kitty"},
        {"iTerm2 by LC_TERMINAL", plain, {"LC_TERMINAL=iTerm2"}, "iterm"},
        {"iTerm2 by TERM_PROGRAM", sixel, {"TERM_PROGRAM=iTerm.app"}, "iterm"},
        {"plain", plain, {}, "symbols"},
        {"silent", silent, {}, "symbols"},
    };
    for (const Case& c : cases) {
        const tfxtest::PtyRun r = run({picture}, c.model, c.environment);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(kindOf(r.output), c.kind) << c.what;
        // One round: the graphics query, the cell size (no pixels in the window size), DA1 last.
        EXPECT_EQ(r.questions, (std::vector<std::string>{"kitty", "cell", "window", "da1"})) << c.what;
        // Answers are read, never echoed.
        EXPECT_EQ(r.output.find("[?62"), std::string::npos) << c.what;
        // "OK" is the body of a kitty reply; seeing it would mean the answer was echoed onto the
        // screen.
        EXPECT_EQ(r.output.find("OK"), std::string::npos) << c.what;
        // The 100 ms rule, with room for a loaded machine: a silent
        // terminal costs one wait, never a hang; the terminal is left as it was.
        EXPECT_LT(r.rawMs, 1000) << c.what;
        EXPECT_TRUE(r.restored) << c.what;
        // Prints the measured times for inspection only; nothing is asserted on them here.
        std::printf("%-24s %.1f ms in non-canonical mode, %.1f ms from the questions to the picture\n", c.what,
                    r.rawMs, r.answerWaitMs);
    }
}

TEST_F(TfxconvPty, NothingIsAskedUnlessInputAndOutputAreTheTerminal) {
    // Half-clear pixels and a background the model would report mean a background question would
    // be asked if any question were.
    flatPng("p.png", 40, 30, 200, 40, 40, 128);
    tfxtest::TerminalModel sixel;
    sixel.sixel = true;
    sixel.background = "ffff/ffff/ffff";
    const std::string p = (dir / "p.png").string();
    // Output piped to cat, or input taken from /dev/null, both take the terminal out of one side,
    // with or without a forced format.
    for (const std::string& command :
         {"\"$T\" '" + p + "' | cat", "\"$T\" '" + p + "' < /dev/null", "\"$T\" --format sixel '" + p + "' </dev/null",
          "\"$T\" --format sixel '" + p + "' | cat"}) {
        const tfxtest::PtyRun r = shell(command, sixel);
        EXPECT_EQ(r.status, 0) << command;
        // No round at all, not even DA1, in any of the four commands.
        EXPECT_TRUE(r.questions.empty()) << command;
    }
    // Through a pipe auto is text; --format is kept.
    EXPECT_EQ(kindOf(shell("\"$T\" '" + p + "' | cat", sixel).output), "symbols");
    // A forced --format survives the pipe: only auto falls back to text.
    EXPECT_EQ(kindOf(shell("\"$T\" --format sixel '" + p + "' | cat", sixel).output), "sixel");
}

TEST_F(TfxconvPty, TheCellSizeSetsThePixelsAndTheShape) {
    const std::string square = flatPng("square.png", 60, 60, 10, 200, 30, 255);
    struct Case {
        const char* what;
        int pixelWidth, pixelHeight;  // of the 80x24 window, by TIOCGWINSZ
        int cellWidth, cellHeight;    // CSI 16 t answer
        int windowWidth, windowHeight; // CSI 14 t answer
        bool askCell;
        int wantCellWidth, wantCellHeight;
    };
    // 640 x 384 over 80 x 24 gives 8 x 16 with no question. A text area of 800 x 240 gives 10 x
    // 10. With nothing known, the 10 x 20 default applies.
    const Case cases[] = {
        {"window size in pixels", 640, 384, 0, 0, 0, 0, false, 8, 16},
        {"cell answered", 0, 0, 9, 18, 0, 0, true, 9, 18},
        {"text area answered", 0, 0, 0, 0, 800, 240, true, 10, 10},
        {"nothing known", 0, 0, 0, 0, 0, 0, true, 10, 20},
    };
    for (const Case& c : cases) {
        tfxtest::TerminalModel model;
        model.pixelWidth = c.pixelWidth;
        model.pixelHeight = c.pixelHeight;
        model.cellWidth = c.cellWidth;
        model.cellHeight = c.cellHeight;
        model.windowWidth = c.windowWidth;
        model.windowHeight = c.windowHeight;
        const tfxtest::PtyRun r = run({"--format", "kitty", square}, model);
        ASSERT_EQ(r.status, 0) << c.what;
        // The cell size is asked once only when the window size carries no pixels.
        EXPECT_EQ(std::count(r.questions.begin(), r.questions.end(), "cell"), c.askCell ? 1 : 0) << c.what;
        tfxtest::KittyImage kitty;
        ASSERT_TRUE(tfxtest::findKitty(r.output, kitty)) << c.what;
        const int columns = std::atoi(kitty.keys["c"].c_str());
        const int rows = std::atoi(kitty.keys["r"].c_str());
        tfxtest::Rgba png;
        ASSERT_TRUE(tfxtest::decodePng(tfxtest::decodeBase64(kitty.payload), png)) << c.what;
        // The PNG is sized in whole cells: columns times cell width by rows times cell height.
        EXPECT_EQ(png.width, columns * c.wantCellWidth) << c.what;
        EXPECT_EQ(png.height, rows * c.wantCellHeight) << c.what;
        // Square on screen, within a cell; the 23 rows the terminal leaves fill.
        EXPECT_EQ(rows, 23) << c.what;
        EXPECT_NEAR(png.width, png.height, c.wantCellWidth) << c.what;
        // A pixel inside the picture carries the flat green of 200 from the source colour.
        EXPECT_EQ(png.at(columns, rows)[1], 200) << c.what;
    }
    // Never larger than the terminal, whatever --size asks.
    tfxtest::TerminalModel small;
    small.columns = 30;
    small.rows = 10;
    small.pixelWidth = 240;
    small.pixelHeight = 160;
    for (const char* format : {"kitty", "sixel"}) {
        const tfxtest::PtyRun r = run({"--format", format, "--size", "200x200", square}, small);
        ASSERT_EQ(r.status, 0);
        tfxtest::Rgba drawn;
        tfxtest::KittyImage kitty;
        tfxtest::Sixel sixel;
        if (tfxtest::findKitty(r.output, kitty)) {
            ASSERT_TRUE(tfxtest::decodePng(tfxtest::decodeBase64(kitty.payload), drawn));
            // Ten rows less the one left over gives 9, despite the 200 x 200 asked.
            EXPECT_EQ(kitty.keys["r"], "9");
        } else {
            ASSERT_TRUE(tfxtest::decodeSixel(r.output, sixel)) << format;
            drawn = sixel.picture;
        }
        // 9 rows of 16 pixels gives 144 pixels tall, and a square 144 pixels wide is 18 cells of
        // 8.
        EXPECT_EQ(drawn.height, 9 * 16) << format;
        EXPECT_EQ(drawn.width, 18 * 8) << format;  // square on cells of 8x16
    }
        // Text takes the cells' shape too: square cells make a square picture
    // as many columns as rows, tall cells twice as many.
    for (const auto& [pixelWidth, pixelHeight, columns] : {std::tuple{800, 240, 23}, std::tuple{800, 480, 46}}) {
        tfxtest::TerminalModel model;
        model.pixelWidth = pixelWidth;
        model.pixelHeight = pixelHeight;
        const tfxtest::PtyRun r = run({"--format", "symbols", "-c", "2", square}, model);
        ASSERT_EQ(r.status, 0);
        // The window pixels give the cell size and the picture is opaque, so no question remains
        // to ask.
        EXPECT_TRUE(r.questions.empty()) << "nothing left to ask";
        const std::string firstLine = r.output.substr(0, r.output.find('\n'));
        // The first line's byte count is compared to the expected column count.
        EXPECT_EQ(firstLine.size(), static_cast<std::size_t>(columns)) << pixelWidth << "x" << pixelHeight;
        // 23 newlines: one per row of the 23.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 23);
    }
}

TEST_F(TfxconvPty, HalfClearPixelsAreLaidOnTheTerminalsBackground) {
    // Red, half clear, on a blue terminal.
    const std::string half = flatPng("half.png", 16, 16, 255, 0, 0, 128);
    const std::string opaque = flatPng("opaque.png", 16, 16, 255, 0, 0, 255);
    tfxtest::TerminalModel blue;
    blue.pixelWidth = 640;
    blue.pixelHeight = 384;
    blue.background = "0000/0000/ffff";
    // Red 255 at alpha 128 over blue 255: red is 255 x 128 / 255 = 128 and blue is 255 x 127 / 255
    // = 127.
    const std::string mixed = "48;2;128;0;127m";

    tfxtest::PtyRun r = run({"-c", "24", "--format", "symbols", half}, blue);
    // The window pixels already fix the cell size, so the only round asks the background, followed
    // by DA1.
    EXPECT_EQ(r.questions, (std::vector<std::string>{"background", "da1"}));
    EXPECT_NE(r.output.find(mixed), std::string::npos) << printable(r.output.substr(0, 200));

    r = run({"--format", "sixel", half}, blue);
    EXPECT_EQ(r.questions, (std::vector<std::string>{"background", "da1"}));
    tfxtest::Sixel sixel;
    ASSERT_TRUE(tfxtest::decodeSixel(r.output, sixel));
    // The sixel output is mixed the same way, within 3 levels for percentage rounding.
    EXPECT_NEAR(sixel.picture.at(5, 5)[0], 128, 3);
    EXPECT_NEAR(sixel.picture.at(5, 5)[2], 127, 3);

    // No question where nothing is clear, where --bg says, or where the
    // format keeps alpha; a terminal that does not answer leaves black.
    EXPECT_TRUE(run({"-c", "24", "--format", "symbols", opaque}, blue).questions.empty());
    // The --bg colour replaces the question: green 255 mixes to 128 red, 127 green.
    r = run({"-c", "24", "--format", "symbols", "--bg", "#00ff00", half}, blue);
    EXPECT_TRUE(r.questions.empty());
    EXPECT_NE(r.output.find("48;2;128;127;0m"), std::string::npos);
    // Kitty keeps alpha, so no background is asked, and the PNG carries alpha 128 with straight
    // red 255.
    r = run({"--format", "kitty", half}, blue);
    EXPECT_TRUE(r.questions.empty());
    tfxtest::KittyImage kitty;
    ASSERT_TRUE(tfxtest::findKitty(r.output, kitty));
    tfxtest::Rgba png;
    ASSERT_TRUE(tfxtest::decodePng(tfxtest::decodeBase64(kitty.payload), png));
    EXPECT_EQ(png.at(3, 3)[3], 128);
    EXPECT_NEAR(png.at(3, 3)[0], 255, 1);
    // --bg lays the pixels on it whatever the format.
    r = run({"--format", "kitty", "--bg", "#00ff00", half}, blue);
    kitty = {};
    ASSERT_TRUE(tfxtest::findKitty(r.output, kitty));
    ASSERT_TRUE(tfxtest::decodePng(tfxtest::decodeBase64(kitty.payload), png));
    EXPECT_EQ(png.at(3, 3)[3], 255);
    EXPECT_NEAR(png.at(3, 3)[0], 128, 1);
    EXPECT_NEAR(png.at(3, 3)[1], 127, 1);
    tfxtest::Sixel sixel2;
    // A wholly clear 8 x 8 picture must be drawn opaque in --bg's green instead of left undrawn.
    ASSERT_TRUE(tfxtest::decodeSixel(run({"--format", "sixel", "--bg", "#00ff00", flatPng("clear.png", 8, 8, 0, 0, 0, 0)},
                                         blue).output, sixel2));
    EXPECT_EQ(sixel2.picture.at(2, 2)[3], 255) << "a clear pixel drawn in --bg's colour";
    EXPECT_NEAR(sixel2.picture.at(2, 2)[1], 255, 2);
    // The same blue model with its background reply removed: the question is still asked, gets no
    // answer, and the mix falls back to black (128, 0, 0).
    tfxtest::TerminalModel mute = blue;
    mute.background.clear();
    r = run({"-c", "24", "--format", "symbols", half}, mute);
    EXPECT_EQ(r.questions, (std::vector<std::string>{"background", "da1"}));
    EXPECT_NE(r.output.find("48;2;128;0;0m"), std::string::npos);
}

TEST_F(TfxconvPty, AnInterruptWhileWaitingComesAfterTheTerminalIsRestored) {
    const std::string picture = flatPng("p.png", 8, 8, 1, 2, 3, 255);
    tfxtest::TerminalModel model;
    // The model never answers and sends an interrupt when asked, so the program is caught while it
    // waits.
    model.answers = false;
    model.interruptOnQuestion = true;
    const tfxtest::PtyRun r = run({picture}, model);
    // The process must end by SIGINT itself, after the terminal settings are put back.
    EXPECT_EQ(r.signal, SIGINT);
    EXPECT_TRUE(r.restored);
    EXPECT_GT(r.rawMs, 0) << "the interrupt came while the tool waited";
}

TEST_F(TfxconvPty, AnswersNeverReachWhatRunsNext) {
    // Alpha 100 makes the background matter, so a second round follows the first.
    flatPng("p.png", 20, 20, 90, 90, 200, 100);
    tfxtest::TerminalModel model;
    model.sixel = true;
    model.background = "ffff/ffff/ffff";
    // What the shell would read next, once the tool is done: nothing.
    const tfxtest::PtyRun r = shell("\"$T\" '" + (dir / "p.png").string() +
                                        "'; stty -icanon min 0 time 3; od -An -c; echo END",
                                    model);
    EXPECT_EQ(r.status, 0);
    // Two rounds, each closed by DA1: the graphics, cell and window questions, then the background
    // question once sixel is chosen.
    EXPECT_EQ(r.questions, (std::vector<std::string>{"kitty", "cell", "window", "da1", "background", "da1"}));
    const std::size_t end = r.output.rfind("END");
    ASSERT_NE(end, std::string::npos);
    // Takes the last string terminator before END, which closes the sixel output.
    const std::size_t sixelEnd = r.output.rfind("\x1b\\", end);
    ASSERT_NE(sixelEnd, std::string::npos);
    // Only a newline may lie between the sixel and END; any leftover answer bytes would show up
    // here in od's dump.
    EXPECT_EQ(r.output.substr(sixelEnd + 2, end - sixelEnd - 2), "\n") << printable(r.output.substr(sixelEnd));
}

}  // namespace
