// sound_record: records a PulseAudio source and notes, for the recording,
// when its frames were heard, on the monotonic clock the player uses.
// Usage: sound_record <source> <recording.raw> <timing.txt>
// Records s16le stereo 48 kHz until SIGINT or SIGTERM. Each line of the timing
// file is "<frame> <us>": the recording's frame <frame> was heard at <us>
// microseconds of CLOCK_MONOTONIC.
//
// The server tells, for the chunk about to be read, how long ago it was
// captured. For a sink's monitor that figure is negative by the sink's own
// latency: the monitor sees the sound when the sink renders it, ahead of the
// moment the sink plays it. So the times here are when the sink played the
// frames, which is what a listener at a real sink would hear, whatever the
// recorder's own buffering.
//
// Sound lost by the recorder itself (the server dropped what it did not read
// in time) is told on the standard error stream, as "sound_record: lost ..."
// lines: a gap in the recording that is the recorder's, not the player's. It
// shows as an overflow, or as chunks whose times jump ahead of their frames.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) { gStop = true; }

std::int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

struct Recorder {
    std::FILE* raw = nullptr;
    std::FILE* timing = nullptr;
    std::int64_t frames = 0;
    bool failed = false;
    // When the recording's frame 0 was heard, by the latest chunk; -1 before.
    std::int64_t baseUs = -1;
};

// Past this the chunks' times are taken to have jumped: their jitter is a
// few milliseconds.
constexpr std::int64_t kJumpUs = 10000;

void onOverflow(pa_stream*, void*) { std::fprintf(stderr, "sound_record: lost sound: the server overflowed\n"); }

void onRead(pa_stream* stream, std::size_t, void* user) {
    auto* r = static_cast<Recorder*>(user);
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            r->failed = true;
            return;
        }
        if (bytes == 0) return;
        // Before the drop, the latency is that of this chunk's first frame.
        pa_usec_t latency = 0;
        int negative = 0;
        if (data != nullptr && pa_stream_get_latency(stream, &latency, &negative) == 0) {
            const std::int64_t signedLatency = negative ? -static_cast<std::int64_t>(latency)
                                                        : static_cast<std::int64_t>(latency);
            const std::int64_t heardUs = monotonicUs() - signedLatency;
            std::fprintf(r->timing, "%lld %lld\n", static_cast<long long>(r->frames),
                         static_cast<long long>(heardUs));
            const std::int64_t baseUs = heardUs - r->frames * 1000000 / 48000;
            if (r->baseUs >= 0 && baseUs - r->baseUs > kJumpUs)
                std::fprintf(stderr, "sound_record: lost sound: %lld ms at %.2f s of the recording\n",
                             static_cast<long long>((baseUs - r->baseUs) / 1000),
                             static_cast<double>(r->frames) / 48000);
            r->baseUs = baseUs;
        }
        if (data != nullptr) {
            if (std::fwrite(data, 1, bytes, r->raw) != bytes) r->failed = true;
        } else {
            // A hole: keep the frame count true with silence.
            const std::vector<char> zeros(bytes, 0);
            if (std::fwrite(zeros.data(), 1, bytes, r->raw) != bytes) r->failed = true;
        }
        r->frames += static_cast<std::int64_t>(bytes / 4);
        pa_stream_drop(stream);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sound_record <source> <recording.raw> <timing.txt>\n");
        return 2;
    }
    Recorder recorder;
    recorder.raw = std::fopen(argv[2], "wbx");
    recorder.timing = std::fopen(argv[3], "wx");
    if (recorder.raw == nullptr || recorder.timing == nullptr) {
        std::fprintf(stderr, "sound_record: cannot create %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "sound_record");
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        std::fprintf(stderr, "sound_record: cannot reach the server\n");
        return 1;
    }
    pa_context_state_t state;
    while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(state) || gStop || pa_mainloop_iterate(loop, 1, nullptr) < 0) {
            std::fprintf(stderr, "sound_record: cannot reach the server\n");
            return 1;
        }
    }
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    pa_stream* stream = pa_stream_new(context, "sound_record", &spec, nullptr);
    pa_stream_set_read_callback(stream, onRead, &recorder);
    pa_stream_set_overflow_callback(stream, onOverflow, nullptr);
    // Small fragments: the timing is taken per chunk read.
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream, argv[1], &attr, flags) < 0) {
        std::fprintf(stderr, "sound_record: cannot record %s\n", argv[1]);
        return 1;
    }
    while (!gStop && !recorder.failed) {
        const pa_stream_state_t s = pa_stream_get_state(stream);
        if (!PA_STREAM_IS_GOOD(s)) {
            std::fprintf(stderr, "sound_record: the stream failed\n");
            return 1;
        }
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    const bool closed = std::fclose(recorder.raw) == 0 && std::fclose(recorder.timing) == 0;
    if (recorder.failed || !closed) {
        std::fprintf(stderr, "sound_record: the recording failed\n");
        return 1;
    }
    return 0;
}
