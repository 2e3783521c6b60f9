/*
 * Hands the whole Frame, from its top-left, to a converter's 2x2 conversion, filling every Cell of
 * the screen.
 */
#include "scenes/scene_converters.h"

#include "tfx/converter.h"

void convertFrame(TFX_TCConverter* converter, const Frame& frame, CellScreen& cells) {
    const SourceRect whole{0, 0, kFrameWidth, kFrameHeight};
    converter->convert2x2(frame.data(), whole, kFrameWidth, 0, 0,
                          TFX_Canvas{cells.data(), kScreenColumns, kScreenRows, kScreenColumns});
}
