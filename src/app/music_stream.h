#pragma once
// The music, read whole into memory and played by the sound library from there.

#include <cstdint>
#include <memory>
#include <string>

#include "app/platform.h"

class MusicStream {
public:
    // Initialises the sound library, reads the file and opens a stream on it;
    // throws DemoException when a step fails.
    MusicStream(std::string fileName, SoundSystem& sound);
    // Closes the sound library, then frees the memory block it read from.
    ~MusicStream();
    MusicStream(const MusicStream&) = delete;
    MusicStream& operator=(const MusicStream&) = delete;

    bool loadFile();

    SoundStream* stream = nullptr;
    std::string fileName;
    std::unique_ptr<std::uint8_t[]> fileData;
    std::int32_t length = 0;

private:
    SoundSystem& sound;
};
