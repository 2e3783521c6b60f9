#pragma once
// Small Ogg Vorbis fixtures made by the music tool's encoder, and a walk over
// their pages for cutting them up.

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/ogg_pages.h"
#include "music_encode.h"

namespace audio_fixtures {

using Bytes = std::vector<std::uint8_t>;

// A tone with some noise on it, so that the stream spreads over many pages.
inline std::vector<float> tone(long frames, int channels, int rate) {
    std::vector<float> pcm(static_cast<std::size_t>(frames * channels));
    std::uint32_t seed = 1;
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
            pcm[static_cast<std::size_t>(i * channels + c)] = static_cast<float>(
                0.4 * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * i / rate) + 0.2 * noise);
        }
    return pcm;
}

inline Bytes encoded(long frames, int channels, int rate) {
    return encodeVorbis(tone(frames, channels, rate), channels, rate, 0.0f);
}

struct Page {
    std::size_t offset;
    std::size_t size;
    std::int64_t granule;
};

inline std::vector<Page> pages(const Bytes& data) {
    std::vector<Page> out;
    for (const ogg_pages::Page& p : ogg_pages::walk(data.data(), data.size()))
        out.push_back({p.offset, p.size, static_cast<std::int64_t>(ogg_pages::granule(data.data() + p.offset))});
    return out;
}

// Sets a page's granule position and makes its checksum right again.
inline void setGranule(Bytes& data, const Page& page, std::int64_t granule) {
    ogg_pages::setGranule(data.data() + page.offset, static_cast<std::uint64_t>(granule));
    ogg_pages::setChecksum(data.data() + page.offset, page.size);
}

// The stream with its middle page taken out: whole pages, a gap in the audio.
inline Bytes withHole(const Bytes& good) {
    const std::vector<Page> layout = pages(good);
    const Page& gone = layout[layout.size() / 2];
    Bytes holed(good.begin(), good.begin() + static_cast<long>(gone.offset));
    holed.insert(holed.end(), good.begin() + static_cast<long>(gone.offset + gone.size), good.end());
    return holed;
}

}  // namespace audio_fixtures
