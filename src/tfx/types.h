#pragma once
// The library's own types: the true-colour Pixel it reads, the console Cell
// it writes, the part of a picture to convert and the canvas of Cells to
// convert into. Self-contained (the standard library only), as every public
// header of the library is.

#include <cstdint>

// 0x00BBGGRR: red in bits 0-7, green in 8-15, blue in 16-23, bits 24-31 zero.
using Pixel = std::uint32_t;

// Low byte: CP437 character. High byte: foreground (bits 0-3), background (bits 4-7),
// both indices into TFX_Palette.
using Cell = std::uint16_t;

// Part of a source pixel array to convert; right and bottom are exclusive.
struct SourceRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Where a conversion writes: `columns` x `rows` Cells, row r starting at
// cells + r * stride (stride >= columns). A converter's error memory keeps one
// entry per cell of the canvas. The caller keeps the converted block inside it.
struct TFX_Canvas {
    Cell* cells;
    int columns;
    int rows;
    int stride;
};
