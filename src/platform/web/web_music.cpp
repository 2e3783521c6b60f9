#include "platform/web/web_music.h"

#include <cmath>

#include <emscripten/emscripten.h>

#include "audio/vorbis_decoder.h"
#include "platform/web/host.h"

bool WebMusicPlayer::initialise(std::string_view) { return pw_host_audio_available() != 0; }

bool WebMusicPlayer::open(std::span<const std::uint8_t> data) {
    const auto decoder = VorbisDecoder::open(data.data(), data.size());
    if (!decoder) return false;
    length = decoder->lengthMs();
    return true;
}

void WebMusicPlayer::start() {
    pw_host_music_start();
    playing = true;
}

HeardPosition WebMusicPlayer::heard() {
    if (!playing) return {};
    const double ms = pw_host_music_heard_ms();
    return {ms > 0 ? static_cast<std::int64_t>(std::floor(ms)) : 0, pw_host_music_ended() != 0};
}

void WebMusicPlayer::close() {
    if (playing) pw_host_music_stop();
    playing = false;
}

std::uint32_t WebClock::tickCount() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}
