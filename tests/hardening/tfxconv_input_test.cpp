// tfxconv's failure line for pictures it cannot read.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "../tfx/declared_bmp.h"
#include "tfxconv/tfxconv.h"

namespace {

class ScratchPicture {
public:
    explicit ScratchPicture(const std::string& bytes) {
        char name[] = "/tmp/pw-hardening-XXXXXX";
        const int fd = ::mkstemp(name);
        path = name;
        if (fd >= 0) {
            (void)!::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }
    }
    ~ScratchPicture() { std::remove(path.c_str()); }
    std::string path;
};

std::string chunk(const std::string& type, const std::string& body) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(body.size() >> shift);
    out += type + body;
    out += std::string(4, '\0');  // checksum, which the reader does not test
    return out;
}

// A 1 x 1 PNG whose second chunk has a critical but unknown type: the reader
// names the type in its failure reason, bytes from the file as they are.
std::string pngWithChunkType(const std::string& type) {
    const std::string header("\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00", 13);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk(type, "");
}

// The whole tool in a child process, so that an abort or a crash shows as
// such: the child writes the tool's error text and exits with its status.
[[noreturn]] void runTool(const std::string& path) {
    std::string out;
    std::string err;
    const int status = tfxconv::run({"--density", "4", path}, out, err);
    std::cerr << err;
    std::exit(status);
}

}  // namespace

// Whatever the file holds, the failure is one line of printable text: bytes
// of the file must not reach the terminal as control codes (a line feed
// splitting the message, an escape sequence clearing the screen or setting
// the title, an 8-bit control introducer).
TEST(TfxconvInput, FailureLineCarriesNoControlBytesFromTheFile) {
    for (const std::string& type : {std::string("\n\n\n\n"), std::string("\x1b[2J"),
                                   std::string("\x1b]0;", 4), std::string("\x07\r\x7f\x9b")}) {
        ScratchPicture picture(pngWithChunkType(type));
        std::string out;
        std::string err;
        EXPECT_EQ(tfxconv::run({picture.path}, out, err), 1);
        EXPECT_TRUE(out.empty());
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        for (std::size_t i = 0; i + 1 < err.size(); ++i) {
            const auto byte = static_cast<unsigned char>(err[i]);
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << "byte " << int{byte} << " in: " << err;
        }
    }
}

// Pictures the reader accepts but that hold nothing to convert, or that
// declare far more pixels than the small file holds (the reader would fill
// hundreds of megabytes and the scaler work for seconds on a file of a few
// bytes): a clean failure with one line, not an abort or a long wait.
TEST(TfxconvInput, EmptyOrHugePictureFailsWithOneLine) {
    struct Case {
        const char* what;
        std::int32_t width;
        std::int32_t height;
    };
    for (const Case& c : {Case{"no rows", 4, 0}, Case{"huge", 9000, 9000}, Case{"long", 40, 3000000}}) {
        ScratchPicture picture(declaredBmp(c.width, c.height));
        EXPECT_EXIT(runTool(picture.path), ::testing::ExitedWithCode(1), "^tfxconv: [^\n]*\n$") << c.what;
    }
}

// A PNG of a few hundred bytes whose data chunk declares almost 2 GiB: the
// reader reserves that much before it finds the data missing. Untouched, the
// reservation costs nothing; the tool fails with one line either way (the
// data is missing, or the memory is not there).
TEST(TfxconvInput, DataChunkDeclaringGigabytesFailsWithOneLine) {
    const std::string header("\x00\x00\x00\xAA\x00\x00\x00\x09\x08\x02\x00\x00\x00", 13);
    const std::string idat = std::string("\x7F\xFF\xFF\xF0IDAT", 8) + std::string(300, '\x83');
    ScratchPicture picture(std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + idat);
    EXPECT_EXIT(runTool(picture.path), ::testing::ExitedWithCode(1), "^tfxconv: [^\n]*\n$");
}

// 16-bit PNM pictures (grey and colour) load: the reader's own channel
// conversion would overrun its buffer on them.
TEST(TfxconvInput, SixteenBitPnmLoads) {
    struct Case {
        std::string header;
        std::string sample;  // one pixel
        std::uint16_t cell;  // the first cell (shade-block converter)
    };
    // Samples with equal bytes, whatever byte order the reader takes: grey
    // 0xC0C0 gives a light grey full block, colour 0xFFFF, 0, 0 a red one.
    for (const Case& c : {Case{"P5\n2 2\n65535\n", std::string("\xC0\xC0", 2), 0x07DB},
                          Case{"P6\n2 2\n65535\n", std::string("\xFF\xFF\x00\x00\x00\x00", 6), 0x0CDB}}) {
        std::string bytes = c.header;
        for (int i = 0; i < 4; ++i) bytes += c.sample;
        const ScratchPicture picture(bytes);
        std::string out;
        std::string err;
        EXPECT_EQ(tfxconv::run({"--format", "cells", picture.path}, out, err), 0) << err;
        ASSERT_EQ(out.size(), 8000u);
        EXPECT_EQ(static_cast<std::uint8_t>(out[0]) | static_cast<std::uint8_t>(out[1]) << 8, c.cell);
    }
}

// Leaves heap blocks of many sizes filled with `byte`, for the next
// allocations to reuse.
void poisonHeap(unsigned char byte) {
    std::vector<void*> blocks;
    for (std::size_t size = 512; size <= 65536; size += 512) {
        void* block = std::malloc(size);
        std::memset(block, byte, size);
        blocks.push_back(block);
    }
    for (void* block : blocks) std::free(block);
}

// A scan that selects a Huffman table no segment of the file defines: the
// reader would decode with whatever its never-cleared table memory held
// (reads far outside the tables, or a picture of leftover memory). The
// outcome, a picture or a failure, must be the same whatever the memory held,
// and a file that defines its tables must come out as the reader decodes it.
TEST(TfxconvInput, JpegScanSelectingAnUndefinedTableGivesTheSameOutcomeWhateverMemoryHeld) {
    std::vector<unsigned char> rgb(16 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    std::string jpeg;
    ASSERT_NE(stbi_write_jpg_to_func(append, &jpeg, 16, 8, 3, rgb.data(), 90), 0);
    // The status, a digest of the output and the failure's reason (the file
    // name varies).
    const auto convert = [](const std::string& bytes, unsigned char leftover) {
        const ScratchPicture picture(bytes);
        poisonHeap(leftover);
        std::string out;
        std::string err;
        const int status = tfxconv::run({"--format", "cells", "--density", "4", picture.path}, out, err);
        return std::to_string(status) + " " + std::to_string(std::hash<std::string>{}(out)) +
               err.substr(std::min(err.size(), err.rfind(':')));
    };

    // The intact file, against the reader's own decoding of it as a PNG.
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(jpeg.data()), static_cast<int>(jpeg.size()), &width,
                              &height, &channels, 3),
        stbi_image_free);
    ASSERT_TRUE(decoded);
    std::string png;
    ASSERT_NE(stbi_write_png_to_func(append, &png, width, height, 3, decoded.get(), width * 3), 0);
    const std::string intact = convert(jpeg, 0xBE);
    EXPECT_EQ(intact.substr(0, 1), "0");
    EXPECT_EQ(intact, convert(png, 0xBE));

    const std::size_t sos = jpeg.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    ASSERT_EQ(jpeg[sos + 4], 3);  // one scan of three components
    for (const char selectors : {'\x02', '\x20', '\x13'}) {  // AC 2; DC 2; DC 1 and AC 3
        SCOPED_TRACE(int{selectors});
        std::string broken = jpeg;
        broken[sos + 10] = selectors;  // the third component's tables
        EXPECT_EQ(convert(broken, 0x00), convert(broken, 0xBE));
        EXPECT_EQ(convert(broken, 0x00), convert(broken, 0x5A));
    }
}
