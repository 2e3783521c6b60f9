#include "tfxconv/jpeg_defaults.h"

namespace tfxconv {

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kDefineHuffmanTables = 0xC4;
constexpr std::uint8_t kDefineQuantisationTables = 0xDB;

void putSegment(std::vector<std::uint8_t>& out, std::uint8_t marker, const std::vector<std::uint8_t>& body) {
    const std::size_t length = body.size() + 2;
    out.insert(out.end(), {kMarker, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), body.begin(), body.end());
}

// The smallest complete tables: DC differences of every size (0 to 11) as
// 4-bit codes, and a single 1-bit code for the end of a block. A scan
// decoded with them yields flat blocks, never a read outside a table.
std::vector<std::uint8_t> huffmanTables() {
    std::vector<std::uint8_t> body;
    for (std::uint8_t id = 0; id < 4; ++id) {
        body.push_back(id);  // class 0 (DC)
        for (int length = 1; length <= 16; ++length) body.push_back(length == 4 ? 12 : 0);
        for (std::uint8_t size = 0; size < 12; ++size) body.push_back(size);
    }
    for (std::uint8_t id = 0; id < 4; ++id) {
        body.push_back(static_cast<std::uint8_t>(0x10 | id));  // class 1 (AC)
        for (int length = 1; length <= 16; ++length) body.push_back(length == 1 ? 1 : 0);
        body.push_back(0x00);  // end of block
    }
    return body;
}

// Four 8-bit tables of ones: coefficients taken as they are coded.
std::vector<std::uint8_t> quantisationTables() {
    std::vector<std::uint8_t> body;
    for (std::uint8_t id = 0; id < 4; ++id) {
        body.push_back(id);  // 8-bit precision
        body.insert(body.end(), 64, 1);
    }
    return body;
}

}  // namespace

bool isJpegStart(std::uint8_t first, std::uint8_t second) {
    return first == kMarker && second == kStartOfImage;
}

const std::vector<std::uint8_t>& jpegStartWithDefaultTables() {
    static const std::vector<std::uint8_t> start = [] {
        std::vector<std::uint8_t> out{kMarker, kStartOfImage};
        putSegment(out, kDefineHuffmanTables, huffmanTables());
        putSegment(out, kDefineQuantisationTables, quantisationTables());
        return out;
    }();
    return start;
}

}  // namespace tfxconv
