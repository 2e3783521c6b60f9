#pragma once
// Writes our data pictures as bottom-up 24-bit BMPs with the standard 54-byte
// headers, so that ordinary viewers open them as well as the demo's loader.
// Only the generators under tools/ write pictures; the demo never does.
//
// The pixels handed in are the colours the demo sees after loading. The
// loader turns the stored bytes b0 b1 b2 into red = b0, green = blue = b2 and
// drops b1, so only colours with green == blue can be stored; b1 is written
// equal to b2, which keeps greys grey in a viewer.

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/types.h"

namespace bmp {

inline constexpr std::uint32_t kHeaderSize = 54;

inline bool storable(Pixel loaded) {
    return (loaded >> 24) == 0 && ((loaded >> 8) & 0xFFu) == ((loaded >> 16) & 0xFFu);
}

// The whole file. `pixels` holds width x height colours, top row first.
// Throws std::invalid_argument for a colour the loader cannot reproduce.
inline std::vector<std::uint8_t> encode24(std::uint32_t width, std::uint32_t height,
                                          const std::vector<Pixel>& pixels) {
    if (pixels.size() != static_cast<std::size_t>(width) * height) {
        throw std::invalid_argument("pixel count does not match width x height");
    }
    const std::uint32_t rowBytes = (width * 3u + 3u) / 4u * 4u;
    const std::uint32_t blockBytes = rowBytes * height;
    const std::uint32_t fileBytes = kHeaderSize + blockBytes;

    std::vector<std::uint8_t> out;
    out.reserve(fileBytes);
    const auto put16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFFu);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(fileBytes);
    put32(0);            // reserved
    put32(kHeaderSize);  // offset of the pixel block
    put32(40);           // info header size
    put32(width);
    put32(height);       // positive: bottom row first
    put16(1);            // planes
    put16(24);           // bits per pixel
    put32(0);            // no compression
    put32(blockBytes);
    put32(2835);         // 72 dpi, both ways
    put32(2835);
    put32(0);            // colours used
    put32(0);            // important colours

    for (std::uint32_t r = height; r-- > 0;) {
        for (std::uint32_t c = 0; c < width; ++c) {
            const Pixel p = pixels[static_cast<std::size_t>(r) * width + c];
            if (!storable(p)) throw std::invalid_argument("colour with green != blue cannot be stored");
            out.push_back(static_cast<std::uint8_t>(p));
            out.push_back(static_cast<std::uint8_t>(p >> 8));
            out.push_back(static_cast<std::uint8_t>(p >> 8));
        }
        for (std::uint32_t pad = width * 3u; pad < rowBytes; ++pad) out.push_back(0);
    }
    return out;
}

inline bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return static_cast<bool>(file);
}

}  // namespace bmp
