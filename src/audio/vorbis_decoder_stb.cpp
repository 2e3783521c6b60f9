// The music decoder of the Windows build: the same class as the Linux build's,
// decoded with the single-file stb_vorbis decoder, since the reference Vorbis
// libraries are not available for the cross compiler.
//
// Needs stb_vorbis.h or stb_vorbis.c (Debian's libstb-dev; windows.cmake finds
// it); the decoder itself is compiled once, apart, in stb_vorbis_impl.c.
// Limits: a stream is accepted only whole (wholeStream); its length must fit
// the signed 32-bit milliseconds the player reports.

#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/vorbis_decoder.h"

#define STB_VORBIS_HEADER_ONLY 1
#define STB_VORBIS_NO_STDIO 1
#define STB_VORBIS_NO_PUSHDATA_API 1
#include PW_STB_VORBIS_FILE

namespace {

// What the decoder reports when the last granule does not fit its 32 bits.
constexpr unsigned kSaturatedLength = 0xfffffffeu;

}  // namespace

struct VorbisDecoder::State {
    stb_vorbis* vorbis = nullptr;
    // Decoded frames of a stream of more than two channels, before the downmix.
    std::int16_t scratch[1024 * 8]{};

    ~State() {
        if (vorbis != nullptr) stb_vorbis_close(vorbis);
    }
};

VorbisDecoder::VorbisDecoder(std::unique_ptr<State> s, Format f) : state(std::move(s)), format(f) {}
VorbisDecoder::~VorbisDecoder() = default;

std::unique_ptr<VorbisDecoder> VorbisDecoder::open(const std::uint8_t* data, std::size_t size) {
    // The decoder would start on a stream cut short and play what is there;
    // only a complete stream is accepted, as on every other build.
    std::size_t first = 0;
    std::size_t length = 0;
    if (!wholeStream(data, size, first, length) || length > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    auto s = std::make_unique<State>();
    int error = 0;
    // The decoder sees the pages only: it wants the first page at the start.
    s->vorbis = stb_vorbis_open_memory(data + first, static_cast<int>(length), &error, nullptr);
    if (s->vorbis == nullptr) return nullptr;
    const stb_vorbis_info info = stb_vorbis_get_info(s->vorbis);
    (void)stb_vorbis_get_error(s->vorbis);  // clears the error the length search reports
    const unsigned total = stb_vorbis_stream_length_in_samples(s->vorbis);
    if (stb_vorbis_get_error(s->vorbis) != VORBIS__no_error || total == kSaturatedLength)
        return nullptr;
    if (info.sample_rate == 0 || info.channels <= 0) return nullptr;
    // At a very low rate a damaged last page could claim more than the
    // length can say.
    if (!lengthFits(total, info.sample_rate)) return nullptr;
    const Format format{static_cast<int>(info.sample_rate), info.channels, total};
    return std::unique_ptr<VorbisDecoder>(new VorbisDecoder(std::move(s), format));
}

long VorbisDecoder::read(std::int16_t* out, long frames) {
    long written = 0;
    const int channels = format.channels;
    if (channels > 2) {
        // The decoder's own mix of more channels differs from every other
        // build's: decode them all and mix down here.
        const long perCall = static_cast<long>(sizeof state->scratch / sizeof state->scratch[0]) / channels;
        while (written < frames) {
            const long want = std::min(frames - written, perCall);
            const int got = stb_vorbis_get_samples_short_interleaved(
                state->vorbis, channels, state->scratch, static_cast<int>(want * channels));
            if (got <= 0) break;
            downmixToStereo(state->scratch, channels, got, out + written * 2);
            written += got;
        }
        return written;
    }
    while (written < frames) {
        // A mono stream goes to both sides; a stereo one is copied as it is.
        const long want = std::min<long>(frames - written, INT_MAX / 2);
        const int got = stb_vorbis_get_samples_short_interleaved(
            state->vorbis, 2, out + written * 2, static_cast<int>(want * 2));
        if (got <= 0) break;
        written += got;
    }
    return written;
}
