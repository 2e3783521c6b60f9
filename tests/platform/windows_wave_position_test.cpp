// How far into the music the wave output is: the device's count kept between
// what was handed over and what came back played, in whole milliseconds.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/windows/wave_position.h"

namespace {

TEST(WavePosition, PlayedFramesTrustTheDeviceWithinWhatIsKnown) {
    struct Case {
        const char* name;
        WaveCounts counts;
        std::int64_t expect;
    };
    const Case cases[] = {
        {"nothing played yet", {0, 0, 0}, 0},
        {"the device between the two counts", {8192, 2048, 3000}, 3000},
        {"the device on the handed count", {8192, 2048, 8192}, 8192},
        {"the device past what it was handed", {8192, 2048, 9000}, 8192},
        {"the device behind a buffer it gave back", {8192, 4096, 1000}, 4096},
        {"no answer from the device", {8192, 4096, std::nullopt}, 4096},
        {"a buffer came back after the handed count was read", {4096, 6144, 5000}, 6144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(playedFrames(c.counts), c.expect);
    }
}

TEST(WavePosition, FramesBecomeWholeMillisecondsHeard) {
    constexpr std::int64_t kLongAgo = std::int64_t{1} << 40;
    struct Case {
        std::int64_t played;
        int rate;
        std::int64_t sinceStartMs;
        bool ended;
        std::int64_t expectMs;
    };
    const Case cases[] = {
        {0, 48000, 0, false, 0},
        {47, 48000, kLongAgo, false, 0},
        {48, 48000, kLongAgo, false, 1},
        {59231, 48000, kLongAgo, false, 1233},
        {59232, 48000, kLongAgo, true, 1234},
        {44099, 44100, kLongAgo, false, 999},
        {44100, 44100, kLongAgo, false, 1000},
        {22050 * 1000, 22050, kLongAgo, false, 1000000},
        // Beyond 32 bits of frames: over a day of music at 48 kHz.
        {std::int64_t{1} << 33, 48000, kLongAgo, false, 178956970},
        // A driver that counts its own buffer as played at the start.
        {5280, 48000, 65, false, 65},
        {5280, 48000, 110, false, 110},
        {5280, 48000, 111, false, 110},
        {2016, 48000, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.played << " frames at " << c.rate << ", " << c.sinceStartMs
                                        << " ms after the start");
        const HeardPosition heard = heardFromFrames(c.played, c.rate, c.sinceStartMs, c.ended);
        EXPECT_EQ(heard.ms, c.expectMs);
        EXPECT_EQ(heard.ended, c.ended);
    }
}

}  // namespace
