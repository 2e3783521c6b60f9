/*
 * Reads the monotonic clock as a wrapping millisecond counter and sleeps until a deadline on that
 * same clock, so setting the wall clock changes neither.
 */
#include "platform/terminal/posix_clock.h"

#include <cerrno>
#include <ctime>

std::uint32_t PosixClock::tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Summed in 64 bits and only then cut to 32, so the counter wraps cleanly at 2^32 instead of
    // overflowing partway.
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

void PosixClock::sleep(std::uint32_t milliseconds) {
    timespec wake{};
    clock_gettime(CLOCK_MONOTONIC, &wake);
    wake.tv_sec += static_cast<time_t>(milliseconds / 1000u);
    wake.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
    // Each part is below one second, so a single carry is enough: 900,000,000 ns plus 250 ms gives
    // 1,150,000,000, which becomes 150,000,000 and one more second.
    if (wake.tv_nsec >= 1000000000L) {
        wake.tv_nsec -= 1000000000L;
        ++wake.tv_sec;
    }
    // An absolute deadline: a signal does not stretch or cut the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}
