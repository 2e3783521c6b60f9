#pragma once
// The whole-Frame conversion every scene's render ends with. The converters
// come from the set the demo owns and hands each scene.

#include "common/types.h"

class TFX_TCConverter;

// Converts the whole 160x100 Frame into all 80x50 Cells.
void convertFrame(TFX_TCConverter* converter, const Frame& frame, CellScreen& cells);
