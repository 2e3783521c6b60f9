// sound_play: plays a music file through the SDL music player for a while, as
// the presentation would, and reports the music clock: the driver for the real-sound
// test. Usage: sound_play <file> <seconds>
// Prints "driver <name>", then "position <ms> length <ms>" when done.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "app/music_clock.h"
#include "platform/sdl_sound.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound_play <file> <seconds>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file), {}};
    const int seconds = std::atoi(argv[2]);
    SdlMusicPlayer sound;
    if (!sound.initialise()) {
        std::fprintf(stderr, "init failed\n");
        return 1;
    }
    std::printf("driver %s\n", sound.driverName());
    if (!sound.open(data)) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    MusicClock clock(sound.lengthMs(), sound.gridMs());
    const std::int32_t length = clock.lengthMs();
    // As in the presentation, the device is open for a while (the countdown)
    // before the music starts.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sound.start();
    std::int32_t position = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until && position < length) {
        position = clock.position(sound.heard());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sound.close();
    std::printf("position %d length %d\n", position, length);
    return 0;
}
