#pragma once
// Back-ends that need no terminal, no sound card and no wall clock: the
// presentation runs on them as fast as the machine goes, on a music clock
// that moves by given steps. Used by the recorder and by tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "common/types.h"

// A console in memory: every call succeeds; each block write is handed to an
// observer (so that a long run can be streamed instead of kept).
class HeadlessConsole : public ConsoleDevice {
public:
    // Receives the 4000 records of one block write (80 x 50, row-major).
    using FrameObserver = std::function<void(const CharInfo* records)>;

    bool getStdHandle() override { return true; }
    bool setScreenBufferSize(ConsoleCoord) override { return true; }
    bool setWindowInfo(bool, const ConsoleRect&) override { return true; }
    bool setOutputCP(unsigned) override { return true; }
    bool setTitle(const char* text) override;
    bool setCursorInfo(unsigned, bool) override { return true; }
    bool writeOutput(const CharInfo* records, ConsoleCoord bufferSize, ConsoleCoord bufferOrigin,
                     ConsoleRect& writeRegion) override;

    // False until requestStop(): the loop then ends as if Escape had been pressed.
    bool escapePressed() override { return stopRequested; }
    bool interruptRequested() override { return stopRequested; }

    // Kept in `standardOutput` when `captureStdout` is set, dropped otherwise.
    void writeStdout(std::string_view text) override;

    // The message and a line feed on the standard error stream; no waiting.
    void reportFailure(std::string_view message) override;

    void requestStop() { stopRequested = true; }

    FrameObserver onFrame;
    // The screen as the last block write left it; blank (all zero) before the first.
    std::vector<CharInfo> screen = std::vector<CharInfo>(kScreenCells, CharInfo{0, 0});
    std::string title;
    std::uint64_t framesWritten = 0;
    bool captureStdout = false;
    std::string standardOutput;

private:
    bool stopRequested = false;
};

// A system clock that never waits: sleep moves a virtual millisecond counter on.
class VirtualClock : public SystemClock {
public:
    std::uint32_t tickCount() override { return ticks; }
    void sleep(std::uint32_t milliseconds) override { ticks += milliseconds; }

    std::uint32_t ticks = 0;
};

// Tells whether a memory block holds music that can be played, and its length
// in milliseconds; nullopt when it cannot be opened.
using MusicProbe = std::function<std::optional<std::int32_t>(const std::uint8_t* data, std::size_t size)>;

// The probe the real sound back-end would apply: the Ogg Vorbis decoder.
std::optional<std::int32_t> probeVorbis(const std::uint8_t* data, std::size_t size);

// A sound library with no sound and a music clock that moves by steps.
//
// The clock reads 0 until play starts and at the first reading after play
// began (the main loop's reference time). From then on it moves on by the
// next step (used in turn, from the first again after the last) at the first
// time reading that follows the start reading or a length reading, that is at
// the top of every loop iteration; the reading after the output, which the
// loop takes together with the length, gives the same value. So every
// iteration of the main loop is a working pass that advances by one step.
// Readings saturate at the largest 32-bit signed value.
class VirtualSoundSystem : public SoundSystem {
public:
    // `steps`: positive milliseconds, at least one. `lengthOverride`: the music
    // length to report instead of the probed one.
    explicit VirtualSoundSystem(std::vector<std::uint32_t> steps,
                                std::optional<std::int32_t> lengthOverride = std::nullopt,
                                MusicProbe probe = probeVorbis);
    ~VirtualSoundSystem() override;

    bool init(int mixRate, int maxSoftwareChannels, unsigned flags) override;
    SoundStream* streamOpen(const std::uint8_t* data, unsigned mode, int offset,
                            std::int32_t length) override;
    bool streamPlay(int channel, SoundStream* stream) override;
    std::int32_t streamGetTime(SoundStream* stream) override;
    std::int32_t streamGetLengthMs(SoundStream* stream) override;
    void close() override;

    // The clock's current reading (what the last or next time reading gives,
    // short of an advance): the music time of the pass under way.
    std::int32_t currentTime() const { return time; }
    bool playing() const { return isPlaying; }
    std::int32_t length() const { return musicLength; }

private:
    class Stream;

    std::vector<std::uint32_t> steps;
    std::size_t nextStep = 0;
    std::optional<std::int32_t> lengthOverride;
    MusicProbe probe;
    Stream* openStream = nullptr;
    std::int32_t musicLength = 0;
    std::int32_t time = 0;
    bool isPlaying = false;
    bool startRead = false;
    bool advanceArmed = false;
};

// Parses a comma-separated list of positive millisecond steps ("7,13,1,25").
// Nullopt for an empty list, an empty item, a non-digit or a value of 0 or
// above 2^31 - 1.
std::optional<std::vector<std::uint32_t>> parseSteps(std::string_view list);
