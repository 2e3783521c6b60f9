#pragma once
// tfxconv's pixel graphics: a picture sized to whole cells written in one of
// the terminals' own picture protocols (sixel, the kitty graphics protocol,
// the OSC 1337 inline file), so that the terminal draws its pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "tfxconv/picture_input.h"

namespace tfxconv {

// The pixels a picture laid over black (as readPicture gives it with a black
// background) has in straight, not premultiplied, colour with its alpha: 4
// bytes a pixel, red, green, blue, alpha.
std::vector<std::uint8_t> straightRgba(const Picture& picture);

// `picture` laid over `background` where it is not opaque; its alpha is kept.
// The picture must have been laid over black.
void layOver(Picture& picture, Pixel background);

// The picture as a PNG file in memory: RGBA when it has alpha, else RGB.
// Empty when it cannot be encoded.
std::string encodePng(const Picture& picture);

// Standard base64 with padding.
std::string base64(const std::string& bytes);

// Sixel at one pixel a pixel (raster attributes 1:1), at most 256 colour
// registers: the picture's own colours when it has no more, else a median
// cut palette with Floyd-Steinberg dithering. Pixels less than half opaque
// are left undrawn (the terminal's background shows through).
std::string encodeSixel(const Picture& picture);

// The kitty graphics protocol: the picture as PNG, base64 in pieces of at
// most 4096 bytes, placed over columns x rows cells; the terminal is asked
// not to answer.
std::string encodeKitty(const Picture& picture, int columns, int rows);

// The OSC 1337 inline file: the picture as PNG over columns x rows cells.
std::string encodeIterm(const Picture& picture, int columns, int rows);

}  // namespace tfxconv
