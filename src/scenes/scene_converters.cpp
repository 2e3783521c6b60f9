#include "scenes/scene_converters.h"

#if __has_include("tfx/converter_set.h")
#include "tfx/converter_set.h"
#define PW_HAVE_CONVERTERS 1
#endif

SceneConverters sceneConverters() {
#ifdef PW_HAVE_CONVERTERS
    auto& set = *TFX_ConverterSet::instance();
    return SceneConverters{set.colAsciiArt, set.halfBlockColor, set.blockColor};
#else
    return SceneConverters{nullptr, nullptr, nullptr};
#endif
}

void convertFrame(TFX_TCConverter* converter, const Frame& frame, CellScreen& cells) {
#ifdef PW_HAVE_CONVERTERS
    const SourceRect whole{0, 0, kFrameWidth, kFrameHeight};
    converter->convert2x2(frame.data(), whole, kFrameWidth, 0, 0, cells.data());
#else
    (void)converter;
    (void)frame;
    (void)cells;
#endif
}
