// The completeness check every music decoder build shares: a stream cut
// anywhere, even right after its headers, is refused before decoding, while
// bytes around a whole stream (a tag in front, padding behind) are not.

#include "audio/ogg_pages.h"
#include "audio/vorbis_decoder.h"

namespace {

using ogg_pages::checksumRight;
using ogg_pages::kBeginningOfStream;
using ogg_pages::kEndOfStream;
using ogg_pages::pageSize;
using ogg_pages::startsPage;
constexpr std::size_t kPageHeaderSize = ogg_pages::kHeaderSize;
constexpr int kMaxCandidates = 64;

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
