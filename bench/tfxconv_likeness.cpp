// tfxconv beside chafa: how like the picture each one's text looks, and what
// each costs on large photographs.
//
//   tfxconv_likeness TFXCONV CHAFA [[--set NAME] PICTURE...]
//
// Both commands turn the same pictures into text at the same area (100x40
// cells) in 16, 256 and 24-bit colour, each with its default choices for that
// colour mode. The pictures are made here (a landscape, gradients and fine
// detail; a drawing; screenshots of text) and any given, each in the set the
// --set before it names (photographs, drawing, text...). A terminal model of
// our own turns the text back into pixels: every cell 8x16 pixels, block and
// quadrant symbols by the part of the cell they cover, shades and line
// symbols by coverage, the colours of xterm's palette. Each rendering is
// compared with the picture scaled to the same pixels: SSIM of the luma
// (higher is closer) and the mean CIE76 colour difference (lower is closer).
// The figures are printed; the run fails when tfxconv's mean over a set is
// less like it than chafa's, on either figure, in any colour mode (both are
// deterministic). In 16 colours the demo's block converter is printed beside
// them. With PW_LIKENESS_KEEP=FOLDER each rendering is kept there as a PNG.
// Then both run on a 4000x3000 JPEG, PNG and WebP at 100x40: wall clock,
// processor time and peak memory are printed, never judged (shared machines
// are noisy).

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <webp/encode.h>
#include <webp/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tfx/glyphs.h"

namespace {

// The text area both tools are asked for. The terminal model draws every cell as kCellWidth x
// kCellHeight pixels, so a full 100x40 rendering is 800x640 pixels.
constexpr int kColumns = 100;
constexpr int kRows = 40;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// A colour as three floats. They are not clamped here: make() clamps them when it stores a pixel,
// and render() blends them and rounds.
struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

// Pixels as packed bytes R, G, B, row after row with no padding, so pixel (x, y) starts at byte 3
// * (y * width + x). An Image with width 0 is how readImage reports that a file could not be read.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// --- The pictures ---

double smoothstep(double edge0, double edge1, double x) {
    // Clamping t keeps the result flat outside the edges. For example, x a quarter of the way from
    // edge0 to edge1 gives t = 0.25 and 0.0625 * 2.5 = 0.15625.
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A deterministic hash noise in [0, 1).
double noise(int x, int y, int seed) {
    // Unsigned arithmetic wraps on overflow, so any x, y and seed, negative ones included, give a
    // well-defined hash.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeping 16 bits and dividing by 65536 gives one of 65536 evenly spaced values in [0, 1); 1.0
    // itself is never reached.
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

// Value noise smoothed over `scale` pixels.
double valueNoise(double x, double y, double scale, int seed) {
    // The lattice points sit `scale` pixels apart. For example, x = 90 at scale 60 gives fx = 1.5,
    // so ix = 1 and the point lies halfway between lattice points 1 and 2.
    const double fx = x / scale;
    const double fy = y / scale;
    const int ix = static_cast<int>(std::floor(fx));
    const int iy = static_cast<int>(std::floor(fy));
    // Smoothstep eases the weights, so the slope of the noise is flat at each lattice point and no
    // creases show along the grid lines.
    const double tx = smoothstep(0, 1, fx - ix);
    const double ty = smoothstep(0, 1, fy - iy);
    // The two rows of lattice values are first blended along x. Here a is the value on the top row
    // and b the value on the bottom row.
    const double a = noise(ix, iy, seed) + (noise(ix + 1, iy, seed) - noise(ix, iy, seed)) * tx;
    const double b = noise(ix, iy + 1, seed) + (noise(ix + 1, iy + 1, seed) - noise(ix, iy + 1, seed)) * tx;
    // The two rows are then blended along y. The result stays within the range of the four corner
    // values, so it also lies in [0, 1).
    return a + (b - a) * ty;
}

// Builds a picture by calling `colour` once for every pixel. The callback gets the position as
// fractions of the size (u, v in [0, 1)) and as pixel coordinates, so a shape keeps its
// proportions at any size while textures can work in pixels.
template <typename F>
Image make(int width, int height, F colour) {
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(static_cast<double>(x) / width, static_cast<double>(y) / height, x, y);
            std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Each channel is clamped to 0..255 and then truncated, so callbacks can return values
            // past the ends of the range, such as a sun glow added on top of a bright sky.
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 255.0f));
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 255.0f));
        }
    }
    return image;
}

// A landscape-like photograph: sky gradient, sun, hills with texture, a lake.
Image landscape(int width, int height) {
    return make(width, height, [](double u, double v, int x, int y) {
        // The skyline height as a fraction of the picture's height. A slow sine sets the broad
        // hills and value noise along x alone roughens them; v grows downwards, so everything
        // above this line is sky.
        const double hill = 0.55 + 0.08 * std::sin(u * 7.0) + 0.05 * valueNoise(x, 0, 60, 3);
        if (v < hill) {
            // The vertical distance is scaled by 0.75, so the sun's glow is an ellipse centred at
            // (0.72, 0.22). The glow falls to exp(-60 * d * d), roughly 0.05 at a distance of
            // 0.22.
            const double sun = std::hypot(u - 0.72, (v - 0.22) * 0.75);
            const double glow = std::exp(-sun * sun * 60);
            return Rgb{static_cast<float>(90 + 120 * v + 150 * glow), static_cast<float>(140 + 80 * v + 120 * glow),
                       static_cast<float>(230 - 40 * v + 20 * glow)};
        }
        // Two noise scales, 6 and 24 pixels, mixed half and half, give the ground both fine grain
        // and larger patches.
        const double texture = valueNoise(x, y, 6, 5) * 0.5 + valueNoise(x, y, 24, 7) * 0.5;
        // The lake, a band low in the picture. The check comes after the sky test, so the lake
        // only replaces ground.
        if (v > 0.8 && u > 0.15 && u < 0.75) {
            const double ripple = 0.5 + 0.5 * std::sin(y * 0.9 + valueNoise(x, y, 12, 9) * 6);
            return Rgb{static_cast<float>(40 + 30 * ripple), static_cast<float>(80 + 40 * ripple),
                       static_cast<float>(150 + 50 * ripple)};
        }
        // The green channel darkens with depth below the skyline (v - hill), so the hills grow
        // darker towards the bottom.
        return Rgb{static_cast<float>(50 + 90 * texture), static_cast<float>(110 + 100 * texture - 60 * (v - hill)),
                   static_cast<float>(30 + 40 * texture)};
    });
}

// A flat drawing: shapes in solid colours with sharp edges and thin lines.
Image drawing(int width, int height) {
    return make(width, height, [](double u, double v, int x, int y) {
        // The shapes are tested in order and each later match overwrites the colour, so the thin
        // lines and the green hatch at the bottom are drawn over the disc, the rectangle and the
        // slanted band.
        Rgb c{245, 240, 225};
        if (std::hypot(u - 0.3, (v - 0.45) * 0.8) < 0.2) c = {220, 60, 50};
        if (u > 0.5 && u < 0.85 && v > 0.2 && v < 0.7) c = {40, 90, 200};
        if (std::abs((u - 0.6) - (v - 0.6) * 0.5) < 0.04 && v > 0.5) c = {250, 200, 40};
        // A dark grid, two pixels wide every 80 columns and every 60 rows. This gives thin lines
        // that fall inside cells at any cell size.
        if (x % 80 < 2 || y % 60 < 2) c = {30, 30, 30};
        if (v > 0.85 && ((x / 6 + y / 9) % 3 == 0)) c = {20, 120, 60};
        return c;
    });
}

// Smooth hue and lightness ramps: where a small palette bands.
Image gradients(int width, int height) {
    return make(width, height, [](double u, double v, int, int) {
        // The hue runs from 0 to 6 across the width. Each channel is a clamped triangle ramp, so
        // at every u one channel is full, one is rising or falling, and one is off.
        const double hue = u * 6.0;
        const double r = std::clamp(std::abs(hue - 3.0) - 1.0, 0.0, 1.0);
        const double g = std::clamp(2.0 - std::abs(hue - 2.0), 0.0, 1.0);
        const double b = std::clamp(2.0 - std::abs(hue - 4.0), 0.0, 1.0);
        // In the top half the colour darkens towards black at v = 0. In the bottom half it blends
        // towards white. For example, at v = 0.75, light = 1 and white = 0.5, so a pure red
        // becomes (255, 127.5, 127.5).
        const double light = v < 0.5 ? v * 2 : 1.0;
        const double white = v < 0.5 ? 0.0 : (v - 0.5) * 2;
        return Rgb{static_cast<float>(255 * (r * light * (1 - white) + white)),
                   static_cast<float>(255 * (g * light * (1 - white) + white)),
                   static_cast<float>(255 * (b * light * (1 - white) + white))};
    });
}

// Fine detail: rings and stripes of rising frequency, a portrait-like face.
Image detail(int width, int height) {
    return make(width, height, [](double u, double v, int, int) {
        // The distance from the centre, squared inside the sine, makes the rings grow closer
        // together towards the edges. This gives detail that goes finer than any cell can show.
        const double d = std::hypot(u - 0.5, (v - 0.5) * 0.75);
        const double rings = 0.5 + 0.5 * std::sin(d * d * 900);
        if (u < 0.3) {
            // The left 30% holds horizontal stripes whose frequency rises with u, from 20 to 80
            // radians per picture height.
            const double stripes = 0.5 + 0.5 * std::sin(v * (20 + 200 * u));
            return Rgb{static_cast<float>(200 * stripes + 30), static_cast<float>(160 * stripes + 40),
                       static_cast<float>(90 * stripes + 60)};
        }
        const double face = std::hypot((u - 0.65) * 1.3, v - 0.5);
        if (face < 0.3) {
            // The eyes are two small discs. Their tests, and the thin mouth band, come before the
            // skin shading, so they win inside the face.
            const double eye = std::min(std::hypot(u - 0.58, v - 0.42), std::hypot(u - 0.72, v - 0.42));
            if (eye < 0.03) return Rgb{40, 30, 30};
            if (std::abs(v - 0.65) < 0.015 && std::abs(u - 0.65) < 0.08) return Rgb{150, 40, 50};
            return Rgb{static_cast<float>(230 - 100 * face), static_cast<float>(180 - 120 * face),
                       static_cast<float>(150 - 120 * face)};
        }
        return Rgb{static_cast<float>(60 + 150 * rings), static_cast<float>(60 + 100 * rings),
                   static_cast<float>(120 + 80 * (1 - rings))};
    });
}

// A screenshot of text: lines of code-like words in the demo's own 8x12
// glyphs drawn three times their size, some words coloured as an editor
// colours them, dark on light or light on dark.
Image textScreen(int width, int height, bool light) {
    // Glyphs are drawn at three times their size: 24 pixels wide and 36 high. Each line is 42
    // pixels high, which leaves a 6-pixel gap between lines.
    constexpr int kScale = 3;
    constexpr int kGlyphWidth = 8 * kScale;
    constexpr int kLineHeight = 12 * kScale + 6;
    const Rgb paper = light ? Rgb{250, 250, 244} : Rgb{28, 30, 36};
    const Rgb ink = light ? Rgb{30, 30, 30} : Rgb{220, 220, 215};
    const Rgb accents[3] = {light ? Rgb{0, 80, 200} : Rgb{100, 180, 255}, light ? Rgb{170, 40, 40} : Rgb{240, 150, 80},
                            light ? Rgb{40, 130, 40} : Rgb{120, 200, 120}};
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    // The whole picture is first filled with paper. The glyph loops below only set ink pixels.
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
        image.rgb[i] = static_cast<std::uint8_t>(paper.r);
        image.rgb[i + 1] = static_cast<std::uint8_t>(paper.g);
        image.rgb[i + 2] = static_cast<std::uint8_t>(paper.b);
    }
    static const char* const kWords[] = {"int",   "return", "const", "value", "picture", "cells", "if",
                                         "for",   "while",  "auto",  "width", "height",  "=",     "+",
                                         "(x);",  "{",      "}",     "0x1F",  "colour",  "text",  "\"fit\""};
    // Only whole lines are drawn. At a height of 720 that is 17 lines, ending at pixel 714.
    for (int line = 0; (line + 1) * kLineHeight <= height; ++line) {
        // Each line starts with an indent of 0, 2, 4 or 6 glyph columns, chosen by the noise, much
        // like code indentation.
        int column = 2 * (static_cast<int>(noise(line, 0, 21) * 4));
        // New words begin only while more than two glyph columns remain. At a width of 1200 there
        // are 50 glyph columns, so words start before column 48.
        for (int word = 0; column < width / kGlyphWidth - 2; ++word) {
            // The noise is in [0, 1), so the index is one of 0 to 20, the 21 entries of kWords.
            const char* text = kWords[static_cast<int>(noise(line, word, 23) * 21)];
            const double pick = noise(line, word, 29);
            // About 60% of the words are in the plain ink colour. The rest of the range, 0.6 to 1,
            // is split into thirds, one for each accent colour; the % 3 guards the top end.
            const Rgb colour = pick < 0.6 ? ink : accents[static_cast<int>((pick - 0.6) / 0.4 * 3) % 3];
            // The inner bound stops a word at the right edge, so a long word started near the end
            // is cut off rather than drawn past the edge.
            for (const char* c = text; *c != '\0' && column < width / kGlyphWidth; ++c, ++column) {
                // The glyph table is indexed from the space character. Every word in kWords is
                // printable ASCII, so the index stays at 0 or above.
                const std::uint8_t* rows = glyphBitmaps[*c - 32];
                for (int y = 0; y < 12 * kScale; ++y) {
                    for (int x = 0; x < kGlyphWidth; ++x) {
                        // Bit 0 of each glyph row is its leftmost pixel. Dividing x and y by
                        // kScale repeats each glyph pixel as a 3x3 block.
                        if ((rows[y / kScale] >> (x / kScale) & 1) == 0) continue;
                        // Glyphs start 3 pixels below the top of the line. 3 + 36 = 39 is less
                        // than 42, so no glyph reaches the next line.
                        std::uint8_t* p = &image.rgb[3 * (static_cast<std::size_t>(line * kLineHeight + 3 + y) * width +
                                                          static_cast<std::size_t>(column * kGlyphWidth + x))];
                        p[0] = static_cast<std::uint8_t>(colour.r);
                        p[1] = static_cast<std::uint8_t>(colour.g);
                        p[2] = static_cast<std::uint8_t>(colour.b);
                    }
                }
            }
            // One empty glyph column separates words.
            ++column;
        }
    }
    return image;
}

// The stride is width * 3, matching the unpadded rows of Image.
bool writePng(const std::string& path, const Image& image) {
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
}

// --- The terminal model ---

std::array<Rgb, 256> paletteOf256() {
    // xterm's default 16 colours, then the cube and the grey ramp.
    static const int kBase[16][3] = {{0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
                                     {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
                                     {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                     {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    // The six levels of each channel in the 6x6x6 colour cube.
    static const int kLevels[6] = {0, 95, 135, 175, 215, 255};
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 16; ++i) {
        p[i] = {static_cast<float>(kBase[i][0]), static_cast<float>(kBase[i][1]), static_cast<float>(kBase[i][2])};
    }
    // Entries 16 to 231 are the cube, with red changing slowest and blue fastest. For example, 196
    // gives n = 180: red level 5 (255), green 0 and blue 0, which is pure red.
    for (int i = 16; i < 232; ++i) {
        const int n = i - 16;
        p[i] = {static_cast<float>(kLevels[n / 36]), static_cast<float>(kLevels[n / 6 % 6]),
                static_cast<float>(kLevels[n % 6])};
    }
    // Entries 232 to 255 are 24 greys in steps of 10, from 8 up to 238.
    for (int i = 232; i < 256; ++i) {
        const auto grey = static_cast<float>(8 + 10 * (i - 232));
        p[i] = {grey, grey, grey};
    }
    return p;
}

// Built once, before main runs. render() uses it for both the 16-colour and the 256-colour codes.
const std::array<Rgb, 256> kPalette = paletteOf256();
// The same value as palette entry 7. SGR 0 and 39 bring the foreground back to it; 0 and 49 bring
// the background back to black.
constexpr Rgb kDefaultForeground{229, 229, 229};
constexpr Rgb kDefaultBackground{0, 0, 0};

// How much of each of a cell's 8x16 pixels a symbol covers, 0 to 1.
using Coverage = std::array<float, kCellWidth * kCellHeight>;

// A pixel is covered when its centre falls inside the half-open box [left, right) x [top, bottom).
// For example, rectangle(0, 0, 1, 0.5) covers rows 0 to 7 of the 16.
Coverage rectangle(double left, double top, double right, double bottom) {
    Coverage c{};
    for (int y = 0; y < kCellHeight; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
            const double u = (x + 0.5) / kCellWidth;
            const double v = (y + 0.5) / kCellHeight;
            if (u >= left && u < right && v >= top && v < bottom) c[static_cast<std::size_t>(y * kCellWidth + x)] = 1;
        }
    }
    return c;
}

// Shade symbols are modelled as an even tint: the same coverage on every pixel, so only the mean
// level counts.
Coverage uniform(float amount) {
    Coverage c;
    c.fill(amount);
    return c;
}

// Parts are merged by taking the largest coverage at each pixel, not the sum. Overlapping parts
// never exceed 1.
Coverage combine(std::initializer_list<Coverage> parts) {
    Coverage c{};
    for (const Coverage& part : parts) {
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = std::max(c[i], part[i]);
    }
    return c;
}

// Lines of box drawing: thin one pixel, heavy two, through the cell's middle.
Coverage horizontal(double from, double to, int thickness, float ink = 1) {
    Coverage c{};
    // With the cell 16 pixels high, a thin line (thickness 1) lies on row 8 and a heavy one
    // (thickness 2) on rows 7 and 8.
    const int top = kCellHeight / 2 - thickness / 2;
    for (int y = top; y < top + thickness; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
            const double u = (x + 0.5) / kCellWidth;
            // A dashed line is modelled as a solid line whose coverage is the share of ink left by
            // its gaps, passed in as `ink`.
            if (u >= from && u < to) c[static_cast<std::size_t>(y * kCellWidth + x)] = ink;
        }
    }
    return c;
}
Coverage vertical(double from, double to, int thickness, float ink = 1) {
    Coverage c{};
    // With the cell 8 pixels wide, a thin vertical line lies on column 4 and a heavy one on
    // columns 3 and 4. Half-lines use from/to over the height, as the horizontal ones use them
    // over the width.
    const int left = kCellWidth / 2 - thickness / 2;
    for (int y = 0; y < kCellHeight; ++y) {
        const double v = (y + 0.5) / kCellHeight;
        for (int x = left; x < left + thickness; ++x) {
            if (v >= from && v < to) c[static_cast<std::size_t>(y * kCellWidth + x)] = ink;
        }
    }
    return c;
}

// Maps each code point the model knows to its coverage. It is built once, on first use, and shared
// by every render() call. Any code point not found here falls back to kOtherGlyph.
const std::map<char32_t, Coverage>& symbols() {
    static const std::map<char32_t, Coverage> table = [] {
        std::map<char32_t, Coverage> t;
        // Both the space and the no-break space show only the background.
        t[U' '] = uniform(0);
        t[U'\u00A0'] = uniform(0);
        t[U'\u2588'] = uniform(1);
        t[U'\u2580'] = rectangle(0, 0, 1, 0.5);
        t[U'\u2594'] = rectangle(0, 0, 1, 0.125);
        // U+2581 to U+2587 fill the bottom n eighths of the cell. For example, n = 3 covers v from
        // 0.625 down to the bottom, which is rows 10 to 15.
        for (int n = 1; n <= 7; ++n) t[U'\u2580' + n] = rectangle(0, 1 - n / 8.0, 1, 1);   // lower eighths
        t[U'\u2588'] = uniform(1);
        // U+258F down to U+2589 fill the left n eighths. For example, U+258F (n = 1) is the
        // one-pixel column on the left.
        for (int n = 1; n <= 7; ++n) t[U'\u2590' - n] = rectangle(0, 0, n / 8.0, 1);       // left eighths
        t[U'\u2590'] = rectangle(0.5, 0, 1, 1);
        t[U'\u2595'] = rectangle(0.875, 0, 1, 1);
        t[U'\u2591'] = uniform(0.25f);
        t[U'\u2592'] = uniform(0.5f);
        t[U'\u2593'] = uniform(0.75f);
        // The four quadrants. Each quadrant symbol below is one quadrant or a union of them built
        // with combine().
        const Coverage ul = rectangle(0, 0, 0.5, 0.5), ur = rectangle(0.5, 0, 1, 0.5);
        const Coverage ll = rectangle(0, 0.5, 0.5, 1), lr = rectangle(0.5, 0.5, 1, 1);
        t[U'\u2596'] = ll;
        t[U'\u2597'] = lr;
        t[U'\u2598'] = ul;
        t[U'\u259D'] = ur;
        t[U'\u2599'] = combine({ul, ll, lr});
        t[U'\u259A'] = combine({ul, lr});
        t[U'\u259B'] = combine({ul, ur, ll});
        t[U'\u259C'] = combine({ul, ur, lr});
        t[U'\u259E'] = combine({ur, ll});
        t[U'\u259F'] = combine({ur, ll, lr});
        t[U'\u2500'] = horizontal(0, 1, 1);
        t[U'\u2501'] = horizontal(0, 1, 2);
        t[U'\u2502'] = vertical(0, 1, 1);
        t[U'\u2503'] = vertical(0, 1, 2);
        // The dashed forms share the geometry of the solid lines. Their ink of 0.66 or 0.5 stands
        // for the share of the line that is drawn.
        t[U'\u2504'] = horizontal(0, 1, 1, 0.66f);
        t[U'\u2505'] = horizontal(0, 1, 2, 0.66f);
        t[U'\u2506'] = vertical(0, 1, 1, 0.66f);
        t[U'\u2507'] = vertical(0, 1, 2, 0.66f);
        t[U'\u2508'] = horizontal(0, 1, 1, 0.5f);
        t[U'\u2509'] = horizontal(0, 1, 2, 0.5f);
        t[U'\u250A'] = vertical(0, 1, 1, 0.5f);
        t[U'\u250B'] = vertical(0, 1, 2, 0.5f);
        // Corners join a half-line along x with a half-line along y, both starting from the middle
        // of the cell.
        t[U'\u250C'] = combine({horizontal(0.5, 1, 1), vertical(0.5, 1, 1)});
        t[U'\u2510'] = combine({horizontal(0, 0.5, 1), vertical(0.5, 1, 1)});
        t[U'\u2514'] = combine({horizontal(0.5, 1, 1), vertical(0, 0.5, 1)});
        t[U'\u2518'] = combine({horizontal(0, 0.5, 1), vertical(0, 0.5, 1)});
        t[U'\u250F'] = combine({horizontal(0.5, 1, 2), vertical(0.5, 1, 2)});
        t[U'\u2513'] = combine({horizontal(0, 0.5, 2), vertical(0.5, 1, 2)});
        t[U'\u2517'] = combine({horizontal(0.5, 1, 2), vertical(0, 0.5, 2)});
        t[U'\u251B'] = combine({horizontal(0, 0.5, 2), vertical(0, 0.5, 2)});
        t[U'\u253C'] = combine({horizontal(0, 1, 1), vertical(0, 1, 1)});
        t[U'\u2574'] = horizontal(0, 0.5, 1);
        t[U'\u2575'] = vertical(0, 0.5, 1);
        t[U'\u2576'] = horizontal(0.5, 1, 1);
        t[U'\u2577'] = vertical(0.5, 1, 1);
        t[U'\u2578'] = horizontal(0, 0.5, 2);
        t[U'\u2579'] = vertical(0, 0.5, 2);
        t[U'\u257A'] = horizontal(0.5, 1, 2);
        t[U'\u257B'] = vertical(0.5, 1, 2);
        // Diagonals, one pixel wide.
        Coverage down{}, up{};
        for (int y = 0; y < kCellHeight; ++y) {
            // x = y / 2, so each diagonal moves one pixel across for every two rows and runs from
            // corner to corner. The "up" one is the mirror image, on column 7 - x.
            const int x = y * kCellWidth / kCellHeight;
            down[static_cast<std::size_t>(y * kCellWidth + x)] = 1;
            up[static_cast<std::size_t>(y * kCellWidth + (kCellWidth - 1 - x))] = 1;
        }
        t[U'\u2572'] = down;
        t[U'\u2571'] = up;
        t[U'\u2573'] = combine({down, up});
        return t;
    }();
    return table;
}

// Other characters (letters, punctuation): ink over a fifth of the cell.
const Coverage kOtherGlyph = uniform(0.2f);

// The terminal model's picture of some text: its size in cells and its pixels, which are columns *
// 8 by rows * 16.
struct Grid {
    int columns = 0;
    int rows = 0;
    Image pixels;
};

// Decodes one UTF-8 sequence starting at s[i] and moves i past it. Any non-ASCII byte below 0xE0
// is read as the lead of a two-byte sequence.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    // Each continuation byte adds its low six bits. For example, the bytes E2 96 88 give 0x2, then
    // 0x96, then 0x2588, which is the full block. The loop stops at the end of the string, but i
    // still advances by the whole length.
    for (int k = 1; k < length && i + k < s.size(); ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    return c;
}

// The text as a terminal of `columns` cells a line shows it.
Grid render(const std::string& text) {
    // One cell as the text left it: the colours already resolved, with inverse applied, and the
    // code point to draw.
    struct Drawn {
        Rgb fg, bg;
        char32_t symbol;
    };
    // The text as lines of cells. It starts with one empty line so that the first character has
    // somewhere to go.
    std::vector<std::vector<Drawn>> lines(1);
    Rgb fg = kDefaultForeground;
    Rgb bg = kDefaultBackground;
    // Inverse does not swap fg and bg when it is set. The swap happens as each character is
    // stored, so later colour codes still set the logical foreground and background.
    bool inverse = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            // A control sequence runs up to its final byte, the first one in 0x40..0x7E. Only SGR
            // sequences (final 'm') change the state; any other sequence is skipped whole.
            std::size_t end = i + 2;
            while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
            if (end < text.size() && text[end] == 'm') {
                std::vector<int> p;
                std::string number;
                // Parameters are split at ';' and at the final byte. An empty one counts as 0, so
                // "\x1b[m" resets just as "\x1b[0m" does.
                for (std::size_t k = i + 2; k <= end; ++k) {
                    if (text[k] == ';' || k == end) {
                        p.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
                        number.clear();
                    } else {
                        number += text[k];
                    }
                }
                for (std::size_t k = 0; k < p.size(); ++k) {
                    const int v = p[k];
                    // Codes not listed here, such as bold or underline, are ignored and leave the
                    // colours as they are.
                    if (v == 0) {
                        fg = kDefaultForeground;
                        bg = kDefaultBackground;
                        inverse = false;
                    } else if (v == 7) {
                        inverse = true;
                    } else if (v == 27) {
                        inverse = false;
                    } else if (v == 39) {
                        fg = kDefaultForeground;
                    } else if (v == 49) {
                        bg = kDefaultBackground;
                    } else if (v >= 30 && v <= 37) {
                        // Codes 30-37 and 40-47 take palette entries 0-7; the bright codes 90-97
                        // and 100-107 take entries 8-15.
                        fg = kPalette[static_cast<std::size_t>(v - 30)];
                    } else if (v >= 90 && v <= 97) {
                        fg = kPalette[static_cast<std::size_t>(v - 90 + 8)];
                    } else if (v >= 40 && v <= 47) {
                        bg = kPalette[static_cast<std::size_t>(v - 40)];
                    } else if (v >= 100 && v <= 107) {
                        bg = kPalette[static_cast<std::size_t>(v - 100 + 8)];
                    } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
                        (v == 38 ? fg : bg) = kPalette[static_cast<std::size_t>(p[k + 2] & 255)];
                        // For example, 38;5;196 sets the foreground to palette entry 196. The
                        // index is masked to 0..255, so the palette lookup stays in range.
                        k += 2;
                    } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                        (v == 38 ? fg : bg) = Rgb{static_cast<float>(p[k + 2]), static_cast<float>(p[k + 3]),
                                                  static_cast<float>(p[k + 4])};
                        // For 38;2;R;G;B and 48;2;R;G;B, the three values are used as given, for
                        // example 38;2;255;128;0 for orange. k skips over them so they are not
                        // read as codes.
                        k += 4;
                    }
                }
            }
            // If no final byte was found, end equals text.size(), so i moves past the end and
            // parsing stops.
            i = end + 1;
            continue;
        }
        // A newline starts a new row. There is no wrapping: a line longer than any other just
        // widens the grid.
        if (text[i] == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        // Other control characters, carriage return among them, take no cell. A lone ESC that is
        // not followed by '[' is dropped here too.
        if (static_cast<unsigned char>(text[i]) < 0x20) {
            ++i;
            continue;
        }
        // nextCodePoint advances i itself, so this path needs no ++i.
        const char32_t c = nextCodePoint(text, i);
        // The drawn cell records its colours as they are at this point, so a colour code affects
        // only the characters after it.
        lines.back().push_back(inverse ? Drawn{bg, fg, c} : Drawn{fg, bg, c});
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    Grid grid;
    grid.rows = static_cast<int>(lines.size());
    // The grid is as wide as the longest line. Shorter lines are padded below with
    // default-coloured spaces.
    for (const auto& line : lines) grid.columns = std::max(grid.columns, static_cast<int>(line.size()));
    grid.pixels = {grid.columns * kCellWidth, grid.rows * kCellHeight,
                   std::vector<std::uint8_t>(static_cast<std::size_t>(grid.columns * kCellWidth) * grid.rows * kCellHeight * 3)};
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const auto& line = lines[static_cast<std::size_t>(row)];
            const Drawn cell = column < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(column)]
                                                                      : Drawn{kDefaultForeground, kDefaultBackground, U' '};
            // Lookups go through symbols(), which is built on the first call. Every known symbol
            // has an exact shape; anything else falls back to the flat 0.2 tint.
            const auto found = symbols().find(cell.symbol);
            const Coverage& coverage = found != symbols().end() ? found->second : kOtherGlyph;
            for (int y = 0; y < kCellHeight; ++y) {
                for (int x = 0; x < kCellWidth; ++x) {
                    const float a = coverage[static_cast<std::size_t>(y * kCellWidth + x)];
                    std::uint8_t* p = &grid.pixels.rgb[3 * (static_cast<std::size_t>(row * kCellHeight + y) *
                                                                grid.pixels.width +
                                                            static_cast<std::size_t>(column * kCellWidth + x))];
                    // Each pixel is fg weighted by coverage plus bg weighted by the rest, then
                    // rounded. For example, at coverage 0.25 with fg 200 and bg 0 the channel is
                    // 50.
                    p[0] = static_cast<std::uint8_t>(std::lround(cell.fg.r * a + cell.bg.r * (1 - a)));
                    p[1] = static_cast<std::uint8_t>(std::lround(cell.fg.g * a + cell.bg.g * (1 - a)));
                    p[2] = static_cast<std::uint8_t>(std::lround(cell.fg.b * a + cell.bg.b * (1 - a)));
                }
            }
        }
    }
    return grid;
}

// --- The figures ---

Image scaled(const Image& image, int width, int height) {
    // Resamples the picture to exactly the size given, so the reference lines up pixel for pixel
    // with a rendering. The aspect ratio is not kept.
    Image out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    // A box filter averages every source pixel that falls into each target pixel, much as a cell
    // stands for the area it covers.
    stbir_resize_uint8_generic(image.rgb.data(), image.width, image.height, image.width * 3, out.rgb.data(), width,
                               height, width * 3, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_SRGB, nullptr);
    return out;
}

std::vector<double> luma(const Image& image) {
    std::vector<double> y(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Luma uses the Rec. 601 weights. The result is in 0..255 and matches the constants in
        // ssim().
        y[i] = 0.299 * image.rgb[3 * i] + 0.587 * image.rgb[3 * i + 1] + 0.114 * image.rgb[3 * i + 2];
    }
    return y;
}

// Mean SSIM over 8x8 windows, every 4 pixels.
double ssim(const Image& a, const Image& b) {
    // Both images must have the same size: the windows are laid out with a's dimensions and index
    // both luma arrays. Callers pass a rendering and its scaled reference.
    const std::vector<double> x = luma(a);
    const std::vector<double> y = luma(b);
    // The usual SSIM stabilising constants, (K * L)^2 with K1 = 0.01, K2 = 0.03 and L = 255. They
    // keep flat windows, where means and variances are near zero, from dividing by almost nothing.
    constexpr double kC1 = (0.01 * 255) * (0.01 * 255);
    constexpr double kC2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    // Windows overlap by half. For an 800x640 rendering that makes 199 * 159 = 31641 windows.
    for (int top = 0; top + 8 <= a.height; top += 4) {
        for (int left = 0; left + 8 <= a.width; left += 4) {
            double mx = 0, my = 0, xx = 0, yy = 0, xy = 0;
            for (int j = 0; j < 8; ++j) {
                for (int i = 0; i < 8; ++i) {
                    const std::size_t k = static_cast<std::size_t>(top + j) * a.width + static_cast<std::size_t>(left + i);
                    mx += x[k];
                    my += y[k];
                    xx += x[k] * x[k];
                    yy += y[k] * y[k];
                    xy += x[k] * y[k];
                }
            }
            mx /= 64;
            my /= 64;
            // Population variances and covariance over the 64 pixels, each computed as the mean of
            // the products minus the product of the means.
            const double vx = xx / 64 - mx * mx;
            const double vy = yy / 64 - my * my;
            const double cxy = xy / 64 - mx * my;
            // Each window's SSIM combines how alike the means are with how alike the variances and
            // the covariance are. Two identical windows give exactly 1.
            total += (2 * mx * my + kC1) * (2 * cxy + kC2) / ((mx * mx + my * my + kC1) * (vx + vy + kC2));
            ++windows;
        }
    }
    // An image smaller than 8x8 has no windows and scores 0.
    return windows > 0 ? total / windows : 0;
}

std::array<double, 3> cieLab(const std::uint8_t* p) {
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        const double v = p[c] / 255.0;
        // Turns each sRGB channel into linear light before the colour-space conversion.
        linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    // Linear RGB to XYZ, with X and Z divided by the D65 white point, so white comes out as (1, 1,
    // 1).
    const double X = (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047;
    const double Y = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
    const double Z = (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883;
    // The cube root is used above the small threshold. Below it a linear piece takes over, keeping
    // the curve finite in slope near black.
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    // L runs from 0 to 100. a and b are opponent axes, green-red and blue-yellow.
    return {116 * f(Y) - 16, 500 * (f(X) - f(Y)), 200 * (f(Y) - f(Z))};
}

// CIE76: the plain Euclidean distance in Lab, averaged over every pixel. Both images must have the
// same size, as in ssim().
double meanColourDifference(const Image& a, const Image& b) {
    double total = 0;
    const std::size_t n = static_cast<std::size_t>(a.width) * a.height;
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = cieLab(&a.rgb[3 * i]);
        const auto y = cieLab(&b.rgb[3 * i]);
        total += std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
    }
    return total / static_cast<double>(n);
}

// --- Running the two tools ---

struct Run {
    std::string out;
    double seconds = 0;     // wall clock
    double processor = 0;   // user and system time
    long peakKilobytes = 0;  // the largest resident size
    bool ok = false;
};

// Runs `command` under the shell, its standard output kept, with what the
// child used as the kernel counts it.
Run runCommand(const std::string& command) {
    // A Run left at its defaults has ok false. Both early returns below rely on this to report a
    // failure.
    Run run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return run;
    // The clock starts before the fork, so the wall time includes process start-up and shell
    // start-up.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return run;
    }
    // The child sends its standard output into the pipe and execs the shell. It _exits with 127 if
    // the exec fails, so the parent's code never runs twice. The parent then closes its copy of
    // the write end, so read() returns 0 once the child has closed its own.
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[65536];
    // The whole output is read before waiting. A child that filled the pipe would otherwise block,
    // and the wait would never end.
    for (;;) {
        // A read interrupted by a signal is retried; any other error ends reading with whatever
        // output has arrived.
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
            run.out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 both reaps the child and returns its resource usage. It is retried if a signal
    // interrupts it.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The processor time is user time plus system time, each given as seconds and microseconds.
    run.processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // On Linux ru_maxrss is given in kilobytes.
    run.peakKilobytes = usage.ru_maxrss;
    // A run counts as good only with exit status 0 and some output. A tool that prints nothing is
    // treated as failed.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !run.out.empty();
    return run;
}

// One way of running a converter: a label, the program's path, and extra options. The label
// decides the option syntax used.
struct Tool {
    const char* name;
    std::string program;
    std::string options;  // before the others
    // The command that writes `picture` at 100x40 cells in colour mode `mode`.
    std::string command(const std::string& picture, const std::string& mode) const {
        const std::string size = std::to_string(kColumns) + "x" + std::to_string(kRows);
        // chafa gets options for plain symbols and no animation. Its mode "24" is spelled "full";
        // the other modes pass through as given.
        if (std::string(name) == "chafa") {
            const std::string colours = mode == "24" ? "full" : mode;
            // LC_ALL=C.UTF-8 asks for UTF-8 output, which render() decodes. `exec` makes the shell
            // become the tool, so the process that runCommand waits on and measures is the tool
            // itself. Diagnostics on standard error are thrown away.
            return "LC_ALL=C.UTF-8 exec '" + program + "' -f symbols --animate off -c " + colours + " -s " + size + " '" +
                   picture + "' 2>/dev/null";
        }
        // For tfxconv in mode 256 with no options this gives "... '<program>'  -c 256 -s 100x40
        // '<picture>' 2>/dev/null". The empty options leave a harmless double space.
        return "LC_ALL=C.UTF-8 exec '" + program + "' " + options + " -c " + mode + " -s " + size + " '" + picture + "' 2>/dev/null";
    }
};

// The two likeness figures for one rendering: higher ssim and lower difference both mean closer to
// the picture.
struct Figures {
    double ssim = 0;
    double difference = 0;
};

// Runs one tool on one picture in one colour mode, rebuilds the rendering with the terminal model,
// and scores it against the picture. On failure it sets `failed` and returns zeros, which main
// still adds into the means.
Figures likeness(const Tool& tool, const std::string& picture, const Image& image, const std::string& mode,
                 bool& failed) {
    const Run run = runCommand(tool.command(picture, mode));
    if (!run.ok) {
        std::printf("%s failed on %s\n", tool.name, picture.c_str());
        failed = true;
        return {};
    }
    const Grid grid = render(run.out);
    // PW_LIKENESS_KEEP=FOLDER: each rendering kept there as a PNG to look at.
    if (const char* keep = std::getenv("PW_LIKENESS_KEEP")) {
        // The file name without its folder and without anything from the first '.' onwards, for
        // example "landscape" from ".../landscape.png".
        std::string name = picture.substr(picture.find_last_of('/') + 1);
        name = name.substr(0, name.find('.'));
        // Both tfxconv entries share the name "tfxconv", so the one with options is labelled
        // "block" to keep the two files apart. The result of writePng is not checked.
        const std::string label = tool.options.empty() ? tool.name : "block";
        writePng(std::string(keep) + "/" + name + "-" + mode + "-" + label + ".png", grid.pixels);
    }
    // The reference is the original picture scaled to the rendering's own pixel size. A tool that
    // uses fewer rows or columns is judged at its own size.
    const Image reference = scaled(image, grid.pixels.width, grid.pixels.height);
    return {ssim(grid.pixels, reference), meanColourDifference(grid.pixels, reference)};
}

// The median of three runs at 24-bit colour: wall clock, processor time and
// peak memory each taken from its own median.
struct Cost {
    // A value of -1 means no figure was measured. main checks seconds for this and reports a
    // failed command.
    double seconds = -1;
    double processor = -1;
    long peakKilobytes = -1;
};

// Runs the tool three times in 24-bit colour. If any run fails, all three figures stay at -1.
Cost medianCost(const Tool& tool, const std::string& picture) {
    std::vector<double> seconds;
    std::vector<double> processor;
    std::vector<long> peak;
    for (int i = 0; i < 3; ++i) {
        const Run run = runCommand(tool.command(picture, "24"));
        if (!run.ok) return {};
        seconds.push_back(run.seconds);
        processor.push_back(run.processor);
        peak.push_back(run.peakKilobytes);
    }
    // Each figure is sorted on its own, so the three medians can come from different runs. With
    // three samples, element 1 is the median.
    std::sort(seconds.begin(), seconds.end());
    std::sort(processor.begin(), processor.end());
    std::sort(peak.begin(), peak.end());
    return {seconds[1], processor[1], peak[1]};
}

Image readImage(const std::string& path) {
    Image image;
    int channels = 0;
    // stbi_load is asked for 3 channels, so grey or RGBA files are also handed back as packed RGB.
    stbi_uc* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
    // A load failure returns an Image with width 0, which main treats as unreadable.
    if (data == nullptr) return {};
    image.rgb.assign(data, data + static_cast<std::size_t>(image.width) * image.height * 3);
    stbi_image_free(data);
    return image;
}

bool writeWebP(const std::string& path, const Image& image) {
    std::uint8_t* encoded = nullptr;
    // Encodes lossily at quality 85. The library allocates the buffer and returns it through
    // `encoded`.
    const std::size_t size =
        WebPEncodeRGB(image.rgb.data(), image.width, image.height, image.width * 3, 85.0f, &encoded);
    // A size of 0 means encoding failed; no buffer is returned in that case.
    if (size == 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    // The result is false if the file cannot be opened, if the write is short, or if closing it
    // fails. In each case the encoded buffer is still freed below.
    bool written = file != nullptr && std::fwrite(encoded, 1, size, file) == size;
    if (file != nullptr && std::fclose(file) != 0) written = false;
    WebPFree(encoded);
    return written;
}

struct Picture {
    std::string set;  // what kind of picture: each kind is held to chafa's mark
    std::string name;
    // The file the tools are given: a PNG written to the temporary folder for the built-in
    // pictures, or the argument itself for a given one.
    std::string path;
    // The decoded pixels, used as the reference that every rendering is scored against.
    Image image;
};

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 is used for usage and setup errors. Status 1 means a command failed or tfxconv
    // fell behind chafa.
    if (argc < 3) {
        std::fprintf(stderr, "usage: tfxconv_likeness TFXCONV CHAFA [[--set NAME] PICTURE...]\n");
        return 2;
    }
    // The two tools that are compared, both with their default choices. Index 0 is tfxconv and
    // index 1 is chafa; every comparison below uses these positions.
    const Tool tools[2] = {{"tfxconv", argv[1], ""}, {"chafa", argv[2], ""}};
    // The demo's block converter. It runs only in 16 colours, as the third entry, and is printed
    // but never judged.
    const Tool block{"tfxconv", argv[1], "--converter block"};
    // mkdtemp replaces the X's in place with a unique name and creates the folder.
    char folder[] = "/tmp/pw-likeness-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 2;
    const std::string dir = folder;

    std::vector<Picture> pictures;
    // Each built-in picture is written as a PNG, so both tools decode the same file. If writing
    // fails the program exits with 2.
    const auto add = [&](const std::string& set, const std::string& name, Image image) {
        const std::string path = dir + "/" + name + ".png";
        if (!writePng(path, image)) std::exit(2);
        pictures.push_back({set, name, path, std::move(image)});
    };
    add("synthetic", "landscape", landscape(960, 640));
    add("drawing", "drawing", drawing(800, 600));
    add("synthetic", "gradients", gradients(640, 480));
    add("synthetic", "detail", detail(900, 600));
    add("text", "screen-dark", textScreen(1200, 720, false));
    add("text", "screen-light", textScreen(1200, 720, true));
    // Given pictures belong to "given" until a --set names another set. Each --set applies to
    // every picture after it.
    std::string set = "given";
    for (int i = 3; i < argc; ++i) {
        // A --set with nothing after it is not treated as an option. It falls through and is read
        // as a picture path, which fails, and the program exits with 2.
        if (std::string(argv[i]) == "--set" && i + 1 < argc) {
            set = argv[++i];
            continue;
        }
        Image image = readImage(argv[i]);
        if (image.width == 0) {
            std::fprintf(stderr, "tfxconv_likeness: cannot read %s\n", argv[i]);
            return 2;
        }
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        pictures.push_back({set, name, argv[i], std::move(image)});
    }
    // The set names in order of first appearance, without duplicates. The means are printed in
    // this order.
    std::vector<std::string> sets;
    for (const Picture& picture : pictures) {
        if (std::find(sets.begin(), sets.end(), picture.set) == sets.end()) sets.push_back(picture.set);
    }

    // Two kinds of failure. failed means a command failed or a cost could not be measured; behind
    // means tfxconv lost to chafa on some set.
    bool failed = false;
    bool behind = false;
    std::printf("Likeness at %dx%d cells (SSIM of luma: higher is closer; mean CIE76 difference: lower is closer)\n",
                kColumns, kRows);
    std::printf("(in 16 colours the demo's block converter beside them, for comparison)\n");
    std::printf("%-6s %-10s %-22s %8s %7s   %8s %7s   %8s %7s\n", "colors", "set", "picture", "tfxconv", "", "chafa", "",
                "block", "");
    std::printf("%-6s %-10s %-22s %8s %7s   %8s %7s   %8s %7s\n", "", "", "", "SSIM", "dE", "SSIM", "dE", "SSIM", "dE");
    // In 16 colours three tools run, the third being the block converter. In 256 and 24-bit colour
    // only tfxconv and chafa run.
    for (const std::string mode : {"16", "256", "24"}) {
        const bool sixteen = mode == "16";
        const int toolCount = sixteen ? 3 : 2;
        // Sums per set and per tool. std::map value-initialises a set's array on first use, so
        // each sum starts at zero.
        std::map<std::string, std::array<Figures, 3>> sums;
        std::map<std::string, int> counts;
        std::array<Figures, 3> all{};
        for (const Picture& picture : pictures) {
            Figures f[3];
            for (int t = 0; t < toolCount; ++t) {
                // Slot 2 is the block converter and slots 0 and 1 index tools[]. A failed run adds
                // zeros to the sums and sets `failed`.
                f[t] = likeness(t == 2 ? block : tools[t], picture.path, picture.image, mode, failed);
                sums[picture.set][static_cast<std::size_t>(t)].ssim += f[t].ssim;
                sums[picture.set][static_cast<std::size_t>(t)].difference += f[t].difference;
                all[static_cast<std::size_t>(t)].ssim += f[t].ssim;
                all[static_cast<std::size_t>(t)].difference += f[t].difference;
            }
            ++counts[picture.set];
            std::printf("%-6s %-10s %-22s %8.4f %7.2f   %8.4f %7.2f", mode.c_str(), picture.set.c_str(),
                        picture.name.c_str(), f[0].ssim, f[0].difference, f[1].ssim, f[1].difference);
            // The block columns are printed only in 16 colours, matching the header's third pair.
            if (sixteen) std::printf("   %8.4f %7.2f", f[2].ssim, f[2].difference);
            std::printf("\n");
        }
        // Prints one line of means. `count` is the number of pictures in that set, or all of them
        // for the "all" line.
        const auto printMean = [&](const std::string& label, const std::array<Figures, 3>& sum, int count) {
            const double n = count;
            std::printf("%-6s %-10s %-22s %8.4f %7.2f   %8.4f %7.2f", mode.c_str(), label.c_str(), "mean",
                        sum[0].ssim / n, sum[0].difference / n, sum[1].ssim / n, sum[1].difference / n);
            if (sixteen) std::printf("   %8.4f %7.2f", sum[2].ssim / n, sum[2].difference / n);
            std::printf("\n");
        };
        for (const std::string& name : sets) {
            const auto& sum = sums[name];
            printMean(name, sum, counts[name]);
            // Sums are compared rather than means. Both tools share the set's count, so the result
            // is the same. For example, SSIM sums of 1.40 against 1.42 mark tfxconv as behind,
            // even if its colour difference is better.
            if (sum[0].ssim < sum[1].ssim || sum[0].difference > sum[1].difference) {
                std::printf("  tfxconv is less like the %s pictures than chafa in %s colours\n", name.c_str(),
                            mode.c_str());
                behind = true;
            }
        }
        // The overall mean is printed but not judged; only the per-set means above can set
        // `behind`.
        printMean("all", all, static_cast<int>(pictures.size()));
    }

    // Cost on large pictures, 24-bit colour, median of three runs.
    std::printf("\nCost at %dx%d cells, 24-bit colour (median of 3 runs; printed, not judged)\n", kColumns, kRows);
    std::printf("%-22s %24s   %24s\n", "", "tfxconv", "chafa");
    std::printf("%-22s %8s %8s %7s   %8s %8s %7s\n", "picture", "wall s", "cpu s", "MB", "wall s", "cpu s", "MB");
    // A camera's grain over the landscape, as a photograph's data has.
    Image photo = landscape(4000, 3000);
    // Grain in [-12, 11] is added to every byte. One row is 12000 bytes (4000 pixels * 3), so the
    // noise is taken at the byte's column and row within the picture.
    for (std::size_t i = 0; i < photo.rgb.size(); ++i) {
        const int grain = static_cast<int>(noise(static_cast<int>(i % 12000), static_cast<int>(i / 12000), 11) * 24) - 12;
        photo.rgb[i] = static_cast<std::uint8_t>(std::clamp(photo.rgb[i] + grain, 0, 255));
    }
    const std::string jpeg = dir + "/photo-4000x3000.jpg";
    const std::string png = dir + "/photo-4000x3000.png";
    const std::string webp = dir + "/photo-4000x3000.webp";
    // The same photograph is saved as a JPEG at quality 90, a PNG and a WebP at quality 85, so the
    // costs differ only by format and decoder. Any failure to write exits with 2.
    if (stbi_write_jpg(jpeg.c_str(), photo.width, photo.height, 3, photo.rgb.data(), 90) == 0) return 2;
    if (!writePng(png, photo) || !writeWebP(webp, photo)) return 2;
    // The pictures let go first: a forked child starts as large as this
    // process is, and that would count in the peaks.
    std::vector<std::string> made;
    // The built-in pictures' paths are kept before `pictures` is cleared, so they can be removed
    // at the end. A path counts as built-in when it starts with the temporary folder. Given
    // pictures are never removed.
    for (const Picture& picture : pictures) {
        if (picture.path.rfind(dir, 0) == 0) made.push_back(picture.path);
    }
    // Clearing both and then calling malloc_trim hands the freed heap back to the system. Each
    // forked child then starts from a smaller process, and less of the parent's memory shows in
    // the measured peaks.
    pictures = {};
    photo = {};
    ::malloc_trim(0);
    for (const std::string& file : {jpeg, png, webp}) {
        const Cost ours = medianCost(tools[0], file);
        const Cost theirs = medianCost(tools[1], file);
        // Peak memory is shown in megabytes (kilobytes / 1024). A failed measurement prints its -1
        // defaults.
        std::printf("%-22s %8.3f %8.3f %7.1f   %8.3f %8.3f %7.1f\n", file.substr(file.find_last_of('/') + 1).c_str(),
                    ours.seconds, ours.processor, static_cast<double>(ours.peakKilobytes) / 1024, theirs.seconds,
                    theirs.processor, static_cast<double>(theirs.peakKilobytes) / 1024);
        // Only measurement failures affect the result. The times and peaks themselves are never
        // compared.
        if (ours.seconds < 0 || theirs.seconds < 0) failed = true;
    }
    // Removes only files this program made: the built-in PNGs and the three photographs. The
    // folder is then empty, so rmdir can remove it.
    for (const std::string& file : made) std::remove(file.c_str());
    for (const std::string& file : {jpeg, png, webp}) std::remove(file.c_str());
    ::rmdir(dir.c_str());
    // A failed command takes precedence and is reported in the output. Falling behind chafa also
    // returns 1, but with the per-set message printed earlier.
    if (failed) {
        std::printf("a command failed\n");
        return 1;
    }
    return behind ? 1 : 0;
}
