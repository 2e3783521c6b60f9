/*
 * Builds all four converters, then each one's tables in order; the default converter borrows the
 * block-colour one, which the set owns.
 */
#include "tfx/converter_set.h"

TFX_ConverterSet::TFX_ConverterSet()
    : asciiArt(std::make_unique<TFX_AsciiArt>()),
      blockColor(std::make_unique<TFX_BlockColor>()),
      halfBlockColor(std::make_unique<TFX_HalfBlockColor>()),
      colAsciiArt(std::make_unique<TFX_ColAsciiArt>()),
      defaultConverter(blockColor.get()) {
    asciiArt->init();
    blockColor->init();
    halfBlockColor->init();
    colAsciiArt->init();
}

TFX_ConverterSet::~TFX_ConverterSet() = default;
