// The libvorbisfile decoder's own rules, beyond what every build's decoder
// promises: chained streams, and the limits of its 64-bit frame count.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_fixtures.h"
#include "audio/vorbis_decoder.h"

namespace {

using namespace audio_fixtures;

const Bytes& stereoSeconds() {
    static const Bytes data = encoded(3 * 48000, 2, 48000);
    return data;
}

std::unique_ptr<VorbisDecoder> openBytes(const Bytes& data) {
    return VorbisDecoder::open(data.data(), data.size());
}

TEST(VorbisfileDecoder, PlaysChainedStreamsOfDifferentWidths) {
    // Two channels, then one: the second link must not overrun the caller's
    // buffer. (The library loses a first link of only a few pages.)
    Bytes chain = encodeVorbis(tone(48000, 2, 48000), 2, 48000, 0.0f, 1);
    const Bytes mono = encodeVorbis(tone(48000, 1, 48000), 1, 48000, 0.0f, 2);
    chain.insert(chain.end(), mono.begin(), mono.end());
    auto decoder = openBytes(chain);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->totalFrames(), 96000);
    std::vector<std::int16_t> pcm;
    std::vector<std::int16_t> buffer(2 * 700 + 2, 0x5A5A);
    for (long n; (n = decoder->read(buffer.data(), 700)) > 0;) {
        ASSERT_LE(n, 700);
        ASSERT_EQ(buffer[2 * 700], 0x5A5A) << "wrote past the frames asked for";
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + 2 * n);
    }
    ASSERT_EQ(pcm.size(), 2u * 96000);
    for (std::size_t i = 2 * 48000; i < pcm.size(); i += 2) ASSERT_EQ(pcm[i], pcm[i + 1]);
}

TEST(VorbisfileDecoder, LengthsThatFitAndLengthsThatCannot) {
    // The length is reported in signed 32-bit milliseconds: a stream whose last
    // page claims more than that is refused, not wrapped round.
    struct Case {
        std::int64_t lastGranule;
        bool opens;
        std::int32_t lengthMs;
    };
    const std::int64_t limit = std::int64_t{2147483647} * 48;  // frames in INT32_MAX ms
    const Case cases[] = {
        {48000 * 60, true, 60000},
        {limit + 47, true, 2147483647},
        {limit + 48, false, 0},
        {std::int64_t{1} << 62, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastGranule);
        Bytes data = stereoSeconds();
        setGranule(data, pages(data).back(), c.lastGranule);
        auto decoder = openBytes(data);
        ASSERT_EQ(decoder != nullptr, c.opens);
        if (decoder) {
            EXPECT_EQ(decoder->lengthMs(), c.lengthMs);
        }
    }
}

}  // namespace
