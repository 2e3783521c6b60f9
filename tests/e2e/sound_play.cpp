// sound_play: plays a music file through the SDL music player for a while, as
// the presentation would, and reports the music clock: the driver for the real-sound
// test. Usage: sound_play [--at-once] <file> <seconds> [<clock.txt>]
// --at-once starts the music without giving the device time to open first,
// as the presentation does when the sound server is slow to answer.
// Prints "driver <name>", then "position <ms> length <ms>" when done. With a
// clock file, writes "<ms> <us>" there each time the clock moves: the
// position <ms> was first read at <us> microseconds of the monotonic clock.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/music_clock.h"
#include "platform/sdl/sdl_sound.h"

int main(int argc, char** argv) {
    const bool atOnce = argc > 1 && std::string(argv[1]) == "--at-once";
    if (atOnce) {
        --argc;
        ++argv;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: sound_play [--at-once] <file> <seconds> [<clock.txt>]\n");
        return 2;
    }
    std::FILE* log = nullptr;
    if (argc == 4 && (log = std::fopen(argv[3], "wx")) == nullptr) {
        std::fprintf(stderr, "cannot create %s\n", argv[3]);
        return 1;
    }
    // Written after the music, so that the file does not hold up the loop.
    std::vector<std::pair<std::int32_t, std::int64_t>> moves;
    moves.reserve(100000);
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file), {}};
    const int seconds = std::atoi(argv[2]);
    SdlMusicPlayer sound;
    if (!sound.initialise("sound_play")) {
        std::fprintf(stderr, "init failed\n");
        return 1;
    }
    // The device opens on a thread of its own; the show never waits for it.
    if (!atOnce) {
        (void)sound.waitUntilOpen(5000);
        std::printf("driver %s\n", sound.driverName().c_str());
    }
    if (!sound.open(data)) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    MusicClock clock(sound.lengthMs(), sound.gridMs());
    const std::int32_t length = clock.lengthMs();
    // As in the presentation, the device is open for a while (the countdown)
    // before the music starts.
    if (!atOnce) std::this_thread::sleep_for(std::chrono::seconds(2));
    sound.start();
    std::int32_t position = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until && position < length) {
        const std::int32_t now = clock.position(sound.heard());
        if (now != position) {
            moves.emplace_back(now, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
            position = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (atOnce) std::printf("driver %s\n", sound.driverName().c_str());
    sound.close();
    if (log != nullptr) {
        bool written = true;
        for (const auto& [ms, us] : moves)
            written = written && std::fprintf(log, "%d %lld\n", ms, static_cast<long long>(us)) > 0;
        if (std::fclose(log) != 0 || !written) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
    }
    std::printf("position %d length %d\n", position, length);
    return 0;
}
