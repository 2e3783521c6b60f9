#pragma once
// The CP437 character codes the converters choose and every way of showing
// cells (terminal glyphs, drawn pixels) must tell apart. Self-contained: part
// of the installed library.

#include <cstdint>

namespace cp437 {

inline constexpr std::uint8_t kSpace = 0x20;
// Shades: about a quarter, a half and three quarters of the cell in the
// foreground colour.
inline constexpr std::uint8_t kLightShade = 0xB0;   // 176
inline constexpr std::uint8_t kMediumShade = 0xB1;  // 177
inline constexpr std::uint8_t kDarkShade = 0xB2;    // 178
// Blocks: the whole cell, or the half named, in the foreground colour.
inline constexpr std::uint8_t kFullBlock = 0xDB;  // 219
inline constexpr std::uint8_t kLowerHalf = 0xDC;  // 220
inline constexpr std::uint8_t kLeftHalf = 0xDD;   // 221
inline constexpr std::uint8_t kRightHalf = 0xDE;  // 222
inline constexpr std::uint8_t kUpperHalf = 0xDF;  // 223

}  // namespace cp437
