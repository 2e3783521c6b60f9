#pragma once
// The browser's music player: the page plays the music through WebAudio (the
// browser decodes it), and the position heard is the audio context's time
// since the music's start, less its output latency. The core's own decoder
// checks the music and gives its length, exactly as the other builds measure
// it.
//
// The page may open the show on the music's first seconds alone, while the
// rest is still on its way: the length is then unknown (the largest count)
// until the whole has come and been checked.
//
// While the page runs the show ahead to a new place (a seek), the position
// heard is the one the run sets, and no sound starts.

#include <cstdint>
#include <optional>
#include <span>

#include "contract/platform.h"

class WebMusicPlayer : public MusicPlayer {
public:
    bool initialise(std::string_view appName) override;
    bool open(std::span<const std::uint8_t> data) override;
    void start() override;
    std::int32_t lengthMs() override { return length; }
    HeardPosition heard() override;
    // The page draws a screen every animation frame (16.7 ms at 60 Hz): on
    // the 10 ms grid each would stand up to 10 ms behind the sound heard.
    std::uint32_t gridMs() const override { return 1; }
    void close() override;

    // The whole music, once it has come: false when it cannot be played.
    bool openWhole(std::span<const std::uint8_t> data);
    bool lengthKnown() const { return whole; }

    // Heard at `ms` from now on, silently, until live() hands the position
    // back to the page's sound.
    void runAt(std::int64_t ms) { virtualMs = ms; }
    void live() { virtualMs.reset(); }
    bool running() const { return virtualMs.has_value(); }
    bool started() const { return playing; }
    // The position last reported heard, 0 before the start.
    std::int64_t lastHeardMs() const { return lastMs; }

private:
    std::int32_t length = 0;
    bool whole = false;
    bool playing = false;
    std::int64_t lastMs = 0;
    std::optional<std::int64_t> virtualMs;
};

// A clock whose sleep returns at once: the browser calls the loop again on
// its next animation frame, and a page must never block.
class WebClock : public SystemClock {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t) override {}
};
