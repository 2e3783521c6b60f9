#pragma once
// The glyph converters' search over the built-in glyph set, exposed for the
// tests and benchmarks that check it against the straightforward search.

#include <array>
#include <cstdint>

// Sums of a glyph's smoothed values over its quadrants: top-left, top-right,
// bottom-left, bottom-right.
using QuadrantSums = std::array<std::int32_t, 4>;

// The quadrant sums of the glyphs of codes 32..126, element code - 32.
std::array<QuadrantSums, 95> glyphQuadrantSums();

// The glyph search: table[key] for all 65536 quadrant keys. init
// runs it once per process and copies the result into each object's table.
void searchGlyphTable(std::uint8_t* table);
