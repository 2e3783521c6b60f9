#pragma once
// The 16 console colours and the searches for the nearest of them.

#include <array>
#include <cstdint>

#include "common/console_colours.h"
#include "common/types.h"

using PaletteEntry = ConsoleColour;

// Indexed by console colour number; the converters search it.
inline constexpr const std::array<PaletteEntry, 16>& TFX_Palette = kConsoleColours;

// Index of the palette entry nearest to the Pixel's colour; ties go to the lower index.
int nearestColour(Pixel pixel);
// The same search on signed components (which may lie outside 0..255),
// skipping the entry `excluded` (-1 skips nothing).
int nearestColourExcept(int blue, int green, int red, int excluded);
// The 2x2 average that drops each channel's two low bits before the sum.
Pixel quadAverage(Pixel a, Pixel b, Pixel c, Pixel d);
