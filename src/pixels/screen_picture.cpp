#include "pixels/screen_picture.h"

#include <array>

#include "common/cp437.h"
#include "stb_image_write.h"
#include "tfx/glyphs.h"
#include "tfx/palette.h"

namespace {

using GlyphTable = std::array<std::array<std::uint8_t, kCellPixelHeight>, 256>;

GlyphTable buildGlyphs() {
    GlyphTable table{};
    for (int code = 32; code <= 126; ++code)
        for (int r = 0; r < kCellPixelHeight; ++r) table[code][r] = glyphBitmaps[code - 32][r];
    for (int r = 0; r < kCellPixelHeight; ++r) {
        // Light shade: every other pixel of every other row, staggered.
        const std::uint8_t light = (r % 2 != 0) ? 0x00 : (r % 4 == 0 ? 0x55 : 0xAA);
        table[cp437::kLightShade][r] = light;
        table[cp437::kMediumShade][r] = (r % 2 == 0) ? 0x55 : 0xAA;
        table[cp437::kDarkShade][r] = static_cast<std::uint8_t>(~light);
        table[cp437::kFullBlock][r] = 0xFF;
        table[cp437::kLowerHalf][r] = r >= kCellPixelHeight / 2 ? 0xFF : 0x00;
        table[cp437::kLeftHalf][r] = 0x0F;
        table[cp437::kRightHalf][r] = 0xF0;
        table[cp437::kUpperHalf][r] = r < kCellPixelHeight / 2 ? 0xFF : 0x00;
    }
    return table;
}

const GlyphTable& glyphs() {
    static const GlyphTable table = buildGlyphs();
    return table;
}

void writeToFile(void* context, void* data, int size) {
    auto* file = static_cast<std::FILE*>(context);
    (void)std::fwrite(data, 1, static_cast<std::size_t>(size), file);
}

}  // namespace

std::uint8_t glyphRow(std::uint8_t code, int row) { return glyphs()[code][row]; }

std::vector<std::uint8_t> drawScreen(const CellScreen& cells) {
    const GlyphTable& table = glyphs();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 3);
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            const Cell cell = cells[static_cast<std::size_t>(row) * kScreenColumns + column];
            const auto code = static_cast<std::uint8_t>(cell & 0xFF);
            const PaletteEntry& fg = TFX_Palette[(cell >> 8) & 0x0F];
            const PaletteEntry& bg = TFX_Palette[(cell >> 12) & 0x0F];
            for (int r = 0; r < kCellPixelHeight; ++r) {
                const std::uint8_t bits = table[code][r];
                std::uint8_t* p = rgb.data() +
                                  ((static_cast<std::size_t>(row) * kCellPixelHeight + r) * kPictureWidth +
                                   static_cast<std::size_t>(column) * kCellPixelWidth) * 3;
                for (int c = 0; c < kCellPixelWidth; ++c, p += 3) {
                    const PaletteEntry& colour = ((bits >> c) & 1) != 0 ? fg : bg;
                    p[0] = static_cast<std::uint8_t>(colour.red);
                    p[1] = static_cast<std::uint8_t>(colour.green);
                    p[2] = static_cast<std::uint8_t>(colour.blue);
                }
            }
        }
    }
    return rgb;
}

bool writePng(std::FILE* out, const std::vector<std::uint8_t>& rgb) {
    if (rgb.size() != static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 3) return false;
    const int ok = stbi_write_png_to_func(writeToFile, out, kPictureWidth, kPictureHeight, 3, rgb.data(),
                                          kPictureWidth * 3);
    return ok != 0 && std::fflush(out) == 0 && std::ferror(out) == 0;
}
