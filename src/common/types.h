#pragma once
// Types every subsystem shares: the true-colour Frame the scenes draw into
// and the CellScreen of console cells the converters fill.

#include <array>
#include <cstdint>

// Pixel, Cell and SourceRect are the converter library's.
#include "tfx/types.h"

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
