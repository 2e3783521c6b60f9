#pragma once
// The music clock the main loop reads: the position a player has heard, in
// whole grid steps below the end, never moving backwards, and exactly the
// music's length once it has been heard to the end, since the loop stops only
// on reaching the length.

#include <cstdint>

#include "contract/platform.h"

class MusicClock {
public:
    MusicClock(std::int32_t lengthMs, std::uint32_t gridMs);

    // The play position in milliseconds for what has been heard.
    std::int32_t position(HeardPosition heard);
    std::int32_t lengthMs() const { return length; }
    // A player that opened on the music's opening part learns the whole
    // length later.
    void setLength(std::int32_t lengthMs);

private:
    std::int32_t length;
    std::int64_t grid;
    std::int32_t last = 0;
};
