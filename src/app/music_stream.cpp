#include "app/music_stream.h"

#include <cstdio>
#include <limits>
#include <new>
#include <span>

#include "common/demo_exception.h"
#include "common/regular_file.h"

MusicStream::MusicStream(std::string name, MusicPlayer& musicPlayer, std::string_view appName)
    : fileName(std::move(name)), player(musicPlayer) {
    if (!player.initialise(appName))
        throw DemoException("FSOUND_Init() returned non-zero value", "no way to play sound was found on this machine");
    try {
        if (!loadFile()) throw DemoException("An error occured when loading " + fileName);
        if (!player.open(std::span<const std::uint8_t>(fileData.get(), static_cast<std::size_t>(length))))
            throw DemoException("unable to open " + fileName);
        clock.emplace(player.lengthMs(), player.gridMs());
    } catch (...) {
        // The destructor will not run: let go of the player here, before the block.
        player.close();
        throw;
    }
}

MusicStream::~MusicStream() {
    player.close();
    fileData.reset();
}

void MusicStream::start() { player.start(); }

std::int32_t MusicStream::time() {
    // The length is read again each time: the browser's player may have
    // opened on the music's first seconds and learnt the whole since.
    const std::int32_t playerLength = player.lengthMs();
    if (playerLength != clock->lengthMs()) clock->setLength(playerLength);
    return clock->position(player.heard());
}

bool MusicStream::loadFile() {
    std::uint64_t size = 0;
    std::FILE* file = openRegularFile(fileName, size);
    if (file == nullptr) return false;
    // The length is a signed 32-bit count: a larger file could never be
    // played, so it is refused before anything is allocated or read.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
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
