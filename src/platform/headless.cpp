/*
 * Runs the presentation on an in-memory console and a silent sound system whose music time comes
 * from a step list instead of playback. The console keeps a copy of each block write and passes it
 * to an observer. The sound system watches the order of time and length readings so that its clock
 * moves one step per main-loop pass. parseSteps turns the textual list into the steps it takes.
 */
#include "platform/headless.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/vorbis_decoder.h"

bool HeadlessConsole::setTitle(const char* text) {
    title = text;
    return true;
}

bool HeadlessConsole::writeOutput(const CharInfo* records, ConsoleCoord, ConsoleCoord, ConsoleRect&) {
    ++framesWritten;
    // Copies screen.size() records, a whole screen, so records must point to at least that many.
    std::copy(records, records + screen.size(), screen.begin());
    if (onFrame) onFrame(records);
    return true;
}

void HeadlessConsole::writeStdout(std::string_view text) {
    if (captureStdout) standardOutput.append(text);
}

void HeadlessConsole::reportFailure(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::optional<std::int32_t> probeVorbis(const std::uint8_t* data, std::size_t size) {
    const auto decoder = VorbisDecoder::open(data, size);
    if (!decoder) return std::nullopt;
    return decoder->lengthMs();
}

// An empty stream type: its pointer serves only as a handle that is compared against openStream.
class VirtualSoundSystem::Stream : public SoundStream {};

VirtualSoundSystem::VirtualSoundSystem(std::vector<std::uint32_t> stepList,
                                       std::optional<std::int32_t> lengthMs, MusicProbe musicProbe)
    : steps(std::move(stepList)), lengthOverride(lengthMs), probe(std::move(musicProbe)) {
    // An empty list would leave the clock standing forever.
    if (steps.empty()) steps.push_back(10);
}

VirtualSoundSystem::~VirtualSoundSystem() { delete openStream; }

bool VirtualSoundSystem::init(int, int, unsigned) { return true; }

SoundStream* VirtualSoundSystem::streamOpen(const std::uint8_t* data, unsigned mode, int offset,
                                            std::int32_t size) {
    // Only whole memory blocks are accepted; any other mode, a nonzero offset or a negative size
    // yields nullptr.
    if (mode != kStreamFromMemory || offset != 0 || data == nullptr || size < 0) return nullptr;
    // The data is checked even when the length is given, so that music the
    // real back-end could not open fails here with the same message.
    const std::optional<std::int32_t> probed = probe(data, static_cast<std::size_t>(size));
    if (!probed) return nullptr;
    // Only one stream exists at a time: opening again frees the previous handle, which must not be
    // used afterwards.
    delete openStream;
    openStream = new Stream;
    musicLength = lengthOverride ? *lengthOverride : *probed;
    time = 0;
    isPlaying = false;
    return openStream;
}

bool VirtualSoundSystem::streamPlay(int, SoundStream* stream) {
    // Only the handle from the latest streamOpen plays, and play restarts the clock at 0 with the
    // first step.
    if (stream == nullptr || stream != openStream) return false;
    time = 0;
    nextStep = 0;
    isPlaying = true;
    startRead = false;
    advanceArmed = false;
    return true;
}

std::int32_t VirtualSoundSystem::streamGetTime(SoundStream*) {
    if (!isPlaying) return time;
    // With steps {7, 13}, the first reading gives 0 and arms the clock, and the next gives 7.
    // Further readings stay at 7 until a length reading arms it again; the next reading then gives
    // 20, and the cycle after that gives 27.
    if (!startRead) {
        // The loop's reference reading: the music has not moved yet.
        startRead = true;
        advanceArmed = true;
    } else if (advanceArmed) {
        advanceArmed = false;
        const std::int64_t next = static_cast<std::int64_t>(time) + steps[nextStep];
        nextStep = (nextStep + 1) % steps.size();
        // The sum is taken in 64 bits and clamped, so the time sticks at the int32 maximum rather
        // than wrapping.
        constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
        time = static_cast<std::int32_t>(next < kMax ? next : kMax);
    }
    return time;
}

std::int32_t VirtualSoundSystem::streamGetLengthMs(SoundStream*) {
    // The loop reads the length at the end of a pass: the next time reading
    // starts the next iteration.
    if (isPlaying && startRead) advanceArmed = true;
    return musicLength;
}

void VirtualSoundSystem::close() {
    delete openStream;
    openStream = nullptr;
    isPlaying = false;
}

std::optional<std::vector<std::uint32_t>> parseSteps(std::string_view list) {
    std::vector<std::uint32_t> steps;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = list.find(',', pos);
        const std::string_view item =
            list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        // This catches an empty list, doubled commas and a leading or trailing comma alike.
        if (item.empty()) return std::nullopt;
        std::uint64_t value = 0;
        // The bound is checked after every digit, which keeps value at or below 2^31 - 1, so the
        // 64-bit accumulator never overflows however long the item is.
        for (const char c : item) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return std::nullopt;
        }
        if (value == 0) return std::nullopt;
        steps.push_back(static_cast<std::uint32_t>(value));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return steps;
}
