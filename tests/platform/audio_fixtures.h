#pragma once
// Small Ogg Vorbis fixtures made by the music tool's encoder, and a walk over
// their pages for cutting them up.

#include <cmath>
#include <cstdint>
#include <vector>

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
    std::size_t pos = 0;
    while (pos + 27 <= data.size()) {
        const std::size_t segments = data[pos + 26];
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += data[pos + 27 + i];
        std::int64_t granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = granule << 8 | data[pos + 6 + static_cast<std::size_t>(i)];
        out.push_back({pos, 27 + segments + body, granule});
        pos += 27 + segments + body;
    }
    return out;
}

// Sets a page's granule position and makes its checksum right again.
inline void setGranule(Bytes& data, const Page& page, std::int64_t granule) {
    for (int i = 0; i < 8; ++i)
        data[page.offset + 6 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(granule) >> (8 * i));
    for (int i = 0; i < 4; ++i) data[page.offset + 22 + static_cast<std::size_t>(i)] = 0;
    std::uint32_t crc = 0;
    for (std::size_t i = page.offset; i < page.offset + page.size; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        data[page.offset + 22 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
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
