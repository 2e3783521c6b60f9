// Any bytes as data/music.ogg. The decoder opens them or refuses them, and an
// opened stream decodes to its end; the demo's music stream then opens the
// same bytes from a file on the headless music player, whose position the
// virtual clock moves on to the end of the music. Inputs the decoder refuses
// because of wrong Ogg page checksums are tried a second time with the
// checksums made right, so that changed bytes reach the decoder's parsing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/music_stream.h"
#include "common/demo_exception.h"
#include "audio/ogg_pages.h"
#include "platform/headless/headless.h"
#include "audio/vorbis_decoder.h"
#include "scratch_file.h"

namespace {

// What the headless back-end's probe would say: the stream's length, or
// nullopt when it cannot be opened. The stream is decoded to its end on the
// way, which is what playing it does.
std::optional<std::int32_t> decodeToEnd(const std::uint8_t* data, std::size_t size) {
    const auto decoder = VorbisDecoder::open(data, size);
    if (!decoder) return std::nullopt;
    if (decoder->rate() <= 0 || decoder->channels() <= 0 || decoder->totalFrames() < 0) std::abort();
    static std::vector<std::int16_t> out(2 * 4096);
    for (;;) {
        const long got = decoder->read(out.data(), 4096);
        if (got < 0 || got > 4096) std::abort();
        if (got == 0) break;
    }
    if (decoder->read(out.data(), 4096) != 0) std::abort();  // the end stays the end
    return decoder->lengthMs();
}

// The main loop's readings: start, reference time, then per pass the time,
// and after an advance the time and length again, until the time reaches the
// length; a pass without an advance sleeps.
void playOnHeadlessClock(const std::uint8_t* data, std::size_t size, std::optional<std::int32_t> probed) {
    static ScratchFile file;
    file.fill(data, size);
    const std::string& path = file.path;

    const std::int32_t length = probed.value_or(0);
    // Steps sized so that any length ends within a few hundred passes.
    const std::uint32_t step = length > 0 ? static_cast<std::uint32_t>(length) / 200 + 1 : 10;
    // The player must be handed the file's bytes exactly; its verdict on
    // them is the decoder's, found above.
    HeadlessRun run({step}, std::nullopt, [&](const std::uint8_t* block, std::size_t blockSize) {
        if (blockSize != size || (size > 0 && std::memcmp(block, data, size) != 0)) std::abort();
        return probed;
    });
    try {
        MusicStream music(path, run.music, "music_fuzz");
        if (!probed) std::abort();
        music.start();
        std::int32_t last = music.time();
        // A length of 0 is reached before any advance: nothing to play.
        if (last >= music.lengthMs()) return;
        for (int pass = 0;; ++pass) {
            if (pass > 1000) std::abort();  // the clock must reach the end
            const std::int32_t time = music.time();
            if (time < last || time > music.lengthMs()) std::abort();
            if (time == last) {
                // Sleeping a whole step at a time keeps long music to a few passes.
                run.clock.sleep(step);
                continue;
            }
            last = time;
            if (music.time() >= music.lengthMs()) break;
        }
    } catch (const DemoException& failure) {
        if (failure.message != "unable to open " + path || probed) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<std::int32_t> probed = decodeToEnd(data, size);
    playOnHeadlessClock(data, size, probed);
    if (!probed) {
        std::vector<std::uint8_t> repaired(data, data + size);
        if (ogg_pages::repair(repaired.data(), repaired.size()))
            (void)decodeToEnd(repaired.data(), repaired.size());
    }
    return 0;
}
