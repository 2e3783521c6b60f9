// sound_compare: checks that a recording of the sound output holds the decoded
// music from its start, in order and without gaps, or measures how far the
// music clock was from the sound heard.
// Usage: sound_compare <music.ogg> <recording.raw, s16le stereo 48 kHz> <ms to check>
//        sound_compare --heard <recording.raw>   exit 0 once the recording holds sound
//        sound_compare --offset <music.ogg> <recording.raw> <timing.txt> <clock.txt>
//                      <from ms> <to ms> <tolerance ms>
//        sound_compare --late-offset ...   the same for sound that joined mid-music
//
// The music's start is found in the recording by its onset, refined by
// cross-correlation; then every 100 ms window of the music up to the given
// time must match the recording at that same offset (a dropped or repeated
// buffer shifts everything after it and breaks the match).
//
// --offset: every 100 ms of the music between the two times, the mark is
// found in the recording (following the alignment should a stall shift it);
// the recorder's timing file (sound_record) tells when that frame was heard,
// the player's clock file (sound_play) when the clock first showed the mark.
// The clock's offset is the difference, positive when the clock is late; the
// median of the marks must be within the tolerance. --late-offset: the
// recording holds no start of the music to align on, so the first mark is
// looked for in the recording around where it was heard, should the clock be
// right, within 200 ms.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/vorbis_decoder.h"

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

std::vector<std::int16_t> decode(const std::vector<std::uint8_t>& ogg, long frames) {
    auto decoder = VorbisDecoder::open(ogg.data(), ogg.size());
    if (!decoder) return {};
    std::vector<std::int16_t> music(static_cast<std::size_t>(frames) * 2);
    long decoded = 0;
    for (long n; decoded < frames && (n = decoder->read(music.data() + decoded * 2, frames - decoded)) > 0;)
        decoded += n;
    music.resize(static_cast<std::size_t>(decoded) * 2);
    return music;
}

std::vector<std::int16_t> samples(const std::vector<std::uint8_t>& raw) {
    std::vector<std::int16_t> pcm(raw.size() / 4 * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    return pcm;
}

// The lag of the recording behind the music in frames, found at `probe`
// within `reach` frames of `guess`; `best` gets the match there.
long align(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& music, long probe,
           long guess, long reach, long window, double& best) {
    long lag = guess;
    best = -1.0;
    for (long l = guess - reach; l <= guess + reach; ++l) {
        const double m = match(recording, probe + l, music, probe, window);
        if (m > best) best = m, lag = l;
    }
    return lag;
}

// Pairs of numbers, one pair a line.
std::vector<std::pair<std::int64_t, std::int64_t>> pairs(const char* path) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return out;
    long long a = 0, b = 0;
    while (std::fscanf(file, "%lld %lld", &a, &b) == 2) out.emplace_back(a, b);
    std::fclose(file);
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int measureOffset(char** argv, bool late) {
    const long fromMs = std::atol(argv[6]), toMs = std::atol(argv[7]);
    const double tolerance = std::atof(argv[8]);
    const std::vector<std::int16_t> music = decode(readAll(argv[2]), (toMs + 1000) * kRate / 1000);
    const std::vector<std::int16_t> recording = samples(readAll(argv[3]));
    const auto timing = pairs(argv[4]);  // recording frame, heard at (us)
    const auto clock = pairs(argv[5]);   // clock ms, first shown at (us)
    if (music.empty() || timing.size() < 10 || clock.empty()) {
        std::fprintf(stderr, "FAIL: missing music, timing or clock\n");
        return 1;
    }
    const long heard = onset(recording);
    if (heard < 0) {
        std::fprintf(stderr, "FAIL: the recording is silent\n");
        return 1;
    }
    double quality = 0;
    long lag = 0;
    if (!late) lag = align(recording, music, kRate / 2, heard - onset(music), kRate / 20, kWindow, quality);

    // When the recording's frame was heard: the chunks' times, each less its
    // frame's share, agree but for jitter; the median of those around the
    // frame stands for them.
    const auto heardUs = [&timing](long frame) {
        std::vector<double> bases;
        for (const auto& [f, us] : timing)
            if (std::abs(f - frame) <= kRate / 2) bases.push_back(static_cast<double>(us) - f * 1e6 / kRate);
        return bases.size() < 5 ? -1.0 : median(bases) + frame * 1e6 / kRate;
    };
    const auto shownUs = [&clock](long ms) {
        for (const auto& [position, us] : clock)
            if (position >= ms) return static_cast<double>(us);
        return -1.0;
    };

    if (late) {
        // The recording's frame heard when the clock showed the first mark.
        double shown = -1;
        for (const auto& [position, us] : clock)
            if (position >= fromMs) {
                shown = static_cast<double>(us);
                break;
            }
        long frame = -1;
        for (const auto& [f, us] : timing)
            if (static_cast<double>(us) <= shown) frame = static_cast<long>(f + (shown - us) * kRate / 1e6);
        const long probe = fromMs * kRate / 1000;
        lag = align(recording, music, probe, frame - probe, kRate / 5, kWindow / 2, quality);
    }

    std::vector<double> offsets;
    long marks = 0;
    for (long ms = fromMs; ms <= toMs; ms += 100, ++marks) {
        const long frame = ms * kRate / 1000;
        double m = 0;
        lag = align(recording, music, frame, lag, kRate / 50, kWindow / 2, m);
        const double at = heardUs(frame + lag), shown = shownUs(ms);
        if (m < 0.98 || at < 0 || shown < 0) {
            std::fprintf(stderr, "mark %ld ms: not found (match %.4f)\n", ms, m);
            continue;
        }
        offsets.push_back((shown - at) / 1000.0);
    }
    if (offsets.size() * 5 < static_cast<std::size_t>(marks) * 4) {
        std::fprintf(stderr, "FAIL: only %zu of %ld marks found\n", offsets.size(), marks);
        return 1;
    }
    std::vector<double> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    const double mid = median(offsets);
    std::printf("clock offset over %zu marks: median %+.1f ms, from %+.1f to %+.1f ms (10%%..90%%: %+.1f..%+.1f)\n",
                sorted.size(), mid, sorted.front(), sorted.back(), sorted[sorted.size() / 10],
                sorted[sorted.size() * 9 / 10]);
    if (std::abs(mid) > tolerance) {
        std::fprintf(stderr, "FAIL: the clock is %+.1f ms off the sound heard (tolerance %.0f ms)\n", mid,
                     tolerance);
        return 1;
    }
    std::printf("PASS: the clock shows what is heard within %.0f ms\n", tolerance);
    return 0;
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
    if (argc == 9 && std::string(argv[1]) == "--offset") return measureOffset(argv, false);
    if (argc == 9 && std::string(argv[1]) == "--late-offset") return measureOffset(argv, true);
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
