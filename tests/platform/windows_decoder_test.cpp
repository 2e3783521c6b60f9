// The Windows build's music decoder's own rules, beyond what every build's
// decoder promises: the limits of its 32-bit frame count.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_fixtures.h"
#include "audio/vorbis_decoder.h"

namespace {

using namespace audio_fixtures;

// The length goes out in signed 32-bit milliseconds and this decoder counts
// frames in 32 bits: a last page beyond either is refused, not wrapped round.
TEST(StbVorbisDecoder, LengthsThatFitAndLengthsThatCannot) {
    struct Case {
        int rate;  // written over the stream's own 48000 in its first header
        std::int64_t lastGranule;
        bool opens;
        std::int32_t lengthMs;
    };
    const Case cases[] = {
        {48000, 48000 * 60, true, 60000},
        {48000, 0xFFFFFFFEll - 1, true, 89478485},
        {48000, 0xFFFFFFFFll + 5, false, 0},
        {48000, std::int64_t{1} << 62, false, 0},
        {1000, 2147483647, true, 2147483647},
        {1000, 2147483648ll, false, 0},
    };
    const Bytes good = encoded(48000, 2, 48000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastGranule);
        Bytes data = good;
        const std::vector<Page> layout = pages(data);
        // Identification packet: type, "vorbis", version, channels, then the rate.
        const std::size_t rateAt = layout[0].offset + 27 + data[layout[0].offset + 26] + 12;
        for (int i = 0; i < 4; ++i)
            data[rateAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.rate >> (8 * i));
        setGranule(data, layout[0], layout[0].granule);  // its checksum
        setGranule(data, layout.back(), c.lastGranule);
        auto decoder = VorbisDecoder::open(data.data(), data.size());
        ASSERT_EQ(decoder != nullptr, c.opens);
        if (decoder) {
            EXPECT_EQ(decoder->rate(), c.rate);
            EXPECT_EQ(decoder->lengthMs(), c.lengthMs);
        }
    }
}

}  // namespace
