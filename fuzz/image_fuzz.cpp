// Any bytes as the demo's two pictures: the loader either fails with its one
// message or yields exactly the pixels the channel rule makes of the file's
// last bytes. The loader takes a file name: the bytes are put in a file in memory. The same bytes
// also go through two small pictures, so that short inputs reach the pixel
// path too and the runs stay fast.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/image.h"
#include "common/demo_exception.h"
#include "scratch_file.h"

namespace {

void check(const std::string& path, const std::uint8_t* data, std::size_t size, std::uint32_t width,
           std::uint32_t height) {
    const std::size_t block = static_cast<std::size_t>(width) * height * 3;
    try {
        Image image(path, width, height);
        if (size < block) std::abort();  // loaded more bytes than the file holds
        const std::uint8_t* stored = data + (size - block);
        for (std::uint32_t r = 0; r < height; ++r)
            for (std::uint32_t c = 0; c < width; ++c, stored += 3) {
                const Pixel expected = stored[0] | static_cast<Pixel>(stored[2]) << 8 |
                                       static_cast<Pixel>(stored[2]) << 16;
                if (image.pixels[(height - 1 - r) * width + c] != expected) std::abort();
            }
    } catch (const DemoException& failure) {
        if (size >= block || failure.message != "an error occured when loading " + path) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFile file;
    file.fill(data, size);
    const std::string& path = file.path;
    check(path, data, size, 160, 100);  // data/1.bmp
    // The font's pixel array is large enough to be mapped afresh for every
    // input, which costs more than all the rest; shorter inputs than the
    // picture's block fail on the same path for both pictures.
    if (size >= 160 * 100 * 3) check(path, data, size, 32, 3008);  // data/font.bmp
    check(path, data, size, 1, 1);
    check(path, data, size, 5, 3);
    return 0;
}
