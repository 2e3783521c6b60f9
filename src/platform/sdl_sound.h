#pragma once
// The sound library stand-in: SDL2 audio output fed by the Vorbis decoder.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/platform.h"

class VorbisDecoder;

// The play position of a stream, from the frames the audio callback has
// handed to the device and the monotonic time of each hand-over. Pure: the
// sound system guards it and feeds it the times.
//
// Within a callback period the position runs on with the clock from the frames
// handed over before that callback, but never past the frames handed over so
// far, never backwards, and in 10 ms steps: the scenes advance in 10 ms ticks,
// and a finer clock would only multiply frames for the terminal. Frames are
// counted up to the stream's total even when the data decodes short, so the
// position always reaches the length, exactly.
class PlaybackClock {
public:
    // What the callbacks have handed over so far; copied whole between threads.
    struct Progress {
        std::int64_t handed = 0;    // frames counted so far, at most the total
        std::int64_t anchored = 0;  // frames counted before the latest callback
        std::int64_t anchorUs = -1; // time of the latest callback; -1 before the first
        std::int64_t endUs = -1;    // time of the callback that handed over the last frame
    };

    PlaybackClock(int rate, std::int64_t totalFrames);

    // A callback handed `frames` more frames (music or silence) at `nowUs`.
    void handOver(std::int64_t frames, std::int64_t nowUs);
    // The position in milliseconds at `nowUs`.
    std::int32_t positionMs(std::int64_t nowUs);
    // totalFrames * 1000 / rate, the same formula as the position's.
    std::int32_t lengthMs() const;

    const Progress& progress() const { return state; }
    // Takes over the progress seen by another copy of this clock (the one the
    // audio thread feeds); the reported position still never goes back.
    void setProgress(const Progress& progress) { state = progress; }
    bool allHandedOver() const { return state.handed >= total; }

private:
    std::int64_t framesToMs(std::int64_t frames) const;

    int rate;
    std::int64_t total;
    Progress state;
    std::int32_t last = 0;  // the last position reported
};

// A single-writer sequence lock for the clock's progress: the audio callback
// never waits for the main thread, which may be descheduled at any moment on a
// busy machine.
class ProgressMailbox {
public:
    void publish(const PlaybackClock::Progress& progress);  // the one writer
    PlaybackClock::Progress read() const;                  // any reader

private:
    std::atomic<std::uint64_t> sequence{0};
    std::atomic<std::int64_t> handed{0}, anchored{0}, anchorUs{-1}, endUs{-1};
};

class SdlSoundSystem : public SoundSystem {
public:
    static constexpr int kBufferFrames = 2048;
    // How long close() waits for the device to close. A sound server that
    // stopped answering holds SDL's audio thread, and closing waits for that
    // thread: past this the device is left behind, silenced, so that the
    // program can still end.
    static constexpr int kCloseWaitMs = 1000;

    SdlSoundSystem();
    ~SdlSoundSystem() override;
    SdlSoundSystem(const SdlSoundSystem&) = delete;
    SdlSoundSystem& operator=(const SdlSoundSystem&) = delete;

    bool init(int mixRate, int maxSoftwareChannels, unsigned flags) override;
    SoundStream* streamOpen(const std::uint8_t* data, unsigned mode, int offset,
                            std::int32_t length) override;
    bool streamPlay(int channel, SoundStream* stream) override;
    std::int32_t streamGetTime(SoundStream* stream) override;
    std::int32_t streamGetLengthMs(SoundStream* stream) override;
    void close() override;

    // The SDL driver in use ("dummy" when there was no usable device); empty
    // before init.
    const char* driverName() const;
    // True once a close had to leave the device behind; the sound library
    // cannot be started again in this process.
    static bool deviceLeftBehind();

private:
    struct Stream;
    struct Link;
    static void audioCallback(void* link, std::uint8_t* out, int bytes);
    bool openDevice(int rate);
    void closeDevice();
    Stream* find(SoundStream* stream);

    bool initialised = false;
    std::uint32_t device = 0;
    int deviceRate = 0;
    std::vector<std::unique_ptr<Stream>> streams;
    // What the audio callback reaches, behind a gate of its own: it outlives
    // this object when a device is left behind.
    Link* link = nullptr;
};
