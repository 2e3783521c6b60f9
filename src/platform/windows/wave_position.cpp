/*
 * Turns the wave output's frame counts into a heard position: playedFrames settles on one frame
 * count, and heardFromFrames turns it into milliseconds.
 */
#include "platform/windows/wave_position.h"

#include <algorithm>

std::int64_t playedFrames(const WaveCounts& counts) {
    const std::int64_t device = counts.device.value_or(counts.completed);
    return std::max(counts.completed, std::min(device, counts.handed));
}

HeardPosition heardFromFrames(std::int64_t played, int rate, std::int64_t sinceStartMs, bool ended) {
    const std::int64_t perSecond = rate > 0 ? rate : 1;
    // At 48000 frames a second, 72000 played frames give 1500 ms.
    const std::int64_t ms = std::max<std::int64_t>(played, 0) * 1000 / perSecond;
    return HeardPosition{std::min(ms, std::max<std::int64_t>(sinceStartMs, 0)), ended};
}
