#include "platform/sdl/sdl_sound.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "audio/vorbis_decoder.h"
#include "platform/sdl/heard_clock.h"
#include "platform/sdl/progress_mailbox.h"

namespace {

std::int64_t monotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void discardLog(void*, int, SDL_LogPriority, const char*) {}

extern "C" void discardAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The audio back-ends print straight to the standard error stream, which is
// the terminal the presentation draws on: while the drivers start, it goes to
// /dev/null instead.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved >= 0) {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved = -1;
};

// SDL's ALSA driver lets the library report underruns on stderr while the
// music plays; when SDL has loaded the library, give it a handler that drops them.
void quietAlsa() {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set(discardAlsaError);
    ::dlclose(alsa);
}

}  // namespace

// What the player, its device thread and the audio callback share. The
// device thread holds it as long as it runs, so it outlives a player that
// left the thread behind; the callback reaches it only while the thread
// keeps a device open.
struct SdlMusicPlayer::Link {
    // What the player and the device thread tell each other.
    std::mutex mutex;
    std::condition_variable changed;
    int wantedRate = kDefaultRate;  // the music's rate, once open() knows it
    bool closing = false;           // the player asks the thread to close and end
    bool opened = false;            // the first opening is over, device or none
    bool opening = false;           // the thread is in SDL, reaching the device
    bool finished = false;          // the thread closed everything and ended
    bool sdlUp = false;             // SDL's audio subsystem is initialised
    std::uint32_t device = 0;
    int deviceRate = 0;
    bool onPulse = false;
    std::int64_t deviceDelay = 0;   // frames the sound server holds, as far as known
    std::string driver;
    Music* waiting = nullptr;       // started, for the device to join

    // The audio callback's view, behind a gate of its own that the join and
    // close take besides the callback, each for a moment.
    std::timed_mutex gate;
    Music* playing = nullptr;
    bool silenced = false;  // the device was left behind: touch no music again
};

namespace {
std::atomic<bool> gDeviceLeftBehind{false};
}

bool SdlMusicPlayer::deviceLeftBehind() { return gDeviceLeftBehind; }

struct SdlMusicPlayer::Music {
    Music(std::unique_ptr<VorbisDecoder> d, int sampleRate, std::int64_t frames)
        : decoder(std::move(d)), rate(sampleRate), fed(sampleRate, frames), shown(sampleRate, frames) {}
    // The callback's side: the decoder and the clock it feeds.
    std::unique_ptr<VorbisDecoder> decoder;
    const int rate;
    HeardClock fed;
    bool decoderDone = false;
    // Set before the device joins: the start, when the device joined after
    // it, for the first callback to catch up with.
    std::int64_t lateFromUs = -1;
    bool caughtUp = false;
    ProgressMailbox mailbox;
    // Set at the join, before `joined`.
    std::int64_t modelDelay = 0;
    bool onPulse = false;
    std::atomic<bool> joined{false};
    // The main thread's side: the clock it reads the position from.
    HeardClock shown;
    bool started = false;
    std::int64_t startUs = -1;
};

namespace {

// Opens SDL's audio and a device at `rate`, on the driver SDL picks, else on
// the dummy one, which plays silently in real time. Zero when neither opens.
std::uint32_t openFirstDevice(SDL_AudioSpec& want, SDL_AudioSpec& have) {
    for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
        if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
        // No changes allowed: SDL converts to whatever the hardware wants, and
        // the callback always sees 16-bit stereo at the music's own rate.
        if (const std::uint32_t device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); device != 0) {
            quietAlsa();
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
            return device;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return 0;
}

// The latency asked of PulseAudio in milliseconds: the user's own setting
// where there is one.
int pulseLatencyMs() {
    const char* set = std::getenv("PULSE_LATENCY_MSEC");
    const int ms = set != nullptr ? std::atoi(set) : 0;
    return ms > 0 ? ms : SdlMusicPlayer::kPulseLatencyMs;
}

// Sets the latency for every stream of this process before SDL makes one:
// SDL has no setting of its own for it. Once, before any thread of ours that
// reads the environment runs.
void askPulseLatency() {
    static const bool asked = [] {
        const std::string ms = std::to_string(SdlMusicPlayer::kPulseLatencyMs);
        return ::setenv("PULSE_LATENCY_MSEC", ms.c_str(), 0) == 0;
    }();
    (void)asked;
}

}  // namespace

// The one thread that calls SDL's audio functions that may wait on a sound
// server: initialising, opening, closing. It opens a device at once, opens it
// again at the music's rate, joins the started music to it, and closes it all
// when the player asks.
void SdlMusicPlayer::deviceThread(std::shared_ptr<Link> link) {
    std::unique_lock<std::mutex> lock(link->mutex);
    for (;;) {
        if (link->closing) break;
        const int rate = link->wantedRate;
        if (!link->opened || (link->device != 0 && link->deviceRate != rate)) {
            const bool first = !link->opened;
            const std::uint32_t old = link->device;
            link->device = 0;
            link->opening = true;
            lock.unlock();
            SDL_AudioSpec want{};
            want.freq = rate;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = kBufferFrames;
            want.callback = audioCallback;
            want.userdata = link.get();
            SDL_AudioSpec have{};
            std::uint32_t device = 0;
            {
                // A server that does not answer holds the thread here.
                QuietStderr quiet;
                if (first) {
                    device = openFirstDevice(want, have);
                } else {
                    SDL_CloseAudioDevice(old);
                    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
                }
            }
            const char* driver = SDL_GetCurrentAudioDriver();
            lock.lock();
            link->opening = false;
            link->opened = true;
            link->sdlUp = link->sdlUp || device != 0;
            link->device = device;
            link->deviceRate = device != 0 ? rate : 0;
            link->driver = device != 0 && driver != nullptr ? driver : "";
            // The sound server's share; other drivers' is not known, and the
            // dummy driver's is none.
            link->onPulse = link->driver == "pulseaudio";
            link->deviceDelay =
                link->onPulse ? std::int64_t{pulseLatencyMs()} * rate / 1000 * kPulseDelayEighths / 8 : 0;
            link->changed.notify_all();
            continue;
        }
        joinLocked(*link);
        link->changed.wait(lock);
    }
    const std::uint32_t device = link->device;
    const bool sdlUp = link->sdlUp;
    link->device = 0;
    lock.unlock();
    if (device != 0) {
        SDL_PauseAudioDevice(device, 1);
        SDL_CloseAudioDevice(device);
    }
    if (sdlUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL keeps per-thread state (its error text) that only its own threads
    // free on their way out; this one is ours.
    SDL_TLSCleanup();
    lock.lock();
    link->finished = true;
    link->changed.notify_all();
}

// Called with the link's mutex held, by whichever thread sees first that the
// music is started and a device at its rate is open.
void SdlMusicPlayer::joinLocked(Link& link) {
    Music* m = link.waiting;
    if (m == nullptr || link.device == 0 || link.deviceRate != m->rate) return;
    {
        std::lock_guard<std::timed_mutex> gate(link.gate);
        m->fed.setDelay(link.deviceDelay);
        m->modelDelay = link.deviceDelay;
        m->onPulse = link.onPulse;
        link.playing = m;
    }
    m->joined.store(true, std::memory_order_release);
    link.waiting = nullptr;
    SDL_PauseAudioDevice(link.device, 0);
}

SdlMusicPlayer::SdlMusicPlayer() = default;

SdlMusicPlayer::~SdlMusicPlayer() { close(); }

std::string SdlMusicPlayer::driverName() const {
    if (!link) return "";
    std::lock_guard<std::mutex> lock(link->mutex);
    return link->driver;
}

bool SdlMusicPlayer::initialise(std::string_view appName) {
    if (initialised) return true;
    // SDL may still be busy closing a device some thread is stuck on.
    if (gDeviceLeftBehind) return false;
    SDL_LogSetOutputFunction(discardLog, nullptr);
    // The terminal back-end owns the signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const std::string name(appName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, name.c_str());
    serverLatency.setAppName(name);
    askPulseLatency();
    link = std::make_shared<Link>();
    std::thread(deviceThread, link).detach();
    initialised = true;
    latencyAsked = false;
    return true;
}

bool SdlMusicPlayer::waitUntilOpen(int waitMs) {
    if (!link) return false;
    std::unique_lock<std::mutex> lock(link->mutex);
    link->changed.wait_for(lock, std::chrono::milliseconds(std::clamp(waitMs, 0, kOpenWaitLimitMs)),
                           [this] { return link->opened && !link->opening && link->deviceRate == link->wantedRate; });
    return link->device != 0;
}

bool SdlMusicPlayer::open(std::span<const std::uint8_t> data) {
    // One music per player, replaced only while it is silent.
    if (!initialised || data.empty() || (music != nullptr && music->started)) return false;
    auto decoder = VorbisDecoder::open(data.data(), data.size());
    if (!decoder) return false;
    const int rate = decoder->rate();
    const std::int64_t frames = decoder->totalFrames();
    music = std::make_unique<Music>(std::move(decoder), rate, frames);
    // The device runs at the music's own rate; SDL resamples for the hardware.
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->wantedRate != rate) {
        link->wantedRate = rate;
        link->changed.notify_all();
    }
    return true;
}

void SdlMusicPlayer::start() {
    if (music == nullptr || music->started) return;
    music->started = true;
    music->startUs = monotonicUs();
    std::lock_guard<std::mutex> lock(link->mutex);
    const bool ready = link->device != 0 && link->deviceRate == music->rate && !link->opening;
    // A device not open yet joins when it can, where the music is by then.
    if (!ready) music->lateFromUs = music->startUs;
    link->waiting = music.get();
    if (ready) {
        joinLocked(*link);
    } else {
        link->changed.notify_all();
    }
}

void SdlMusicPlayer::audioCallback(void* linkPointer, std::uint8_t* out, int bytes) {
    auto* link = static_cast<Link*>(linkPointer);
    std::lock_guard<std::timed_mutex> lock(link->gate);
    const long frames = bytes / 4;
    long written = 0;
    Music* m = link->silenced ? nullptr : link->playing;
    auto* pcm = reinterpret_cast<std::int16_t*>(out);
    if (m != nullptr && m->lateFromUs >= 0 && !m->caughtUp) {
        // Joined after the start: skip what the listener would have heard by
        // now, and what the server will hold, decoding into this buffer (far
        // faster than it plays) until the skip has caught up with the clock.
        std::int64_t skipped = 0;
        std::int64_t target = 0;
        for (;;) {
            target = (monotonicUs() - m->lateFromUs) * m->rate / 1000000 + m->modelDelay;
            if (skipped >= target || m->decoderDone) break;
            const long got = m->decoder->read(pcm, static_cast<long>(std::min<std::int64_t>(frames, target - skipped)));
            if (got <= 0) m->decoderDone = true;
            skipped += std::max(got, 0L);
        }
        m->fed.skipTo(target);
        m->caughtUp = true;
    }
    if (m != nullptr && !m->decoderDone) {
        while (written < frames) {
            const long got = m->decoder->read(pcm + written * 2, frames - written);
            if (got <= 0) {
                m->decoderDone = true;
                break;
            }
            written += got;
        }
    }
    std::memset(out + written * 4, 0, static_cast<std::size_t>(bytes - written * 4));
    // Silence after a short decode counts too, so that the end is heard.
    if (m != nullptr) {
        m->fed.handOver(frames, monotonicUs());
        m->mailbox.publish(m->fed.progress());
    }
}

HeardPosition SdlMusicPlayer::heard() {
    if (music == nullptr || !music->started) return {};
    const HeardClock::Progress progress = music->mailbox.read();
    if (progress.anchorUs < 0 && music->lateFromUs >= 0) {
        // No device yet: the music runs on the monotonic clock.
        const std::int64_t frames = (monotonicUs() - music->startUs) * music->rate / 1000000;
        return {frames * 1000 / music->rate, frames >= music->decoder->totalFrames()};
    }
    music->shown.setProgress(progress);
    if (music->joined.load(std::memory_order_acquire)) {
        if (music->onPulse && !latencyAsked) {
            latencyAsked = true;
            serverLatency.start();
        }
        const std::int64_t us = serverLatency.latencyUs();
        music->shown.setDelay(us >= 0 ? us * music->rate / 1000000 : music->modelDelay);
    }
    return music->shown.heard(monotonicUs());
}

std::int32_t SdlMusicPlayer::lengthMs() { return music != nullptr ? music->decoder->lengthMs() : 0; }

void SdlMusicPlayer::close() {
    serverLatency.stop();
    latencyAsked = false;
    if (!initialised) return;
    Music* playing = music != nullptr && music->joined.load(std::memory_order_acquire) ? music.get() : nullptr;
    if (playing != nullptr) {
        const HeardClock::Progress progress = playing->mailbox.read();
        playing->shown.setProgress(progress);
        if (playing->shown.allHandedOver()) {
            // Let the device play out what it holds, which should be heard
            // within two buffers and the server's share.
            const std::int64_t frames = 2 * kBufferFrames + playing->modelDelay;
            const std::int64_t until = progress.endUs + frames * 1000000 / playing->rate;
            while (!playing->shown.heard(monotonicUs()).ended && monotonicUs() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The device thread closes, so that a device that never lets go, or a
    // server still being reached, cannot hold the program.
    bool closed = false;
    {
        std::unique_lock<std::mutex> lock(link->mutex);
        link->closing = true;
        link->waiting = nullptr;
        link->changed.notify_all();
        // A server still being reached may never answer: it gets a moment.
        const int waitMs = link->opening ? kOpeningCloseWaitMs : kCloseWaitMs;
        closed = link->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return link->finished; });
    }
    initialised = false;
    if (closed) {
        link->playing = nullptr;
        link.reset();
        music.reset();
        return;
    }
    // Left behind: should the device ever call back, it finds no music. The
    // link stays with the thread; the music goes unless the callback is stuck
    // inside it, which a decoder never is for long.
    gDeviceLeftBehind = true;
    if (link->gate.try_lock_for(std::chrono::milliseconds(200))) {
        link->silenced = true;
        link->playing = nullptr;
        link->gate.unlock();
        music.reset();
    } else {
        (void)music.release();
    }
    link.reset();
}
