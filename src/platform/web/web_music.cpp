/*
 * Plays music through the page and reports the position heard. That position comes from the page's
 * audio clock, or from the one runAt set while a seek runs. open checks the data with the core's
 * decoder and starts a fresh run. openWhole only fills in the real length once the rest of the
 * music has come.
 */
#include "platform/web/web_music.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <emscripten/emscripten.h>

#include "audio/vorbis_decoder.h"
#include "platform/web/host.h"

bool WebMusicPlayer::initialise(std::string_view) { return pw_host_audio_available() != 0; }

bool WebMusicPlayer::open(std::span<const std::uint8_t> data) {
    const auto decoder = VorbisDecoder::open(data.data(), data.size());
    if (!decoder) return false;
    whole = pw_host_music_whole() != 0;
    playing = false;
    lastMs = 0;
    virtualMs.reset();
    // Only the end of the music needs its length: until the rest has come,
    // nothing may end the show early.
    length = whole ? decoder->lengthMs() : std::numeric_limits<std::int32_t>::max();
    return true;
}

bool WebMusicPlayer::openWhole(std::span<const std::uint8_t> data) {
    const auto decoder = VorbisDecoder::open(data.data(), data.size());
    if (!decoder) return false;
    // Playback state is left alone: the show goes on and can now end at the real length.
    length = decoder->lengthMs();
    whole = true;
    return true;
}

void WebMusicPlayer::start() {
    // Under a position set by runAt, no page sound is started.
    if (!virtualMs) pw_host_music_start();
    playing = true;
}

HeardPosition WebMusicPlayer::heard() {
    if (!playing) return {};
    if (virtualMs) {
        lastMs = *virtualMs;
        return {lastMs, false};
    }
    const double ms = pw_host_music_heard_ms();
    // Negative readings count as 0, and the position never goes back. At 1200 ms, a reading of
    // 1199.6 still reports 1200.
    lastMs = std::max<std::int64_t>(lastMs, ms > 0 ? static_cast<std::int64_t>(std::floor(ms)) : 0);
    return {lastMs, pw_host_music_ended() != 0};
}

void WebMusicPlayer::close() {
    if (playing && !virtualMs) pw_host_music_stop();
    playing = false;
}

std::uint32_t WebClock::tickCount() {
    // These are emscripten_get_now's milliseconds, cut to whole ones and then to 32 bits, so the
    // count wraps about every 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}
