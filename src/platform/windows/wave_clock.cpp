#include "platform/windows/wave_clock.h"

#include <algorithm>

WaveClock::WaveClock(int sampleRate, std::int32_t lengthMs)
    : rate(sampleRate > 0 ? sampleRate : 1), length(std::max<std::int32_t>(lengthMs, 0)) {}

std::int32_t WaveClock::advanceTo(std::int64_t ms) {
    // Below the end the position moves in whole 10 ms steps; the end itself is
    // reported exactly, since the main loop stops only on reaching the length.
    const std::int64_t capped = std::min<std::int64_t>(std::max<std::int64_t>(ms, 0), length);
    const std::int64_t stepped = capped >= length ? length : capped / 10 * 10;
    last = std::max(last, static_cast<std::int32_t>(stepped));
    return last;
}

std::int32_t WaveClock::position(std::int64_t playedFrames, bool ended) {
    if (ended) return advanceTo(length);
    return advanceTo(playedFrames * 1000 / rate);
}

std::int32_t WaveClock::silentPosition(std::uint32_t elapsedMs) {
    return advanceTo(elapsedMs);
}
