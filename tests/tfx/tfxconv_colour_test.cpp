// tfxconv's colours and decoding at scale: greys shown in neutral colours by
// every converter that picks its own, the colour depth the environment
// names, and large pictures decoded smaller without changing the cells or
// the look.

#include <gtest/gtest.h>

#include <stb_image_write.h>
#include <webp/encode.h>
#include <webp/types.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tfxconv/picture_input.h"
#include "tfxconv/tfxconv.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/tfxconv_colour_XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        if (!path_.empty()) fs::remove_all(path_);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Whether a colour a terminal is told shows as grey: the four neutral ones
// of the 16, the cube's diagonal and the grey ramp of the 256, equal
// channels in 24-bit.
bool neutralIndex(int n) {
    if (n < 16) return n == 0 || n == 7 || n == 8 || n == 15;
    if (n < 232) {
        const int c = n - 16;
        return c / 36 == c / 6 % 6 && c / 6 % 6 == c % 6;
    }
    return true;
}

// The colours the text's SGR sequences set that are not neutral.
std::vector<std::string> chromaticColours(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
        const std::size_t end = text.find('m', at);
        if (end == std::string::npos) break;
        std::vector<int> p;
        std::string number;
        for (std::size_t k = at + 2; k <= end; ++k) {
            if (k == end || text[k] == ';') {
                p.push_back(std::atoi(number.c_str()));
                number.clear();
            } else {
                number += text[k];
            }
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
            const int v = p[k];
            bool neutral = true;
            if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47)) neutral = neutralIndex(v % 10);
            if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) neutral = neutralIndex(v % 10 + 8);
            if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                neutral = neutralIndex(p[k + 2]);
                k += 2;
            } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                neutral = p[k + 2] == p[k + 3] && p[k + 3] == p[k + 4];
                k += 4;
            }
            if (!neutral) found.push_back(text.substr(at + 2, end - at - 2));
        }
    }
    return found;
}

// Red, green and blue bytes of a width x height picture, `colour(x, y)` giving
// each pixel's three.
template <typename Colour>
std::vector<unsigned char> rgbPicture(int width, int height, Colour colour) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<int, 3> c = colour(x, y);
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
            for (int i = 0; i < 3; ++i) p[i] = static_cast<unsigned char>(c[static_cast<std::size_t>(i)]);
        }
    }
    return rgb;
}

TEST(TfxconvGreys, AGreyPictureGetsNoChromaticColourFromAnyConverterThatChoosesItsOwn) {
    // Every grey level across the top, pairs of close and far greys below.
    constexpr int kWidth = 256;
    constexpr int kHeight = 64;
    const std::vector<unsigned char> rgb = rgbPicture(kWidth, kHeight, [](int x, int y) {
        const int level = y < 32 ? x : ((x / 4 + y / 4) % 2 == 0 ? x : (x * 7 + 60) % 256);
        return std::array<int, 3>{level, level, level};
    });
    const TempDir dir;
    const std::string file = dir.file("greys.png");
    ASSERT_NE(stbi_write_png(file.c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3), 0);
    struct Case {
        const char* converter;
        std::vector<const char*> colours;
        bool grey;
    };
    for (const Case& c : std::vector<Case>{
             {"symbols", {"16", "256", "24"}, true},
             {"block", {"16", "256"}, true},
             {"halfblock", {"16", "256"}, true},
             {"ascii", {"16", "256"}, true},
             // The coloured glyph converter follows its own specified rule: the
             // foreground nearest twice the mean less the background, which
             // for a dark grey over black is the console's dark blue. It is
             // kept cell for cell; this row holds it to that.
             {"colascii", {"16", "256"}, false},
         }) {
        for (const char* colours : c.colours) {
            for (const char* density : {"1", "2", "4"}) {
                SCOPED_TRACE(std::string(c.converter) + " in " + colours + " colours at density " + density);
                std::string out;
                std::string err;
                ASSERT_EQ(tfxconv::run({"--converter", c.converter, "-c", colours, "--density", density, "-s", "64x8", file},
                                       out, err),
                          0)
                    << err;
                const std::vector<std::string> chromatic = chromaticColours(out);
                if (c.grey) {
                    EXPECT_TRUE(chromatic.empty()) << "\\e[" << chromatic.front() << "m";
                } else {
                    EXPECT_FALSE(chromatic.empty());
                }
            }
        }
    }
}

TEST(TfxconvGreys, TheSixteenColoursShowDarkGreysAsGreyNotRedOrCyan) {
    const TempDir dir;
    for (const int level : {26, 51, 77, 102, 128, 153, 179, 204, 230}) {
        SCOPED_TRACE(level);
        std::vector<unsigned char> rgb(16 * 16 * 3, static_cast<unsigned char>(level));
        const std::string file = dir.file("flat.png");
        ASSERT_NE(stbi_write_png(file.c_str(), 16, 16, 3, rgb.data(), 16 * 3), 0);
        std::string out;
        std::string err;
        ASSERT_EQ(tfxconv::run({"--converter", "symbols", "-c", "16", "-s", "2x1", file}, out, err), 0) << err;
        EXPECT_TRUE(chromaticColours(out).empty()) << out.substr(1);
    }
}

TEST(TfxconvColourChoice, TheDepthTheEnvironmentNames) {
    using tfxconv::ColourDepth;
    struct Case {
        const char* colorterm;
        const char* term;
        ColourDepth depth;
    };
    for (const Case& c : std::vector<Case>{
             {"truecolor", "xterm", ColourDepth::TrueColour},
             {"24bit", "", ColourDepth::TrueColour},
             {"", "xterm-direct", ColourDepth::TrueColour},
             {"", "xterm-256color", ColourDepth::Indexed256},
             {"", "tmux-256color", ColourDepth::Indexed256},
             {"yes", "screen-256color", ColourDepth::Indexed256},
             {"", "xterm", ColourDepth::Sixteen},
             {"", "linux", ColourDepth::Sixteen},
             {"", "", ColourDepth::Sixteen},
             {"yes", "dumb", ColourDepth::Sixteen},
         }) {
        EXPECT_EQ(tfxconv::detectColourDepth(c.colorterm, c.term), c.depth) << c.colorterm << " / " << c.term;
    }
}

// --- Decoding at scale ---

struct Decoded {
    tfxconv::Picture picture;
    int askedWidth = 0;  // the size the reader was told the picture has
    int askedHeight = 0;
};

Decoded decode(const std::string& path, int needWidth, int needHeight) {
    Decoded d;
    tfxconv::ReadHints hints;
    if (needWidth > 0) {
        hints.neededSize = [&](int width, int height, int& w, int& h) {
            d.askedWidth = width;
            d.askedHeight = height;
            w = needWidth;
            h = needHeight;
        };
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    tfxconv::ByteSource source(fd);
    std::string error;
    EXPECT_TRUE(tfxconv::readPicture(source, path, hints, d.picture, error)) << error;
    ::close(fd);
    return d;
}

TEST(TfxconvScaledDecoding, LargePicturesComeSmallerYetNoSmallerThanNeededLookingTheSame) {
    // A large smooth picture with some edges: 2400 x 1800, past the size
    // below which pictures are decoded whole.
    constexpr int kWidth = 2400;
    constexpr int kHeight = 1800;
    const std::vector<unsigned char> rgb = rgbPicture(kWidth, kHeight, [&](int x, int y) {
        const bool bar = (x / 150) % 3 == 0 && y > 600;
        return bar ? std::array<int, 3>{20, 20, 200} : std::array<int, 3>{x * 255 / kWidth, y * 255 / kHeight, 128};
    });
    const TempDir dir;
    const std::string jpeg = dir.file("big.jpg");
    const std::string png = dir.file("big.png");
    const std::string webp = dir.file("big.webp");
    const std::string bmp = dir.file("big.bmp");
    ASSERT_NE(stbi_write_jpg(jpeg.c_str(), kWidth, kHeight, 3, rgb.data(), 92), 0);
    ASSERT_NE(stbi_write_png(png.c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3), 0);
    ASSERT_NE(stbi_write_bmp(bmp.c_str(), kWidth, kHeight, 3, rgb.data()), 0);
    {
        std::uint8_t* encoded = nullptr;
        const std::size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 90.0f, &encoded);
        ASSERT_GT(size, 0u);
        FILE* file = std::fopen(webp.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(encoded, 1, size, file), size);
        std::fclose(file);
        WebPFree(encoded);
    }
    struct Case {
        const std::string& file;
        int needWidth, needHeight;
        int mostWidth;  // the widest it may come
    };
    for (const Case& c : std::vector<Case>{
             {jpeg, 800, 300, 900},    // 3/8 of the size: the least eighth
             {png, 800, 300, 800},     // by three, row by row
             {webp, 800, 300, 800},    // by the scale needed, both ways alike
             {webp, 100, 1500, 2000},  // the taller need decides
             {png, 2400, 1800, 2400},  // all of it needed: whole
         }) {
        SCOPED_TRACE(c.file + " needing " + std::to_string(c.needWidth) + "x" + std::to_string(c.needHeight));
        const Decoded small = decode(c.file, c.needWidth, c.needHeight);
        EXPECT_EQ(small.askedWidth, kWidth);
        EXPECT_EQ(small.askedHeight, kHeight);
        const tfxconv::Picture& p = small.picture;
        EXPECT_GE(p.width, c.needWidth);
        EXPECT_GE(p.height, c.needHeight);
        EXPECT_LE(p.width, c.mostWidth);
        EXPECT_NEAR(static_cast<double>(p.width) / p.height, 4.0 / 3.0, 0.01);
        // Scaled to what is needed, it looks as the whole picture does.
        const tfxconv::Picture whole = decode(c.file, 0, 0).picture;
        ASSERT_EQ(whole.width, kWidth);
        const tfxconv::Picture a = tfxconv::resizePicture(p, c.needWidth, c.needHeight);
        const tfxconv::Picture b = tfxconv::resizePicture(whole, c.needWidth, c.needHeight);
        double total = 0;
        int most = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i) {
            for (int channel = 0; channel < 3; ++channel) {
                const int d = std::abs(static_cast<int>(a.pixels[i] >> (8 * channel) & 0xFF) -
                                       static_cast<int>(b.pixels[i] >> (8 * channel) & 0xFF));
                total += d;
                most = std::max(most, d);
            }
        }
        EXPECT_LT(total / static_cast<double>(a.pixels.size() * 3), 1.0);
        EXPECT_LE(most, 64);  // only along the bars' edges
    }
    // The cells are those of the picture's own size, however it was decoded:
    // the same lines of the same length as the BMP, which is read whole.
    const auto shape = [](const std::string& text) {
        std::vector<int> lengths;
        int cells = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\x1b') {
                i = text.find('m', i);
            } else if (text[i] == '\n') {
                lengths.push_back(cells);
                cells = 0;
            } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                ++cells;
            }
        }
        return lengths;
    };
    for (const char* size : {"100x40", "x23"}) {
        std::string expected;
        std::string err;
        ASSERT_EQ(tfxconv::run({"-c", "24", "-s", size, bmp}, expected, err), 0) << err;
        for (const std::string& file : {jpeg, png, webp}) {
            std::string out;
            ASSERT_EQ(tfxconv::run({"-c", "24", "-s", size, file}, out, err), 0) << err;
            EXPECT_EQ(shape(out), shape(expected)) << file << " at " << size;
        }
    }
}

}  // namespace
