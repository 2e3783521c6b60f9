/*
 * Checks MusicClock, which turns the player's heard milliseconds into a presentation position. The
 * position is floored to the grid, held when the heard value goes back, clamped to the length, and
 * set exactly to the length once the player reports the end. Each case runs its readings through
 * one clock in order, so earlier readings set a floor that later ones must not go under.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "app/music_clock.h"

namespace {

// One call to position(): the heard value and end flag passed in, and the position expected back.
struct Reading {
    std::int64_t heard;
    bool ended;
    std::int32_t position;
};

struct Case {
    const char* what;
    std::int32_t length;
    std::uint32_t grid;
    std::vector<Reading> readings;  // through one clock, in order
};

}  // namespace

// Trace of the off-grid length 1005 with grid 10: heard 1004 floors to 1000, heard 1005 reaches
// the length and gives exactly 1005 although it is off the grid, and 1010 stays at 1005.
TEST(MusicClock, GridNeverBackwardsAndExactEnd) {
    const std::vector<Case> cases{
        {"floors to the grid", 1000, 10, {{0, false, 0}, {9, false, 0}, {10, false, 10}, {19, false, 10},
                                          {25, false, 20}, {999, false, 990}}},
        {"jitter back holds the last position", 1000, 10, {{55, false, 50}, {42, false, 50}, {49, false, 50},
                                                           {61, false, 60}}},
        {"exact length when ended short of it", 1000, 10, {{500, false, 500}, {987, true, 1000},
                                                           {990, false, 1000}}},
        {"past the length is the length", 1000, 10, {{1000, false, 1000}, {5000, false, 1000}}},
        {"a length off the grid is still reached", 1005, 10, {{1004, false, 1000}, {1005, false, 1005},
                                                              {1010, false, 1005}}},
        {"ended at once on an off-grid length", 1005, 10, {{3, true, 1005}}},
        {"grid 1 keeps every millisecond", 100, 1, {{7, false, 7}, {20, false, 20}, {21, false, 21},
                                                    {99, false, 99}, {100, false, 100}}},
        {"grid 0 behaves as grid 1", 100, 0, {{7, false, 7}, {13, false, 13}}},
        {"negative heard values are the start", 1000, 10, {{-30, false, 0}, {-1, false, 0}, {10, false, 10},
                                                           {-5, false, 10}}},
        {"heard beyond 32 bits", 1000, 10, {{std::int64_t{1} << 40, false, 1000}}},
        {"negative length is 0", -5, 10, {{0, false, 0}, {50, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicClock clock(c.length, c.grid);
        // A negative length is kept as 0, so in the last case heard 50 also gives 0.
        EXPECT_EQ(clock.lengthMs(), c.length < 0 ? 0 : c.length);
        for (const Reading& r : c.readings)
            EXPECT_EQ(clock.position({r.heard, r.ended}), r.position) << "heard " << r.heard;
    }
}

// A player that opened on the music's opening part knows no end until the
// whole has come: the clock runs on unbounded, then stops at the length.
TEST(MusicClock, LearnsTheLengthLater) {
    // INT32_MAX leaves the clock unbounded, so heard 90000 passes through whole with grid 1.
    MusicClock clock(INT32_MAX, 1);
    EXPECT_EQ(clock.position({90000, false}), 90000);
    clock.setLength(130500);
    EXPECT_EQ(clock.lengthMs(), 130500);
    EXPECT_EQ(clock.position({100000, false}), 100000);
    // After setLength(130500), heard 140000 is clamped to the new length.
    EXPECT_EQ(clock.position({140000, false}), 130500);
    // setLength keeps the constructor's rule that a negative length becomes 0.
    clock.setLength(-1);
    EXPECT_EQ(clock.lengthMs(), 0);
}
