#include "app/music_clock.h"

#include <algorithm>

MusicClock::MusicClock(std::int32_t lengthMs, std::uint32_t gridMs)
    : length(std::max<std::int32_t>(lengthMs, 0)), grid(std::max<std::uint32_t>(gridMs, 1)) {}

std::int32_t MusicClock::position(HeardPosition heard) {
    const std::int64_t ms = heard.ended ? length : std::clamp<std::int64_t>(heard.ms, 0, length);
    // The grid would stop short of a length that is not a whole number of steps.
    const std::int64_t stepped = ms >= length ? length : ms / grid * grid;
    last = std::max(last, static_cast<std::int32_t>(stepped));
    return last;
}

void MusicClock::setLength(std::int32_t lengthMs) { length = std::max<std::int32_t>(lengthMs, 0); }
