#pragma once
// The picture reader keeps a JPEG's Huffman and quantisation tables in memory
// it never clears. A scan that selects a table the file never defines decodes
// with whatever that memory holds: reads far outside the tables, or a picture
// made of leftover memory. Every table is given a defined starting value by
// placing segments that define all of them ahead of the file's own, which
// still override them: a file that defines what it uses decodes as before.

#include <cstdint>
#include <vector>

namespace tfxconv {

// True for the two bytes a JPEG file starts with.
bool isJpegStart(std::uint8_t first, std::uint8_t second);

// A JPEG file's start marker followed by segments that define every table:
// the file's own bytes after its start marker follow this.
const std::vector<std::uint8_t>& jpegStartWithDefaultTables();

}  // namespace tfxconv
