#pragma once
// A fixture that gives each test a fresh folder under /tmp for the pictures
// it writes and the output it reads, removed after the test.

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tfxtest {

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tfxconv_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A PNG of RGBA bytes; returns its path.
    std::string writePng(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgba) {
        const std::string path = (dir / name).string();
        EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
        return path;
    }

    std::filesystem::path dir;
};

}  // namespace tfxtest
