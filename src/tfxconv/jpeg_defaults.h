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

// True for data that starts like a JPEG file.
bool looksLikeJpeg(const std::vector<std::uint8_t>& file);

// The same JPEG data (which must look like one) with the default tables
// placed right after its start marker.
std::vector<std::uint8_t> withDefaultTables(const std::vector<std::uint8_t>& jpeg);

}  // namespace tfxconv
