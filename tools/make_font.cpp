// Makes data/font.bmp, the glyph strip of the bitmap font: 94 glyphs of
// 32 x 32 pixels for the codes 33 to 126, one below the other in code order,
// drawn in a warm white on black (a zero pixel is transparent).
//
// Regenerate (from the repository root, after building the tools):
//   build/tools/make_font data/font.bmp
// An optional second argument names another TrueType file; the default is
// DejaVu Sans Bold from Debian's fonts-dejavu-core.
//
// The glyphs come from FreeType, thresholded to solid ink: the text writer
// copies pixels without blending, so a soft edge would only show as a dim
// fringe. The loader keeps the first stored byte as red and the third as
// green and blue, so the ink has green == blue. The letters are condensed to
// half the square's width, for the closing text's half pitch.
//
// Both text scenes show their frame through a converter that turns each 2x2
// block of pixels into one character cell: ink that covers part of a block
// comes out as a stray letter or digit along the strokes. So the glyphs are
// drawn at half resolution and each of their pixels is a whole 2x2 block:
// strokes at even columns and of even widths, and at odd rows of the square,
// since the titles stand at rows 5, 33 and 65, so that their blocks fall on
// the converter's grid. (The titles move one pixel at a time and are drawn a
// second time 3 pixels to the right, so a stroke's left or right edge can
// still fall inside a cell; its top and bottom never do.) The closing text,
// which keeps one pixel of each block, then shows every block of a letter at
// any height.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/bmp_writer.h"

namespace {

constexpr int kGlyph = 32;
constexpr int kFirstCode = 33;
constexpr int kLastCode = 126;
constexpr int kGlyphs = kLastCode - kFirstCode + 1;
// The closing text halves the pitch: each glyph starts 16 pixels after the
// one before and covers it where it has ink. Letters keep within 14 columns
// so that a column of the dotted screen still shows between two of them
// (the widest, M and W, take 16 once their strokes are widened).
// Sizes in blocks of 2x2 pixels: 7 columns from column 0, 15 rows from
// row 1 (rows 0 and 31 stay empty).
constexpr int kBlock = 2;
constexpr int kInkWidth = (kGlyph / 2 - 2) / kBlock;
constexpr int kInkLeft = 0;
constexpr int kInkTop = 1;
constexpr int kInkRows = (kGlyph - kInkTop - 1) / kBlock;
// Condensed: the face at this share of its height. Narrow strokes keep the
// bowls of a, e and o open in the titles, which are drawn twice, 3 pixels
// apart.
constexpr int kWidthPercent = 52;
constexpr unsigned char kInkThreshold = 110;

struct Rendered {
    int left = 0;  // bitmap origin relative to the pen
    int top = 0;   // rows above the baseline
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage;
};

class FontFace {
public:
    explicit FontFace(const std::string& path) {
        if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("cannot start FreeType");
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            FT_Done_FreeType(library);
            throw std::runtime_error("cannot open the font " + path);
        }
    }
    ~FontFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    void setSize(int width, int height) {
        if (FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) != 0) {
            throw std::runtime_error("the font cannot be scaled to " + std::to_string(height) + " pixels");
        }
    }

    Rendered render(int code) {
        // Hinted for one-bit output: at a size of a few blocks, the outline
        // snapped to whole blocks reads better than a threshold of its grey
        // coverage.
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
            throw std::runtime_error("the font has no glyph for code " + std::to_string(code));
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Rendered r;
        r.left = slot->bitmap_left;
        r.top = slot->bitmap_top;
        r.width = static_cast<int>(bitmap.width);
        r.rows = static_cast<int>(bitmap.rows);
        r.coverage.resize(static_cast<std::size_t>(r.width) * r.rows);
        for (int y = 0; y < r.rows; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const unsigned char bits = bitmap.buffer[y * bitmap.pitch + x / 8];
                r.coverage[static_cast<std::size_t>(y) * r.width + x] = (bits & (0x80 >> (x % 8))) != 0 ? 255 : 0;
            }
        }
        return r;
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Extent of the letters and digits at one size: the rest of ASCII (brackets,
// the bar) may reach a little further and is clipped to the square.
struct Extent {
    int ascent = 0;
    int descent = 0;
};

bool alphanumeric(int code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

Extent measure(FontFace& face) {
    Extent e;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        if (!alphanumeric(code)) continue;
        const Rendered r = face.render(code);
        if (r.rows == 0) continue;
        e.ascent = std::max(e.ascent, r.top);
        e.descent = std::max(e.descent, r.rows - r.top);
    }
    return e;
}

// Loaded colour of every ink pixel: a warm white (red at full strength,
// green = blue a little below it). Both scenes that write text show it
// through the coloured glyph converter. The titles cover whole 2x2 blocks,
// which come out as plain white cells over the purple waves. The closing
// scene keeps only one pixel of each block, so the converter sees a quarter
// of the ink's strength: only ink this light still comes out as grey marks
// that stand apart from the dark magenta of its dotted screen (a redder ink
// sinks into it as dark red).
constexpr Pixel kInk = 0xFFu | 0xF8u << 8 | 0xF8u << 16;

// Ink of one glyph: the pixels whose coverage reaches the threshold.
struct Ink {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> on;
};

Ink inkOf(const Rendered& r) {
    // Each stroke one block wider, to the right, where that leaves a gap
    // open: the titles' second copy, 3 pixels further right, then joins the
    // first instead of standing beside it with a pixel's gap, and the
    // closing text, which shows one pixel of each block, keeps its counters.
    const int source = r.rows == 0 ? 0 : r.width;
    Ink ink{r.left, r.top, source == 0 ? 0 : source + 1, r.rows, {}};
    ink.on.assign(static_cast<std::size_t>(ink.width) * ink.rows, 0);
    for (int y = 0; y < ink.rows; ++y) {
        for (int x = 0; x < ink.width; ++x) {
            const auto at = [&](int column) {
                return column >= 0 && column < source &&
                       r.coverage[static_cast<std::size_t>(y) * source + column] >= kInkThreshold;
            };
            ink.on[static_cast<std::size_t>(y) * ink.width + x] = at(x) || (at(x - 1) && !at(x + 1));
        }
    }
    return ink;
}

// At a few blocks the capital I and the small l are the same bar: the I
// gets bars across its top and bottom, as pixel fonts draw it.
void addSerifs(Ink& ink) {
    if (ink.rows == 0) return;
    int first = ink.width;
    int last = -1;
    for (int x = 0; x < ink.width; ++x) {
        if (ink.on[static_cast<std::size_t>(x)]) {
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    if (last < 0) return;
    Ink wide{ink.left - 1, ink.top, ink.width + 2, ink.rows, {}};
    wide.on.assign(static_cast<std::size_t>(wide.width) * wide.rows, 0);
    for (int y = 0; y < ink.rows; ++y)
        for (int x = 0; x < ink.width; ++x)
            wide.on[static_cast<std::size_t>(y) * wide.width + x + 1] = ink.on[static_cast<std::size_t>(y) * ink.width + x];
    for (const int y : {0, ink.rows - 1})
        for (int x = first; x <= last + 2; ++x) wide.on[static_cast<std::size_t>(y) * wide.width + x] = 1;
    ink = std::move(wide);
}

std::vector<Pixel> makeStrip(const std::string& fontPath) {
    FontFace face(fontPath);
    // The largest size, in blocks, whose letters and digits fit the square's
    // height, at half the usual width: the closing text stands 16 pixels a
    // letter.
    int height = 20;
    Extent extent;
    for (;; --height) {
        if (height < 6) throw std::runtime_error("the font does not fit a 32-pixel square");
        face.setSize(height * kWidthPercent / 100, height);
        extent = measure(face);
        if (extent.ascent + extent.descent <= kInkRows) break;
    }
    const int width = height * kWidthPercent / 100;
    const int baseline = extent.ascent;  // block row of the baseline
    std::printf("block size %d x %d, baseline at block row %d\n", width, height, baseline);

    std::vector<Pixel> strip(static_cast<std::size_t>(kGlyph) * kGlyph * kGlyphs, 0);
    int clipped = 0;
    int narrowed = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        // Wide letters (M, W, m, w) are drawn narrower still, to stay clear
        // of their neighbours in the closing text.
        int glyphWidth = width;
        face.setSize(glyphWidth, height);
        Ink ink = inkOf(face.render(code));
        while (ink.width > kInkWidth + 1 && glyphWidth > height / 4) {
            face.setSize(--glyphWidth, height);
            ink = inkOf(face.render(code));
        }
        if (glyphWidth != width) ++narrowed;
        if (code == 'I') addSerifs(ink);
        const int top = (code - kFirstCode) * kGlyph;
        const int left = kInkLeft + std::max(0, (kInkWidth - ink.width) / 2);
        // Marks that reach below the letters' descent (the underscore) are
        // lifted into the square rather than cut off.
        const int lift = std::max(0, baseline - ink.top + ink.rows - kInkRows);
        for (int y = 0; y < ink.rows; ++y) {
            for (int x = 0; x < ink.width; ++x) {
                if (!ink.on[static_cast<std::size_t>(y) * ink.width + x]) continue;
                const int blockRow = baseline - ink.top + y - lift;
                const int blockColumn = left + x;
                if (blockRow < 0 || blockRow >= kInkRows || blockColumn < 0 || blockColumn >= kGlyph / kBlock) {
                    ++clipped;
                    continue;
                }
                for (int dy = 0; dy < kBlock; ++dy) {
                    const int row = kInkTop + blockRow * kBlock + dy;
                    for (int dx = 0; dx < kBlock; ++dx)
                        strip[static_cast<std::size_t>(top + row) * kGlyph + blockColumn * kBlock + dx] = kInk;
                }
            }
        }
    }
    std::printf("%d glyphs narrowed, %d blocks clipped to the squares\n", narrowed, clipped);
    return strip;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output.bmp> [font.ttf]\n", argv[0]);
        return 2;
    }
    const std::string fontPath = argc == 3 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    try {
        const auto bytes = bmp::encode24(kGlyph, kGlyph * kGlyphs, makeStrip(fontPath));
        if (!bmp::writeFile(argv[1], bytes)) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_font: %s\n", e.what());
        return 1;
    }
    return 0;
}
