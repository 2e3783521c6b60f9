#include "tfx/converter_set.h"

#include <cstring>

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

TFX_TCConverter* TFX_ConverterSet::named(const char* name) const {
    const struct {
        const char* name;
        TFX_TCConverter* converter;
    } names[] = {{"block", blockColor.get()},
                 {"halfblock", halfBlockColor.get()},
                 {"ascii", asciiArt.get()},
                 {"colascii", colAsciiArt.get()}};
    for (const auto& n : names) {
        if (std::strcmp(n.name, name) == 0) return n.converter;
    }
    return nullptr;
}
