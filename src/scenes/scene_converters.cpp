#include "scenes/scene_converters.h"

#include "tfx/converter_set.h"

SceneConverters sceneConverters() {
    const TFX_ConverterSet& set = *TFX_ConverterSet::instance();
    return SceneConverters{set.colAsciiArt, set.halfBlockColor, set.blockColor};
}

void convertFrame(TFX_TCConverter* converter, const Frame& frame, CellScreen& cells) {
    const SourceRect whole{0, 0, kFrameWidth, kFrameHeight};
    converter->convert2x2(frame.data(), whole, kFrameWidth, 0, 0, cells.data());
}
