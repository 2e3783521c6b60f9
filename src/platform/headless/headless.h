#pragma once
// The headless back-end: the presentation with no terminal, no sound card
// and no wall clock, as fast as the machine goes.
//
// - HeadlessConsole: a console in memory. Opening always succeeds; every
//   presented screen is kept and handed, with its music time, to an
//   observer (so that a long run can be streamed instead of kept). There is
//   no keyboard: the run ends with the music, or when the owner asks.
// - VirtualClock: a millisecond counter that sleeping moves on, at once.
// - VirtualMusicPlayer: silent music whose heard position moves in given
//   steps as the virtual clock sleeps; the music is checked and its length
//   probed as the real player would (the Ogg Vorbis decoder), or the length
//   given.
//
// - HeadlessRun: the three put together into a platform, the way every
//   headless run wants them.
//
// Limits: a step is only taken once the loop has slept through it, one
// millisecond at a time, so very large steps cost as many idle passes.
// Needs: an Ogg Vorbis decoder (pw_vorbis, or pw_vorbis_stb in the browser).
// Used by the recorder, the browser's stills, the tests, the benchmarks and
// the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "contract/platform.h"

class HeadlessConsole : public Console {
public:
    // Receives each presented screen and the music time it was drawn for.
    using FrameObserver = std::function<void(const CellScreen& cells, std::uint32_t timeMs)>;

    // Takes every step; keeps the title.
    ConsoleOpening open(std::string_view title) override;
    void present(const CellScreen& cells, std::uint32_t timeMs) override;
    void setTitle(std::string_view text) override { title = text; }

    // False until requestStop() or until `endWhen` says so: the loop then
    // ends as if Escape had been pressed.
    bool escapePressed() override;
    // True once requestStop() was called.
    bool interruptRequested() const { return stopRequested; }

    // Kept in `standardOutput` when `captureStdout` is set, dropped otherwise.
    void writeStdout(std::string_view text) override;

    // To `onFailure` when set, else the message and a line feed on the
    // standard error stream; no waiting.
    void reportFailure(std::string_view message) override;

    void requestStop() { stopRequested = true; }

    FrameObserver onFrame;
    // Where failures go instead of the standard error stream (a page shows them).
    std::function<void(std::string_view message)> onFailure;
    // With no user to press Escape, a loop that waits for music which will
    // never move again (one that ended on no advance, a length of 0) would
    // wait forever: this tells when nothing more can come.
    std::function<bool()> endWhen;
    // The screen as the last presentation left it; blank (all zero) before the first.
    CellScreen screen{};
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

// Silent music on the virtual clock. Once started, the position heard is the
// largest sum of the first k steps (used in turn, from the first again after
// the last) that the clock has slept through since the start. The main loop
// sleeps 1 ms on every pass that sees no advance, so each of its working
// passes advances by exactly one step. Heard to the end once the position
// reaches the length.
class VirtualMusicPlayer : public MusicPlayer {
public:
    // `steps`: positive milliseconds (an empty list means 10). `lengthOverride`:
    // the length to report instead of the probed one.
    VirtualMusicPlayer(VirtualClock& clock, std::vector<std::uint32_t> steps,
                       std::optional<std::int32_t> lengthOverride = std::nullopt, MusicProbe probe = probeVorbis);

    bool initialise(std::string_view) override { return true; }
    // The data is checked even when the length is given, so that music the
    // real player could not open fails here with the same message.
    bool open(std::span<const std::uint8_t> data) override;
    void start() override;
    std::int32_t lengthMs() override { return musicLength; }
    HeardPosition heard() override;
    // Positions are exactly the steps asked for.
    std::uint32_t gridMs() const override { return 1; }
    void close() override;

    bool playing() const { return isPlaying; }
    std::int32_t length() const { return musicLength; }
    // Heard to the end (false before the start and after close).
    bool ended() const { return isPlaying && position >= musicLength; }

private:
    VirtualClock& clock;
    std::vector<std::uint32_t> steps;
    std::optional<std::int32_t> lengthOverride;
    MusicProbe probe;
    bool isOpen = false;
    bool isPlaying = false;
    std::int32_t musicLength = 0;
    std::uint32_t startTicks = 0;
    std::size_t nextStep = 0;
    std::int64_t position = 0;
};

// A headless run assembled: the console, the virtual clock, the virtual music
// on that clock and the platform over them. Every presented screen goes to
// the frame handler (once given), whose false ends the run as Escape would.
// Music heard out also ends the run: no one is at the keyboard, and a loop waiting
// for music that will never move again (one that ended on no advance, a
// length of 0) would wait forever. The parts are public for the owner to
// read or adjust before the run; they refer to each other, so the run stays
// where it was made.
class HeadlessRun {
public:
    // Receives each presented screen and its music time; false ends the run.
    using FrameHandler = std::function<bool(const CellScreen& cells, std::uint32_t timeMs)>;

    // `steps`, `lengthOverride` and `probe` as VirtualMusicPlayer takes them.
    explicit HeadlessRun(std::vector<std::uint32_t> steps, std::optional<std::int32_t> lengthOverride = std::nullopt,
                         MusicProbe probe = probeVorbis);
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // Hands every screen presented from now on to `handler`.
    void handleFrames(FrameHandler handler);

    HeadlessConsole console;
    VirtualClock clock;
    VirtualMusicPlayer music;
    Platform platform{console, music, clock};
};
