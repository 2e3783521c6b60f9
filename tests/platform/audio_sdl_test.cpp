// The music player on SDL's dummy driver: the fallback when there is no
// usable device, opening from memory, and a position heard that runs to the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio_fixtures.h"
#include "audio/vorbis_decoder.h"
#include "platform/sdl/sdl_sound.h"

namespace {

using namespace audio_fixtures;

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) saved = old, had = true;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had)
            ::setenv(name.c_str(), saved.c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

private:
    std::string name, saved;
    bool had = false;
};

TEST(SdlMusicPlayer, FallsBackToSilenceQuietly) {
    // No server behind this socket, and no sound card in the test machines.
    const ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    for (const char* driver : {"pulseaudio", "alsa", "nosuchdriver"}) {
        SCOPED_TRACE(driver);
        const ScopedEnv env("SDL_AUDIODRIVER", driver);
        SdlMusicPlayer sound;
        testing::internal::CaptureStderr();
        const bool ready = sound.initialise("test");
        sound.waitUntilOpen(5000);
        const std::string noise = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ready);
        if (std::string(driver) != "alsa") {
            EXPECT_EQ(sound.driverName(), "dummy");
        }
        EXPECT_EQ(noise, "");
        sound.close();
    }
}

TEST(SdlMusicPlayer, OpensOnlyWholeVorbisFromMemory) {
    const ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    const Bytes good = encoded(4800, 2, 48000);
    const Bytes cut(good.begin(), good.end() - 10);
    const Bytes text{'n', 'o', 't', ' ', 'o', 'g', 'g'};
    SdlMusicPlayer sound;
    EXPECT_FALSE(sound.open(good)) << "before initialise";
    ASSERT_TRUE(sound.initialise("test"));
    ASSERT_TRUE(sound.waitUntilOpen(5000));
    struct Case {
        const char* name;
        std::span<const std::uint8_t> data;
        bool opens;
    };
    const Case cases[] = {
        {"whole", good, true},
        {"empty", std::span(good).first(0), false},
        {"short of the block", std::span(good).first(good.size() - 1), false},
        {"truncated", cut, false},
        {"not vorbis", text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sound.open(c.data), c.opens);
        if (c.opens) {
            EXPECT_EQ(sound.lengthMs(), 100);
            EXPECT_EQ(sound.heard().ms, 0);
            EXPECT_FALSE(sound.heard().ended);
        }
    }
    sound.close();
}

struct Heard {
    std::int64_t atMs;  // since start()
    HeardPosition position;
};

// Plays to the end and returns every position heard on the way.
std::vector<Heard> playThrough(SdlMusicPlayer& sound) {
    std::vector<Heard> seen;
    const auto begin = std::chrono::steady_clock::now();
    const auto giveUp = begin + std::chrono::seconds(20);
    const auto sinceStart = [&begin] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
            .count();
    };
    sound.start();
    seen.push_back({sinceStart(), sound.heard()});
    while (!seen.back().position.ended && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen.push_back({sinceStart(), sound.heard()});
    }
    return seen;
}

TEST(SdlMusicPlayer, HeardRunsSmoothlyToTheEnd) {
    const ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    const Bytes whole = encoded(48000 / 2 + 21, 2, 48000);  // 500 ms and a bit
    const Bytes holed = withHole(encoded(3 * 48000, 2, 48000));  // decodes short
    struct Case {
        const char* name;
        const Bytes* data;
        std::int32_t length;
    };
    for (const Case& c : {Case{"whole", &whole, 500}, Case{"with a hole", &holed, 3000}}) {
        SCOPED_TRACE(c.name);
        SdlMusicPlayer sound;
        ASSERT_TRUE(sound.initialise("test"));
        ASSERT_TRUE(sound.open(*c.data));
        ASSERT_TRUE(sound.waitUntilOpen(5000));
        ASSERT_EQ(sound.lengthMs(), c.length);
        const std::vector<Heard> seen = playThrough(sound);
        ASSERT_TRUE(seen.back().position.ended) << "never ended";
        EXPECT_EQ(seen.front().position.ms, 0);
        EXPECT_GE(seen.back().position.ms, c.length);
        // The dummy device plays in real time: the end is not heard early.
        EXPECT_GE(seen.back().atMs, c.length - 50);
        std::size_t distinct = 0;
        for (std::size_t i = 1; i < seen.size(); ++i) {
            ASSERT_GE(seen[i].position.ms, seen[i - 1].position.ms) << "at " << i;
            distinct += seen[i].position.ms / 10 != seen[i - 1].position.ms / 10;
        }
        // Smoothed between callbacks: finer steps than one 2048-frame buffer (42 ms).
        EXPECT_GT(distinct, static_cast<std::size_t>(c.length / 43) + 1);
        EXPECT_TRUE(sound.heard().ended);
        sound.close();
    }
}

// Runs `body` in a child process, since a device that never lets go keeps
// SDL busy for good; the child's exit code is what the body returned, -1
// when it did not end within 20 s.
int inChild(int (*body)(const std::string& fifo, const Bytes& music), const std::string& fifo,
            const Bytes& music) {
    const pid_t child = ::fork();
    if (child == 0) _exit(body(fifo, music));
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

int closeStuck(const std::string& fifo, const Bytes& music) {
    // The read end, never read: the writer stops once the pipe is full.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    SdlMusicPlayer sound;
    if (reader < 0 || !sound.initialise("test") || !sound.waitUntilOpen(5000) || sound.driverName() != "disk")
        return 10;
    Bytes data = music;
    if (!sound.open(data)) return 11;
    sound.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the pipe fills
    const auto start = std::chrono::steady_clock::now();
    sound.close();
    const auto took = std::chrono::steady_clock::now() - start;
    // The block goes; a callback that still came would read freed memory
    // (and, under the sanitizers, be reported).
    std::fill(data.begin(), data.end(), 0);
    data.clear();
    data.shrink_to_fit();
    if (took > std::chrono::milliseconds(SdlMusicPlayer::kCloseWaitMs + 500)) return 12;
    if (!SdlMusicPlayer::deviceLeftBehind()) return 13;
    if (sound.initialise("test")) return 14;  // SDL is still busy closing
    return 0;
}

}  // namespace

// A device whose output stopped moving (a sound server that stopped
// answering) holds SDL's audio thread, and closing waits for that thread:
// close() leaves it behind after its deadline, and the music it played is
// never touched again. SDL's file-writing driver writes into a FIFO nobody
// reads to play such a device. In a child process, since SDL stays busy.
TEST(SdlMusicPlayer, CloseLeavesAStuckDeviceBehindInTime) {
    const std::string fifo = testing::TempDir() + "pw_stuck_device_" + std::to_string(::getpid());
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int status = inChild(closeStuck, fifo, encoded(10 * 48000, 2, 48000));
    std::remove(fifo.c_str());
    EXPECT_EQ(status, 0) << "-1: close() never returned";
}

namespace {

// SDL's file-writing driver on a FIFO that nobody reads yet: its open waits
// for a reader, as a sound server that does not answer holds a connection.
std::string slowDevice() {
    const std::string fifo = testing::TempDir() + "pw_slow_device_" + std::to_string(::getpid());
    std::remove(fifo.c_str());
    if (::mkfifo(fifo.c_str(), 0600) != 0) return "";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    return fifo;
}

std::int64_t msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

int joinLate(const std::string& fifo, const Bytes& music) {
    SdlMusicPlayer sound;
    if (!sound.initialise("test") || !sound.open(music)) return 10;
    if (sound.waitUntilOpen(100)) return 11;  // nobody reads: still opening
    sound.start();
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (sound.heard().ms <= 0) return 12;  // the music runs on the clock meanwhile
    // A reader lets the device open; the first sound it plays is kept (a
    // paused device plays silence before it).
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) return 13;
    std::vector<std::int16_t> first;
    std::int16_t sample = 0;
    while (first.size() < 512 && msSince(started) < 10000) {
        if (::read(reader, &sample, sizeof sample) != sizeof sample) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (!first.empty() || sample != 0) first.push_back(sample);
    }
    const std::int64_t readAtMs = msSince(started);
    if (first.size() < 512) return 14;
    if (!sound.waitUntilOpen(5000) || sound.driverName() != "disk") return 15;
    // Where in the music that sound is: it starts where the music was when the
    // device joined, past the time on the clock and not from the beginning.
    auto decoder = VorbisDecoder::open(music.data(), music.size());
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(decoder->totalFrames()) * 2);
    long decoded = 0;
    for (long n; (n = decoder->read(pcm.data() + decoded * 2, decoder->totalFrames() - decoded)) > 0;) decoded += n;
    const auto at = std::search(pcm.begin(), pcm.begin() + decoded * 2, first.begin(), first.end());
    if (at == pcm.begin() + decoded * 2) return 16;
    const std::int64_t startMs = (at - pcm.begin()) / 2 * 1000 / 48000;
    if (startMs < 250 || startMs > readAtMs + 100) return 17;
    // The position goes on from there.
    const HeardPosition heard = sound.heard();
    if (heard.ms < startMs || heard.ms > msSince(started) + 100) return 18;
    sound.close();
    ::close(reader);
    return 0;
}

int neverOpens(const std::string&, const Bytes& music) {
    SdlMusicPlayer sound;
    if (!sound.initialise("test") || !sound.open(music)) return 10;
    sound.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (sound.heard().ms <= 0) return 12;
    const auto closing = std::chrono::steady_clock::now();
    sound.close();
    if (msSince(closing) > SdlMusicPlayer::kOpeningCloseWaitMs + 500) return 19;
    if (!SdlMusicPlayer::deviceLeftBehind()) return 20;
    return 0;
}

}  // namespace

// The device opens on a thread of its own: a start never waits for it, the
// music runs on the clock until it joins, and then plays from where the
// music is, not from its beginning; a device that never opens lets close()
// return at once.
TEST(SdlMusicPlayer, ADeviceSlowToOpenNeverHoldsTheMusic) {
    const Bytes music = encoded(10 * 48000, 2, 48000);
    struct Case {
        const char* name;
        int (*body)(const std::string&, const Bytes&);
    };
    for (const Case& c : {Case{"joins late", joinLate}, Case{"never opens", neverOpens}}) {
        SCOPED_TRACE(c.name);
        const ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        const std::string fifo = slowDevice();
        ASSERT_FALSE(fifo.empty());
        EXPECT_EQ(inChild(c.body, fifo, music), 0);
        std::remove(fifo.c_str());
    }
}
