#pragma once
// Scratch files for the loader tests, removed when the helper goes.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class ScratchFile {
public:
    explicit ScratchFile(const std::vector<std::uint8_t>& bytes) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("pw_assets_") + info->test_suite_name() + "_" + info->name() + "_" +
                           std::to_string(counter()++) + ".bin";
        for (char& ch : name) {
            if (ch == '/') ch = '_';  // parameterised test names contain slashes
        }
        path = ::testing::TempDir() + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~ScratchFile() { std::remove(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string path;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};
