#pragma once
// Ogg page walking for the music fuzz target and its seed generator: where the
// pages of a block start and end, and their checksums made right again, so
// that changed bytes reach the decoder instead of being dropped as damage.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ogg_pages {

struct Page {
    std::size_t offset;
    std::size_t size;
};

// Whole pages from the start of the block, up to the first byte that does not
// begin one.
inline std::vector<Page> walk(const std::uint8_t* data, std::size_t size) {
    std::vector<Page> out;
    std::size_t pos = 0;
    while (size - pos >= 27 && std::memcmp(data + pos, "OggS", 4) == 0) {
        const std::size_t segments = data[pos + 26];
        if (size - pos < 27 + segments) break;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += data[pos + 27 + i];
        const std::size_t pageSize = 27 + segments + body;
        if (size - pos < pageSize) break;
        out.push_back({pos, pageSize});
        pos += pageSize;
    }
    return out;
}

inline std::uint32_t checksum(const std::uint8_t* page, std::size_t size) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The checksum field itself counts as zeros.
        const std::uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFFu];
    }
    return crc;
}

// Rewrites the checksum of every whole page; true when one was wrong.
inline bool repair(std::uint8_t* data, std::size_t size) {
    bool changed = false;
    for (const Page& p : walk(data, size)) {
        std::uint8_t* page = data + p.offset;
        const std::uint32_t crc = checksum(page, p.size);
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(crc >> (8 * i));
            if (page[22 + i] != byte) changed = true;
            page[22 + i] = byte;
        }
    }
    return changed;
}

}  // namespace ogg_pages
