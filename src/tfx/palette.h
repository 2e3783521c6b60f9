#pragma once
// The 16 console colours and the searches for the nearest of them: what the
// converters match pixels against and what every picture of the cells
// (terminal, PNG, video) shows.

#include <array>
#include <cstdint>

#include "tfx/types.h"

struct PaletteEntry {
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

// Indexed by console colour number; the converters search it. Not sorted by
// brightness: light grey (7) is brighter than dark grey (8).
inline constexpr std::array<PaletteEntry, 16> TFX_Palette{{
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
}};

// Index of the palette entry nearest to the Pixel's colour; ties go to the lower index.
int nearestColour(Pixel pixel);
// The same search on signed components (which may lie outside 0..255),
// skipping the entry `excluded` (-1 skips nothing).
int nearestColourExcept(int blue, int green, int red, int excluded);
// The 2x2 average that drops each channel's two low bits before the sum.
Pixel quadAverage(Pixel a, Pixel b, Pixel c, Pixel d);
