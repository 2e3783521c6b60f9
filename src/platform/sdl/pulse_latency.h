#pragma once
// How long PulseAudio holds this process's sound before it is played: its
// queue for our stream plus its sink's latency, as the server reports them.
// Asked on a connection of our own, on a thread of our own, a few times over
// a second of play; the figures jitter by the sink's block, so their mean is
// what counts. Nothing here ever waits on the server: a server that does not
// answer leaves the figure unknown.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

class PulseLatency {
public:
    PulseLatency() = default;
    ~PulseLatency() { stop(); }
    PulseLatency(const PulseLatency&) = delete;
    PulseLatency& operator=(const PulseLatency&) = delete;

    // The name the connection gives the server; set before start().
    void setAppName(std::string name) { appName = std::move(name); }
    // Starts asking, once the sound has had a moment to settle.
    void start();
    // Stops asking; returns within a few milliseconds.
    void stop();
    // The mean latency in microseconds; -1 until it is known.
    std::int64_t latencyUs() const { return latency.load(std::memory_order_acquire); }

private:
    void run();

    std::string appName;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> latency{-1};
};
