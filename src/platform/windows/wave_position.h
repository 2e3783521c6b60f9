#pragma once
// How far the listener is into the music, told from the counts the wave
// output keeps: free of any Windows call, so that the host's tests cover it.

#include <cstdint>
#include <optional>

#include "contract/platform.h"

// Frames of the music, counted three ways that each lag differently.
struct WaveCounts {
    // Handed to the device: it cannot have played more.
    std::int64_t handed = 0;
    // In the buffers the device has given back as done: it has played at least
    // these, though they come back only a buffer at a time.
    std::int64_t completed = 0;
    // What the device says it has played, where it answers.
    std::optional<std::int64_t> device;
};

// The device's own count where it gives one, kept between the other two.
std::int64_t playedFrames(const WaveCounts& counts);

// `played` frames at `rate` frames a second, as whole milliseconds (rounded
// down, so the clock never runs ahead of the sound), and never more than the
// `sinceStartMs` that have passed since the music was started: a driver may
// count what it has taken into its own buffers before anyone hears it.
// `ended` once the device has played everything it was given and there is
// nothing left to give.
HeardPosition heardFromFrames(std::int64_t played, int rate, std::int64_t sinceStartMs, bool ended);
