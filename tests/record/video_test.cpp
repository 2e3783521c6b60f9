// The recorder's videos, read back with the libraries that wrote them: the
// streams, the frame times, the picture against the screen picture and the
// sound against the decoded music.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture.h"
#include "music_encode.h"
#include "audio/vorbis_decoder.h"
#include "record/video_sink.h"
#include "video_readback.h"

namespace {

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int record(const std::string& args) { return shell(std::string(PW_RECORD_EXE) + " " + args + " 2>stderr.txt"); }

std::string slurp(const std::filesystem::path& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Three seconds of a stereo sweep with a different phase on each side: no
// two stretches alike, so the sound lines up at one lag only.
std::vector<float> sweep() {
    constexpr int kRate = 48000, kFrames = 3 * kRate;
    std::vector<float> samples(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double phase = 2 * M_PI * (200 * t + 300 * t * t);
        samples[2 * i] = static_cast<float>(0.5 * std::sin(phase));
        samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(1.7 * phase + 1));
    }
    return samples;
}

const Bytes& sweepMusic() {
    static const Bytes music = encodeVorbis(sweep(), 2, 48000, 0.6f);
    return music;
}

// The music's left channel as the recorder's decoder gives it.
std::vector<float> musicLeft() {
    const auto decoder = VorbisDecoder::open(sweepMusic().data(), sweepMusic().size());
    std::vector<float> left;
    std::vector<std::int16_t> chunk(2 * 4096);
    for (long n; decoder && (n = decoder->read(chunk.data(), 4096)) > 0;)
        for (long i = 0; i < n; ++i) left.push_back(chunk[2 * i] / 32768.0f);
    return left;
}

// Normalised correlation of `a` and `b` shifted by `lag` samples over the
// first `count` samples of `a`.
double correlation(const std::vector<float>& a, const std::vector<float>& b, int lag, std::size_t count) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + lag;
        if (j < 0 || static_cast<std::size_t>(j) >= b.size() || i >= a.size()) continue;
        ab += a[i] * b[static_cast<std::size_t>(j)];
        aa += a[i] * a[i];
        bb += b[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

}  // namespace

TEST(VideoFrames, TimesAndStepsFollowTheFrameRate) {
    std::vector<std::uint32_t> sixty;
    for (int i = 0; i < 20; ++i) sixty.insert(sixty.end(), {17, 16, 17});
    EXPECT_EQ(videoFrameSteps(60), sixty);
    struct Case {
        int fps;
        std::uint64_t k;
        std::uint32_t time;
    };
    // Halves round up: frame 1 at 16 frames a second is 62.5 ms.
    for (const Case& c : std::vector<Case>{{60, 0, 0}, {60, 1, 17}, {60, 2, 33}, {60, 3, 50}, {16, 1, 63},
                                           {7, 1, 143}, {7, 7, 1000}, {240, 1, 4}, {1, 5, 5000}})
        EXPECT_EQ(videoFrameTime(c.k, c.fps), c.time) << c.fps << " " << c.k;
    for (const int fps : {1, 7, 24, 25, 30, 60, 144, 240}) {
        std::uint32_t sum = 0;
        for (const std::uint32_t step : videoFrameSteps(fps)) sum += step;
        EXPECT_EQ(sum, 1000u) << fps;
    }
    // Frames before the end: 0, 17, 33 before 50; 50 is the first at the end.
    EXPECT_EQ(videoFrameCount(50, 60), 3u);
    EXPECT_EQ(videoFrameCount(51, 60), 4u);
    EXPECT_EQ(videoFrameCount(1, 60), 1u);
    EXPECT_EQ(videoFrameCount(0, 60), 0u);
    EXPECT_EQ(videoFrameCount(130493, 60), 7830u);
}

TEST(VideoRecording, HoldsTheShowAndItsMusicInStep) {
    WorkDir dir(sweepMusic(), true);
    struct Case {
        std::string args;
        int scale, fps, frames;
        std::string videoCodec, audioCodec;
    };
    const std::vector<Case> cases{
        {"--format mp4 --until 1500", 2, 60, 90, "h264", "aac"},
        {"--format mp4 --fps 25 --scale 1 --until 1000", 1, 25, 25, "h264", "aac"},
        {"--format webm --fps 25 --scale 1 --until 1000", 1, 25, 25, "vp9", "opus"},
    };
    const std::vector<float> music = musicLeft();
    ASSERT_GT(music.size(), 48000u * 2);
    for (const Case& c : cases) {
        ASSERT_EQ(record(c.args + " --out show.video"), 0) << slurp("stderr.txt");
        EXPECT_EQ(slurp("stderr.txt"), "") << "no progress off a terminal";
        // Frame 24 is 400 ms in at 60 frames a second, 960 ms at 25.
        const Decoded d = decode("show.video", {24});
        EXPECT_EQ(d.videoCodec, c.videoCodec) << c.args;
        EXPECT_EQ(d.pixelFormat, AV_PIX_FMT_YUV420P);
        EXPECT_EQ(d.width, 640 * c.scale);
        EXPECT_EQ(d.height, 600 * c.scale);
        EXPECT_EQ(av_cmp_q(d.frameRate, AVRational{c.fps, 1}), 0) << d.frameRate.num << "/" << d.frameRate.den;
        ASSERT_EQ(d.framePts.size(), static_cast<std::size_t>(c.frames)) << c.args;
        for (int k = 0; k < c.frames; ++k) ASSERT_EQ(d.framePts[static_cast<std::size_t>(k)], k) << c.args;
        EXPECT_NEAR(d.duration, c.frames / static_cast<double>(c.fps), 0.03) << c.args;

        // The picture: the screen at the frame's time, recorded on the same steps.
        std::string steps;
        for (const std::uint32_t step : videoFrameSteps(c.fps)) steps += (steps.empty() ? "" : ",") + std::to_string(step);
        const std::uint32_t at = videoFrameTime(24, c.fps);
        ASSERT_EQ(record("--format png --step " + steps + " --at " + std::to_string(at) + " --out at.png"), 0);
        ASSERT_EQ(d.luma.size(), 1u);
        EXPECT_GE(lumaPsnr(d.luma[0], c.scale, pictureLuma("at.png")), 27.0) << c.args;
        EXPECT_GE(chromaPsnr(d.cb[0], false, c.scale, "at.png"), 27.0) << c.args;
        EXPECT_GE(chromaPsnr(d.cr[0], true, c.scale, "at.png"), 27.0) << c.args;

        // The sound: the music from its first sample, to the end of the show.
        EXPECT_EQ(d.audioCodec, c.audioCodec);
        EXPECT_EQ(d.sampleRate, 48000);
        EXPECT_EQ(d.channels, 2);
        const std::size_t showSamples = static_cast<std::size_t>(c.frames) * 48000 / c.fps;
        EXPECT_NEAR(static_cast<double>(d.left.size()), static_cast<double>(showSamples), 1024) << c.args;
        const double atZero = correlation(d.left, music, 0, showSamples);
        EXPECT_GT(atZero, 0.9) << c.args;
        for (const int lag : {-1024, -2, -1, 1, 2, 1024})
            EXPECT_LT(correlation(d.left, music, lag, showSamples), atZero) << c.args << " lag " << lag;
    }
}

TEST(VideoRecording, FailsWithOneLineAndLeavesNothingBehind) {
    struct Case {
        std::string args;
        std::string err;
        bool shortMusic = false;
    };
    const std::vector<Case> cases{
        {"--fps 0 --out x", "paintitwarm-record: --fps needs a whole number from 1 to 240, not \"0\"\n"},
        {"--scale 5 --out x", "paintitwarm-record: --scale needs a whole number from 1 to 4, not \"5\"\n"},
        {"--step 10 --out x", "paintitwarm-record: --step is not used with --format mp4 or webm: --fps sets the steps\n"},
        {"--out -", "paintitwarm-record: --format mp4 and webm need --out FILE\n"},
        {"--until 100 --out no/such/dir/x.mp4",
         "paintitwarm-record: cannot open no/such/dir/x.mp4 for writing: No such file or directory\n"},
        {"--until 2000 --out /dev/full", "paintitwarm-record: cannot write the video: No space left on device\n"},
        // A video needs one whole frame: with none, players cannot open it.
        {"--until 0 --out x",
         "paintitwarm-record: --until 0 is shorter than one video frame (17 ms at 60 frames a second)\n"},
        {"--fps 10 --until 99 --out x",
         "paintitwarm-record: --until 99 is shorter than one video frame (100 ms at 10 frames a second)\n"},
        {"--fps 10 --out x", "paintitwarm-record: the music lasts 50 ms, less than one video frame\n", true},
    };
    // 50 ms of music.
    static const Bytes shortMusic = encodeVorbis(std::vector<float>(2400 * 2, 0.0f), 2, 48000, 0.0f);
    for (const Case& c : cases) {
        WorkDir dir(c.shortMusic ? shortMusic : sweepMusic(), true);
        writeFile("x", Bytes{'k', 'e', 'e', 'p'});
        EXPECT_EQ(record("--format mp4 " + c.args + " < /dev/null"), 1) << c.args;
        EXPECT_EQ(slurp("stderr.txt"), c.err);
        EXPECT_EQ(slurp("x"), "keep") << c.args;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"data", "stderr.txt", "x"})) << c.args;
    }
}

// The shortest video allowed, one frame long, is one players can open: one
// frame and its sound.
TEST(VideoRecording, TheShortestVideoHoldsOneFrameAndItsSound) {
    WorkDir dir(sweepMusic(), true);
    struct Case {
        std::string args;
        std::string videoCodec, audioCodec;
    };
    for (const Case& c : std::vector<Case>{{"--format mp4 --until 17", "h264", "aac"},
                                           {"--format webm --fps 25 --until 40", "vp9", "opus"}}) {
        ASSERT_EQ(record(c.args + " --scale 1 --out short.video"), 0) << slurp("stderr.txt");
        const Decoded d = decode("short.video", {0});
        EXPECT_EQ(d.videoCodec, c.videoCodec) << c.args;
        EXPECT_EQ(d.framePts, std::vector<std::int64_t>{0}) << c.args;
        EXPECT_EQ(d.luma.size(), 1u) << c.args;
        EXPECT_EQ(d.audioCodec, c.audioCodec) << c.args;
        EXPECT_FALSE(d.left.empty()) << c.args;
    }
}

// Every signal whose default action ends the process: the usual stops, a
// reader gone away, the timers, a fault or an abort sent by another process,
// and a real-time signal.
TEST(VideoRecording, EndsOnASignalWithoutLeavingItsTemporaryFile) {
    WorkDir dir(sweepMusic(), true);
    writeFile("show.mp4", Bytes{'k', 'e', 'e', 'p'});
    const std::vector<std::pair<std::string, int>> signals{
        {"INT", SIGINT},   {"TERM", SIGTERM}, {"HUP", SIGHUP},   {"QUIT", SIGQUIT},     {"PIPE", SIGPIPE},
        {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"USR1", SIGUSR1}, {"ABRT", SIGABRT}, {"RTMIN+3", SIGRTMIN + 3},
#ifndef __SANITIZE_ADDRESS__
        // AddressSanitizer reports a fault itself: its handler is left in place.
        {"SEGV", SIGSEGV},
#endif
    };
    for (const auto& [signal, number] : signals) {
        // Stopped as soon as the recording has begun beside the target. With
        // job control, so that the shell does not start the job with INT and
        // QUIT ignored (a signal ignored at start stays ignored); no core
        // file from the ones that would leave one.
        const std::string script = "set -m; ulimit -c 0; " + std::string(PW_RECORD_EXE) +
                                   " --format mp4 --out show.mp4 2>stderr.txt & pid=$!;"
                                   " for i in $(seq 200); do ls -A | grep -q '^\\.show\\.mp4\\.' && break;"
                                   " sleep 0.02; done; kill -" +
                                   signal + " $pid; wait $pid; echo $? > status.txt";
        const std::string text = script + "\n";
        writeFile("stop.sh", Bytes(text.begin(), text.end()));
        ASSERT_EQ(shell("bash stop.sh 2>/dev/null"), 0);
        std::filesystem::remove("stop.sh");
        EXPECT_EQ(slurp("status.txt"), std::to_string(128 + number) + "\n") << signal;
        EXPECT_EQ(slurp("show.mp4"), "keep") << signal;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"data", "show.mp4", "status.txt", "stderr.txt"})) << signal;
    }
}

TEST(VideoRecording, ResamplesMusicOfAnotherRateToKeepItsPitchAndLength) {
    // One second of 1 kHz at 44.1 kHz, mono: 48 kHz stereo at the same pitch.
    std::vector<float> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 44100));
    WorkDir dir(encodeVorbis(tone, 1, 44100, 0.6f), true);
    ASSERT_EQ(record("--format mp4 --fps 10 --scale 1 --out tone.mp4"), 0) << slurp("stderr.txt");
    const Decoded d = decode("tone.mp4", {});
    EXPECT_EQ(d.sampleRate, 48000);
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.framePts.size(), 10u);
    ASSERT_NEAR(static_cast<double>(d.left.size()), 48000, 1024);
    // Rising zero crossings over the middle 0.8 s: 800 at 1 kHz.
    int crossings = 0;
    for (std::size_t i = 4800; i < 43200; ++i) crossings += d.left[i - 1] < 0 && d.left[i] >= 0;
    EXPECT_NEAR(crossings, 800, 2);
}
