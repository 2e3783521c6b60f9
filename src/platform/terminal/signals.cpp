#include "platform/terminal/signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace terminal_signals {
namespace {

// Flags raised by the signal handlers and acted on by the main thread.
// gInterrupt holds the termination signal that came first.
volatile std::sig_atomic_t gInterrupt = 0;
volatile std::sig_atomic_t gSuspend = 0;
volatile std::sig_atomic_t gRedraw = 0;
volatile std::sig_atomic_t gContinued = 0;
pthread_t gMainThread{};

// What a restore must undo, kept where a crash handler can reach it without
// touching the heap.
int gOutputFd = -1;
int gInputFd = -1;
// The same terminal opened not blocking, when the console has one.
volatile std::sig_atomic_t gQuickOutputFd = -1;
char gRestoreBytes[kRestoreBytes];
volatile std::sig_atomic_t gRestoreLength = 0;
termios gUserInput{};
volatile std::sig_atomic_t gInputChanged = 0;

// Every signal whose default action ends the process, apart from the crash
// signals and SIGPIPE (ignored: a terminal that went away makes writes fail).
constexpr int kEndSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                               SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                               SIGSTKFLT,
#endif
};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// How long a restore may wait for a terminal that does not take its bytes.
constexpr int kRestoreWaitMs = 1000;
// How long it waits behind the frame bytes still queued before it drops them.
constexpr int kQueuedWaitMs = 50;

struct SavedAction {
    int signal;
    struct sigaction action;
};
SavedAction gSaved[40];
int gSavedCount = 0;

// Async-signal-safe: only write, tcflush and tcsetattr on data prepared
// beforehand.
void restoreNow() {
    const int length = gRestoreLength;
    gRestoreLength = 0;
    if (length > 0) {
        const int quick = gQuickOutputFd;
        const int fd = quick >= 0 ? quick : gOutputFd;
        const auto size = static_cast<std::size_t>(length);
        // A terminal that stopped reading (busy, or scrolled back) still
        // holds a frame's bytes, and the restore would wait behind them for
        // good: they are dropped, the screen is left anyway. The restore
        // is then written whole again, from its first Escape, which also
        // ends a sequence cut short.
        if (!writeFully(fd, gRestoreBytes, size, false, kQueuedWaitMs)) {
            (void)tcflush(gOutputFd, TCOFLUSH);
            (void)writeFully(fd, gRestoreBytes, size, false, kRestoreWaitMs);
        }
    }
    if (gInputChanged) {
        gInputChanged = 0;
        (void)tcsetattr(gInputFd, TCSANOW, &gUserInput);
    }
}

void endNowBy(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    (void)raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The first termination signal asks the main loop to end; the program then
// puts the terminal back and ends by that signal. A second one, should the
// way out be held up, restores at once and ends the process there.
void onEnd(int signal) {
    const int savedErrno = errno;
    if (!pthread_equal(pthread_self(), gMainThread)) {
        // Delivered to a library's thread: the main thread must see it, to
        // leave a write or a wait it may be blocked in.
        (void)pthread_kill(gMainThread, signal);
    } else if (gInterrupt == 0) {
        gInterrupt = signal;
    } else {
        restoreNow();
        endNowBy(signal);
    }
    errno = savedErrno;
}
void onSuspend(int) { gSuspend = 1; }
void onRedraw(int) { gRedraw = 1; }
void onContinue(int) {
    gContinued = 1;
    gRedraw = 1;
}

void onCrash(int signal) {
    const int savedErrno = errno;
    restoreNow();
    // Hand the signal on to whoever handled it before us (a sanitizer's
    // report, say), else to the default action, which ends the process.
    for (int i = 0; i < gSavedCount; ++i) {
        const SavedAction& saved = gSaved[i];
        if (saved.signal == signal && saved.action.sa_handler != SIG_IGN)
            sigaction(signal, &saved.action, nullptr);
    }
    errno = savedErrno;
    (void)raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    SavedAction& saved = gSaved[gSavedCount++];
    saved.signal = signal;
    sigaction(signal, &action, &saved.action);
}

void installHandlers() {
    gInterrupt = 0;
    gSuspend = 0;
    gRedraw = 0;
    gContinued = 0;
    gMainThread = pthread_self();
    for (int s : kEndSignals) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        // No SA_RESTART: the signal must end a write the terminal holds up.
        install(s, onEnd, 0);
    }
    for (int s : kCrashSignals) install(s, onCrash, SA_RESETHAND);
    install(SIGWINCH, onRedraw, SA_RESTART);
    install(SIGCONT, onContinue, SA_RESTART);
    install(SIGTSTP, onSuspend, SA_RESTART);
    // A terminal that went away makes writes fail with EPIPE or EIO; the
    // presentation then ends quietly instead of being killed.
    install(SIGPIPE, SIG_IGN, 0);
}

// Blocks the handled signals while the restore data changes under them.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCrashSignals) sigaddset(&set, s);
        for (int s : kEndSignals) sigaddset(&set, s);
        sigaddset(&set, SIGTSTP);
        sigaddset(&set, SIGCONT);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t old_;
};

}  // namespace

bool take(int inputFd, int outputFd) {
    if (gSavedCount > 0) return false;
    gOutputFd = outputFd;
    gInputFd = inputFd;
    installHandlers();
    return true;
}

void setQuickOutput(int fd) { gQuickOutputFd = fd; }

void release() {
    gQuickOutputFd = -1;
    while (gSavedCount > 0) {
        const SavedAction& saved = gSaved[--gSavedCount];
        sigaction(saved.signal, &saved.action, nullptr);
    }
}

int interruptSignal() { return static_cast<int>(gInterrupt); }

bool takeSuspend() {
    if (!gSuspend) return false;
    gSuspend = 0;
    return true;
}

bool takeContinued() {
    if (!gContinued) return false;
    gContinued = 0;
    return true;
}

bool takeRedraw() {
    if (!gRedraw) return false;
    gRedraw = 0;
    return true;
}

void publishRestore(std::string_view bytes, const termios* userInput) {
    const std::size_t length = std::min(bytes.size(), kRestoreBytes);
    SignalBlock block;
    std::memcpy(gRestoreBytes, bytes.data(), length);
    gRestoreLength = static_cast<std::sig_atomic_t>(length);
    if (userInput != nullptr) gUserInput = *userInput;
    gInputChanged = userInput != nullptr ? 1 : 0;
}

void restore() {
    SignalBlock block;
    restoreNow();
}

void stopProcess() {
    struct sigaction ours {};
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, &ours);
    (void)raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
}

void settleContinuation() {
    gContinued = 0;
    gRedraw = 1;
}

void endBy(int signal) { endNowBy(signal); }

std::uint32_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

bool writeFully(int fd, const char* data, std::size_t length, bool stopOnInterrupt, int limitMs) {
    const std::uint32_t start = nowMs();
    while (length > 0) {
        if (stopOnInterrupt && gInterrupt) return false;
        int waitMs = -1;
        if (limitMs >= 0) {
            waitMs = limitMs - static_cast<int>(nowMs() - start);
            if (waitMs <= 0) return false;
            // Only a write the terminal has room for: a blocking one could wait for ever.
            pollfd wait{fd, POLLOUT, 0};
            const int ready = ::poll(&wait, 1, waitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
        }
        const ssize_t written = ::write(fd, data, length);
        if (written > 0) {
            data += written;
            length -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{fd, POLLOUT, 0};
            (void)::poll(&wait, 1, waitMs < 0 ? 100 : std::min(waitMs, 100));
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace terminal_signals
