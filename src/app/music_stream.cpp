#include "app/music_stream.h"

#include <cstdio>
#include <limits>
#include <new>

#include "common/demo_exception.h"

MusicStream::MusicStream(std::string name, SoundSystem& soundSystem)
    : fileName(std::move(name)), sound(soundSystem) {
    if (!sound.init(48000, 64, 1)) throw DemoException("FSOUND_Init() returned non-zero value");
    try {
        if (!loadFile()) throw DemoException("An error occured when loading " + fileName);
        stream = sound.streamOpen(fileData.get(), SoundSystem::kStreamFromMemory, 0, length);
        if (stream == nullptr) throw DemoException("unable to open " + fileName);
    } catch (...) {
        // The destructor will not run: release the library here, before the block.
        sound.close();
        throw;
    }
}

MusicStream::~MusicStream() {
    sound.close();
    fileData.reset();
}

bool MusicStream::loadFile() {
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (file == nullptr) return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // A size the 32-bit length cannot hold (or a stream with no size) cannot be loaded.
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max() ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    length = static_cast<std::int32_t>(size);
    // Zero-filled, so that a read that comes up short never hands stale memory
    // to the decoder.
    fileData.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(length) + 1]());
    if (!fileData) {
        std::fclose(file);
        length = 0;
        return false;
    }
    if (length > 0) (void)std::fread(fileData.get(), 1, static_cast<std::size_t>(length), file);
    std::fclose(file);
    return true;
}
