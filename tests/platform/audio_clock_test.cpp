// What has been heard: frames handed to the device, run on with the clock
// between callbacks, never ahead of what was handed over, less what the sound
// server holds, and the end once every frame of the music has been heard,
// silence after a short decode included.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/sdl/heard_clock.h"
#include "platform/sdl/progress_mailbox.h"

namespace {

// One scripted event in a case; only the fields named for its kind are read by the loop below.
struct Step {
    enum Kind { Callback, Query, Skip } kind;
    std::int64_t frames;  // handed over (Callback), skipped to (Skip)
    std::int64_t us;      // the monotonic time of the step
    std::int64_t ms;      // heard (Query)
    bool ended;           // (Query)
};

// The callback time is given in milliseconds and stored in microseconds, so callback(2048, 1200)
// hands over 2048 frames at 1'200'000 us.
constexpr Step callback(std::int64_t frames, std::int64_t ms) { return {Step::Callback, frames, ms * 1000, 0, false}; }
// The time is already in microseconds here, because the expected values need finer steps, as in
// 1'037'333 against 1'038'334.
constexpr Step query(std::int64_t us, std::int64_t ms, bool ended = false) { return {Step::Query, 0, us, ms, ended}; }
// Only the frame count is used; the loop passes no time to skipTo.
constexpr Step skip(std::int64_t frames) { return {Step::Skip, frames, 0, 0, false}; }

// The rate, the total frames of the music and the server's share are passed straight to the
// HeardClock constructor.
struct Case {
    const char* name;
    int rate;
    std::int64_t total;
    std::int64_t delay;  // frames the server holds
    std::vector<Step> steps;
};

// Each case drives one clock through its steps in order, and each query checks the heard
// milliseconds and the end flag at that moment. For example, 2048 frames at 48000 Hz are 42.67 ms,
// so after the callback at 1'000'000 us the heard time rises by one ms per thousand microseconds
// and then stays at 42.
TEST(HeardClock, FollowsTheRules) {
    const Case cases[] = {
        {"silent until the first callback", 48000, 480000, 0,
         {query(0, 0), query(5'000'000, 0)}},
        {"runs with the clock, capped at what was handed over", 48000, 480000, 0,
         {callback(2048, 1000),  // 2048 frames = 42.67 ms handed over
          query(1'000'000, 0), query(1'000'999, 0), query(1'001'000, 1), query(1'025'000, 25),
          query(1'042'000, 42), query(1'200'000, 42),
          callback(2048, 1200),  // heard before it: 42 ms; now up to 85 ms
          query(1'200'000, 42), query(1'208'000, 50), query(1'243'000, 85), query(9'000'000, 85)}},
        {"a time before the latest callback counts as that callback's", 48000, 480000, 0,
         {callback(4800, 0), query(60'000, 60), query(30'000, 30), callback(480, 10),
          query(5'000, 100), query(10'000, 100), query(11'000, 101)}},
        {"a burst of callbacks never runs ahead", 48000, 480000, 0,
         {callback(2048, 0), callback(2048, 0), callback(2048, 0),
          query(0, 85), query(50'000, 128), query(1'000'000, 128)}},
        {"ends once the last frame is heard, not when it is handed over", 48000, 5000, 0,  // 104 ms
         {callback(2048, 0), callback(2048, 43), callback(2048, 86),
          query(86'000, 85), query(100'000, 99), query(104'833, 104), query(104'834, 104, true),
          callback(2048, 129), query(129'000, 128, true), query(10'000'000, 170, true)}},
        {"silence past the music counts", 1000, 250, 0,  // 250 ms at 1 kHz
         {callback(1000, 0), query(249'000, 249), query(250'000, 250, true), callback(1000, 1000),
          query(2'000'000, 2000, true)}},
        {"the server's share is heard later", 48000, 480000, 1792,  // 37.33 ms
         {callback(2048, 1000), query(1'000'000, 0), query(1'037'333, 0), query(1'038'000, 0),
          query(1'038'334, 1), query(1'200'000, 5),  // 256 frames past the share
          callback(2048, 1200), query(1'200'000, 5), query(1'243'000, 48)}},
        {"a device that joined late starts where it skipped to, less the server's share", 1000, 10000, 40,
         {skip(1040), query(400'000, 0), callback(100, 500), query(500'000, 1000), query(550'000, 1050),
          query(700'000, 1100), callback(100, 600), query(650'000, 1150), query(700'000, 1200)}},
        {"the end waits for the server's share", 1000, 250, 40,
         {callback(300, 0), query(249'000, 209), query(289'999, 249), query(290'000, 250, true),
          query(9'000'000, 260, true)}},
    };
    // A fresh clock per case keeps one case's hand-overs from leaking into the next, while steps
    // within a case share that clock's state.
    for (const Case& c : cases) {
        // Failures are labelled with the case name, and the step index and time are added below,
        // since many cases reuse the same step values.
        SCOPED_TRACE(c.name);
        HeardClock clock(c.rate, c.total, c.delay);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.kind == Step::Callback) {
                // Callbacks only feed the clock, and continue skips the expectations, which belong
                // to queries alone.
                clock.handOver(s.frames, s.us);
                continue;
            }
            if (s.kind == Step::Skip) {
                // Skip steps carry a frame count but no time, so only frames reach skipTo.
                clock.skipTo(s.frames);
                continue;
            }
            // Any step that reaches here is a Query.
            const HeardPosition heard = clock.heard(s.us);
            EXPECT_EQ(heard.ms, s.ms) << "step " << i << " at " << s.us << " us";
            EXPECT_EQ(heard.ended, s.ended) << "step " << i << " at " << s.us << " us";
        }
    }
}

// 4096 frames fall short of 5000, and the next 2048 bring the count to 6144, which passes the
// total.
TEST(HeardClock, MarksWhenTheLastFrameWasHandedOver) {
    HeardClock clock(48000, 5000);
    EXPECT_FALSE(clock.allHandedOver());
    clock.handOver(4096, 7'000);
    EXPECT_FALSE(clock.allHandedOver());
    clock.handOver(2048, 50'000);
    EXPECT_TRUE(clock.allHandedOver());
    clock.handOver(2048, 90'000);
    // endUs keeps the time of the hand-over that first reached the total, 50'000, and the later
    // call at 90'000 leaves it alone.
    EXPECT_EQ(clock.progress().endUs, 50'000);
    // A clock with no frames counts as all handed over before any callback.
    EXPECT_TRUE(HeardClock(48000, 0).allHandedOver());
}

// The progress goes out of one clock and into another through the mailbox.
TEST(HeardClock, TheMailboxCarriesTheProgressWhole) {
    HeardClock fed(1000, 10'000), shown(1000, 10'000);
    ProgressMailbox mailbox;
    fed.handOver(500, 0);
    fed.handOver(500, 500'000);
    mailbox.publish(fed.progress());
    shown.setProgress(mailbox.read());
    EXPECT_EQ(shown.progress().handed, 1000);
    EXPECT_EQ(shown.progress().anchored, 500);
    EXPECT_EQ(shown.progress().anchorUs, 500'000);
    // The clock anchored at 500 frames at 1 kHz and 500'000 us reads 500 + 100 = 600 ms at 600'000
    // us, which is still below the 1000 frames handed over.
    EXPECT_EQ(shown.heard(600'000).ms, 600);
}

}  // namespace
