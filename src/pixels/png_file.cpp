/*
 * Encodes a picture of exactly the screen's pixel size as RGB PNG through the stb writer,
 * streaming the encoded bytes straight into a file the caller has open.
 */
#include <cstdio>

#include "pixels/screen_picture.h"
#include "stb_image_write.h"

namespace {

void writeToFile(void* context, void* data, int size) {
    auto* file = static_cast<std::FILE*>(context);
    (void)std::fwrite(data, 1, static_cast<std::size_t>(size), file);
}

}  // namespace

bool writePng(std::FILE* out, const std::vector<std::uint8_t>& rgb) {
    if (rgb.size() != static_cast<std::size_t>(kPictureWidth) * kPictureHeight * 3) return false;
    const int ok = stbi_write_png_to_func(writeToFile, out, kPictureWidth, kPictureHeight, 3, rgb.data(),
                                          kPictureWidth * 3);
    // Success needs a nonzero result from the encoder, a successful flush and no error on the
    // stream, so failed fwrite calls inside the callback still show up here.
    return ok != 0 && std::fflush(out) == 0 && std::ferror(out) == 0;
}
