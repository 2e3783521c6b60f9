/*
 * Measures PulseAudio's hold on this process's sound from a private main loop on its own thread:
 * after kSettle it lists the sink inputs every kApart, sums buffer plus sink latency of the stream
 * carrying this process id, and stores the mean once kSamples answers arrived before kGiveUp.
 */
#include "platform/sdl/pulse_latency.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>


namespace {

// Asked this many times, this far apart, from this long after the start.
constexpr int kSamples = 10;
constexpr auto kApart = std::chrono::milliseconds(100);
constexpr auto kSettle = std::chrono::milliseconds(300);
// Past this the server is taken not to answer.
constexpr auto kGiveUp = std::chrono::seconds(5);

// Shared with the callback through its user pointer; pending is set before each list request and
// cleared by the first match or the list's end, so each request adds at most one sample.
struct Query {
    std::string pid = std::to_string(::getpid());
    bool pending = false;
    int samples = 0;
    std::int64_t sumUs = 0;
};

void onSinkInput(pa_context*, const pa_sink_input_info* info, int last, void* user) {
    auto* q = static_cast<Query*>(user);
    if (last != 0 || info == nullptr) {
        q->pending = false;
        return;
    }
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    // The first of our streams: the player has one.
    if (pid == nullptr || q->pid != pid || !q->pending) return;
    q->sumUs += static_cast<std::int64_t>(info->buffer_usec + info->sink_usec);
    ++q->samples;
    q->pending = false;
}

}  // namespace

void PulseLatency::start() {
    // A second start() while the thread runs does nothing.
    if (thread.joinable()) return;
    stopping = false;
    thread = std::thread([this] { run(); });
}

void PulseLatency::stop() {
    stopping = true;
    if (thread.joinable()) thread.join();
}

void PulseLatency::run() {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr) return;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, appName.c_str());
    pa_context* context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), nullptr, props);
    pa_proplist_free(props);
    Query query;
    pa_operation* operation = nullptr;
    auto next = begin + kSettle;
    // With autospawn off, a server that is not running is not started: connect fails and the
    // figure stays -1.
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        while (!stopping && query.samples < kSamples && Clock::now() < begin + kGiveUp) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && operation == nullptr && Clock::now() >= next) {
                query.pending = true;
                operation = pa_context_get_sink_input_info_list(context, onSinkInput, &query);
                if (operation == nullptr) break;
                next += kApart;
            }
            // A finished or cancelled operation is released so that the next request can be made.
            if (operation != nullptr && pa_operation_get_state(operation) != PA_OPERATION_RUNNING) {
                pa_operation_unref(operation);
                operation = nullptr;
            }
            // Never blocks for long, so that stop() is heard at once.
            if (pa_mainloop_prepare(loop, 5000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    // Cleanup runs on every way out of the loop, operation before context before loop.
    if (operation != nullptr) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (context != nullptr) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    // Only a full set is stored: ten samples summing 450000 µs give 45000; an early break or
    // timeout leaves -1.
    if (query.samples == kSamples) latency.store(query.sumUs / query.samples, std::memory_order_release);
}
