/*
 * Implements SoundSystem with waveOut. Each opened stream decodes Ogg Vorbis from a memory block
 * and plays it through eight prepared buffers that a feeding thread keeps filled. The system owns
 * every Stream it opens and hands out raw pointers, which stay usable until close(). play() opens
 * the device and queues the first buffers itself; after that, feed() wakes on the device's event,
 * or after 100 ms, and runs pump(). time() turns the shared frame counts into milliseconds through
 * a WaveClock. When no device opens, or the device fails, it falls back to the millisecond
 * counter, so the reported time still runs to the music's length.
 */
#include "platform/windows/waveout_sound.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/vorbis_decoder.h"
#include "platform/windows/wave_clock.h"

namespace {

// About a third of a second queued at 48 kHz: enough to ride out a slow frame
// of the main loop and the scheduler, short enough to start at once.
constexpr int kBuffers = 8;
constexpr long kBufferFrames = 2048;
constexpr int kFrameBytes = 4;  // 16-bit stereo

}  // namespace

class WaveOutSoundSystem::Stream : public SoundStream {
public:
    // The decoder is declared before clock, so it is already set when clock reads its rate and
    // length here.
    explicit Stream(std::unique_ptr<VorbisDecoder> d)
        : decoder(std::move(d)), clock(decoder->rate(), decoder->lengthMs()) {}
    // Joins the feeder before the buffers it writes are destroyed.
    ~Stream() override { stop(); }

    // Returns false only when the stream is not Idle. A missing device still counts as playing,
    // silently.
    bool play() {
        if (mode != Mode::Idle) return false;
        startTick = GetTickCount();
        if (!openDevice()) {
            mode = Mode::Silent;
            return true;
        }
        mode = Mode::Device;
        // The first pump runs on this thread, before the feeder exists, so the two threads never
        // run pump together.
        pump();
        thread = CreateThread(nullptr, 0, &Stream::feed, this, 0, nullptr);
        if (thread == nullptr) {
            // Nobody to refill the queue: what is queued plays, the clock runs on silently.
            deviceFailed = true;
        }
        return true;
    }

    std::int32_t time() {
        switch (mode) {
            case Mode::Idle: return 0;
            // The unsigned difference stays right across the tick counter's wrap, and WaveClock
            // caps it at the length.
            case Mode::Silent: return clock.silentPosition(GetTickCount() - startTick);
            case Mode::Device: break;
        }
        if (deviceFailed && !drained) {
            // The device stopped taking data: carry on from here on the millisecond clock.
            const std::int32_t at = clock.position(playedFrames(), false);
            mode = Mode::Silent;
            startTick = GetTickCount() - static_cast<DWORD>(at);
            return clock.silentPosition(static_cast<std::uint32_t>(at));
        }
        // Passing drained as ended makes the clock report exactly lengthMs once the last buffer is
        // back, even if fewer frames were decoded than the length announced.
        return clock.position(playedFrames(), drained);
    }

    std::int32_t lengthMs() const { return clock.lengthMs(); }

    // The thread is joined before the device is reset and its headers unprepared, because the
    // feeder still writes them. The event wakes it at once.
    void stop() {
        if (thread != nullptr) {
            stopping = true;
            SetEvent(event);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            thread = nullptr;
        }
        if (wave != nullptr) {
            // waveOutReset returns every queued buffer as done, so all prepared headers can be
            // unprepared before closing.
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

    // Any false return leaves the stream Silent. The auto-reset event, passed with CALLBACK_EVENT,
    // is signalled by the device as buffers finish.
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
        // Each header is tied to its own 8192-byte sample array and prepared once; a failure
        // releases what was opened, through stop().
        for (int i = 0; i < kBuffers; ++i) {
            WAVEHDR& h = headers[static_cast<std::size_t>(i)];
            h = WAVEHDR{};
            h.lpData = reinterpret_cast<LPSTR>(samples[static_cast<std::size_t>(i)].data());
            h.dwBufferLength = kBufferFrames * kFrameBytes;
            if (waveOutPrepareHeader(wave, &h, sizeof h) != MMSYSERR_NOERROR) {
                stop();
                return false;
            }
        }
        return true;
    }

    // Loops until the stream is stopped, drained or failed. The 100 ms timeout bounds the delay if
    // a signal is missed.
    static DWORD WINAPI feed(LPVOID self) {
        auto& s = *static_cast<Stream*>(self);
        while (!s.stopping && !s.drained && !s.deviceFailed) {
            WaitForSingleObject(s.event, 100);
            if (!s.stopping) s.pump();
        }
        return 0;
    }

    // Collects the buffers the device has finished, in the order they were
    // queued, and refills them until the oldest one is still playing.
    void pump() {
        // Walks the ring from next. The first queued slot that is not done ends the pass, so the
        // slots are refilled in play order.
        for (;;) {
            WAVEHDR& h = headers[static_cast<std::size_t>(next)];
            if (queued[static_cast<std::size_t>(next)]) {
                if ((h.dwFlags & WHDR_DONE) == 0) return;
                queued[static_cast<std::size_t>(next)] = false;
                --inFlight;
                // Adds only the buffer's music frames, not its silent padding.
                completedFrames += frames[static_cast<std::size_t>(next)];
            }
            if (!decodeEnded) {
                const long got = decoder->read(samples[static_cast<std::size_t>(next)].data(), kBufferFrames);
                // After the decoder's end, the loop keeps going only to collect the queued
                // buffers.
                if (got <= 0) {
                    decodeEnded = true;
                } else {
                    // The last buffer is padded with silence: the device is given
                    // whole buffers, the clock counts only the music in them.
                    std::fill(samples[static_cast<std::size_t>(next)].begin() + got * 2,
                              samples[static_cast<std::size_t>(next)].end(), std::int16_t{0});
                    // After a failed write the slot stays unqueued. The feeder exits, and time()
                    // moves to the millisecond clock.
                    if (waveOutWrite(wave, &h, sizeof h) != MMSYSERR_NOERROR) {
                        deviceFailed = true;
                        return;
                    }
                    frames[static_cast<std::size_t>(next)] = got;
                    queued[static_cast<std::size_t>(next)] = true;
                    ++inFlight;
                    handedFrames += got;
                }
            }
            next = (next + 1) % kBuffers;
            // The stream is drained only when decoding has ended and no buffer is still queued.
            if (decodeEnded && inFlight == 0) {
                drained = true;
                return;
            }
        }
    }

    // Never more than was handed over, never less than what came back played.
    std::int64_t playedFrames() {
        const std::int64_t handed = handedFrames;
        const std::int64_t completed = completedFrames;
        MMTIME at{};
        at.wType = TIME_SAMPLES;
        // If the device call fails or answers in another format, this starting value makes the
        // result the completed count.
        std::int64_t device = completed;
        if (waveOutGetPosition(wave, &at, sizeof at) == MMSYSERR_NOERROR) {
            if (at.wType == TIME_SAMPLES) device = at.u.sample;
            else if (at.wType == TIME_BYTES) device = at.u.cb / kFrameBytes;
        }
        // With 8192 frames handed and 4096 completed, a device count of 9000 gives 8192 and a
        // count of 3000 gives 4096.
        return std::max(completed, std::min(device, handed));
    }

    std::unique_ptr<VorbisDecoder> decoder;
    WaveClock clock;
    Mode mode = Mode::Idle;
    DWORD startTick = 0;

    HWAVEOUT wave = nullptr;
    HANDLE event = nullptr;
    HANDLE thread = nullptr;
    std::array<std::array<std::int16_t, kBufferFrames * 2>, kBuffers> samples{};
    std::array<WAVEHDR, kBuffers> headers{};
    std::array<long, kBuffers> frames{};
    std::array<bool, kBuffers> queued{};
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

WaveOutSoundSystem::WaveOutSoundSystem() = default;

WaveOutSoundSystem::~WaveOutSoundSystem() { close(); }

// The mix rate, the channel count and the flags are ignored: each stream plays at its own decoded
// rate, in 16-bit stereo.
bool WaveOutSoundSystem::init(int, int, unsigned) {
    // Always ready: a machine without a wave device still gets the presentation.
    return true;
}

// Only memory streams are accepted. The music is the bytes from offset up to length, so length is
// an end position: offset 16 with length 1040 decodes 1024 bytes.
SoundStream* WaveOutSoundSystem::streamOpen(const std::uint8_t* data, unsigned mode, int offset,
                                            std::int32_t length) {
    if ((mode & kStreamFromMemory) == 0 || data == nullptr || offset < 0 || length <= offset)
        return nullptr;
    auto decoder = VorbisDecoder::open(data + offset, static_cast<std::size_t>(length - offset));
    if (!decoder || decoder->rate() <= 0) return nullptr;
    // The system keeps each stream until close(), so the returned pointer stays valid until then.
    streams.push_back(std::make_unique<Stream>(std::move(decoder)));
    return streams.back().get();
}

// The channel is ignored. The stream must be a pointer that streamOpen returned, because it is
// cast to Stream.
bool WaveOutSoundSystem::streamPlay(int, SoundStream* stream) {
    return stream != nullptr && static_cast<Stream*>(stream)->play();
}

std::int32_t WaveOutSoundSystem::streamGetTime(SoundStream* stream) {
    return stream != nullptr ? static_cast<Stream*>(stream)->time() : 0;
}

std::int32_t WaveOutSoundSystem::streamGetLengthMs(SoundStream* stream) {
    return stream != nullptr ? static_cast<Stream*>(stream)->lengthMs() : 0;
}

// Every stream is stopped before any is destroyed. Each destructor's own stop() then finds nothing
// left to release.
void WaveOutSoundSystem::close() {
    for (auto& stream : streams) stream->stop();
    streams.clear();
}
