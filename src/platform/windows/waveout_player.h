#pragma once
// The music player of the Windows build: the Ogg Vorbis music is decoded from
// its memory block (the single-header decoder, vorbis_decoder_stb.cpp) and
// played through the system's wave output (waveOut, winmm.dll) from a feeding
// thread of its own, about a third of a second ahead of the device.
//
// The position it reports is what the device says it has played, never more
// than it was handed; the core's clock puts it on the grid. Without a wave
// device, or once the device stops taking data, the music goes on silently on
// the system's millisecond counter, so the presentation keeps its time and
// still ends with the music.
//
// Limits: 16-bit stereo at the music's own rate (more channels are mixed
// down); the default device only; the position a driver reports may include
// its own latency or not, as the driver chooses.

#include <cstdint>
#include <memory>
#include <span>

#include "contract/platform.h"

class WaveOutPlayer : public MusicPlayer {
public:
    WaveOutPlayer();
    ~WaveOutPlayer() override;
    WaveOutPlayer(const WaveOutPlayer&) = delete;
    WaveOutPlayer& operator=(const WaveOutPlayer&) = delete;

    // Always ready: a machine without a wave device still gets the presentation.
    bool initialise(std::string_view appName) override;
    // Accepts only a whole Ogg Vorbis stream; music opened before is closed.
    bool open(std::span<const std::uint8_t> data) override;
    void start() override;
    std::int32_t lengthMs() override;
    HeardPosition heard() override;
    void close() override;

private:
    class Music;
    std::unique_ptr<Music> music;
};
