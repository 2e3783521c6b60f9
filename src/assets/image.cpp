#include "assets/image.h"

#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "common/demo_exception.h"
#include "common/regular_file.h"

Image::Image(std::string name, std::uint32_t w, std::uint32_t h)
    : fileName(std::move(name)), width(w), height(h) {
    if (!load()) throw DemoException("an error occured when loading " + fileName);
}

bool Image::load() {
    const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
    pixels.reset(new (std::nothrow) Pixel[count]);
    if (!pixels) return false;

    // The block size and the stride through it follow from the same depth,
    // so a depth other than 24 can never read past the block.
    const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
    if (bitsPerPixel % 8 != 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return false;

    std::uint64_t fileSize = 0;
    std::FILE* file = openRegularFile(fileName, fileSize);
    if (file == nullptr) return false;

    const std::uint64_t blockSize = count * bytesPerPixel;
    // The pixel block is the end of the file. A file shorter than the block
    // cannot hold the picture and counts as one that cannot be loaded.
    if (fileSize < blockSize ||
        fileSize - blockSize > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
        std::fseek(file, static_cast<long>(fileSize - blockSize), SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    std::vector<std::uint8_t> block(blockSize);
    const bool complete = std::fread(block.data(), 1, block.size(), file) == block.size();
    std::fclose(file);
    if (!complete) return false;

    const std::uint8_t* stored = block.data();
    for (std::uint32_t r = 0; r < height; ++r) {
        Pixel* row = pixels.get() + static_cast<std::uint64_t>(height - 1 - r) * width;
        for (std::uint32_t c = 0; c < width; ++c, stored += bytesPerPixel) {
            std::uint32_t v = 0;
            for (std::uint32_t k = bytesPerPixel; k-- > 0;) v = v << 8 | stored[k];
            // Bits 0-7 and 16-23 stay; bits 8-15 take the byte that starts at
            // bitsPerPixel - 8. For 24-bit pixels the first stored byte becomes
            // red and the third both green and blue: the presentation's colours
            // are tuned to this rule.
            row[c] = (v & 0xFF00FFu) | ((v >> (bitsPerPixel - 8)) & 0xFFu) << 8;
        }
    }
    return true;
}
