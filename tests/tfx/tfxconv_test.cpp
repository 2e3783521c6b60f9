// tfxconv end to end: fixture pictures written with stb_image_write, the tool
// run as a process, its output compared with converting the same pixels
// directly.

#include <gtest/gtest.h>

#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text_encoding.h"
#include "declared_bmp.h"
#include "test_support.h"
#include "tfx/converter_set.h"
#include "tfxconv/tfxconv.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TfxconvTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tfxconv_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool with the locale `locale`; arguments are quoted for the shell.
    Result run(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8") {
        std::string command = "LC_ALL=" + locale + " '" TFXCONV_PATH "'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " > '" + (dir / "stdout").string() + "' 2> '" + (dir / "stderr").string() + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "stdout"), readFile(dir / "stderr")};
    }

    // Writes pixels as a PNG or BMP file (3 channels) and returns its path.
    std::string writePicture(const std::string& name, int width, int height, const std::vector<Pixel>& pixels) {
        std::vector<unsigned char> rgb(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            for (int c = 0; c < 3; ++c) rgb[3 * i + c] = static_cast<unsigned char>(pixels[i] >> (8 * c));
        }
        const std::string path = (dir / name).string();
        const bool png = name.size() > 4 && name.substr(name.size() - 4) == ".png";
        const int ok = png ? stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3)
                           : stbi_write_bmp(path.c_str(), width, height, 3, rgb.data());
        EXPECT_NE(ok, 0) << path;
        return path;
    }

    fs::path dir;
};

TFX_TCConverter* converterNamed(const std::string& name) {
    TFX_ConverterSet* set = TFX_ConverterSet::instance();
    if (name == "block") return set->blockColor;
    if (name == "halfblock") return set->halfBlockColor;
    if (name == "ascii") return set->asciiArt;
    return set->colAsciiArt;
}

CellScreen convertDirectly(const std::string& converter, int density, const std::vector<Pixel>& pixels, int width,
                           int height) {
    CellScreen cells{};
    TFX_TCConverter* c = converterNamed(converter);
    const SourceRect rect{0, 0, width, height};
    if (density == 1) c->convert1x1(pixels.data(), rect, width, 0, 0, cells.data());
    if (density == 2) c->convert2x2(pixels.data(), rect, width, 0, 0, cells.data());
    if (density == 4) c->convert4x4(pixels.data(), rect, width, 0, 0, cells.data());
    return cells;
}

std::string cellBytes(const CellScreen& cells) {
    std::string bytes;
    for (Cell c : cells) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The expected terminal text: colours set at the start of a line and wherever
// the attribute changes, attributes reset at the end of every line.
std::string ansiText(const CellScreen& cells, int columns, int rows, term::Charset charset, term::ColourMode mode) {
    std::string text;
    for (int y = 0; y < rows; ++y) {
        int attribute = -1;
        for (int x = 0; x < columns; ++x) {
            const Cell c = cells[static_cast<std::size_t>(y * 80 + x)];
            if (c >> 8 != attribute) {
                attribute = c >> 8;
                term::appendColours(text, static_cast<std::uint8_t>(attribute), mode);
            }
            text += term::glyphBytes(static_cast<std::uint8_t>(c & 0xFF), charset);
        }
        text += "\x1b[0m\n";
    }
    return text;
}

TEST_F(TfxconvTest, ConvertsASmallPngAndBmpInEveryMode) {
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(kWidth, kHeight, 30, 9);
    for (const std::string& file : {writePicture("small.png", kWidth, kHeight, pixels),
                                    writePicture("small.bmp", kWidth, kHeight, pixels)}) {
        for (const std::string converter : {"block", "halfblock", "ascii", "colascii"}) {
            for (const int density : {1, 2, 4}) {
                SCOPED_TRACE(file + " " + converter + " " + std::to_string(density));
                const CellScreen expected = convertDirectly(converter, density, pixels, kWidth, kHeight);
                const std::string d = std::to_string(density);
                const std::string out = (dir / "out").string();

                Result r = run({"--converter", converter, "--density", d, "--format", "cells", "--out", out, file});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(r.out.empty());
                EXPECT_TRUE(r.err.empty());
                EXPECT_EQ(readFile(out), cellBytes(expected));

                r = run({"--converter", converter, "--density", d, file});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, ansiText(expected, kWidth / density, kHeight / density, term::Charset::Utf8,
                                          term::ColourMode::Ansi16));

                r = run({"--converter=" + converter, "--density=" + d, "--truecolor", "--out", "-", file});
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, ansiText(expected, kWidth / density, kHeight / density, term::Charset::Utf8,
                                          term::ColourMode::TrueColour));
            }
        }
    }
}

TEST_F(TfxconvTest, DefaultsAreBlockAtDensityTwoAsAnsi) {
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(20, 12, 10, 4);
    const std::string file = writePicture("p.png", 20, 12, pixels);
    const Result r = run({file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ansiText(convertDirectly("block", 2, pixels, 20, 12), 10, 6, term::Charset::Utf8,
                              term::ColourMode::Ansi16));
}

TEST_F(TfxconvTest, CharactersFollowTheCharsetTheLocaleNames) {
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(20, 12, 10, 4);
    const std::string file = writePicture("p.png", 20, 12, pixels);
    const CellScreen cells = convertDirectly("halfblock", 2, pixels, 20, 12);
    struct Case {
        const char* locale;
        term::Charset charset;
        char halfBlock;  // how one of the half blocks shows
    };
    const Case cases[] = {{"C", term::Charset::Utf8, '\0'},
                          {"en_US.IBM437", term::Charset::Cp437, '\xDC'},
                          {"en_US.ISO-8859-1", term::Charset::Ascii, '_'}};
    for (const Case& c : cases) {
        const Result r = run({"--converter", "halfblock", file}, c.locale);
        ASSERT_EQ(r.status, 0) << c.locale << ": " << r.err;
        EXPECT_EQ(r.out, ansiText(cells, 10, 6, c.charset, term::ColourMode::Ansi16)) << c.locale;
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
    // Density 2 allows 160 x 100 pixels: 400 x 120 becomes 160 x 48, 80 x 24 cells.
    std::vector<unsigned char> in(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (int c = 0; c < 3; ++c) in[3 * i + c] = static_cast<unsigned char>(pixels[i] >> (8 * c));
    }
    std::vector<unsigned char> out(160 * 48 * 3);
    stbir_resize_uint8_generic(in.data(), kWidth, kHeight, kWidth * 3, out.data(), 160, 48, 160 * 3, 3,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    std::vector<Pixel> scaled(160 * 48);
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = tfxtest::rgb(out[3 * i], out[3 * i + 1], out[3 * i + 2]);
    const CellScreen expected = convertDirectly("colascii", 2, scaled, 160, 48);

    const Result r = run({"--converter", "colascii", "--format", "cells", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cellBytes(expected));
    for (int i = 24 * 80; i < 4000; ++i) ASSERT_EQ(expected[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_NE(expected[23 * 80 + 79], 0);

    const Result text = run({"--converter", "colascii", file});
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 24);
}

TEST_F(TfxconvTest, FitSizeKeepsTheAspectRatio) {
    int w = 0;
    int h = 0;
    tfxconv::fitSize(400, 120, 160, 100, w, h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 48);
    tfxconv::fitSize(100, 500, 80, 50, w, h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 50);
    tfxconv::fitSize(160, 100, 160, 100, w, h);  // fits: unchanged
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 100);
    tfxconv::fitSize(5000, 3, 320, 200, w, h);  // never below one pixel
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 1);
    tfxconv::fitSize(161, 10, 160, 100, w, h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 10);
}

TEST_F(TfxconvTest, ABrokenFileGivesItsMessageAndStatusOne) {
    const fs::path broken = dir / "broken.png";
    std::ofstream(broken) << "this is not a picture";
    const fs::path out = dir / "out.txt";
    const Result r = run({"--out", out.string(), broken.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("broken.png"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));

    // A PNG cut short after its header.
    const std::vector<Pixel> pixels = tfxtest::noisyGradient(30, 30, 10, 1);
    const std::string good = writePicture("cut.png", 30, 30, pixels);
    const std::string whole = readFile(good);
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
    const std::vector<std::vector<std::string>> bad = {
        {"--out", out, (dir / "missing.png").string()},
        {"--density", "3", "--out", out, file},
        {"--converter", "fancy", "--out", out, file},
        {"--format", "html", "--out", out, file},
        {"--bogus", "--out", out, file},
        {"--out", out},
        {"--out", out, file, file},
        {file, "--density"},
    };
    for (const auto& args : bad) {
        const Result r = run(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.status, 1) << joined;
        EXPECT_TRUE(r.out.empty()) << joined;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << ": " << r.err;
        EXPECT_EQ(r.err.rfind("tfxconv: ", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(out)) << joined;
    }
}

TEST_F(TfxconvTest, APictureDeclaredTooLargeOrEmptyIsRefusedBeforeDecoding) {
    const fs::path out = dir / "out";
    for (const auto& [width, height, words] : {std::tuple{9000, 9000, "too large"}, std::tuple{40, 3000000, "too large"},
                                               std::tuple{20000, 1, "too large"}, std::tuple{4, 0, "no pixels"}}) {
        const fs::path file = dir / "declared.bmp";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << declaredBmp(width, height);
        const Result r = run({"--out", out.string(), file.string()});
        EXPECT_EQ(r.status, 1) << width << "x" << height;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(words), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(TfxconvMessages, BytesOutsidePrintableAsciiAreEscaped) {
    EXPECT_EQ(tfxconv::printable("plain text"), "plain text");
    EXPECT_EQ(tfxconv::printable("a\nb\x1b[2J\x7f\xc3\xa9"), "a\\x0ab\\x1b[2J\\x7f\\xc3\\xa9");
    std::string out;
    std::string err;
    EXPECT_EQ(tfxconv::run({"--converter", "\x1b]0;title\x07"}, out, err), 1);
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1);
}

TEST(TfxconvOptions, DefaultsAndChoices) {
    const tfxconv::ParseResult plain = tfxconv::parseOptions({"a.png"});
    ASSERT_TRUE(plain.options);
    EXPECT_EQ(plain.options->converter, tfxconv::ConverterKind::Block);
    EXPECT_EQ(plain.options->density, 2);
    EXPECT_EQ(plain.options->format, tfxconv::OutputFormat::Ansi);
    EXPECT_FALSE(plain.options->trueColour);
    EXPECT_EQ(plain.options->out, "");
    EXPECT_EQ(plain.options->image, "a.png");

    const tfxconv::ParseResult all = tfxconv::parseOptions(
        {"--converter", "colascii", "--density=4", "--format", "cells", "--truecolor", "--out", "x", "b.bmp"});
    ASSERT_TRUE(all.options);
    EXPECT_EQ(all.options->converter, tfxconv::ConverterKind::ColAscii);
    EXPECT_EQ(all.options->density, 4);
    EXPECT_EQ(all.options->format, tfxconv::OutputFormat::Cells);
    EXPECT_TRUE(all.options->trueColour);
    EXPECT_EQ(all.options->out, "x");
    EXPECT_EQ(all.options->image, "b.bmp");
}

}  // namespace
