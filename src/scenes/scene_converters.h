#pragma once
// The scenes' one point of contact with the converter set: which converter
// each scene takes, and the whole-Frame conversion every render ends with.

#include "common/types.h"

class TFX_TCConverter;

struct SceneConverters {
    TFX_TCConverter* colAsciiArt;
    TFX_TCConverter* halfBlockColor;
    TFX_TCConverter* blockColor;
};

// Creates the converter set on first use (building every converter table).
SceneConverters sceneConverters();

// Converts the whole 160x100 Frame into all 80x50 Cells.
void convertFrame(TFX_TCConverter* converter, const Frame& frame, CellScreen& cells);
