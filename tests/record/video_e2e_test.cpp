// The opening of the real show as a video at the default settings: its
// picture against the screen picture that the PNG output gives on the same
// clock steps (the scenes count update ticks, so other steps make another show).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "video_readback.h"

TEST(VideoOfTheShow, MatchesTheScreenPictureAtTheDefaultSettings) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(PW_SOURCE_DIR);
    const std::string video = testing::TempDir() + "opening.mp4";
    const std::string png = testing::TempDir() + "opening.png";
    // 3.5 s in: the title over the wave pattern, fine text on a busy ground.
    const std::string record = std::string(PW_RECORD_EXE);
    const int made = std::system((record + " --format mp4 --until 3600 --out " + video + " && " + record +
                                  " --format png --step 17,16,17 --at 3500 --out " + png)
                                     .c_str());
    std::filesystem::current_path(previous);
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
    const Decoded d = decode(video, {210});
    EXPECT_EQ(d.framePts.size(), 216u);
    ASSERT_EQ(d.luma.size(), 1u);
    EXPECT_GE(lumaPsnr(d.luma[0], 2, pictureLuma(png)), 27.0);
    // The colours too: blue and red difference.
    EXPECT_GE(chromaPsnr(d.cb[0], false, 2, png), 27.0);
    EXPECT_GE(chromaPsnr(d.cr[0], true, 2, png), 27.0);
    std::filesystem::remove(video);
    std::filesystem::remove(png);
}
