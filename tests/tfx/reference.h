#pragma once
// Straightforward versions of the converters' searches and conversions, written
// literally from the rules the converters follow, so that the library's
// shortcuts can be compared against them.

#include <array>
#include <cstdint>
#include <vector>

#include "common/types.h"

namespace ref {

// The palette search on components in the order red, green, blue.
int nearest(int red, int green, int blue, int excluded = -1);

struct BlockEntry {
    Cell cell;
    std::array<std::uint8_t, 3> shown;
};
// buildEntry of the shade-block converter for a target colour.
BlockEntry blockEntry(int red, int green, int blue);

// The smoothed quadrant sums for glyph code 32..126.
std::array<int, 4> glyphSums(int code);

struct GlyphChoice {
    int code;
    std::array<int, 4> shownLevels;
};
// The glyph search for one quadrant key.
GlyphChoice glyphFor(int key);

// Error memories, laid out as in the library (3, 12, 4 and 12 bytes per screen cell).
struct Converters {
    std::vector<std::int8_t> blockError = std::vector<std::int8_t>(4000 * 3);
    std::vector<std::int8_t> halfError = std::vector<std::int8_t>(4000 * 12);
    std::vector<std::int8_t> asciiError = std::vector<std::int8_t>(4 * 4000);
    std::vector<std::int8_t> colError = std::vector<std::int8_t>(12 * 4000);
    bool memory = false;

    void block2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow, Cell* cells);
    void half2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow, Cell* cells);
    void ascii2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow, Cell* cells);
    void colAscii2x2(const Pixel* source, SourceRect rect, int stride, int destColumn, int destRow, Cell* cells);
};

}  // namespace ref
