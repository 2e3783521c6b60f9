/*
 * A sequence lock: the writer makes the count odd, stores the four fields, then makes it even; a
 * reader keeps the fields only if it saw the same even count before and after loading them.
 */
#include "platform/sdl/progress_mailbox.h"

void ProgressMailbox::publish(const HeardClock::Progress& p) {
    const std::uint64_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    // Orders the odd count before the field stores, for a reader whose later acquire fence sees
    // any of them.
    std::atomic_thread_fence(std::memory_order_release);
    handed.store(p.handed, std::memory_order_relaxed);
    anchored.store(p.anchored, std::memory_order_relaxed);
    anchorUs.store(p.anchorUs, std::memory_order_relaxed);
    endUs.store(p.endUs, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
}

HeardClock::Progress ProgressMailbox::read() const {
    for (;;) {
        const std::uint64_t before = sequence.load(std::memory_order_acquire);
        HeardClock::Progress p;
        p.handed = handed.load(std::memory_order_relaxed);
        p.anchored = anchored.load(std::memory_order_relaxed);
        p.anchorUs = anchorUs.load(std::memory_order_relaxed);
        p.endUs = endUs.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint64_t after = sequence.load(std::memory_order_relaxed);
        if (before == after && (before & 1) == 0) return p;
    }
}
