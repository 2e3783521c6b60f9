#include "tfx/converter_set.h"

#include <memory>

namespace {

// Reachable for the whole run, so leak checkers see the set and its converters as live.
TFX_ConverterSet* theSet = nullptr;

TFX_ConverterSet* createSet() {
    auto set = std::make_unique<TFX_ConverterSet>();
    // Until the set is complete the converters are owned here, so a failed
    // allocation in some init frees everything and leaves theSet null.
    auto asciiArt = std::make_unique<TFX_AsciiArt>();
    auto blockColor = std::make_unique<TFX_BlockColor>();
    auto halfBlockColor = std::make_unique<TFX_HalfBlockColor>();
    auto colAsciiArt = std::make_unique<TFX_ColAsciiArt>();
    asciiArt->init();
    blockColor->init();
    halfBlockColor->init();
    colAsciiArt->init();
    set->asciiArt = asciiArt.release();
    set->blockColor = blockColor.release();
    set->halfBlockColor = halfBlockColor.release();
    set->colAsciiArt = colAsciiArt.release();
    set->defaultConverter = set->blockColor;
    return set.release();
}

}  // namespace

TFX_ConverterSet* TFX_ConverterSet::instance() {
    if (theSet == nullptr) theSet = createSet();
    return theSet;
}
