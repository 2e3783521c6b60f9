// Makes data/font.bmp, the glyph strip of the bitmap font: 94 glyphs of
// 32 x 32 pixels for the codes 33 to 126, one below the other in code order,
// drawn in a warm gradient on black (a zero pixel is transparent).
//
// Regenerate (from the repository root, after building the tools):
//   build/tools/make_font data/font.bmp
// An optional second argument names another TrueType file; the default is
// DejaVu Sans Bold from Debian's fonts-dejavu-core.
//
// The glyphs come from FreeType, thresholded to solid ink: the text writer
// copies pixels without blending, so a soft edge would only show as a dim
// fringe. The loader keeps the first stored byte as red and the third as
// green and blue, so the ink runs from white-pink at the top of a glyph to
// a deep red from its middle down, all with red at full strength and green == blue.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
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
// Titles are drawn twice, 3 pixels apart, so glyphs keep that much room on
// their right to stay clear of the next one.
constexpr int kInkWidth = kGlyph - 3;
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
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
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
                r.coverage[static_cast<std::size_t>(y) * r.width + x] = bitmap.buffer[y * bitmap.pitch + x];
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
    int width = 0;
};

Extent measure(FontFace& face) {
    Extent e;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const bool alphanumeric = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                                  (code >= 'a' && code <= 'z');
        const Rendered r = face.render(code);
        if (r.rows == 0) continue;
        e.width = std::max(e.width, r.width);
        if (!alphanumeric) continue;
        e.ascent = std::max(e.ascent, r.top);
        e.descent = std::max(e.descent, r.rows - r.top);
    }
    return e;
}

// Loaded colour of an ink pixel at row y of its square: white-pink over the
// top of the capitals, turning to a deep red by the middle, red below.
Pixel inkColour(int y, int capTop, int baseline) {
    const double t = (y - capTop) / static_cast<double>(baseline - capTop);
    const double s = std::clamp((t - 0.15) / 0.45, 0.0, 1.0);
    const double level = 235.0 - 195.0 * s * s * (3.0 - 2.0 * s);
    const auto gb = static_cast<Pixel>(std::lround(level));
    return 0xFFu | gb << 8 | gb << 16;
}

std::vector<Pixel> makeStrip(const std::string& fontPath) {
    FontFace face(fontPath);
    // The largest size whose letters and digits fit the square, narrowed a
    // little so that the wide capitals keep clear of their neighbours.
    int height = 40;
    Extent extent;
    for (;; --height) {
        if (height < 12) throw std::runtime_error("the font does not fit a 32-pixel square");
        face.setSize(height * 7 / 8, height);
        extent = measure(face);
        if (extent.ascent + extent.descent <= kGlyph - 1 && extent.width <= kInkWidth) break;
    }
    const int baseline = 1 + extent.ascent;  // square row of the baseline
    const int capTop = baseline - face.render('H').top;
    std::printf("pixel size %d x %d, baseline at row %d, caps from row %d\n", height * 7 / 8, height, baseline,
                capTop);

    std::vector<Pixel> strip(static_cast<std::size_t>(kGlyph) * kGlyph * kGlyphs, 0);
    int clipped = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        const Rendered r = face.render(code);
        const int top = (code - kFirstCode) * kGlyph;
        const int left = (kInkWidth - r.width) / 2;  // centred in the part clear of the shadow
        for (int y = 0; y < r.rows; ++y) {
            for (int x = 0; x < r.width; ++x) {
                if (r.coverage[static_cast<std::size_t>(y) * r.width + x] < kInkThreshold) continue;
                const int row = baseline - r.top + y;
                const int column = left + x;
                if (row < 0 || row >= kGlyph || column < 0 || column >= kGlyph) {
                    ++clipped;
                    continue;
                }
                strip[static_cast<std::size_t>(top + row) * kGlyph + column] = inkColour(row, capTop, baseline);
            }
        }
    }
    std::printf("%d ink pixels clipped to the squares\n", clipped);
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
