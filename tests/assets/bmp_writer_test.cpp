/*
 * Checks bmp::encode24 in three ways: the Image loader must read its output back as the same
 * pixels, its bytes must follow the 54-byte header layout of a 24-bit bottom-up BMP, and it must
 * throw invalid_argument for input it refuses.
 */
#include "assets/bmp_writer.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "assets/image.h"
#include "test_files.h"

namespace {

// The top byte is widened to unsigned 32 bits before its shift, so a byte of 128 or more does not
// shift into an int's sign bit.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint32_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }

// What the generators write is what the loader gives back.
TEST(BmpWriter, LoaderReadsBackTheColours) {
    const std::vector<Pixel> pixels{0x000000u, 0xFFFFFFu, 0x2828FFu, 0xC8C8FFu,  // top row
                                    0x808000u, 0x010101u, 0xFFFF00u, 0x7F7F7Fu};
    const auto bytes = bmp::encode24(4, 2, pixels);
    ScratchFile file(bytes);
    Image image(file.path, 4, 2);
    EXPECT_EQ(std::vector<Pixel>(image.pixels.get(), image.pixels.get() + 8), pixels);
}

TEST(BmpWriter, StandardBottomUpHeader) {
    const auto bytes = bmp::encode24(3, 2, std::vector<Pixel>(6, 0x404040u));
    const std::uint32_t rowBytes = 12;  // 9 bytes padded to a multiple of 4
    ASSERT_EQ(bytes.size(), 54u + 2 * rowBytes);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The size field covers the whole file: 54 + 2 × 12 = 78 bytes.
    EXPECT_EQ(le32(bytes, 2), bytes.size());
    EXPECT_EQ(le32(bytes, 10), 54u);
    EXPECT_EQ(le32(bytes, 14), 40u);
    EXPECT_EQ(le32(bytes, 18), 3u);
    EXPECT_EQ(le32(bytes, 22), 2u);  // positive height: bottom row first
    EXPECT_EQ(le16(bytes, 26), 1u);
    EXPECT_EQ(le16(bytes, 28), 24u);
    EXPECT_EQ(le32(bytes, 30), 0u);
    EXPECT_EQ(le32(bytes, 34), 2 * rowBytes);
    EXPECT_EQ(bytes[54 + 9], 0);  // padding
}

TEST(BmpWriter, RefusesColoursTheLoaderCannotGiveBack) {
    // Every colour accepted above has its two high bytes equal. Each refused one either breaks
    // that, or sets a bit above the 24th.
    for (const Pixel p : {0x00FF00u, 0xFF0000u, 0x01000000u}) {
        EXPECT_THROW(bmp::encode24(1, 1, {p}), std::invalid_argument) << std::hex << p;
    }
    // Two by two needs four pixels, and one is given.
    EXPECT_THROW(bmp::encode24(2, 2, {0u}), std::invalid_argument);
}

}  // namespace
