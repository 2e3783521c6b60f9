/*
 * Builds small animated GIF, WebP and APNG files in memory for the tests and returns each as a
 * byte string. GIF output goes through giflib with a write callback that appends to the string,
 * and WebP goes through libwebp's animation encoder. APNG is assembled chunk by chunk here, and
 * its image data is cut out of ordinary PNGs that stb_image_write produces. Every library call is
 * checked, and any failure throws std::runtime_error naming the step, so a caller gets either a
 * complete file or an exception.
 */
#include "animation_fixtures.h"

#include <gif_lib.h>
#include <stb_image_write.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace animtest {

namespace {

// Write callback for giflib: UserData is the std::string passed to EGifOpen. Returning length
// tells giflib that every byte was taken.
int gifWrite(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    return length;
}

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// Bit-at-a-time CRC as PNG chunks carry it: start from all ones, fold in each byte least
// significant bit first, and invert the result.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

void putBe32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}
// Writes only the low 16 bits, high byte first; the wider parameter lets callers pass the same
// unsigned values as putBe32.
void putBe16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v >> 8 & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

// The length field counts only the data, while the CRC covers the type and the data but not the
// length.
void putChunk(std::string& out, const std::string& type, const std::string& data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    out += type + data;
    putBe32(out, crc32(type + data));
}

// stb_image_write's output callback; context is the std::string that collects the PNG.
void collect(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// The concatenated IDAT data of a PNG of `rgba`, written by stb_image_write.
std::string pngData(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string png;
    check(stbi_write_png_to_func(collect, &png, width, height, 4, rgba.data(), width * 4) != 0, "png");
    std::string data;
    // Starts past the 8-byte signature. Each chunk is 12 bytes of length, type and CRC plus its
    // data, so a 13-byte chunk at offset 8 puts the next one at 33. IDAT data from all chunks is
    // joined so the result is one compressed stream. The loop stops once fewer than 12 bytes
    // remain.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = static_cast<std::size_t>(static_cast<std::uint8_t>(png[at])) << 24 |
                                   static_cast<std::size_t>(static_cast<std::uint8_t>(png[at + 1])) << 16 |
                                   static_cast<std::size_t>(static_cast<std::uint8_t>(png[at + 2])) << 8 |
                                   static_cast<std::uint8_t>(png[at + 3]);
        if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, length);
        at += 12 + length;
    }
    return data;
}

}  // namespace

std::string makeGif(int width, int height, const std::vector<std::uint8_t>& palette,
                    const std::vector<GifFrame>& frames, int loops) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    check(gif != nullptr, "EGifOpen");
    // true asks giflib for the GIF89 version, which the extension blocks written below need.
    EGifSetGifVersion(gif, true);
    const int colours = static_cast<int>(palette.size() / 3);
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; ++i) {
        map->Colors[i] = {palette[3 * static_cast<std::size_t>(i)], palette[3 * static_cast<std::size_t>(i) + 1],
                          palette[3 * static_cast<std::size_t>(i) + 2]};
    }
    // Smallest bit depth, at least 1, with 2^bits ≥ colours: 2 colours give 1 bit, 5 give 3.
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    check(EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK, "screen");
    GifFreeMapObject(map);
    // A count of 0 plays the animation for ever. The count is stored low byte first after the
    // leading 1, so loops = 300 writes {1, 44, 1}.
    if (loops >= 0) {
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK, "leader");
        check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK, "netscape");
        const std::array<unsigned char, 3> count = {1, static_cast<unsigned char>(loops & 0xFF),
                                                    static_cast<unsigned char>(loops >> 8)};
        check(EGifPutExtensionBlock(gif, 3, count.data()) == GIF_OK, "count");
        check(EGifPutExtensionTrailer(gif) == GIF_OK, "trailer");
    }
    // Each frame gets its own graphics control block just before its image, and the block carries
    // that frame's disposal, delay in hundredths of a second and transparent index.
    for (const GifFrame& f : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = f.disposal;
        control.UserInputFlag = false;
        control.DelayTime = f.delayCs;
        control.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) == GIF_OK, "gcb");
        // The image is placed at left, top, not interlaced, and has no local colour map, so its
        // indices refer to the global palette.
        check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) == GIF_OK, "image");
        std::vector<GifPixelType> line(static_cast<std::size_t>(f.width));
        for (int y = 0; y < f.height; ++y) {
            // Each row is copied out because EGifPutLine takes a non-const pointer and the frame
            // is const. indices must hold at least width × height entries.
            std::memcpy(line.data(), &f.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width)],
                        line.size());
            check(EGifPutLine(gif, line.data(), f.width) == GIF_OK, "line");
        }
    }
    // The output string is complete only after this call, which also releases the handle.
    check(EGifCloseFile(gif, &error) == GIF_OK, "close");
    return out;
}

std::string makeWebp(int width, int height, const std::vector<std::vector<std::uint8_t>>& frames,
                     const std::vector<int>& durations, int loops) {
    WebPAnimEncoderOptions options;
    check(WebPAnimEncoderOptionsInit(&options) != 0, "options");
    options.anim_params.loop_count = loops;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    check(encoder != nullptr, "encoder");
    WebPConfig config;
    check(WebPConfigInit(&config) != 0, "config");
    // Lossless encoding keeps every pixel exact, so decoded frames can be compared byte for byte.
    // durations must have at least as many entries as frames.
    config.lossless = 1;
    int timestamp = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        WebPPicture picture;
        check(WebPPictureInit(&picture) != 0, "picture");
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        check(WebPPictureImportRGBA(&picture, frames[i].data(), width * 4) != 0, "import");
        // Timestamps are cumulative milliseconds: durations {100, 100} add frames at 0 and 100.
        check(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0, "add");
        WebPPictureFree(&picture);
        timestamp += durations[i];
    }
    // Adding a null picture sets the end time (200 in that example), which gives the last frame
    // its duration.
    check(WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) != 0, "end");
    WebPData data;
    WebPDataInit(&data);
    check(WebPAnimEncoderAssemble(encoder, &data) != 0, "assemble");
    // The bytes are copied out before WebPDataClear frees the assembled data.
    std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

std::string makeApng(int width, int height, const std::vector<PngFrame>& frames, int plays, bool hiddenDefault) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBe32(header, static_cast<std::uint32_t>(width));
    putBe32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
    putChunk(out, "IHDR", header);
    std::string control;
    // acTL gives the frame count and the number of plays; 0 plays is the value main passes for an
    // endless animation.
    putBe32(control, static_cast<std::uint32_t>(frames.size()));
    putBe32(control, static_cast<std::uint32_t>(plays));
    putChunk(out, "acTL", control);
    // fcTL and fdAT share one sequence counter. Two frames without hiddenDefault number as fcTL 0,
    // IDAT, fcTL 1, fdAT 2. With hiddenDefault they go IDAT, fcTL 0, fdAT 1, fcTL 2, fdAT 3.
    std::uint32_t sequence = 0;
    // The hidden default image covers the whole canvas and comes before any fcTL, so it is not
    // part of the animation.
    if (hiddenDefault) putChunk(out, "IDAT", pngData(width, height, solid(width, height, 0xFF00FFFFu)));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PngFrame& f = frames[i];
        std::string fc;
        putBe32(fc, sequence++);
        putBe32(fc, static_cast<std::uint32_t>(f.width));
        putBe32(fc, static_cast<std::uint32_t>(f.height));
        putBe32(fc, static_cast<std::uint32_t>(f.left));
        putBe32(fc, static_cast<std::uint32_t>(f.top));
        putBe16(fc, static_cast<std::uint32_t>(f.delayNumerator));
        putBe16(fc, static_cast<std::uint32_t>(f.delayDenominator));
        fc += static_cast<char>(f.dispose);
        fc += static_cast<char>(f.blend);
        putChunk(out, "fcTL", fc);
        const std::string data = pngData(f.width, f.height, f.rgba);
        // The first frame's data is the default image only when no hidden one was written. Every
        // other frame goes in an fdAT, which is its own sequence number followed by the same
        // compressed data an IDAT would hold.
        if (i == 0 && !hiddenDefault) {
            putChunk(out, "IDAT", data);
        } else {
            std::string fd;
            putBe32(fd, sequence++);
            putChunk(out, "fdAT", fd + data);
        }
    }
    putChunk(out, "IEND", "");
    return out;
}

std::vector<std::uint8_t> solid(int width, int height, std::uint32_t rgba) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Bytes go red, green, blue, alpha, taken from the highest byte of rgba down to the lowest.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<std::uint8_t>(rgba);
    }
    return pixels;
}

}  // namespace animtest
