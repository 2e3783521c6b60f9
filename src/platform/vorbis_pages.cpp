// The completeness check every music decoder build shares: a stream cut
// anywhere, even right after its headers, is refused before decoding.

#include <cstring>

#include "platform/vorbis_decoder.h"

namespace {

constexpr std::size_t kPageHeaderSize = 27;
constexpr std::uint8_t kEndOfStream = 0x04;

}  // namespace

bool VorbisDecoder::endsWithLastPage(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) return false;
    std::size_t pos = 0;
    bool lastWasEnd = false;
    while (pos < size) {
        if (size - pos < kPageHeaderSize) return false;
        const std::uint8_t* page = data + pos;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) return false;
        const std::size_t segments = page[26];
        if (size - pos < kPageHeaderSize + segments) return false;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += page[kPageHeaderSize + i];
        const std::size_t pageSize = kPageHeaderSize + segments + body;
        if (size - pos < pageSize) return false;
        lastWasEnd = (page[5] & kEndOfStream) != 0;
        pos += pageSize;
    }
    return lastWasEnd;
}
