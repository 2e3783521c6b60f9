/*
 * Turns a screen of cells into pixels. Each cell's character selects a 12-row bitmap from a table
 * built once, and its attribute selects foreground and background palette colours. One template
 * draws both 3-byte RGB and 4-byte RGBA output. It can skip cells that match a previous screen and
 * report the box and per-row spans it touched; the public functions only choose the layout and
 * whether a previous screen is passed.
 */
#include "pixels/screen_picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tfx/cp437.h"
#include "tfx/glyphs.h"
#include "tfx/palette.h"

namespace {

using GlyphTable = std::array<std::array<std::uint8_t, kCellPixelHeight>, 256>;

GlyphTable buildGlyphs() {
    // Value-initialised, so every code not filled below stays all zero and draws as pure
    // background.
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
        // Bit c is column c, so 0x0F lights the four leftmost columns and 0xF0 the four rightmost.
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

// The one drawing rule for every pixel layout: `Channels` bytes a pixel, the
// colour in the first three, any fourth fully opaque.
// Cells equal to those of `before` (when given) are left as they are; the
// box of the cells drawn is returned, and each row's span of them in `rows`
// when given.
template <int Channels>
CellBox drawInto(const CellScreen& cells, std::uint8_t* out, const CellScreen* before, RowSpans* rows = nullptr) {
    // Starts inverted, with left and top at their largest and right and bottom at zero, so the
    // first drawn row sets every edge.
    CellBox box{kScreenColumns, kScreenRows, 0, 0};
    const GlyphTable& table = glyphs();
    // Each colour's bytes made once a screen, then copied whole per pixel.
    std::array<std::array<std::uint8_t, Channels>, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i][0] = static_cast<std::uint8_t>(TFX_Palette[i].red);
        colours[i][1] = static_cast<std::uint8_t>(TFX_Palette[i].green);
        colours[i][2] = static_cast<std::uint8_t>(TFX_Palette[i].blue);
        if constexpr (Channels == 4) colours[i][3] = 0xFF;
    }
    for (int row = 0; row < kScreenRows; ++row) {
        CellSpan drawn{kScreenColumns, 0};
        for (int column = 0; column < kScreenColumns; ++column) {
            const std::size_t index = static_cast<std::size_t>(row) * kScreenColumns + column;
            const Cell cell = cells[index];
            // A skipped cell keeps its pixels in out as they were; a row's span still covers any
            // skipped cells that lie between drawn ones.
            if (before != nullptr && (*before)[index] == cell) continue;
            drawn.left = std::min(drawn.left, column);
            drawn.right = column + 1;
            // A cell packs the character in its low byte, the foreground index in bits 8 to 11 and
            // the background index in bits 12 to 15.
            const auto code = static_cast<std::uint8_t>(cell & 0xFF);
            const std::uint8_t* fg = colours[(cell >> 8) & 0x0F].data();
            const std::uint8_t* bg = colours[(cell >> 12) & 0x0F].data();
            for (int r = 0; r < kCellPixelHeight; ++r) {
                const std::uint8_t bits = table[code][r];
                // Byte offset of pixel row r of the cell. For row 1, r 2 and column 3 it is (14 *
                // kPictureWidth + 24) pixels, times Channels.
                std::uint8_t* p = out + ((static_cast<std::size_t>(row) * kCellPixelHeight + r) * kPictureWidth +
                                         static_cast<std::size_t>(column) * kCellPixelWidth) *
                                            std::size_t{Channels};
                for (int c = 0; c < kCellPixelWidth; ++c, p += Channels)
                    std::memcpy(p, ((bits >> c) & 1) != 0 ? fg : bg, Channels);
            }
        }
        // Every row's span is written, including empty ones, so the caller need not clear rows
        // first.
        if (rows != nullptr) (*rows)[static_cast<std::size_t>(row)] = drawn;
        if (drawn.empty()) continue;
        box.left = std::min(box.left, drawn.left);
        box.top = std::min(box.top, row);
        box.right = std::max(box.right, drawn.right);
        box.bottom = row + 1;
    }
    // When nothing was drawn, the inverted start box is replaced by an all-zero empty one.
    return box.left < box.right ? box : CellBox{};
}

}  // namespace

std::uint8_t glyphRow(std::uint8_t code, int row) { return glyphs()[code][row]; }

std::vector<std::uint8_t> drawScreen(const CellScreen& cells) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 3);
    drawInto<3>(cells, rgb.data(), nullptr);
    return rgb;
}

void drawScreenRgba(const CellScreen& cells, std::span<std::uint8_t, kPictureBytesRgba> rgba) {
    drawInto<4>(cells, rgba.data(), nullptr);
}

CellBox drawChangesRgba(const CellScreen& cells, const CellScreen& before,
                        std::span<std::uint8_t, kPictureBytesRgba> rgba, RowSpans* rows) {
    return drawInto<4>(cells, rgba.data(), &before, rows);
}
