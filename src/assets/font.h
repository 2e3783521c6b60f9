#pragma once
// The bitmap font: a vertical strip of glyphs for the codes 33 to 126, drawn
// into Frames line by line; zero strip pixels are transparent.

#include <cstdint>
#include <memory>
#include <string_view>

#include "assets/image.h"
#include "common/types.h"

struct Font {
    std::unique_ptr<Image> image;  // the glyph strip
    std::uint32_t glyphSize = 0;   // width and height of one glyph
    std::uint32_t stripHeight = 0;
    std::int32_t xDivisor = 1;     // applied to a glyph's x before it is placed
};

void drawText(std::string_view text, const Font& font, std::int32_t x, std::int32_t y, Frame& frame);
void drawGlyph(std::uint8_t code, const Font& font, std::int32_t x, std::int32_t y, Frame& frame);
