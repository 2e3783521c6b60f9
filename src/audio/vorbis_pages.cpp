// The completeness check every music decoder build shares: a stream cut
// anywhere, even right after its headers, is refused before decoding, while
// bytes around a whole stream (a tag in front, padding behind) are not.

#include <array>
#include <cstring>

#include "audio/vorbis_decoder.h"

namespace {

constexpr std::size_t kPageHeaderSize = 27;
constexpr std::uint8_t kBeginningOfStream = 0x02;
constexpr std::uint8_t kEndOfStream = 0x04;
constexpr int kMaxCandidates = 64;

constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

bool startsPage(const std::uint8_t* data, std::size_t size, std::size_t pos) {
    return size - pos >= 4 && std::memcmp(data + pos, "OggS", 4) == 0;
}

// The size of the whole page at `pos`, or 0 when it is not one or is cut short.
std::size_t pageSize(const std::uint8_t* data, std::size_t size, std::size_t pos) {
    if (size - pos < kPageHeaderSize) return 0;
    const std::uint8_t* page = data + pos;
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) return 0;
    const std::size_t segments = page[26];
    if (size - pos < kPageHeaderSize + segments) return 0;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += page[kPageHeaderSize + i];
    const std::size_t total = kPageHeaderSize + segments + body;
    return size - pos < total ? 0 : total;
}

// The page's checksum, taken with its own checksum field as zeros.
bool checksumRight(const std::uint8_t* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
    }
    const std::uint32_t stored = static_cast<std::uint32_t>(page[22]) | page[23] << 8 |
                                 page[24] << 16 | static_cast<std::uint32_t>(page[25]) << 24;
    return crc == stored;
}

}  // namespace

bool VorbisDecoder::wholeStream(const std::uint8_t* data, std::size_t size, std::size_t& first,
                                std::size_t& length) {
    if (data == nullptr || size == 0) return false;
    // The first page of a stream, found by its mark, its flag and its checksum
    // behind whatever stands in front of it.
    // Only so many candidates get their checksum taken: bytes made of page
    // marks could otherwise cost a checksum of up to 64 KiB at every byte.
    std::size_t pos = 0;
    int candidates = 0;
    for (;; ++pos) {
        if (size - pos < kPageHeaderSize) return false;
        if (!startsPage(data, size, pos) || (data[pos + 5] & kBeginningOfStream) == 0) continue;
        const std::size_t page = pageSize(data, size, pos);
        if (page == 0) continue;
        if (checksumRight(data + pos, page)) break;
        if (++candidates == kMaxCandidates) return false;
    }
    const std::size_t start = pos;
    // Then page after page, without a gap, to the last page.
    std::size_t last = pos;
    std::size_t lastSize = 0;
    while (pos < size && startsPage(data, size, pos)) {
        const std::size_t page = pageSize(data, size, pos);
        if (page == 0) return false;  // cut inside a page
        last = pos;
        lastSize = page;
        pos += page;
    }
    // A stream ends with its end-of-stream page, and that page is whole: the
    // checksum tells a cut last page filled up by the bytes behind it.
    if ((data[last + 5] & kEndOfStream) == 0 || !checksumRight(data + last, lastSize)) return false;
    // Behind it, bytes that hold no other page: a page there would be a later
    // stream the libraries could still find, damaged or cut.
    for (std::size_t i = pos; i < size; ++i)
        if (startsPage(data, size, i)) return false;
    first = start;
    length = pos - start;
    return true;
}
