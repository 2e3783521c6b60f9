#pragma once
// The SDL back-end: the music player on SDL2 audio, fed by the Vorbis decoder.
//
// - Opening: the whole Ogg block is checked page by page and opened by the
//   decoder; music of more than two channels is mixed down to stereo; the
//   device runs at the music's rate, 2048 frames a buffer.
// - The device is opened on a thread of its own, so that a sound server that
//   does not answer (stopped, overloaded) never holds the program: until the
//   device is open the music's position runs on the monotonic clock from
//   start(), and the device joins when it can, at the place the listener
//   should be by then. One that never opens leaves the music silent and on
//   time.
// - Position heard: the frames handed to SDL, less the buffer SDL still holds
//   and less what the sound server holds (PulseAudio's own figure for our
//   stream once it reports it, a measured model of its buffering until then),
//   run on with the monotonic clock between callbacks. The end is always
//   heard: music that decodes short is made up with silence.
// - Without a usable device, SDL's dummy driver plays silently in real time.
// - Limits: only a server speaking PulseAudio's protocol tells its latency;
//   with other drivers the position is what was handed to the driver. A
//   server that stalls once the device is open is left behind at close after
//   a second, silenced; one still being reached at close is left behind
//   after a fifth of a second. Either way the player cannot be started again in that process.
// - The driver's messages are kept off the terminal the pictures are on:
//   while the device opens, the standard error stream goes to /dev/null, so a
//   program that reports on it meanwhile writes to a copy of its own.
// Needs: SDL2, libvorbisfile, libpulse (for the latency figure); pthreads.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "contract/platform.h"
#include "platform/sdl/pulse_latency.h"

class VorbisDecoder;

class SdlMusicPlayer : public MusicPlayer {
public:
    static constexpr int kBufferFrames = 2048;
    // The latency the player asks of PulseAudio, through libpulse's own
    // PULSE_LATENCY_MSEC unless the user set it: SDL would ask for one
    // buffer (43 ms), and a loaded machine that stalls the audio thread for
    // longer lets the sink run dry. With 250 ms the server keeps 100 to
    // 190 ms queued, so a stall of 100 ms is not heard; the heard clock takes
    // the server's share away.
    static constexpr int kPulseLatencyMs = 250;
    // What PulseAudio holds of the music, in eighths of the latency asked,
    // until the server tells it: the stream's queue (3/4 of it, refilled a
    // quarter at a time) and the sink's share, which a sink on a timer plays
    // out half full on average. Measured against a null sink.
    static constexpr int kPulseDelayEighths = 7;
    // The rate the device opens at before any music is open.
    static constexpr int kDefaultRate = 48000;
    // How long waitUntilOpen() waits at most.
    static constexpr int kOpenWaitLimitMs = 10000;
    // How long close() waits for the device to close. A sound server that
    // stopped answering holds SDL's audio thread, and closing waits for that
    // thread: past this the device is left behind, silenced, so that the
    // program can still end.
    static constexpr int kCloseWaitMs = 1000;
    // How long close() waits for a device still being opened.
    static constexpr int kOpeningCloseWaitMs = 200;

    SdlMusicPlayer();
    ~SdlMusicPlayer() override;
    SdlMusicPlayer(const SdlMusicPlayer&) = delete;
    SdlMusicPlayer& operator=(const SdlMusicPlayer&) = delete;

    bool initialise(std::string_view appName) override;
    bool open(std::span<const std::uint8_t> data) override;
    void start() override;
    std::int32_t lengthMs() override;
    HeardPosition heard() override;
    void close() override;

    // Waits up to `waitMs` for the device to open (or fail to); true when it
    // is open. The show never waits: this is for tools and tests.
    bool waitUntilOpen(int waitMs);
    // The SDL driver in use ("dummy" when there was no usable device); empty
    // until the device is open.
    std::string driverName() const;
    // True once a close had to leave the device behind; the player cannot be
    // started again in this process.
    static bool deviceLeftBehind();

private:
    struct Music;
    struct Link;
    static void audioCallback(void* link, std::uint8_t* out, int bytes);
    static void deviceThread(std::shared_ptr<Link> link);
    static void joinLocked(Link& link);

    bool initialised = false;
    bool latencyAsked = false;
    PulseLatency serverLatency;
    std::unique_ptr<Music> music;
    // What the device thread and the audio callback share with the player:
    // it outlives this object when a device is left behind.
    std::shared_ptr<Link> link;
};
