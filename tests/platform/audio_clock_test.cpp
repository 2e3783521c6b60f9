// The play-position rules: frames handed to the device, smoothed with the
// clock between callbacks, never ahead, never back, on a 10 ms grid, and
// exactly the length at the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sdl_sound.h"

namespace {

struct Step {
    enum Kind { Callback, Query } kind;
    std::int64_t frames;  // handed over (Callback)
    std::int64_t us;      // the monotonic time of the step
    std::int32_t expect;  // position (Query)
};

constexpr Step callback(std::int64_t frames, std::int64_t ms) { return {Step::Callback, frames, ms * 1000, 0}; }
constexpr Step query(std::int64_t us, std::int32_t expect) { return {Step::Query, 0, us, expect}; }

struct Case {
    const char* name;
    int rate;
    std::int64_t total;
    std::vector<Step> steps;
};

TEST(PlaybackClock, FollowsTheRules) {
    const Case cases[] = {
        {"silent until the first callback", 48000, 480000,
         {query(0, 0), query(5'000'000, 0)}},
        {"runs with the clock, capped at what was handed over", 48000, 480000,
         {callback(2048, 1000),     // 2048 frames = 42.67 ms handed over
          query(1'000'000, 0), query(1'009'999, 0), query(1'010'000, 10), query(1'025'000, 20),
          query(1'041'000, 40), query(1'200'000, 40),  // 42 ms ceiling, on the grid
          callback(2048, 1200),     // before: 42 ms; now up to 85 ms
          query(1'200'000, 40), query(1'208'000, 50), query(1'243'000, 80), query(9'000'000, 80)}},
        {"never backwards", 48000, 480000,
         {callback(4800, 0), query(60'000, 60), query(30'000, 60),  // time went back
          callback(480, 10), query(10'000, 100), query(100'000, 110), query(50'000, 110)}},
        {"a burst of callbacks never runs ahead", 48000, 480000,
         {callback(2048, 0), callback(2048, 0), callback(2048, 0),
          query(0, 80), query(50'000, 120), query(1'000'000, 120)}},
        {"the end is the exact length, off the grid", 48000, 5000,  // 104 ms
         {callback(2048, 0), callback(2048, 43), callback(2048, 86),
          query(86'000, 80), query(100'000, 90), query(104'999, 100), query(105'000, 104),
          callback(2048, 129), query(10'000'000, 104)}},
        {"frames past the total are not counted", 1000, 250,  // 250 ms at 1 kHz
         {callback(1000, 0), query(249'000, 240), query(300'000, 250), callback(1000, 1000),
          query(2'000'000, 250)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackClock clock(c.rate, c.total);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.kind == Step::Callback)
                clock.handOver(s.frames, s.us);
            else
                EXPECT_EQ(clock.positionMs(s.us), s.expect) << "step " << i << " at " << s.us << " us";
        }
    }
}

TEST(PlaybackClock, LengthAndEnd) {
    struct LengthCase {
        int rate;
        std::int64_t total;
        std::int32_t length;
    };
    for (const LengthCase& c : {LengthCase{48000, 48000 * 130 + 47, 130000},
                                LengthCase{44100, 44099, 999}, LengthCase{48000, 0, 0}}) {
        PlaybackClock clock(c.rate, c.total);
        EXPECT_EQ(clock.lengthMs(), c.length);
        EXPECT_EQ(clock.allHandedOver(), c.total == 0);
    }
    PlaybackClock clock(48000, 5000);
    clock.handOver(4096, 7'000);
    EXPECT_FALSE(clock.allHandedOver());
    clock.handOver(2048, 50'000);
    EXPECT_TRUE(clock.allHandedOver());
    clock.handOver(2048, 90'000);
    EXPECT_EQ(clock.progress().endUs, 50'000);
}

TEST(PlaybackClock, ACopyOfTheProgressNeverTakesThePositionBack) {
    PlaybackClock fed(1000, 10'000), shown(1000, 10'000);
    ProgressMailbox mailbox;
    fed.handOver(500, 0);
    mailbox.publish(fed.progress());
    shown.setProgress(mailbox.read());
    EXPECT_EQ(shown.positionMs(400'000), 400);
    shown.setProgress(PlaybackClock::Progress{});  // an older snapshot
    EXPECT_EQ(shown.positionMs(500'000), 400);
    fed.handOver(500, 500'000);
    mailbox.publish(fed.progress());
    shown.setProgress(mailbox.read());
    EXPECT_EQ(shown.positionMs(600'000), 600);
}

}  // namespace
