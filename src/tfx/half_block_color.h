#pragma once
// Half-block colour converter: every cell shows two palette colours, split top
// and bottom (character 220) or left and right (character 221).

#include <cstdint>
#include <memory>

#include "tfx/converter.h"

class TFX_HalfBlockColor : public TFX_TCConverter {
public:
    void init() override;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* cells) override;

    // 4000 x 12 signed bytes: per screen cell, red, green, blue of the top-left,
    // top-right, bottom-left and bottom-right pixel, shown minus wanted, carried
    // into the next conversion when flags bit 0 is set.
    tfx_detail::ZeroedArray<std::int8_t> cellError;

private:
    void convertWithErrorMemory(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                                Cell* cells);
};
