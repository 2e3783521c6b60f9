// Music files for the fault tests, made with our encoder: a short piece, the
// same with a page taken out of its middle (a hole), and one whose last page
// declares more audio than the pages hold (it decodes short).
//
// Usage: faults_fixtures <folder>; writes short.ogg, hole.ogg, claims-more.ogg.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audio/ogg_pages.h"
#include "music_encode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using ogg_pages::Page;

std::vector<Page> pages(const Bytes& data) { return ogg_pages::walk(data.data(), data.size()); }

bool write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: faults_fixtures <folder>\n");
        return 1;
    }
    const std::string dir = argv[1];
    constexpr int kRate = 44100;
    constexpr long kFrames = 4L * kRate;  // 4 s
    // Two tones with some noise on them, so that the stream spreads over many pages.
    std::vector<float> pcm(2 * kFrames);
    std::uint32_t seed = 1;
    for (long i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
            pcm[2 * i + c] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * t) + 0.2 * noise);
        }
    }
    const Bytes good = encodeVorbis(pcm, 2, kRate, 0.1f);
    const std::vector<Page> layout = pages(good);
    if (layout.size() < 6) {
        std::fprintf(stderr, "faults_fixtures: only %zu pages\n", layout.size());
        return 1;
    }

    Bytes hole(good.begin(), good.begin() + static_cast<long>(layout[layout.size() / 2].offset));
    const Page& gone = layout[layout.size() / 2];
    hole.insert(hole.end(), good.begin() + static_cast<long>(gone.offset + gone.size), good.end());

    // The last page claims 2 s more than the audio holds.
    Bytes more = good;
    const Page& last = layout.back();
    std::uint8_t* lastPage = more.data() + last.offset;
    ogg_pages::setGranule(lastPage, ogg_pages::granule(lastPage) + 2 * kRate);
    ogg_pages::setChecksum(lastPage, last.size);

    const bool ok = write(dir + "/short.ogg", good) && write(dir + "/hole.ogg", hole) &&
                    write(dir + "/claims-more.ogg", more);
    return ok ? 0 : 1;
}
