#pragma once
// The model of how far into the music the listener is, from what the audio
// callbacks hand to the device: pure arithmetic on frames and times.

#include <cstdint>

#include "contract/platform.h"

// How much of the music has been heard, from the frames the audio callback
// hands to the device and the monotonic time of each hand-over. Pure: the
// player guards it and feeds it the times.
//
// What a callback hands over waits in SDL's buffer until the next callback,
// so at a callback the frames handed over before it are the ones reaching
// the sound server; within a callback period that count runs on with the
// clock, never past the frames handed over so far. The sound server holds
// `delayFrames` more before the listener hears them. Silence handed over after
// a short decode counts too, so the end is always heard.
class HeardClock {
public:
    // What the callbacks have handed over so far; copied whole between threads.
    struct Progress {
        std::int64_t handed = 0;    // frames handed over so far
        std::int64_t anchored = 0;  // frames handed over before the latest callback
        std::int64_t anchorUs = -1; // time of the latest callback; -1 before the first
        std::int64_t endUs = -1;    // time of the callback that handed over the music's last frame
    };

    HeardClock(int rate, std::int64_t totalFrames, std::int64_t delayFrames = 0);

    // The music begins `frames` in, before the first callback: a device that
    // joined late starts where the listener should be by then.
    void skipTo(std::int64_t frames) { state.handed = state.anchored = frames > 0 ? frames : 0; }
    // A callback handed `frames` more frames (music or silence) at `nowUs`.
    void handOver(std::int64_t frames, std::int64_t nowUs);
    // What has been heard at `nowUs`.
    HeardPosition heard(std::int64_t nowUs) const;

    const Progress& progress() const { return state; }
    // Takes over the progress seen by another copy of this clock (the one the
    // audio thread feeds).
    void setProgress(const Progress& progress) { state = progress; }
    bool allHandedOver() const { return state.handed >= total; }
    // The server's share, once it tells it.
    void setDelay(std::int64_t delayFrames) { delay = delayFrames > 0 ? delayFrames : 0; }

private:
    int rate;
    std::int64_t total;
    std::int64_t delay;
    Progress state;
};
