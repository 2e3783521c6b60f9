// The headless back-ends: the stepped music clock, the console that hands
// frames on, the clock that never waits.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/headless.h"

namespace {

std::optional<std::int32_t> acceptAll(const std::uint8_t*, std::size_t) { return 5000; }
std::optional<std::int32_t> refuseAll(const std::uint8_t*, std::size_t) { return std::nullopt; }

const std::uint8_t kData[4] = {1, 2, 3, 4};

// What the main loop reads, call by call: the start reading, then per
// iteration the time at the top and the time and length after the output.
std::vector<std::int32_t> loopReadings(VirtualSoundSystem& sound, SoundStream* stream, int iterations) {
    std::vector<std::int32_t> seen;
    sound.streamPlay(0, stream);
    seen.push_back(sound.streamGetTime(stream));
    for (int i = 0; i < iterations; ++i) {
        seen.push_back(sound.streamGetTime(stream));
        seen.push_back(sound.streamGetTime(stream));
        (void)sound.streamGetLengthMs(stream);
    }
    return seen;
}

}  // namespace

TEST(ParseSteps, AcceptsPositiveListsOnly) {
    using Steps = std::vector<std::uint32_t>;
    EXPECT_EQ(parseSteps("10"), Steps{10});
    EXPECT_EQ(parseSteps("7,13,1,25"), (Steps{7, 13, 1, 25}));
    EXPECT_EQ(parseSteps("2147483647"), Steps{2147483647u});
    for (const char* bad : {"", "0", "5,0", ",5", "5,", "5,,6", "-5", "+5", "1.5", "a", "5 ", "2147483648",
                            "99999999999999999999"})
        EXPECT_EQ(parseSteps(bad), std::nullopt) << '"' << bad << '"';
}

TEST(VirtualSound, AdvancesOnTheFirstTimeReadingOfEachIterationCyclingTheSteps) {
    VirtualSoundSystem sound({7, 13, 1, 25}, std::nullopt, acceptAll);
    ASSERT_TRUE(sound.init(48000, 64, 1));
    SoundStream* stream = sound.streamOpen(kData, SoundSystem::kStreamFromMemory, 0, 4);
    ASSERT_NE(stream, nullptr);
    // Before play the clock stands at 0 whatever is read.
    EXPECT_EQ(sound.streamGetTime(stream), 0);
    EXPECT_EQ(sound.streamGetLengthMs(stream), 5000);
    EXPECT_EQ(sound.streamGetTime(stream), 0);
    const std::vector<std::int32_t> expected{0, 7, 7, 20, 20, 21, 21, 46, 46, 53, 53, 66, 66};
    EXPECT_EQ(loopReadings(sound, stream, 6), expected);
    EXPECT_EQ(sound.currentTime(), 66);
}

TEST(VirtualSound, ExtraReadingsWithinAnIterationDoNotMoveTheClock) {
    VirtualSoundSystem sound({10}, std::nullopt, acceptAll);
    SoundStream* stream = sound.streamOpen(kData, SoundSystem::kStreamFromMemory, 0, 4);
    sound.streamPlay(0, stream);
    EXPECT_EQ(sound.streamGetTime(stream), 0);
    EXPECT_EQ(sound.streamGetTime(stream), 10);
    EXPECT_EQ(sound.streamGetTime(stream), 10);
    EXPECT_EQ(sound.streamGetTime(stream), 10);
    // Two length readings arm one advance only.
    (void)sound.streamGetLengthMs(stream);
    (void)sound.streamGetLengthMs(stream);
    EXPECT_EQ(sound.streamGetTime(stream), 20);
    EXPECT_EQ(sound.streamGetTime(stream), 20);
}

TEST(VirtualSound, SaturatesAtTheLargestReading) {
    VirtualSoundSystem sound({2000000000u}, std::nullopt, acceptAll);
    SoundStream* stream = sound.streamOpen(kData, SoundSystem::kStreamFromMemory, 0, 4);
    EXPECT_EQ(loopReadings(sound, stream, 2),
              (std::vector<std::int32_t>{0, 2000000000, 2000000000, 2147483647, 2147483647}));
}

TEST(VirtualSound, LengthComesFromTheProbeOrTheOverrideAndBadDataFailsEitherWay) {
    struct Case {
        MusicProbe probe;
        std::optional<std::int32_t> until;
        bool opens;
        std::int32_t length;
    };
    const std::vector<Case> cases{
        {acceptAll, std::nullopt, true, 5000},
        {acceptAll, 1234, true, 1234},
        {acceptAll, 0, true, 0},
        {refuseAll, std::nullopt, false, 0},
        {refuseAll, 1234, false, 0},
    };
    for (const Case& c : cases) {
        VirtualSoundSystem sound({10}, c.until, c.probe);
        SoundStream* stream = sound.streamOpen(kData, SoundSystem::kStreamFromMemory, 0, 4);
        EXPECT_EQ(stream != nullptr, c.opens);
        if (stream) {
            EXPECT_EQ(sound.streamGetLengthMs(stream), c.length);
        }
    }
}

TEST(VirtualSound, RealProbeRefusesWhatIsNotOggVorbis) {
    VirtualSoundSystem sound({10});
    const std::uint8_t junk[] = "OggS but not really a stream";
    EXPECT_EQ(sound.streamOpen(junk, SoundSystem::kStreamFromMemory, 0, sizeof junk), nullptr);
    EXPECT_EQ(probeVorbis(junk, 0), std::nullopt);
}

TEST(HeadlessConsole, SucceedsHandsFramesOnAndKeepsTheTitle) {
    HeadlessConsole console;
    EXPECT_TRUE(console.getStdHandle());
    EXPECT_TRUE(console.setScreenBufferSize({80, 50}));
    EXPECT_TRUE(console.setWindowInfo(true, {0, 0, 79, 49}));
    EXPECT_TRUE(console.setOutputCP(437));
    EXPECT_TRUE(console.setTitle("a title"));
    EXPECT_TRUE(console.setCursorInfo(1, false));
    EXPECT_EQ(console.title, "a title");

    EXPECT_EQ(console.screen.size(), 4000u);
    EXPECT_EQ(console.screen[0].ch | console.screen[3999].attributes, 0);
    std::vector<CharInfo> records(4000, CharInfo{0x41, 0x1F});
    records[3999] = {0xDB, 0x4E};
    std::vector<const CharInfo*> seen;
    console.onFrame = [&](const CharInfo* r) { seen.push_back(r); };
    ConsoleRect region{0, 0, 79, 49};
    EXPECT_TRUE(console.writeOutput(records.data(), {80, 50}, {0, 0}, region));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], records.data());
    EXPECT_EQ(console.framesWritten, 1u);
    EXPECT_EQ(console.screen[0].ch, 0x41);
    EXPECT_EQ(console.screen[3999].attributes, 0x4E);

    EXPECT_FALSE(console.escapePressed());
    console.requestStop();
    EXPECT_TRUE(console.escapePressed());
}

TEST(HeadlessConsole, DropsOrCapturesTheStandardOutput) {
    HeadlessConsole console;
    console.writeStdout("dropped");
    EXPECT_EQ(console.standardOutput, "");
    console.captureStdout = true;
    console.writeStdout("kept ");
    console.writeStdout("both");
    EXPECT_EQ(console.standardOutput, "kept both");
}

TEST(HeadlessConsole, ReportsFailuresOnStandardErrorWithoutWaiting) {
    HeadlessConsole console;
    testing::internal::CaptureStderr();
    console.reportFailure("unable to open data/music.ogg");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open data/music.ogg\n");
}

TEST(VirtualClock, SleepMovesTheCounterWithoutWaiting) {
    VirtualClock clock;
    clock.ticks = 0xFFFFFFFEu;
    clock.sleep(1);
    EXPECT_EQ(clock.tickCount(), 0xFFFFFFFFu);
    clock.sleep(3);
    EXPECT_EQ(clock.tickCount(), 2u);
}
