#pragma once
// How the audio thread hands the heard clock's progress to the main thread.

#include <atomic>
#include <cstdint>

#include "platform/sdl/heard_clock.h"

// A single-writer sequence lock for the clock's progress: the audio callback
// never waits for the main thread, which may be descheduled at any moment on a
// busy machine.
class ProgressMailbox {
public:
    void publish(const HeardClock::Progress& progress);  // the one writer
    HeardClock::Progress read() const;                  // any reader

private:
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<std::int64_t> handed{0}, anchored{0}, anchorUs{-1}, endUs{-1};
};
