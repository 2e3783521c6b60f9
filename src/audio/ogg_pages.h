#pragma once
// The Ogg page: where one starts and ends, its granule position and its
// checksum. Written once for the decoders' completeness check, the browser's
// opening of music still arriving, and the tests and fuzz seeds that cut,
// change and repair music.
//
// A page is "OggS", version 0, flags, the granule position (8 bytes, little-
// endian) at 6, serial and sequence numbers, the checksum at 22 (taken over
// the whole page with its own field as zeros), the segment count at 26, the
// segment table, then the body the segments add up to.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace ogg_pages {

inline constexpr std::size_t kHeaderSize = 27;
inline constexpr std::uint8_t kBeginningOfStream = 0x02;
inline constexpr std::uint8_t kEndOfStream = 0x04;

struct Page {
    std::size_t offset;
    std::size_t size;
};

// Whether the bytes at `pos` begin with a page's mark.
inline bool startsPage(const std::uint8_t* data, std::size_t size, std::size_t pos) {
    return size - pos >= 4 && std::memcmp(data + pos, "OggS", 4) == 0;
}

// The size of the whole page at `pos`, or 0 when it is not one or is cut short.
inline std::size_t pageSize(const std::uint8_t* data, std::size_t size, std::size_t pos) {
    if (size - pos < kHeaderSize) return 0;
    const std::uint8_t* page = data + pos;
    if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) return 0;
    const std::size_t segments = page[26];
    if (size - pos < kHeaderSize + segments) return 0;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += page[kHeaderSize + i];
    const std::size_t total = kHeaderSize + segments + body;
    return size - pos < total ? 0 : total;
}

// Whole pages from the start of the block, up to the first byte that does not
// begin one.
inline std::vector<Page> walk(const std::uint8_t* data, std::size_t size) {
    std::vector<Page> out;
    std::size_t pos = 0;
    while (const std::size_t page = pageSize(data, size, pos)) {
        out.push_back({pos, page});
        pos += page;
    }
    return out;
}

inline std::uint8_t flags(const std::uint8_t* page) { return page[5]; }

inline std::uint64_t granule(const std::uint8_t* page) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | page[6 + i];
    return value;
}

inline void setGranule(std::uint8_t* page, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) page[6 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace detail {
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}
inline constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();
}  // namespace detail

// The checksum the page of `size` bytes should carry.
inline std::uint32_t checksum(const std::uint8_t* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
        crc = (crc << 8) ^ detail::kCrcTable[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

inline std::uint32_t storedChecksum(const std::uint8_t* page) {
    return static_cast<std::uint32_t>(page[22]) | static_cast<std::uint32_t>(page[23]) << 8 |
           static_cast<std::uint32_t>(page[24]) << 16 | static_cast<std::uint32_t>(page[25]) << 24;
}

inline bool checksumRight(const std::uint8_t* page, std::size_t size) {
    return checksum(page, size) == storedChecksum(page);
}

// Makes the page's checksum right; true when it was wrong.
inline bool setChecksum(std::uint8_t* page, std::size_t size) {
    const std::uint32_t crc = checksum(page, size);
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(crc >> (8 * i));
        if (page[22 + i] != byte) changed = true;
        page[22 + i] = byte;
    }
    return changed;
}

// Makes the checksum of every whole page right; true when one was wrong.
inline bool repair(std::uint8_t* data, std::size_t size) {
    bool changed = false;
    for (const Page& p : walk(data, size))
        if (setChecksum(data + p.offset, p.size)) changed = true;
    return changed;
}

// The whole pages from the start of the block that hold more than `seconds`
// of the music (all the whole pages there are, for infinity), read as the
// stream's opening: where the last of them starts and where it ends, and
// the position it reaches in samples at the stream's rate. Nullopt while
// there are no such pages, and for a block that does not begin with pages.
// The browser decodes and plays such an opening before the rest has come.
struct Opening {
    std::size_t lastPage;
    std::size_t end;
    double granule;
    std::uint32_t rate;
};

inline std::optional<Opening> opening(const std::uint8_t* data, std::size_t size, double seconds) {
    Opening found{0, 0, 0, 0};
    std::uint32_t rate = 0;
    for (std::size_t pos = 0; size - pos >= kHeaderSize;) {
        if (!startsPage(data, size, pos)) return std::nullopt;
        const std::size_t page = pageSize(data, size, pos);
        if (page == 0) break;  // cut short: more has yet to come
        const std::size_t body = pos + kHeaderSize + data[pos + 26];
        // The identification header: 1, "vorbis", version, channels, rate.
        if (rate == 0 && size - body >= 16 && data[body] == 1 && std::memcmp(data + body + 1, "vorb", 4) == 0)
            rate = static_cast<std::uint32_t>(data[body + 12]) | static_cast<std::uint32_t>(data[body + 13]) << 8 |
                   static_cast<std::uint32_t>(data[body + 14]) << 16 | static_cast<std::uint32_t>(data[body + 15]) << 24;
        const std::uint64_t value = granule(data + pos);
        const auto high = static_cast<std::uint32_t>(value >> 32);
        // In doubles, as the page's own arithmetic has always compared them.
        const double position =
            static_cast<double>(static_cast<std::uint32_t>(value)) + static_cast<double>(high) * 4294967296.0;
        const std::size_t start = pos;
        pos += page;
        // A page on which no packet ends has no position (all ones).
        if (rate > 0 && position > 0 && high != 0xFFFFFFFFu) {
            found = {start, pos, position, rate};
            if (position > static_cast<double>(rate) * seconds) break;
        }
    }
    if (found.end == 0 || (std::isfinite(seconds) && found.granule <= static_cast<double>(found.rate) * seconds))
        return std::nullopt;
    return found;
}

// Marks the page as the stream's last (a decoder wants the end marked before
// it opens a stream) and makes its checksum right.
inline void markEnd(std::uint8_t* page, std::size_t size) {
    if (page[5] & kEndOfStream) return;
    page[5] |= kEndOfStream;
    setChecksum(page, size);
}

}  // namespace ogg_pages
