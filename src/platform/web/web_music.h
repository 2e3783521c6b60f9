#pragma once
// The browser's music player: the page plays the music through WebAudio (the
// browser decodes it), and the position heard is the audio context's time
// since the start, less its output latency. The core's own decoder checks the
// music and gives its length, exactly as the other builds measure it.

#include <cstdint>
#include <span>

#include "contract/platform.h"

class WebMusicPlayer : public MusicPlayer {
public:
    bool initialise(std::string_view appName) override;
    bool open(std::span<const std::uint8_t> data) override;
    void start() override;
    std::int32_t lengthMs() override { return length; }
    HeardPosition heard() override;
    void close() override;

private:
    std::int32_t length = 0;
    bool playing = false;
};

// A clock whose sleep returns at once: the browser calls the loop again on
// its next animation frame, and a page must never block.
class WebClock : public SystemClock {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t) override {}
};
