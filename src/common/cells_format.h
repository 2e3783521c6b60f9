#pragma once
// The raw screen on disk: the 4000 Cells row-major, each as a little-endian
// 16-bit value (character, then attribute), 8000 bytes.

#include <cstddef>
#include <cstdint>

#include "common/types.h"

inline constexpr std::size_t kCellsBytes = 2 * kScreenCells;

// Puts the screen's 8000 bytes at `out`; returns the end of what was put.
inline std::uint8_t* putCells(const CellScreen& cells, std::uint8_t* out) {
    for (const Cell cell : cells) {
        *out++ = static_cast<std::uint8_t>(cell & 0xFF);
        *out++ = static_cast<std::uint8_t>(cell >> 8);
    }
    return out;
}
