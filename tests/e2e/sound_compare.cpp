// sound_compare: checks that a recording of the sound output holds the decoded
// music from its start, in order and without gaps.
// Usage: sound_compare <music.ogg> <recording.raw, s16le stereo 48 kHz> <ms to check>
//        sound_compare --heard <recording.raw>   exit 0 once the recording holds sound
//
// The music's start is found in the recording by its onset, refined by
// cross-correlation; then every 100 ms window of the music up to the given
// time must match the recording at that same offset (a dropped or repeated
// buffer shifts everything after it and breaks the match).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/vorbis_decoder.h"

namespace {

constexpr long kRate = 48000;
constexpr long kWindow = kRate / 10;

std::vector<std::uint8_t> readAll(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

long onset(const std::vector<std::int16_t>& pcm) {
    for (std::size_t i = 0; i < pcm.size(); ++i)
        if (std::abs(pcm[i]) > 64) return static_cast<long>(i / 2);
    return -1;
}

// Normalised correlation of `frames` stereo frames of a at ia and b at ib.
double match(const std::vector<std::int16_t>& a, long ia, const std::vector<std::int16_t>& b, long ib,
             long frames) {
    if (ia < 0 || ib < 0 || (ia + frames) * 2 > static_cast<long>(a.size()) ||
        (ib + frames) * 2 > static_cast<long>(b.size()))
        return -1.0;
    double ab = 0, aa = 0, bb = 0;
    for (long i = 0; i < frames * 2; ++i) {
        const double x = a[static_cast<std::size_t>(ia * 2 + i)];
        const double y = b[static_cast<std::size_t>(ib * 2 + i)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // keep the report in order with stderr
    if (argc == 3 && std::string(argv[1]) == "--heard") {
        const std::vector<std::uint8_t> raw = readAll(argv[2]);
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
            if (std::abs(static_cast<std::int16_t>(raw[i] | raw[i + 1] << 8)) > 64) return 0;
        return 1;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: sound_compare <music.ogg> <recording.raw> <ms>\n");
        return 2;
    }
    const std::vector<std::uint8_t> ogg = readAll(argv[1]);
    const std::vector<std::uint8_t> raw = readAll(argv[2]);
    const long checkFrames = std::atol(argv[3]) * kRate / 1000;

    auto decoder = VorbisDecoder::open(ogg.data(), ogg.size());
    if (!decoder) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<std::int16_t> music(static_cast<std::size_t>(checkFrames + kRate) * 2);
    long decoded = 0;
    for (long n; decoded < checkFrames + kRate &&
                 (n = decoder->read(music.data() + decoded * 2, checkFrames + kRate - decoded)) > 0;)
        decoded += n;
    music.resize(static_cast<std::size_t>(decoded) * 2);

    std::vector<std::int16_t> recording(raw.size() / 4 * 2);
    for (std::size_t i = 0; i < recording.size(); ++i)
        recording[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    std::printf("recorded %.2f s\n", static_cast<double>(recording.size() / 2) / kRate);

    const long musicStart = onset(music);
    const long heard = onset(recording);
    if (heard < 0) {
        std::fprintf(stderr, "FAIL: the recording is silent\n");
        return 1;
    }
    // Refine the offset on a window half a second in.
    const long probe = kRate / 2;
    long offset = heard - musicStart;
    double best = -1.0;
    for (long lag = heard - musicStart - kRate / 20; lag <= heard - musicStart + kRate / 20; ++lag) {
        const double m = match(recording, probe + lag, music, probe, kWindow);
        if (m > best) best = m, offset = lag;
    }
    std::printf("music starts at %.3f s of the recording (match %.4f)\n",
                static_cast<double>(offset) / kRate, best);

    int bad = 0;
    long windows = 0;
    for (long at = kRate / 4; at + kWindow <= checkFrames; at += kWindow, ++windows) {
        const double m = match(recording, at + offset, music, at, kWindow);
        if (m < 0.98) {
            if (++bad <= 10)
                std::fprintf(stderr, "mismatch at %.1f s of the music: %.4f\n",
                             static_cast<double>(at) / kRate, m);
        }
    }
    if (windows < 20) {
        std::fprintf(stderr, "FAIL: only %ld windows to check\n", windows);
        return 1;
    }
    if (bad > 0) {
        std::fprintf(stderr, "FAIL: %d of %ld windows do not match\n", bad, windows);
        return 1;
    }
    std::printf("PASS: %ld windows of 100 ms match in order\n", windows);
    return 0;
}
