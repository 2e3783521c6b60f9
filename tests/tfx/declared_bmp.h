#pragma once
// A 24-bit BMP header declaring any size, followed by `pixelBytes` bytes of
// mid grey: a few bytes that claim a picture of any shape, however large.

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string declaredBmp(std::int32_t width, std::int32_t height, std::size_t pixelBytes = 64) {
    std::string out = "BM";
    const auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    };
    put(static_cast<std::uint32_t>(54 + pixelBytes), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    return out + std::string(pixelBytes, '\x40');
}
