#pragma once
// Reads back what tfxconv writes as pixels, as a terminal would: sixel
// images, kitty graphics commands and OSC 1337 inline files, their base64
// and PNG decoded to RGBA.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tfxtest {

// RGBA pixels, 4 bytes each; a sixel pixel never drawn has alpha 0.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* at(int x, int y) const { return &bytes[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

std::string decodeBase64(std::string_view text);
// False when `png` is not a PNG.
bool decodePng(const std::string& png, Rgba& out);

// The first sixel image in `text`: the raster attributes' size, each pixel
// drawn in its register's colour. `registers` counts the colours defined.
struct Sixel {
    Rgba picture;
    int registers = 0;
    bool transparentBackground = false;  // P2 = 1
};
bool decodeSixel(std::string_view text, Sixel& out);

// The kitty graphics commands in `text`: the keys of the first, and the
// payloads of all joined; `pieces` the payload of each in turn.
struct KittyImage {
    std::map<std::string, std::string> keys;
    std::vector<std::string> pieces;
    std::vector<std::string> more;  // each command's m value
    std::string payload;
};
bool findKitty(std::string_view text, KittyImage& out);

// The first OSC 1337 File= sequence: its arguments and its decoded file.
struct InlineFile {
    std::map<std::string, std::string> arguments;
    std::string file;
};
bool findInlineFile(std::string_view text, InlineFile& out);

}  // namespace tfxtest
