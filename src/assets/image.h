#pragma once
// A picture whose pixel block is read from the end of its file: the caller
// states width and height, the header is never read.

#include <cstdint>
#include <memory>
#include <string>

#include "common/types.h"

class Image {
public:
    // Loads the file at once; throws DemoException when it cannot be loaded.
    Image(std::string fileName, std::uint32_t width, std::uint32_t height);

    bool load();

    std::string fileName;
    std::unique_ptr<Pixel[]> pixels;  // row-major, top row first
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel = 24;
};
