// Writes the end-to-end tests' animations into a folder: the same two-frame
// animation (a red picture with a green block moving from its left half to
// its right half, a tenth of a second each, for ever) as GIF, WebP and APNG.
//   tfxconv_animation_fixture <folder>

#include <fstream>
#include <iostream>
#include <string>

#include "animation_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tfxconv_animation_fixture FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    constexpr int kWidth = 16;
    constexpr int kHeight = 8;
    std::vector<animtest::GifFrame> gif(2);
    std::vector<animtest::PngFrame> png(2);
    std::vector<std::vector<std::uint8_t>> webp(2);
    for (int f = 0; f < 2; ++f) {
        gif[static_cast<std::size_t>(f)] = {0, 0, kWidth, kHeight, {}, 1, 10, -1};
        png[static_cast<std::size_t>(f)] = {0, 0, kWidth, kHeight, {}, 0, 0, 1, 10};
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool block = (x < kWidth / 2) == (f == 0);
                gif[static_cast<std::size_t>(f)].indices.push_back(block ? 1 : 0);
                const std::uint32_t rgba = block ? 0x00FF00FFu : 0xFF0000FFu;
                for (const int shift : {24, 16, 8, 0}) {
                    png[static_cast<std::size_t>(f)].rgba.push_back(static_cast<std::uint8_t>(rgba >> shift));
                }
            }
        }
        webp[static_cast<std::size_t>(f)] = png[static_cast<std::size_t>(f)].rgba;
    }
    try {
        std::ofstream(folder + "/anim.gif", std::ios::binary)
            << animtest::makeGif(kWidth, kHeight, {255, 0, 0, 0, 255, 0}, gif, 0);
        std::ofstream(folder + "/anim.webp", std::ios::binary)
            << animtest::makeWebp(kWidth, kHeight, webp, {100, 100}, 0);
        std::ofstream(folder + "/anim.png", std::ios::binary) << animtest::makeApng(kWidth, kHeight, png, 0);
    } catch (const std::exception& e) {
        std::cerr << "tfxconv_animation_fixture: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
