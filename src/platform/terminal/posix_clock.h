#pragma once
// The POSIX clock back-end: a millisecond counter from the monotonic clock
// and a sleep.
//
// Limits: the counter wraps after about 49 days, as the loop's unsigned
// arithmetic expects; a sleep lasts at least as asked, often a little more.
// Needs: clock_gettime and clock_nanosleep on CLOCK_MONOTONIC.

#include <cstdint>

#include "contract/platform.h"

class PosixClock : public SystemClock {
public:
    // Milliseconds of the monotonic clock, wrapping at 2^32; never goes back
    // when the wall clock is set.
    std::uint32_t tickCount() override;
    // Sleeps at least `milliseconds`, also when a signal interrupts the sleep.
    void sleep(std::uint32_t milliseconds) override;
};
