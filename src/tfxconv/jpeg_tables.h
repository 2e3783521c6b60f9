#pragma once
// A look at a JPEG file's marker segments before the picture reader decodes
// it. The reader keeps its Huffman tables in memory it never clears, and a
// scan that selects a table no DHT segment defined makes it decode with
// whatever that memory holds: reads far outside its tables, or garbage.

#include <cstdio>

namespace tfxconv {

// True if `file` is a JPEG one of whose scans selects a Huffman table that no
// earlier DHT segment defined. Anything else, broken or not, is left to the
// reader. Reads from the start of the file; leaves the position at the start.
bool jpegSelectsUndefinedHuffmanTable(std::FILE* file);

}  // namespace tfxconv
