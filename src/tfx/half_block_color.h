#pragma once
// Half-block colour converter: every cell shows two palette colours, split top
// and bottom (character 220) or left and right (character 221).

#include <cstdint>

#include "tfx/converter.h"
#include "tfx/internal/error_memory.h"

struct TFX_Inspect;

class TFX_HalfBlockColor : public TFX_TCConverter {
public:
    void init() override;
    using TFX_TCConverter::convert1x1;
    using TFX_TCConverter::convert2x2;
    using TFX_TCConverter::convert4x4;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    const TFX_Canvas& canvas) override;

private:
    friend struct TFX_Inspect;
    void convertWithErrorMemory(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                                const TFX_Canvas& canvas);

    // 12 signed bytes per canvas cell: red, green, blue of the top-left,
    // top-right, bottom-left and bottom-right pixel, shown minus wanted,
    // carried into the next conversion when flags bit 0 is set.
    tfx_detail::ErrorMemory cellError{12};
};
