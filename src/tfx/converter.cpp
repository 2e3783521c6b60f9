/*
 * Supplies the 1x1 and 4x4 densities for every converter by reshaping the source into a temporary
 * buffer at 2x2 density and passing it to the subclass's convert2x2, so a converter need only
 * implement that one.
 */
#include "tfx/converter.h"

#include <vector>

#include "tfx/palette.h"

TFX_TCConverter::~TFX_TCConverter() = default;

void TFX_TCConverter::convert1x1(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                 int destRow, const TFX_Canvas& canvas) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // An empty or inverted rectangle writes no cells and allocates nothing.
    if (width <= 0 || height <= 0) return;
    const int doubledWidth = 2 * width;
    // Each pixel becomes a 2x2 square, so a 3x2 rectangle gives a 6x4 buffer, which convert2x2
    // turns back into 3x2 cells.
    std::vector<Pixel> doubled(static_cast<std::size_t>(doubledWidth) * (2 * height));
    for (int y = 0; y < height; ++y) {
        const Pixel* in = source + static_cast<std::ptrdiff_t>(rect.top + y) * stride + rect.left;
        Pixel* out0 = doubled.data() + static_cast<std::ptrdiff_t>(2 * y) * doubledWidth;
        Pixel* out1 = out0 + doubledWidth;
        for (int x = 0; x < width; ++x) {
            out0[2 * x] = out0[2 * x + 1] = out1[2 * x] = out1[2 * x + 1] = in[x];
        }
    }
    convert2x2(doubled.data(), SourceRect{0, 0, doubledWidth, 2 * height}, doubledWidth, destColumn, destRow,
               canvas);
}

void TFX_TCConverter::convert4x4(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                 int destRow, const TFX_Canvas& canvas) {
    // Integer halving drops an odd last row or column: 9 pixels across give 4 averaged pixels and
    // so 2 cells.
    const int width = (rect.right - rect.left) / 2;
    const int height = (rect.bottom - rect.top) / 2;
    if (width <= 0 || height <= 0) return;
    std::vector<Pixel> averaged(static_cast<std::size_t>(width) * height);
    for (int j = 0; j < height; ++j) {
        const Pixel* row0 = source + static_cast<std::ptrdiff_t>(rect.top + 2 * j) * stride + rect.left;
        const Pixel* row1 = row0 + stride;
        Pixel* out = averaged.data() + static_cast<std::ptrdiff_t>(j) * width;
        for (int i = 0; i < width; ++i) {
            out[i] = quadAverage(row0[2 * i], row0[2 * i + 1], row1[2 * i], row1[2 * i + 1]);
        }
    }
    convert2x2(averaged.data(), SourceRect{0, 0, width, height}, width, destColumn, destRow, canvas);
}

void TFX_TCConverter::setFlags(int value) { flags = value; }
