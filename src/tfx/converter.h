#pragma once
// The interface every text-mode converter implements: a rectangle of
// true-colour pixels becomes a block of console Cells at one of three densities.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "common/types.h"

namespace tfx_detail {

// The holder of a converter's error memory: allocated zeroed (calloc), so it
// is given back with free.
struct FreeArray {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeArray>;

}  // namespace tfx_detail

class TFX_TCConverter {
public:
    TFX_TCConverter() = default;
    TFX_TCConverter(const TFX_TCConverter&) = delete;
    TFX_TCConverter& operator=(const TFX_TCConverter&) = delete;
    virtual ~TFX_TCConverter();

    // Builds the converter's tables; called once, by TFX_ConverterSet.
    virtual void init() = 0;
    // One source pixel per cell: (right - left) x (bottom - top) cells. The base
    // version doubles every pixel into a temporary buffer and calls convert2x2.
    virtual void convert1x1(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                            int destRow, Cell* cells);
    // One cell per 2x2 source pixels: (right - left) / 2 x (bottom - top) / 2
    // cells, written at (destRow + j) * 80 + destColumn + i, row by row.
    virtual void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                            int destRow, Cell* cells) = 0;
    // One cell per 4x4 source pixels. The base version averages each 2x2 block
    // with quadAverage into a temporary buffer and calls convert2x2.
    virtual void convert4x4(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                            int destRow, Cell* cells);
    // Stores the option word; bit 0 switches on the per-cell error memory.
    virtual void setFlags(int value);

    std::int32_t flags = 0;
};

// Cells of a CellScreen row, whatever the width of the converted block.
inline constexpr int kCellRowStride = kScreenColumns;
