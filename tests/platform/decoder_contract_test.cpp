// What every build's music decoder promises, whichever library decodes: the
// same music plays, and fails, the same way everywhere. Each test executable
// links one decoder and runs these against it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_fixtures.h"
#include "audio/vorbis_decoder.h"

namespace {

using namespace audio_fixtures;

Bytes withBytes(const Bytes& before, const Bytes& stream, const Bytes& after) {
    Bytes out = before;
    out.insert(out.end(), stream.begin(), stream.end());
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

std::unique_ptr<VorbisDecoder> openBytes(const Bytes& data) {
    return VorbisDecoder::open(data.data(), data.size());
}

// Reads in blocks that divide no stream length used here evenly.
long decodeAll(VorbisDecoder& decoder, std::vector<std::int16_t>* pcm = nullptr) {
    std::vector<std::int16_t> buffer(2 * 1500);
    long total = 0;
    for (long n; (n = decoder.read(buffer.data(), 1500)) > 0;) {
        if (pcm != nullptr) pcm->insert(pcm->end(), buffer.begin(), buffer.begin() + 2 * n);
        total += n;
    }
    return total;
}

TEST(VorbisDecoder, ReportsFormatAndExactLengthAndDecodesItAll) {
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
        auto decoder = openBytes(data);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->rate(), c.rate);
        EXPECT_EQ(decoder->channels(), c.channels);
        EXPECT_EQ(decoder->totalFrames(), c.frames);
        EXPECT_EQ(decoder->lengthMs(), c.lengthMs);
        EXPECT_EQ(decodeAll(*decoder), c.frames);
        std::int16_t frame[2];
        EXPECT_EQ(decoder->read(frame, 1), 0);  // and stays at the end
        EXPECT_EQ(decoder->read(frame, 1), 0);
    }
}

TEST(VorbisDecoder, MonoGoesToBothSides) {
    const Bytes mono = encoded(4800, 1, 48000);
    auto decoder = openBytes(mono);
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

// The Vorbis channel order with the usual downmix gains, scaled so that full
// scale everywhere stays within full scale; stereo and mono pass unchanged.
TEST(VorbisDecoder, MixesMoreChannelsDownToStereo) {
    struct Case {
        const char* name;
        std::vector<std::int16_t> frame;
        std::int16_t left, right;
    };
    const Case cases[] = {
        {"stereo", {1000, -2000}, 1000, -2000},
        {"mono", {-1234}, -1234, -1234},
        {"3: centre", {0, 10000, 0}, 4142, 4142},           // 0.7071 / 1.7071
        {"3: right", {0, 0, 10000}, 0, 5858},               // 1 / 1.7071
        {"4: rear left", {0, 0, 10000, 0}, 4142, 0},        // 0.7071 / 1.7071
        {"5.1: front left", {10000, 0, 0, 0, 0, 0}, 4142, 0},  // 1 / 2.4142
        {"5.1: centre", {0, 10000, 0, 0, 0, 0}, 2929, 2929},
        {"5.1: rear right", {0, 0, 0, 0, 10000, 0}, 0, 2929},
        {"5.1: low frequency left out", {0, 0, 0, 0, 0, 30000}, 0, 0},
        {"5.1: full scale everywhere", {32767, 32767, 32767, 32767, 32767, 32767}, 32767, 32767},
        {"5.1: negative full scale", {-32768, -32768, -32768, -32768, -32768, -32768}, -32768, -32768},
        {"6.1: rear centre", {0, 0, 0, 0, 0, 10000, 0}, 1716, 1716},  // 0.5 / 2.9142
        {"7.1: side and rear left", {0, 0, 0, 10000, 0, 10000, 0, 0}, 4531, 0},  // 1.4142 / 3.1213
        {"9: all alike", {9000, 0, 0, 0, 0, 0, 0, 0, 0}, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> twoFrames = c.frame;
        twoFrames.insert(twoFrames.end(), c.frame.begin(), c.frame.end());
        std::int16_t out[4] = {1, 1, 1, 1};
        VorbisDecoder::downmixToStereo(twoFrames.data(), static_cast<int>(c.frame.size()), 2, out);
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
        EXPECT_EQ(out[2], c.left);
        EXPECT_EQ(out[3], c.right);
    }
}

// A three-channel stream (left, centre, right) with a tone in its centre
// channel only is heard in the middle: as loud on the left as on the right.
// (The encoder library leaks in its set-up of six channels: three it is.)
TEST(VorbisDecoder, ACentreChannelIsHeardOnBothSides) {
    const long frames = 4800;
    const std::vector<float> mono = tone(frames, 1, 48000);
    std::vector<float> surround(static_cast<std::size_t>(frames * 3), 0.0f);
    for (long i = 0; i < frames; ++i) surround[static_cast<std::size_t>(i * 3 + 1)] = mono[static_cast<std::size_t>(i)];
    const Bytes data = encodeVorbis(surround, 3, 48000, 0.0f);
    auto decoder = openBytes(data);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->channels(), 3);
    std::vector<std::int16_t> pcm;
    ASSERT_EQ(decodeAll(*decoder, &pcm), frames);
    double left = 0;
    double right = 0;
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
        left += std::abs(pcm[i]);
        right += std::abs(pcm[i + 1]);
    }
    EXPECT_GT(left, 1000.0 * frames);  // loud: about 0.3 of full scale on average
    EXPECT_NEAR(left / right, 1.0, 0.05);
}

TEST(VorbisDecoder, RefusesEmptyForeignAndTruncatedData) {
    const Bytes good = encoded(2 * 48000, 2, 48000);
    const std::vector<Page> layout = pages(good);
    ASSERT_GE(layout.size(), 5u);
    std::size_t headerEnd = 0;  // the first page that carries audio
    for (const Page& p : layout)
        if (p.granule > 0) {
            headerEnd = p.offset;
            break;
        }
    ASSERT_GT(headerEnd, 0u);
    const Page& middle = layout[layout.size() / 2];
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };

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
        // Bytes behind a cut stream do not make it whole.
        {"last byte missing, then padding", withBytes({}, cut(good.size() - 1), Bytes(64, 0))},
        {"cut on a page boundary, then padding",
         withBytes({}, cut(middle.offset + middle.size), Bytes(64, 0))},
        {"a tag, then a cut stream", withBytes(Bytes(40, 'I'), cut(middle.offset + 40), {})},
        {"a cut stream behind a whole one", withBytes({}, good, cut(middle.offset + 40))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openBytes(c.data), nullptr);
    }
    EXPECT_EQ(VorbisDecoder::open(nullptr, 0), nullptr);
    EXPECT_NE(openBytes(good), nullptr);
}

// A whole stream with bytes around it (a tag in front, padding or a tag
// behind) plays exactly as the bare stream does.
TEST(VorbisDecoder, AcceptsAWholeStreamWithBytesAroundIt) {
    const Bytes good = encoded(48000 + 77, 2, 48000);
    std::vector<std::int16_t> expected;
    {
        auto bare = openBytes(good);
        ASSERT_NE(bare, nullptr);
        decodeAll(*bare, &expected);
    }
    Bytes tagInFront{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 100};
    tagInFront.resize(110, 0);
    tagInFront[50] = 'O';  // the start of a page mark, but no page
    Bytes tagBehind{'T', 'A', 'G'};
    tagBehind.resize(128, ' ');
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"a tag in front", withBytes(tagInFront, good, {})},
        {"padding behind", withBytes({}, good, Bytes(1000, 0))},
        {"a tag behind", withBytes({}, good, tagBehind)},
        {"both", withBytes(tagInFront, good, tagBehind)},
        {"one stray byte in front", withBytes(Bytes{0x4F}, good, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = openBytes(c.data);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->totalFrames(), 48000 + 77);
        std::vector<std::int16_t> pcm;
        decodeAll(*decoder, &pcm);
        EXPECT_EQ(pcm, expected);
    }
}

TEST(VorbisDecoder, SkipsAHoleAndPlaysOn) {
    const Bytes holed = withHole(encoded(3 * 48000, 2, 48000));
    auto decoder = openBytes(holed);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->totalFrames(), 3 * 48000);
    const long frames = decodeAll(*decoder);
    EXPECT_LT(frames, 3 * 48000);
    EXPECT_GT(frames, 2 * 48000);
}

// The browser plays the opening of music still arriving: the whole pages that
// hold more than the seconds asked, the last marked as the end, open as a
// stream of their own, as long as that last page says.
TEST(VorbisDecoder, OpensTheOpeningOfMusicStillArriving) {
    const int rate = 22050;
    const Bytes whole = encoded(rate * 3, 2, rate);
    const std::vector<Page> layout = pages(whole);
    for (const double seconds : {0.5, 1.25, 2.0}) {
        SCOPED_TRACE(seconds);
        const auto found = ogg_pages::opening(whole.data(), whole.size(), seconds);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->rate, static_cast<std::uint32_t>(rate));
        EXPECT_GT(found->granule, rate * seconds);
        // The first page past the seconds: none before it reaches them.
        for (const Page& p : layout) {
            if (p.offset < found->lastPage && p.granule > 0) {
                EXPECT_LE(static_cast<double>(p.granule), rate * seconds);
            }
        }
        // The same pages once they have come, however much more has; none
        // while the last is still cut short.
        const auto justCome = ogg_pages::opening(whole.data(), found->end, seconds);
        ASSERT_TRUE(justCome);
        EXPECT_EQ(justCome->end, found->end);
        EXPECT_FALSE(ogg_pages::opening(whole.data(), found->end - 1, seconds));

        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(found->end));
        std::uint8_t* last = cut.data() + found->lastPage;
        ogg_pages::markEnd(last, found->end - found->lastPage);
        EXPECT_TRUE(ogg_pages::flags(last) & ogg_pages::kEndOfStream);
        EXPECT_TRUE(ogg_pages::checksumRight(last, found->end - found->lastPage));
        auto decoder = openBytes(cut);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decodeAll(*decoder), static_cast<long>(found->granule));
    }
    // All of it, and more than there is; a block that does not begin with pages.
    const auto all = ogg_pages::opening(whole.data(), whole.size(), INFINITY);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->end, whole.size());
    EXPECT_FALSE(ogg_pages::opening(whole.data(), whole.size(), 3.0));
    const Bytes foreign = withBytes(Bytes(40, 'x'), whole, {});
    EXPECT_FALSE(ogg_pages::opening(foreign.data(), foreign.size(), 0.5));
}

TEST(VorbisDecoder, OpensOurMusic) {
    std::ifstream file(PW_SOURCE_DIR "/data/music.ogg", std::ios::binary);
    if (!file) GTEST_SKIP() << "data/music.ogg not generated yet";
    const Bytes data{std::istreambuf_iterator<char>(file), {}};
    auto decoder = openBytes(data);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->rate(), 48000);
    EXPECT_EQ(decoder->channels(), 2);
    EXPECT_EQ(decoder->lengthMs(), decoder->totalFrames() * 1000 / 48000);
    // The presentation needs about 122 s and the music must outlast it.
    EXPECT_GT(decoder->lengthMs(), 125000);
    EXPECT_LT(decoder->lengthMs(), 140000);
    std::vector<std::int16_t> second(2 * 48000);
    EXPECT_EQ(decoder->read(second.data(), 48000), 48000);
}

}  // namespace
