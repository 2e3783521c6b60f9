#pragma once
// Types every subsystem shares: the true-colour Frame the scenes draw into
// and the CellScreen of console cells the converters fill.

#include <array>
#include <cstdint>

// 0x00BBGGRR: red in bits 0-7, green in 8-15, blue in 16-23, bits 24-31 zero.
using Pixel = std::uint32_t;

// Low byte: CP437 character. High byte: foreground (bits 0-3), background (bits 4-7).
using Cell = std::uint16_t;

inline constexpr int kFrameWidth = 160;
inline constexpr int kFrameHeight = 100;
inline constexpr int kFramePixels = kFrameWidth * kFrameHeight;

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 50;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

// Pixel (x, y) is element y * 160 + x.
using Frame = std::array<Pixel, kFramePixels>;
// Cell (column, row) is element row * 80 + column.
using CellScreen = std::array<Cell, kScreenCells>;

// Part of a source pixel array to convert; right and bottom are exclusive.
struct SourceRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};
