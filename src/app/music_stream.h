#pragma once
// The music, read whole into memory and played from there; the play position
// the main loop reads, through the one music clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/music_clock.h"
#include "contract/platform.h"

class MusicStream {
public:
    // Readies the player for the program called `appName`, reads the file and
    // opens the music from it; throws DemoException when a step fails.
    MusicStream(std::string fileName, MusicPlayer& player, std::string_view appName);
    // Closes the player, then frees the memory block it read from.
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    bool loadFile();

    // Starts the music from its beginning; returns at once.
    void start();
    // Milliseconds of music heard since the start, on the clock's grid; never
    // moves back and is exactly lengthMs() once the music has been heard out.
    std::int32_t time();
    std::int32_t lengthMs() const { return clock->lengthMs(); }

    std::string fileName;
    std::unique_ptr<std::uint8_t[]> fileData;
    std::int32_t length = 0;

private:
    MusicPlayer& player;
    std::optional<MusicClock> clock;
};
