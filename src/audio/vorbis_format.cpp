// What both decoder builds report about a stream, and the one limit on it.

#include "audio/vorbis_decoder.h"

std::int32_t VorbisDecoder::lengthMs() const {
    return static_cast<std::int32_t>(format.totalFrames * 1000 / format.rate);
}

bool VorbisDecoder::lengthFits(std::int64_t frames, std::int64_t rate) {
    constexpr std::int64_t kMsLimit = std::int64_t{1} << 31;
    return frames <= (kMsLimit * rate - 1) / 1000;
}
