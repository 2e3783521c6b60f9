#pragma once
// The one set of converter instances, created on first request and kept until
// the process ends.

#include "tfx/ascii_art.h"
#include "tfx/block_color.h"
#include "tfx/converter.h"
#include "tfx/half_block_color.h"

struct TFX_ConverterSet {
    // The set, created and initialised on the first call (not thread-safe; the
    // demo has one thread). It is never destroyed.
    static TFX_ConverterSet* instance();

    TFX_AsciiArt* asciiArt;
    TFX_BlockColor* blockColor;
    TFX_HalfBlockColor* halfBlockColor;
    TFX_ColAsciiArt* colAsciiArt;
    // The same object as blockColor.
    TFX_TCConverter* defaultConverter;
};
