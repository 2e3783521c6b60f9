/*
 * Decodes Ogg Vorbis music from memory and plays it through waveOut, using a ring of eight
 * prepared buffers that a feeding thread keeps filled. WaveOutPlayer owns at most one Music, and
 * each open() replaces it. start() opens the device and queues the first buffers on the caller's
 * thread; from then on feed() wakes on the device's event, or after 100 ms, and runs pump().
 * heard() reads the shared atomic counts from the caller's thread. When no device opens, or the
 * device later fails, Music switches to Silent and times the music with GetTickCount instead.
 */
#include "platform/windows/waveout_player.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "audio/vorbis_decoder.h"
#include "platform/windows/wave_position.h"

namespace {

// About a third of a second queued at 48 kHz: enough to ride out a slow frame
// of the main loop and the scheduler, short enough to start at once.
constexpr int kBuffers = 8;
// Eight buffers of 2048 frames hold 16384 frames, which is about 341 ms at 48000 frames a second.
constexpr long kBufferFrames = 2048;
constexpr int kFrameBytes = 4;  // 16-bit stereo

}  // namespace

class WaveOutPlayer::Music {
public:
    explicit Music(std::unique_ptr<VorbisDecoder> d) : decoder(std::move(d)) {}
    // stop() joins the feeding thread before the buffers and headers it writes are destroyed.
    ~Music() { stop(); }
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Only an Idle Music starts. startTick is taken before the device opens, so the silent clock
    // counts from this call.
    void start() {
        if (mode != Mode::Idle) return;
        startTick = GetTickCount();
        if (!openDevice()) {
            mode = Mode::Silent;
            return;
        }
        mode = Mode::Device;
        // The first pump runs here, before the feeder exists, so the device has buffers queued at
        // once and the two threads never run pump together.
        pump();
        thread = CreateThread(nullptr, 0, &Music::feed, this, 0, nullptr);
        if (thread == nullptr) {
            // Nobody to refill the queue: what is queued plays, the clock runs on silently.
            deviceFailed = true;
        }
    }

    HeardPosition heard() {
        switch (mode) {
            case Mode::Idle: return HeardPosition{};
            case Mode::Silent: return silentlyHeard();
            case Mode::Device: break;
        }
        const HeardPosition at =
            heardFromFrames(playedFrames(counts()), decoder->rate(), sinceStart(), drained);
        // If the failure is seen at 1500 ms heard, startTick is set 1500 ms back, so the silent
        // clock resumes at 1500 and runs on to lengthMs.
        if (deviceFailed && !drained) {
            // The device stopped taking data: carry on from here on the millisecond clock.
            mode = Mode::Silent;
            startTick = GetTickCount() - static_cast<DWORD>(at.ms);
        }
        return at;
    }

    std::int32_t lengthMs() const { return decoder->lengthMs(); }

    // The thread is joined before waveOutReset and unpreparing, because it still writes the
    // headers. Setting stopping and signalling the event wakes it from its wait at once.
    void stop() {
        if (thread != nullptr) {
            stopping = true;
            SetEvent(event);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
        }
        if (wave != nullptr) {
            // waveOutReset returns every queued buffer as done, so each prepared header can be
            // unprepared before the device closes.
            waveOutReset(wave);
            for (WAVEHDR& h : headers)
                if (h.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(wave, &h, sizeof h);
            waveOutClose(wave);
            wave = nullptr;
        }
        if (event != nullptr) {
            CloseHandle(event);
            event = nullptr;
        }
        mode = Mode::Idle;
    }

private:
    enum class Mode { Idle, Silent, Device };

    // The unsigned subtraction stays right across the tick counter's wrap: from a start of
    // 0xFFFFFFF6 to a tick of 6 it gives 16.
    std::int64_t sinceStart() const { return static_cast<DWORD>(GetTickCount() - startTick); }

    HeardPosition silentlyHeard() const {
        // Silence has no end of its own: it is over when the music would be.
        const std::int64_t elapsed = sinceStart();
        const std::int64_t length = lengthMs();
        // With a length of 180000 and 181000 ms elapsed, this gives 180000 ms and ended.
        return HeardPosition{std::min(elapsed, length), elapsed >= length};
    }

    // Any false return makes start() fall back to Silent. The event is auto-reset and passed with
    // CALLBACK_EVENT, so the device signals it as buffers finish.
    bool openDevice() {
        if (waveOutGetNumDevs() == 0) return false;
        event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        if (event == nullptr) return false;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = static_cast<DWORD>(decoder->rate());
        format.wBitsPerSample = 16;
        format.nBlockAlign = kFrameBytes;
        format.nAvgBytesPerSec = format.nSamplesPerSec * kFrameBytes;
        if (waveOutOpen(&wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event), 0,
                        CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            wave = nullptr;
            return false;
        }
        // Each header points at its own sample array and is prepared once, then reused for every
        // refill: 2048 frames of 4 bytes are 8192 bytes.
        for (std::size_t i = 0; i < kBuffers; ++i) {
            WAVEHDR& h = headers[i];
            h = WAVEHDR{};
            h.lpData = reinterpret_cast<LPSTR>(samples[i].data());
            h.dwBufferLength = kBufferFrames * kFrameBytes;
            if (waveOutPrepareHeader(wave, &h, sizeof h) != MMSYSERR_NOERROR) {
                // stop() unprepares the headers prepared so far and closes the device and the
                // event.
                stop();
                return false;
            }
        }
        return true;
    }

    // Runs until the music is stopped, drained or failed. The 100 ms timeout bounds the delay if a
    // signal is missed.
    static DWORD WINAPI feed(LPVOID self) {
        auto& m = *static_cast<Music*>(self);
        while (!m.stopping && !m.drained && !m.deviceFailed) {
            WaitForSingleObject(m.event, 100);
            if (!m.stopping) m.pump();
        }
        return 0;
    }

    // Collects the buffers the device has finished, in the order they were
    // queued, and refills them until the oldest one is still playing.
    void pump() {
        // Visits the slots in ring order from next. A queued slot that is not yet done ends the
        // pass, so buffers are refilled in the order the device plays them.
        for (;;) {
            const auto slot = static_cast<std::size_t>(next);
            WAVEHDR& h = headers[slot];
            if (queued[slot]) {
                if ((h.dwFlags & WHDR_DONE) == 0) return;
                queued[slot] = false;
                --inFlight;
                // Only the buffer's music frames are counted, never its silent padding.
                completedFrames += frames[slot];
            }
            if (!decodeEnded) {
                const long got = decoder->read(samples[slot].data(), kBufferFrames);
                // Once decoding has ended, the slots are still visited so that the remaining
                // queued buffers are collected.
                if (got <= 0) {
                    decodeEnded = true;
                } else {
                    // The last buffer is padded with silence: the device is given
                    // whole buffers, the position counts only the music in them.
                    std::fill(samples[slot].begin() + got * 2, samples[slot].end(), std::int16_t{0});
                    // On a failed write the slot stays unqueued and next does not advance. The
                    // feeder then exits, and heard() switches to Silent.
                    if (waveOutWrite(wave, &h, sizeof h) != MMSYSERR_NOERROR) {
                        deviceFailed = true;
                        return;
                    }
                    frames[slot] = got;
                    queued[slot] = true;
                    ++inFlight;
                    handedFrames += got;
                }
            }
            next = (next + 1) % kBuffers;
            // The music is drained only when decoding has ended and every queued buffer has come
            // back done.
            if (decodeEnded && inFlight == 0) {
                drained = true;
                return;
            }
        }
    }

    // The device may answer in samples or in bytes: at 4 bytes a frame, 8192 bytes are 2048
    // frames. A failed call or another format leaves device empty, and playedFrames then uses
    // completed.
    WaveCounts counts() {
        WaveCounts c;
        c.handed = handedFrames;
        c.completed = completedFrames;
        MMTIME at{};
        at.wType = TIME_SAMPLES;
        if (waveOutGetPosition(wave, &at, sizeof at) == MMSYSERR_NOERROR) {
            if (at.wType == TIME_SAMPLES) c.device = at.u.sample;
            else if (at.wType == TIME_BYTES) c.device = at.u.cb / kFrameBytes;
        }
        return c;
    }

    std::unique_ptr<VorbisDecoder> decoder;
    Mode mode = Mode::Idle;
    DWORD startTick = 0;

    HWAVEOUT wave = nullptr;
    HANDLE event = nullptr;
    HANDLE thread = nullptr;
    // Each buffer holds kBufferFrames*2 samples, with left and right interleaved.
    std::array<std::array<std::int16_t, kBufferFrames * 2>, kBuffers> samples{};
    std::array<WAVEHDR, kBuffers> headers{};
    std::array<long, kBuffers> frames{};
    std::array<bool, kBuffers> queued{};
    // The ring index of the oldest queued slot, or of the next slot to fill.
    int next = 0;
    int inFlight = 0;
    bool decodeEnded = false;

    // Shared between the feeding thread and the caller's thread.
    std::atomic<std::int64_t> handedFrames{0};
    std::atomic<std::int64_t> completedFrames{0};
    std::atomic<bool> drained{false};
    std::atomic<bool> deviceFailed{false};
    std::atomic<bool> stopping{false};
};

WaveOutPlayer::WaveOutPlayer() = default;

WaveOutPlayer::~WaveOutPlayer() { close(); }

bool WaveOutPlayer::initialise(std::string_view) { return true; }

// close() runs first, so after a failed open there is no music: lengthMs then answers 0 and heard
// an empty position.
bool WaveOutPlayer::open(std::span<const std::uint8_t> data) {
    close();
    auto decoder = VorbisDecoder::open(data.data(), data.size());
    // A decoder with a non-positive rate is refused, because the device format and the position
    // are built from that rate.
    if (!decoder || decoder->rate() <= 0) return false;
    music = std::make_unique<Music>(std::move(decoder));
    return true;
}

void WaveOutPlayer::start() {
    if (music) music->start();
}

std::int32_t WaveOutPlayer::lengthMs() { return music ? music->lengthMs() : 0; }

HeardPosition WaveOutPlayer::heard() { return music ? music->heard() : HeardPosition{}; }

// Destroying Music runs stop(), which joins the feeder and closes the device.
void WaveOutPlayer::close() { music.reset(); }
