#pragma once
// The interface every text-mode converter implements: a rectangle of
// true-colour pixels becomes a block of console Cells at one of three
// densities, written into a canvas of any size.

#include <cstdint>

#include "tfx/types.h"

class TFX_TCConverter {
public:
    TFX_TCConverter() = default;
    TFX_TCConverter(const TFX_TCConverter&) = delete;
    TFX_TCConverter& operator=(const TFX_TCConverter&) = delete;
    virtual ~TFX_TCConverter();

    // Builds the converter's tables; called once, before the first conversion.
    virtual void init() = 0;
    // One source pixel per cell: (right - left) x (bottom - top) cells. The base
    // version doubles every pixel into a temporary buffer and calls convert2x2.
    virtual void convert1x1(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                            int destRow, const TFX_Canvas& canvas);
    // One cell per 2x2 source pixels: (right - left) / 2 x (bottom - top) / 2
    // cells, cell (i, j) written at canvas cell (destColumn + i, destRow + j),
    // row by row.
    virtual void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                            int destRow, const TFX_Canvas& canvas) = 0;
    // One cell per 4x4 source pixels. The base version averages each 2x2 block
    // with quadAverage into a temporary buffer and calls convert2x2.
    virtual void convert4x4(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                            int destRow, const TFX_Canvas& canvas);

    // The same into the 80x50 screen layout the converters were first made
    // for: `screen` is the first of 80 x 50 Cells, rows 80 Cells apart.
    void convert1x1(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* screen) {
        convert1x1(source, rect, stride, destColumn, destRow, screenCanvas(screen));
    }
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* screen) {
        convert2x2(source, rect, stride, destColumn, destRow, screenCanvas(screen));
    }
    void convert4x4(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* screen) {
        convert4x4(source, rect, stride, destColumn, destRow, screenCanvas(screen));
    }
    static constexpr TFX_Canvas screenCanvas(Cell* screen) { return TFX_Canvas{screen, 80, 50, 80}; }

    // Stores the option word; bit 0 switches on the per-cell error memory,
    // which is kept for the canvas last converted into (and starts again from
    // zero when a canvas of another size comes).
    virtual void setFlags(int value);
    int getFlags() const { return flags; }

protected:
    std::int32_t flags = 0;
};
