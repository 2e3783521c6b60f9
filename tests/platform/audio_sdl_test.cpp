// The sound system on SDL's dummy driver: the fallback when there is no
// usable device, opening from memory, and a position that runs to the length.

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

#include "audio_fixtures.h"
#include "platform/sdl_sound.h"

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

TEST(SdlSoundSystem, FallsBackToSilenceQuietly) {
    // No server behind this socket, and no sound card in the test machines.
    const ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    for (const char* driver : {"pulseaudio", "alsa", "nosuchdriver"}) {
        SCOPED_TRACE(driver);
        const ScopedEnv env("SDL_AUDIODRIVER", driver);
        SdlSoundSystem sound;
        testing::internal::CaptureStderr();
        const bool ready = sound.init(48000, 64, 1);
        const std::string noise = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ready);
        if (std::string(driver) != "alsa") {
            EXPECT_STREQ(sound.driverName(), "dummy");
        }
        EXPECT_EQ(noise, "");
        sound.close();
    }
}

TEST(SdlSoundSystem, OpensOnlyWholeVorbisFromMemory) {
    const ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    const Bytes good = encoded(4800, 2, 48000);
    const Bytes cut(good.begin(), good.end() - 10);
    const Bytes text{'n', 'o', 't', ' ', 'o', 'g', 'g'};
    SdlSoundSystem sound;
    EXPECT_EQ(sound.streamOpen(good.data(), SoundSystem::kStreamFromMemory, 0,
                               static_cast<std::int32_t>(good.size())),
              nullptr)
        << "before init";
    ASSERT_TRUE(sound.init(48000, 64, 1));
    struct Case {
        const char* name;
        const Bytes* data;
        unsigned mode;
        std::int32_t length;
        bool opens;
    };
    const auto size = [](const Bytes& b) { return static_cast<std::int32_t>(b.size()); };
    const Case cases[] = {
        {"whole", &good, SoundSystem::kStreamFromMemory, size(good), true},
        {"no memory mode", &good, 0, size(good), false},
        {"empty", &good, SoundSystem::kStreamFromMemory, 0, false},
        {"length short of the block", &good, SoundSystem::kStreamFromMemory, size(good) - 1, false},
        {"truncated", &cut, SoundSystem::kStreamFromMemory, size(cut), false},
        {"not vorbis", &text, SoundSystem::kStreamFromMemory, size(text), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundStream* stream = sound.streamOpen(c.data->data(), c.mode, 0, c.length);
        EXPECT_EQ(stream != nullptr, c.opens);
        if (stream != nullptr) {
            EXPECT_EQ(sound.streamGetLengthMs(stream), 100);
            EXPECT_EQ(sound.streamGetTime(stream), 0);
        }
    }
    sound.close();
}

// Plays to the end and returns every position seen on the way.
std::vector<std::int32_t> playThrough(SdlSoundSystem& sound, SoundStream* stream) {
    std::vector<std::int32_t> seen;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::int32_t length = sound.streamGetLengthMs(stream);
    EXPECT_TRUE(sound.streamPlay(0, stream));
    seen.push_back(sound.streamGetTime(stream));
    while (seen.back() < length && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen.push_back(sound.streamGetTime(stream));
    }
    return seen;
}

TEST(SdlSoundSystem, PositionRunsOnTheGridToTheExactLength) {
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
        SdlSoundSystem sound;
        ASSERT_TRUE(sound.init(48000, 64, 1));
        SoundStream* stream = sound.streamOpen(c.data->data(), SoundSystem::kStreamFromMemory, 0,
                                               static_cast<std::int32_t>(c.data->size()));
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(sound.streamGetLengthMs(stream), c.length);
        const std::vector<std::int32_t> seen = playThrough(sound, stream);
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), c.length);
        std::size_t distinct = 0;
        for (std::size_t i = 1; i < seen.size(); ++i) {
            ASSERT_GE(seen[i], seen[i - 1]) << "at " << i;
            distinct += seen[i] != seen[i - 1];
        }
        for (std::int32_t p : seen) ASSERT_TRUE(p % 10 == 0 || p == c.length) << p;
        // Smoothed between callbacks: finer steps than one 2048-frame buffer (42 ms).
        EXPECT_GT(distinct, static_cast<std::size_t>(c.length / 43) + 1);
        EXPECT_EQ(sound.streamGetTime(stream), c.length);
        sound.close();
    }
}

}  // namespace

// A device whose output stopped moving (a sound server that stopped
// answering) holds SDL's audio thread, and closing waits for that thread:
// close() leaves it behind after its deadline, and the stream it played is
// never touched again. SDL's file-writing driver writes into a FIFO nobody
// reads to play such a device. In a child process, since SDL stays busy.
TEST(SdlSoundSystem, CloseLeavesAStuckDeviceBehindInTime) {
    const std::string fifo = testing::TempDir() + "pw_stuck_device_" + std::to_string(::getpid());
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Bytes music = encoded(10 * 48000, 2, 48000);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The read end, never read: the writer stops once the pipe is full.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
        SdlSoundSystem sound;
        if (reader < 0 || !sound.init(48000, 64, 1) || std::string(sound.driverName()) != "disk") _exit(10);
        Bytes data = music;
        SoundStream* stream = sound.streamOpen(data.data(), SoundSystem::kStreamFromMemory, 0,
                                               static_cast<std::int32_t>(data.size()));
        if (stream == nullptr || !sound.streamPlay(0, stream)) _exit(11);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the pipe fills
        const auto start = std::chrono::steady_clock::now();
        sound.close();
        const auto took = std::chrono::steady_clock::now() - start;
        // The block goes; a callback that still came would read freed memory
        // (and, under the sanitizers, be reported).
        std::fill(data.begin(), data.end(), 0);
        data.clear();
        data.shrink_to_fit();
        if (took > std::chrono::milliseconds(SdlSoundSystem::kCloseWaitMs + 500)) _exit(12);
        if (!SdlSoundSystem::deviceLeftBehind()) _exit(13);
        if (sound.init(48000, 64, 1)) _exit(14);  // SDL is still busy closing
        _exit(0);
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "close() never returned";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::remove(fifo.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
