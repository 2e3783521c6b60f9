/*
 * Implements the headless platform: a console that keeps and forwards each presented screen, and a
 * silent music player whose heard position follows the virtual clock in whole steps. HeadlessRun
 * wires them together so that the console's Escape check reports the end of the music and a frame
 * handler returning false requests a stop.
 */
#include "platform/headless/headless.h"

#include <cstdio>

#include "audio/vorbis_decoder.h"

ConsoleOpening HeadlessConsole::open(std::string_view text) {
    title = text;
    return {};
}

void HeadlessConsole::present(const CellScreen& cells, std::uint32_t timeMs) {
    ++framesWritten;
    screen = cells;
    if (onFrame) onFrame(cells, timeMs);
}

bool HeadlessConsole::escapePressed() {
    // Once endWhen returns true the stop latches, so later calls return true without asking again.
    if (!stopRequested && endWhen && endWhen()) stopRequested = true;
    return stopRequested;
}

void HeadlessConsole::writeStdout(std::string_view text) {
    if (captureStdout) standardOutput.append(text);
}

void HeadlessConsole::reportFailure(std::string_view message) {
    if (onFailure) {
        onFailure(message);
        return;
    }
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::optional<std::int32_t> probeVorbis(const std::uint8_t* data, std::size_t size) {
    const auto decoder = VorbisDecoder::open(data, size);
    if (!decoder) return std::nullopt;
    return decoder->lengthMs();
}

VirtualMusicPlayer::VirtualMusicPlayer(VirtualClock& virtualClock, std::vector<std::uint32_t> stepList,
                                       std::optional<std::int32_t> lengthMs, MusicProbe musicProbe)
    : clock(virtualClock), steps(std::move(stepList)), lengthOverride(lengthMs), probe(std::move(musicProbe)) {
    // An empty list would leave the music standing forever.
    if (steps.empty()) steps.push_back(10);
}

bool VirtualMusicPlayer::open(std::span<const std::uint8_t> data) {
    const std::optional<std::int32_t> probed = probe(data.data(), data.size());
    if (!probed) return false;
    isOpen = true;
    isPlaying = false;
    musicLength = lengthOverride ? *lengthOverride : *probed;
    return true;
}

void VirtualMusicPlayer::start() {
    if (!isOpen) return;
    isPlaying = true;
    // The start is stored as a tick count, so only sleeps after start move the music.
    startTicks = clock.ticks;
    nextStep = 0;
    position = 0;
}

HeardPosition VirtualMusicPlayer::heard() {
    if (isPlaying) {
        // Unsigned subtraction keeps the elapsed ticks correct across a wrap of the 32-bit
        // counter.
        const std::int64_t slept = static_cast<std::uint32_t>(clock.ticks - startTicks);
        // Takes every whole step slept through. With steps {7, 13} and 25 ms slept, the position
        // goes to 7 and then 20; a further 7 would reach 27, past 25, so it stays at 20.
        while (position + steps[nextStep] <= slept) {
            position += steps[nextStep];
            nextStep = (nextStep + 1) % steps.size();
        }
    }
    return {position, ended()};
}

void VirtualMusicPlayer::close() {
    isOpen = false;
    isPlaying = false;
}

HeadlessRun::HeadlessRun(std::vector<std::uint32_t> steps, std::optional<std::int32_t> lengthOverride,
                         MusicProbe probe)
    : music(clock, std::move(steps), lengthOverride, std::move(probe)) {
    // The lambda captures this, which is why a run is neither copied nor moved.
    console.endWhen = [this] { return music.ended(); };
}

void HeadlessRun::handleFrames(FrameHandler handler) {
    console.onFrame = [this, handler = std::move(handler)](const CellScreen& cells, std::uint32_t timeMs) {
        if (!handler(cells, timeMs)) console.requestStop();
    };
}
