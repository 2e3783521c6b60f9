#pragma once
// The play position the wave output reports: derived from the frames the
// device has played, on a 10 ms grid, never moving backwards, and exactly the
// music's length once everything has played, even when the data decoded to
// fewer frames than the stream announced.

#include <cstdint>

class WaveClock {
public:
    WaveClock(int rate, std::int32_t lengthMs);

    // `playedFrames`: frames the device has played, at most the frames handed
    // to it; `ended`: everything handed over has played and no data is left.
    std::int32_t position(std::int64_t playedFrames, bool ended);

    // Without a device the music plays silently on the millisecond clock.
    std::int32_t silentPosition(std::uint32_t elapsedMs);

    std::int32_t lengthMs() const { return length; }

private:
    std::int32_t advanceTo(std::int64_t ms);

    int rate;
    std::int32_t length;
    std::int32_t last = 0;
};
