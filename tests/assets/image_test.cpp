#include "assets/image.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/demo_exception.h"
#include "test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Pixel> loadedPixels(const Image& image) {
    return {image.pixels.get(), image.pixels.get() + image.width * image.height};
}

std::string failureMessage(const std::string& name, std::uint32_t width, std::uint32_t height) {
    try {
        Image image(name, width, height);
    } catch (const DemoException& e) {
        return e.what();
    }
    return "loaded";
}

struct ChannelCase {
    std::uint8_t b0, b1, b2;
    Pixel expected;
};

class ChannelRule : public ::testing::TestWithParam<ChannelCase> {};

// First stored byte -> red, third -> green and blue, middle byte dropped.
TEST_P(ChannelRule, StoredBytesBecomeOnePixel) {
    const ChannelCase& c = GetParam();
    ScratchFile file(Bytes{c.b0, c.b1, c.b2});
    Image image(file.path, 1, 1);
    EXPECT_EQ(image.pixels[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelRule,
                         ::testing::Values(ChannelCase{0x10, 0x20, 0x30, 0x303010u},
                                           ChannelCase{0xFF, 0x00, 0xFF, 0xFFFFFFu},
                                           ChannelCase{0xFF, 0xFF, 0xFF, 0xFFFFFFu},
                                           ChannelCase{0x7F, 0x7F, 0x7F, 0x7F7F7Fu},
                                           ChannelCase{0x00, 0xFF, 0x00, 0x000000u},
                                           ChannelCase{0xFF, 0x00, 0x00, 0x0000FFu},
                                           ChannelCase{0x00, 0x00, 0x01, 0x010100u}));

// The rule in general: bits 0-7 and 16-23 of the little-endian stored value
// stay, bits 8-15 take its byte at bit depth - 8. The block is sized and
// walked with the same depth; depths that are not whole bytes fail.
TEST(ImageLoad, OtherDepthsFollowTheGeneralRule) {
    ScratchFile file(Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    Image image(file.path, 1, 1);
    EXPECT_EQ(image.pixels[0], 0x888866u);
    struct Case {
        std::uint32_t bits;
        bool loads;
        std::vector<Pixel> expected;  // of the file's last two stored pixels
    };
    for (const Case& c : {Case{32, true, {0x334411u, 0x778855u}}, Case{16, true, {0x6655u, 0x8877u}},
                          Case{8, true, {0x7777u, 0x8888u}}, Case{12, false, {}}, Case{0, false, {}},
                          Case{40, false, {}}}) {
        image.width = 2;
        image.bitsPerPixel = c.bits;
        ASSERT_EQ(image.load(), c.loads) << c.bits;
        if (c.loads) {
            EXPECT_EQ(loadedPixels(image), c.expected) << c.bits;
        }
    }
}

TEST(ImageLoad, FirstStoredRowIsTheBottomRow) {
    // 2 x 2 stored as p q, then r s.
    ScratchFile file(Bytes{1, 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4});
    Image image(file.path, 2, 2);
    EXPECT_EQ(loadedPixels(image), (std::vector<Pixel>{0x030303u, 0x040404u, 0x010101u, 0x020202u}));
}

TEST(ImageLoad, RecordsNameSizeAndDepth) {
    ScratchFile file(Bytes(3 * 4 * 2, 0x55));
    Image image(file.path, 4, 2);
    EXPECT_EQ(image.fileName, file.path);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.bitsPerPixel, 24u);
    EXPECT_EQ(loadedPixels(image), std::vector<Pixel>(8, 0x555555u));
}

// Whatever stands in front of the pixel block, a BMP header claiming other
// sizes included, is never read: only the file's last width x height x 3 bytes count.
TEST(ImageLoad, HeaderIsNeverRead) {
    const Bytes block{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
    const std::vector<Pixel> expected{0x909070u, 0xC0C0A0u, 0x303010u, 0x606040u};
    Bytes fakeHeader{'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 200, 0, 0, 0};
    fakeHeader.resize(300, 0xEE);
    for (const Bytes& prefix : {Bytes{}, Bytes{0xAA}, fakeHeader}) {
        ScratchFile file(concat(prefix, block));
        Image image(file.path, 2, 2);
        EXPECT_EQ(loadedPixels(image), expected) << "prefix of " << prefix.size() << " bytes";
    }
}

TEST(ImageLoad, MissingFileIsReportedWithItsName) {
    const std::string name = ::testing::TempDir() + "pw_assets_no_such_picture.bmp";
    EXPECT_EQ(failureMessage(name, 160, 100), "an error occured when loading " + name);
}

// A file shorter than its pixel block cannot hold the picture: it fails like
// a missing one, and nothing before the file's start is read.
TEST(ImageLoad, ShortFileIsAFailedLoad) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3 * 4 * 3 - 1}}) {
        ScratchFile file(Bytes(size, 0x42));
        EXPECT_EQ(failureMessage(file.path, 4, 3), "an error occured when loading " + file.path)
            << size << " bytes";
    }
}

TEST(ImageLoad, DirectoryIsAFailedLoad) {
    const std::string dir = ::testing::TempDir();
    EXPECT_EQ(failureMessage(dir, 1, 1), "an error occured when loading " + dir);
}

// What is not a regular file fails at once, like a missing file: a FIFO with
// no writer would otherwise hold the start-up for ever, and a device such as
// /dev/zero has no end to take the block from.
TEST(ImageLoad, SpecialFilesFailAtOnce) {
    ScratchFifo fifo;
    for (const std::string& name : {fifo.path, std::string("/dev/zero"), std::string("/dev/null")}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(failureMessage(name, 2, 2), "an error occured when loading " + name);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << name;
    }
}

}  // namespace
