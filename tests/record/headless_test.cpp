// The headless back-ends: the music that moves in steps as the virtual clock
// sleeps, the console that hands frames on, the clock that never waits.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/headless/headless.h"

namespace {

// Accepts any bytes without reading them and reports a 5000 ms length; refuseAll rejects
// everything, which must make open fail.
std::optional<std::int32_t> acceptAll(const std::uint8_t*, std::size_t) { return 5000; }
std::optional<std::int32_t> refuseAll(const std::uint8_t*, std::size_t) { return std::nullopt; }

// Four arbitrary bytes: the probes in these tests never look at their content.
const std::uint8_t kData[4] = {1, 2, 3, 4};

// The positions heard after each of `sleeps` sleeps of 1 ms from the start.
std::vector<std::int64_t> heardWhileSleeping(VirtualMusicPlayer& player, VirtualClock& clock, int sleeps) {
    std::vector<std::int64_t> seen;
    // Starting before the first reading makes seen[0] the position after 0 ms slept, so index i
    // holds the reading after i ms.
    player.start();
    seen.push_back(player.heard().ms);
    for (int i = 0; i < sleeps; ++i) {
        clock.sleep(1);
        seen.push_back(player.heard().ms);
    }
    return seen;
}

}  // namespace

TEST(VirtualMusic, HeardIsTheLargestSumOfStepsSleptThroughCyclingTheSteps) {
    VirtualClock clock;
    clock.ticks = 0xFFFFFF8Cu;  // 100 ms before 0xFFFFFFF0: the counter wraps during play
    // The steps 7, 13, 1 and 25 are taken in turn and then repeat; with no override the probe's
    // 5000 ms is the length.
    VirtualMusicPlayer player(clock, {7, 13, 1, 25}, std::nullopt, acceptAll);
    ASSERT_TRUE(player.initialise("test"));
    ASSERT_TRUE(player.open(kData));
    EXPECT_EQ(player.gridMs(), 1u);
    // Before the start the music stands at 0 however long the clock sleeps.
    clock.sleep(100);
    EXPECT_EQ(player.heard().ms, 0);
    const std::vector<std::int64_t> seen = heardWhileSleeping(player, clock, 54);
    // Sums 7, 20, 21, 46, 53: each reached once that many milliseconds were slept.
    for (int ms = 0; ms <= 54; ++ms) {
        // Worked case: after 25 ms slept the sums 7, 20 and 21 have been reached and 46 is still
        // ahead, so 21 is heard.
        const std::int64_t expected = ms < 7 ? 0 : ms < 20 ? 7 : ms < 21 ? 20 : ms < 46 ? 21 : ms < 53 ? 46 : 53;
        EXPECT_EQ(seen[static_cast<std::size_t>(ms)], expected) << ms << " ms slept";
    }
}

TEST(VirtualMusic, ALongSleepTakesEveryStepItCovers) {
    VirtualClock clock;
    VirtualMusicPlayer player(clock, {10, 5}, std::nullopt, acceptAll);
    ASSERT_TRUE(player.open(kData));
    player.start();
    clock.sleep(44);
    // Cycling 10 and 5 gives sums 10, 15, 25, 30, 40, 45; one 44 ms sleep takes every one up to
    // 40.
    EXPECT_EQ(player.heard().ms, 40);
    // Reading again without sleeping moves nothing.
    EXPECT_EQ(player.heard().ms, 40);
}

TEST(VirtualMusic, EndedOnceHeardReachesTheLengthAndStartRewinds) {
    VirtualClock clock;
    // The length is 100 ms from the override, and the single 30 ms step repeats.
    VirtualMusicPlayer player(clock, {30}, 100, acceptAll);
    ASSERT_TRUE(player.open(kData));
    EXPECT_FALSE(player.heard().ended);
    player.start();
    clock.sleep(99);
    // 99 ms slept covers the sums 30, 60 and 90; 120 is still ahead.
    EXPECT_EQ(player.heard().ms, 90);
    EXPECT_FALSE(player.heard().ended);
    EXPECT_FALSE(player.ended());
    clock.sleep(21);
    const HeardPosition end = player.heard();
    // After 120 ms the sum 120 passes the 100 ms length: the reading is not cut down to the
    // length, and ended turns true.
    EXPECT_EQ(end.ms, 120);
    EXPECT_TRUE(end.ended);
    EXPECT_TRUE(player.ended());
    // Starting again rewinds the position to 0 and clears ended.
    player.start();
    EXPECT_EQ(player.heard().ms, 0);
    EXPECT_FALSE(player.heard().ended);
    player.close();
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.ended());
}

TEST(VirtualMusic, LengthComesFromTheProbeOrTheOverrideAndBadDataFailsEitherWay) {
    struct Case {
        MusicProbe probe;
        std::optional<std::int32_t> until;
        bool opens;
        std::int32_t length;
    };
    // An override replaces the probe's length even when it is 0, but data the probe refuses still
    // fails to open.
    const std::vector<Case> cases{
        {acceptAll, std::nullopt, true, 5000},
        {acceptAll, 1234, true, 1234},
        {acceptAll, 0, true, 0},
        {refuseAll, std::nullopt, false, 0},
        {refuseAll, 1234, false, 0},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        VirtualMusicPlayer player(clock, {10}, c.until, c.probe);
        EXPECT_EQ(player.open(kData), c.opens);
        if (c.opens) {
            EXPECT_EQ(player.lengthMs(), c.length);
        }
    }
}

TEST(VirtualMusic, RealProbeRefusesWhatIsNotOggVorbis) {
    VirtualClock clock;
    VirtualMusicPlayer player(clock, {10});
    // With no probe given, open must refuse text that merely begins with the Ogg capture pattern;
    // probeVorbis also answers nothing for an empty buffer.
    const std::uint8_t junk[] = "OggS but not really a stream";
    EXPECT_FALSE(player.open(junk));
    EXPECT_EQ(probeVorbis(junk, 0), std::nullopt);
}

TEST(HeadlessConsole, OpensHandsFramesOnAndKeepsTheTitle) {
    HeadlessConsole console;
    const ConsoleOpening opening = console.open("a title");
    EXPECT_FALSE(opening.failedStep);
    EXPECT_EQ(console.title, "a title");
    console.setTitle("another");
    EXPECT_EQ(console.title, "another");

    // The screen starts zeroed; OR-ing cells 0 and 3999 checks both in one comparison.
    EXPECT_EQ(console.screen[0] | console.screen[3999], 0);
    CellScreen cells;
    cells.fill(0x1F41);
    cells[3999] = 0x4EDB;
    std::vector<std::pair<const CellScreen*, std::uint32_t>> seen;
    // The handler must receive the very CellScreen passed to present, compared by address, and the
    // time unchanged.
    console.onFrame = [&](const CellScreen& c, std::uint32_t timeMs) { seen.emplace_back(&c, timeMs); };
    console.present(cells, 1234);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, &cells);
    EXPECT_EQ(seen[0].second, 1234u);
    EXPECT_EQ(console.framesWritten, 1u);
    EXPECT_EQ(console.screen, cells);
}

TEST(HeadlessConsole, StopsOnRequestOrWhenNothingMoreCanCome) {
    HeadlessConsole console;
    EXPECT_FALSE(console.escapePressed());
    EXPECT_FALSE(console.interruptRequested());
    // One stop request answers both as Escape and as an interrupt.
    console.requestStop();
    EXPECT_TRUE(console.escapePressed());
    EXPECT_TRUE(console.interruptRequested());

    HeadlessConsole ending;
    bool over = false;
    // escapePressed consults endWhen on each call until it first answers true.
    ending.endWhen = [&] { return over; };
    EXPECT_FALSE(ending.escapePressed());
    over = true;
    EXPECT_TRUE(ending.escapePressed());
    // Once stopped it stays stopped.
    over = false;
    EXPECT_TRUE(ending.escapePressed());
}

TEST(HeadlessConsole, DropsOrCapturesTheStandardOutput) {
    HeadlessConsole console;
    // Without captureStdout writes are discarded; with it they are appended in order.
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
    // The message goes straight to standard error with a newline added.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open data/music.ogg\n");
}

TEST(VirtualClock, SleepMovesTheCounterWithoutWaiting) {
    VirtualClock clock;
    // Two below the 32-bit limit: one ms reaches 0xFFFFFFFF, and three more wrap round to 2.
    clock.ticks = 0xFFFFFFFEu;
    clock.sleep(1);
    EXPECT_EQ(clock.tickCount(), 0xFFFFFFFFu);
    clock.sleep(3);
    EXPECT_EQ(clock.tickCount(), 2u);
}
