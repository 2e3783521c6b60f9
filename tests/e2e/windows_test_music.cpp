// Writes a short Ogg Vorbis music for the Windows end-to-end runs, so that the
// presentation plays to its end in seconds instead of minutes.
//   windows_test_music <output.ogg> <seconds>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "music_encode.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output.ogg> <seconds>\n", argv[0]);
        return 2;
    }
    const int seconds = std::atoi(argv[2]);
    if (seconds <= 0 || seconds > 600) {
        std::fprintf(stderr, "seconds must be between 1 and 600\n");
        return 2;
    }
    constexpr int kRate = 48000;
    const long frames = static_cast<long>(seconds) * kRate;
    std::vector<float> pcm(static_cast<std::size_t>(frames) * 2);
    // A slow two-note chime: audible enough to tell that sound is playing.
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double note = (static_cast<long>(t * 2) % 2 == 0) ? 440.0 : 660.0;
        const double envelope = 1.0 - std::fmod(t * 2, 1.0);
        const double v = 0.3 * envelope * std::sin(2.0 * M_PI * note * t);
        pcm[static_cast<std::size_t>(2 * i)] = static_cast<float>(v);
        pcm[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(v);
    }
    const std::vector<std::uint8_t> ogg = encodeVorbis(pcm, 2, kRate, 0.1f);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(ogg.data(), 1, ogg.size(), out) == ogg.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
