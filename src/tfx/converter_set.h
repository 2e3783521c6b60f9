#pragma once
// One instance of each of the four console-cell converters, created and
// initialised together and owned by whoever holds the set: the demo holds
// one and hands it to its scenes; a tool makes its own.

#include <memory>

#include "tfx/ascii_art.h"
#include "tfx/block_color.h"
#include "tfx/converter.h"
#include "tfx/half_block_color.h"

struct TFX_ConverterSet {
    // Creates the four converters and builds their tables (tens of
    // milliseconds); throws std::bad_alloc when memory runs out, leaving nothing.
    TFX_ConverterSet();
    TFX_ConverterSet(const TFX_ConverterSet&) = delete;
    TFX_ConverterSet& operator=(const TFX_ConverterSet&) = delete;
    ~TFX_ConverterSet();

    std::unique_ptr<TFX_AsciiArt> asciiArt;
    std::unique_ptr<TFX_BlockColor> blockColor;
    std::unique_ptr<TFX_HalfBlockColor> halfBlockColor;
    std::unique_ptr<TFX_ColAsciiArt> colAsciiArt;
    // The same object as blockColor.
    TFX_TCConverter* defaultConverter;
};
