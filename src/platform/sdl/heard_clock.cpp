/*
 * Hand-overs move the anchor forward; heard() runs on from that anchor with elapsed time, capped
 * by what was handed over, then takes off the server's delay.
 */
#include "platform/sdl/heard_clock.h"

#include <algorithm>

HeardClock::HeardClock(int sampleRate, std::int64_t totalFrames, std::int64_t delayFrames)
    : rate(sampleRate > 0 ? sampleRate : 1),
      total(std::max<std::int64_t>(totalFrames, 0)),
      delay(std::max<std::int64_t>(delayFrames, 0)) {}

void HeardClock::handOver(std::int64_t frames, std::int64_t nowUs) {
    const bool wasShort = state.handed < total;
    state.anchored = state.handed;
    state.handed += std::max<std::int64_t>(frames, 0);
    state.anchorUs = nowUs;
    if (wasShort && state.handed >= total) state.endUs = nowUs;
}

HeardPosition HeardClock::heard(std::int64_t nowUs) const {
    if (state.anchorUs < 0) return {};
    const std::int64_t elapsedUs = std::max<std::int64_t>(nowUs - state.anchorUs, 0);
    // At 48000 Hz, anchored 4800, handed 9600, 10 ms later: 5280 frames reached; with delay 1000,
    // 4280 frames give 89 ms.
    const std::int64_t reached = std::min(state.anchored + elapsedUs * rate / 1000000, state.handed);
    const std::int64_t frames = std::max<std::int64_t>(reached - delay, 0);
    return {frames * 1000 / rate, frames >= total};
}
