#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "app/music_stream.h"
#include "assets/test_files.h"
#include "common/demo_exception.h"
#include "fakes.h"

namespace {

using namespace std::chrono_literals;

// The loading message of a music file that cannot be read, or "" when it opened.
std::string loadingFailure(const std::string& name) {
    FakeMusic player;
    try {
        MusicStream music(name, player, "test");
    } catch (const DemoException& failure) {
        return failure.what();
    }
    return "";
}

// A file of `size` bytes that takes no room on the disk.
class SparseFile {
public:
    explicit SparseFile(std::uint64_t size) : file(std::vector<std::uint8_t>{}) {
        const int fd = ::open(file.path.c_str(), O_WRONLY);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) ADD_FAILURE() << "truncate";
        if (fd >= 0) ::close(fd);
    }
    ScratchFile file;
};

}  // namespace

// Whatever cannot be a music file fails at once with the loading message:
// nothing blocks, and nothing larger than a 32-bit length is allocated or read.
TEST(MusicFile, NonRegularOrOversizedFilesFailAtOnce) {
    ScratchFifo fifo;
    SparseFile justTooLarge(std::uint64_t{1} << 31);
    SparseFile beyond32Bits((std::uint64_t{1} << 32) + 64);
    for (const std::string& name : {fifo.path, ::testing::TempDir(), std::string("/dev/zero"),
                                    justTooLarge.file.path, beyond32Bits.file.path}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(loadingFailure(name), "An error occured when loading " + name);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << name;
    }
}

TEST(MusicFile, RegularFileIsReadWhole) {
    const std::vector<std::uint8_t> bytes{'O', 'g', 'g', 'S', 0, 1, 2, 255};
    ScratchFile file(bytes);
    FakeMusic player;
    MusicStream music(file.path, player, "test");
    ASSERT_EQ(music.length, 8);
    EXPECT_EQ(std::vector<std::uint8_t>(music.fileData.get(), music.fileData.get() + 8), bytes);
    EXPECT_EQ(player.data.size(), 8u);
}
