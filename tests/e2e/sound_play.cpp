// sound_play: plays a music file through the SDL sound system for a while, as
// the presentation would, and reports the clock: the driver for the real-sound
// test. Usage: sound_play <file> <seconds>
// Prints "driver <name>", then "position <ms> length <ms>" when done.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/sdl_sound.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sound_play <file> <seconds>\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(file), {}};
    const int seconds = std::atoi(argv[2]);
    SdlSoundSystem sound;
    if (!sound.init(48000, 64, 1)) {
        std::fprintf(stderr, "init failed\n");
        return 1;
    }
    std::printf("driver %s\n", sound.driverName());
    SoundStream* stream = sound.streamOpen(data.data(), SoundSystem::kStreamFromMemory, 0,
                                           static_cast<std::int32_t>(data.size()));
    if (stream == nullptr) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    const std::int32_t length = sound.streamGetLengthMs(stream);
    // As in the presentation, the device is open for a while (the countdown)
    // before the music starts.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sound.streamPlay(0, stream);
    std::int32_t position = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until && position < length) {
        const std::int32_t now = sound.streamGetTime(stream);
        if (now < position) {
            std::fprintf(stderr, "position went back: %d after %d\n", now, position);
            return 1;
        }
        position = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sound.close();
    std::printf("position %d length %d\n", position, length);
    return 0;
}
