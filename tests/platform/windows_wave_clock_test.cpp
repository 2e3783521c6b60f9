// The wave output's play position: what the device has played, on a 10 ms
// grid, never backwards, the exact length at the end; and the silent clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/windows/wave_clock.h"

namespace {

// One call on the clock and the position it must return; the kind chooses position with the ended
// flag false or true, or silentPosition.
struct Step {
    enum Kind { Played, Ended, Silent } kind;
    std::int64_t value;  // frames played (Played), elapsed ms (Silent)
    std::int32_t expect;
};

constexpr Step played(std::int64_t frames, std::int32_t expect) { return {Step::Played, frames, expect}; }
constexpr Step ended(std::int64_t frames, std::int32_t expect) { return {Step::Ended, frames, expect}; }
constexpr Step silent(std::int64_t ms, std::int32_t expect) { return {Step::Silent, ms, expect}; }

struct Case {
    const char* name;
    int rate;
    std::int32_t lengthMs;
    std::vector<Step> steps;
};

TEST(WaveClock, FollowsThePositionRules) {
    // Worked numbers at 48000 Hz: 479 frames is just under 10 ms and reads 0, 480 frames is 10 ms,
    // 59184 frames is 1233 ms and reads 1230 on the grid, while 59232 frames is exactly the 1234
    // ms length, so the exact length is returned instead of 1230.
    const Case cases[] = {
        {"frames to milliseconds, down to the 10 ms grid", 48000, 1234,
         {played(0, 0), played(479, 0), played(480, 10), played(4799, 90), played(4800, 100),
          played(59184, 1230)}},
        {"the end of the data is the exact length", 48000, 1234,
         {played(59231, 1230), played(59232, 1234), played(96000, 1234)}},
        {"data that decodes short still reaches the length", 48000, 1234,
         {played(24000, 500), ended(24000, 1234), played(24000, 1234)}},
        {"never backwards", 44100, 10000,
         {played(44100, 1000), played(4410, 1000), played(0, 1000), played(88200, 2000)}},
        {"silent: the millisecond clock on the grid, up to the length", 48000, 1234,
         {silent(0, 0), silent(9, 0), silent(10, 10), silent(1233, 1230), silent(1234, 1234),
          silent(60000, 1234)}},
        {"a zero-length stream has ended at once", 48000, 0, {played(0, 0), silent(5, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for each case, because the never-backwards rule makes every reading depend
        // on the readings before it on the same clock.
        WaveClock clock(c.rate, c.lengthMs);
        EXPECT_EQ(clock.lengthMs(), c.lengthMs);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            std::int32_t got = 0;
            switch (s.kind) {
                case Step::Played: got = clock.position(s.value, false); break;
                case Step::Ended: got = clock.position(s.value, true); break;
                // Silent values are elapsed milliseconds, narrowed to the unsigned 32-bit count
                // silentPosition takes.
                case Step::Silent: got = clock.silentPosition(static_cast<std::uint32_t>(s.value)); break;
            }
            EXPECT_EQ(got, s.expect) << "step " << i;
        }
    }
}

}  // namespace
