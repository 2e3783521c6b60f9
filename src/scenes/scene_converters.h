#pragma once
// The scenes' one point of contact with the converters: the set the demo
// owns and hands each scene (which takes its converter from it), and the
// whole-Frame conversion every render ends with.

#include "common/types.h"

class TFX_TCConverter;
struct TFX_ConverterSet;

// Converts the whole 160x100 Frame into all 80x50 Cells.
void convertFrame(TFX_TCConverter* converter, const Frame& frame, CellScreen& cells);
