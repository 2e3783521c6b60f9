#pragma once
// The system clock on POSIX: a monotonic millisecond counter and a sleep.

#include <cstdint>

#include "app/platform.h"

class PosixClock : public SystemClock {
public:
    // Milliseconds of the monotonic clock, wrapping at 2^32; never goes back
    // when the wall clock is set.
    std::uint32_t tickCount() override;
    // Sleeps at least `milliseconds`, also when a signal interrupts the sleep.
    void sleep(std::uint32_t milliseconds) override;
};
