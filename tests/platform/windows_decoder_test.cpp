// The Windows build's music decoder: same contract as the Linux one, so the
// same music plays, and fails, the same way on both.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "music_encode.h"
#include "platform/vorbis_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encoded(long frames, int channels, int rate) {
    std::vector<float> pcm(static_cast<std::size_t>(frames * channels));
    std::uint32_t seed = 7;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
            pcm[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(
                0.4 * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * i / rate) + 0.2 * noise);
        }
    return encodeVorbis(pcm, channels, rate, 0.0f);
}

struct Page {
    std::size_t offset;
    std::size_t size;
    bool audio;  // carries a granule position past the headers
};

std::vector<Page> pages(const Bytes& data) {
    std::vector<Page> out;
    for (std::size_t pos = 0; pos + 27 <= data.size();) {
        const std::size_t segments = data[pos + 26];
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += data[pos + 27 + i];
        bool audio = false;
        for (int i = 0; i < 8; ++i) audio = audio || data[pos + 6 + static_cast<std::size_t>(i)] != 0;
        out.push_back({pos, 27 + segments + body, audio});
        pos += 27 + segments + body;
    }
    return out;
}

long decodeAll(VorbisDecoder& decoder, std::vector<std::int16_t>* pcm = nullptr) {
    std::vector<std::int16_t> buffer(2 * 1500);
    long total = 0;
    for (long n; (n = decoder.read(buffer.data(), 1500)) > 0;) {
        if (pcm != nullptr) pcm->insert(pcm->end(), buffer.begin(), buffer.begin() + 2 * n);
        total += n;
    }
    return total;
}

TEST(StbVorbisDecoder, ReportsFormatAndExactLengthAndDecodesItAll) {
    struct Case {
        long frames;
        int channels;
        int rate;
        std::int32_t lengthMs;
    };
    const Case cases[] = {
        {48000, 2, 48000, 1000},
        {48047, 2, 48000, 1000},  // the integer formula truncates
        {22050 * 3 / 2, 1, 22050, 1500},
        {44099, 2, 44100, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const Bytes data = encoded(c.frames, c.channels, c.rate);
        auto decoder = VorbisDecoder::open(data.data(), data.size());
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->rate(), c.rate);
        EXPECT_EQ(decoder->channels(), c.channels);
        EXPECT_EQ(decoder->totalFrames(), c.frames);
        EXPECT_EQ(decoder->lengthMs(), c.lengthMs);
        EXPECT_EQ(decodeAll(*decoder), c.frames);
        std::int16_t frame[2];
        EXPECT_EQ(decoder->read(frame, 1), 0);  // and stays at the end
    }
}

TEST(StbVorbisDecoder, MonoGoesToBothSides) {
    const Bytes mono = encoded(4800, 1, 48000);
    auto decoder = VorbisDecoder::open(mono.data(), mono.size());
    ASSERT_NE(decoder, nullptr);
    std::vector<std::int16_t> pcm;
    ASSERT_EQ(decodeAll(*decoder, &pcm), 4800);
    int loud = 0;
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
        ASSERT_EQ(pcm[i], pcm[i + 1]) << "frame " << i / 2;
        loud += std::abs(pcm[i]) > 8000;
    }
    EXPECT_GT(loud, 1000);  // the tone is there, not silence
}

TEST(StbVorbisDecoder, RefusesEmptyForeignAndTruncatedData) {
    const Bytes good = encoded(2 * 48000, 2, 48000);
    const std::vector<Page> layout = pages(good);
    ASSERT_GE(layout.size(), 5u);
    std::size_t headerEnd = 0;
    for (const Page& p : layout)
        if (p.audio) {
            headerEnd = p.offset;
            break;
        }
    ASSERT_GT(headerEnd, 0u);
    const Page& middle = layout[layout.size() / 2];
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };

    Bytes junkAfter = good;
    junkAfter.insert(junkAfter.end(), {'j', 'u', 'n', 'k'});
    Bytes foreignOgg = good;  // a valid page sequence whose packets are not Vorbis
    for (const Page& p : layout)
        for (std::size_t i = p.offset + 27 + good[p.offset + 26]; i < p.offset + p.size; ++i)
            foreignOgg[i] = 0x55;
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not ogg", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"first bytes only", cut(4)},
        {"ogg pages, not vorbis", foreignOgg},
        {"cut after the headers", cut(headerEnd)},
        {"cut inside a page", cut(middle.offset + 40)},
        {"cut on a page boundary", cut(middle.offset + middle.size)},
        {"last byte missing", cut(good.size() - 1)},
        {"junk after the last page", junkAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VorbisDecoder::open(c.data.data(), c.data.size()), nullptr);
    }
    EXPECT_EQ(VorbisDecoder::open(nullptr, 0), nullptr);
    EXPECT_NE(VorbisDecoder::open(good.data(), good.size()), nullptr);
}

TEST(StbVorbisDecoder, SkipsAHoleAndPlaysOn) {
    const Bytes good = encoded(3 * 48000, 2, 48000);
    const std::vector<Page> layout = pages(good);
    const Page& gone = layout[layout.size() / 2];
    Bytes holed(good.begin(), good.begin() + static_cast<long>(gone.offset));
    holed.insert(holed.end(), good.begin() + static_cast<long>(gone.offset + gone.size), good.end());
    auto decoder = VorbisDecoder::open(holed.data(), holed.size());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->totalFrames(), 3 * 48000);
    const long frames = decodeAll(*decoder);
    EXPECT_LT(frames, 3 * 48000);
    EXPECT_GT(frames, 2 * 48000);
}

}  // namespace
