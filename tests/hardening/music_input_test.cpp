// The music decoder on identification headers that declare impossible rates.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "music_encode.h"
#include "audio/ogg_pages.h"
#include "audio/vorbis_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sets the checksum of the first page (the identification header's) again.
void resumFirstPage(Bytes& data) { ogg_pages::setChecksum(data.data(), ogg_pages::pageSize(data.data(), data.size(), 0)); }

Bytes withRate(std::uint32_t rate) {
    Bytes data = encodeVorbis(std::vector<float>(2 * 4410, 0.25f), 2, 44100, 0.0f);
    // The identification packet follows the page's segment table: type byte,
    // "vorbis", version (4), channels (1), then the rate (4, little-endian).
    const std::size_t packet = 27 + data[26];
    for (int i = 0; i < 4; ++i) data[packet + 12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rate >> (8 * i));
    resumFirstPage(data);
    return data;
}

}  // namespace

// A rate the library hands over as a large positive number must not turn into
// a negative rate and a negative length: such music is refused.
TEST(MusicInput, RateBeyondSignedRangeIsRefused) {
    for (const std::uint32_t rate : {0xFFFFFFFFu, 0x80000000u, 0xFFFFFFF0u}) {
        const Bytes data = withRate(rate);
        const auto decoder = VorbisDecoder::open(data.data(), data.size());
        if (decoder) {
            EXPECT_GT(decoder->rate(), 0) << rate;
            EXPECT_GE(decoder->lengthMs(), 0) << rate;
        }
        EXPECT_EQ(decoder, nullptr) << rate;
    }
    const Bytes plain = withRate(44100);
    const auto decoder = VorbisDecoder::open(plain.data(), plain.size());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->lengthMs(), 100);
}
