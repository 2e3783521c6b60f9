#include "platform/sdl/sdl_sound.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

// The audio callback's view: the music it plays, under a gate that only
// close() and start() take besides the callback, each for a moment.
struct SdlMusicPlayer::Link {
    std::timed_mutex gate;
    Music* playing = nullptr;
    bool silenced = false;  // the device was left behind: touch no music again
};

namespace {
std::atomic<bool> gDeviceLeftBehind{false};
}

bool SdlMusicPlayer::deviceLeftBehind() { return gDeviceLeftBehind; }

struct SdlMusicPlayer::Music {
    Music(std::unique_ptr<VorbisDecoder> d, int rate, std::int64_t frames, std::int64_t delay)
        : decoder(std::move(d)), fed(rate, frames, delay), shown(rate, frames, delay) {}
    // The callback's side: the decoder and the clock it feeds.
    std::unique_ptr<VorbisDecoder> decoder;
    HeardClock fed;
    bool decoderDone = false;
    ProgressMailbox mailbox;
    // The main thread's side: the clock it reads the position from.
    HeardClock shown;
    bool started = false;
};

SdlMusicPlayer::SdlMusicPlayer() = default;

SdlMusicPlayer::~SdlMusicPlayer() {
    close();
    delete link;  // null when a device was left behind with it
}

const char* SdlMusicPlayer::driverName() const {
    if (!initialised) return "";
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr ? name : "";
}

bool SdlMusicPlayer::initialise(std::string_view appName) {
    if (initialised) return true;
    // SDL may still be busy closing a device some thread is stuck on.
    if (gDeviceLeftBehind) return false;
    if (link == nullptr) link = new Link;
    SDL_LogSetOutputFunction(discardLog, nullptr);
    // The terminal back-end owns the signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const std::string name(appName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, name.c_str());
    serverLatency.setAppName(name);
    QuietStderr quiet;
    // With no usable device, play silently and on time with the dummy driver.
    for (const char* driver : {static_cast<const char*>(nullptr), "dummy"}) {
        if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
        initialised = true;
        if (openDevice(kDefaultRate)) {
            quietAlsa();
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
            return true;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised = false;
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return false;
}

bool SdlMusicPlayer::openDevice(int rate) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = audioCallback;
    want.userdata = link;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants, and the
    // callback always sees 16-bit stereo at the music's own rate.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) return false;
    deviceRate = rate;
    // The sound server's share; other drivers' is not known, and the dummy
    // driver's is none.
    const char* driver = SDL_GetCurrentAudioDriver();
    onPulse = driver != nullptr && std::strcmp(driver, "pulseaudio") == 0;
    deviceDelay = onPulse ? std::int64_t{have.samples} * kPulseDelayEighths / 8 : 0;
    return true;
}

void SdlMusicPlayer::closeDevice() {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    deviceRate = 0;
    onPulse = false;
    deviceDelay = 0;
}

bool SdlMusicPlayer::open(std::span<const std::uint8_t> data) {
    // One music per player, replaced only while it is silent.
    if (!initialised || data.empty() || link->playing != nullptr) return false;
    auto decoder = VorbisDecoder::open(data.data(), data.size());
    if (!decoder) return false;
    music.reset();
    const int rate = decoder->rate();
    if (rate != deviceRate) {
        // The device runs at the music's own rate; SDL resamples for the hardware.
        QuietStderr quiet;
        closeDevice();
        if (!openDevice(rate)) return false;
    }
    const std::int64_t frames = decoder->totalFrames();
    music = std::make_unique<Music>(std::move(decoder), rate, frames, deviceDelay);
    return true;
}

void SdlMusicPlayer::start() {
    if (music == nullptr || device == 0 || music->started) return;
    {
        std::lock_guard<std::timed_mutex> lock(link->gate);
        music->started = true;
        link->playing = music.get();
    }
    SDL_PauseAudioDevice(device, 0);
    if (onPulse) serverLatency.start();
}

void SdlMusicPlayer::audioCallback(void* linkPointer, std::uint8_t* out, int bytes) {
    auto* link = static_cast<Link*>(linkPointer);
    std::lock_guard<std::timed_mutex> lock(link->gate);
    const long frames = bytes / 4;
    long written = 0;
    Music* m = link->silenced ? nullptr : link->playing;
    if (m != nullptr && !m->decoderDone) {
        auto* pcm = reinterpret_cast<std::int16_t*>(out);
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
    if (music == nullptr) return {};
    music->shown.setProgress(music->mailbox.read());
    if (const std::int64_t us = serverLatency.latencyUs(); us >= 0)
        music->shown.setDelay(us * deviceRate / 1000000);
    return music->shown.heard(monotonicUs());
}

std::int32_t SdlMusicPlayer::lengthMs() { return music != nullptr ? music->decoder->lengthMs() : 0; }

void SdlMusicPlayer::close() {
    serverLatency.stop();
    if (!initialised) return;
    Music* playing = link->playing;
    if (device != 0 && playing != nullptr) {
        const HeardClock::Progress progress = playing->mailbox.read();
        playing->shown.setProgress(progress);
        if (playing->shown.allHandedOver()) {
            // Let the device play out what it holds, which should be heard
            // within two buffers and the server's share.
            const std::int64_t frames = 2 * kBufferFrames + deviceDelay;
            const std::int64_t until = progress.endUs + frames * 1000000 / deviceRate;
            while (!playing->shown.heard(monotonicUs()).ended && monotonicUs() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // SDL closes on a thread of its own, so that a device that never lets go
    // cannot hold the program.
    struct Closing {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto closing = std::make_shared<Closing>();
    const std::uint32_t closingDevice = device;
    std::thread([closing, closingDevice] {
        if (closingDevice != 0) {
            SDL_PauseAudioDevice(closingDevice, 1);
            SDL_CloseAudioDevice(closingDevice);
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard<std::mutex> lock(closing->mutex);
        closing->finished = true;
        closing->done.notify_all();
    }).detach();
    bool closed = false;
    {
        std::unique_lock<std::mutex> lock(closing->mutex);
        closed = closing->done.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                                        [&closing] { return closing->finished; });
    }
    device = 0;
    deviceRate = 0;
    initialised = false;
    if (closed) {
        link->playing = nullptr;
        music.reset();
        return;
    }
    // Left behind: should the device ever call back, it finds no music. The
    // link stays for it; the music goes unless the callback is stuck inside
    // it, which a decoder never is for long.
    gDeviceLeftBehind = true;
    if (link->gate.try_lock_for(std::chrono::milliseconds(200))) {
        link->silenced = true;
        link->playing = nullptr;
        link->gate.unlock();
        music.reset();
    } else {
        (void)music.release();
    }
    link = nullptr;
}
