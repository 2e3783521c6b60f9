#include "tfxconv/stream_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace tfxconv::stream {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// How long the way out waits for a terminal that does not take its bytes.
constexpr int kRestoreWaitMs = 1000;
// What a cut-short write is followed by: the terminal's own colours, and a
// cursor that shows.
constexpr std::string_view kReset = "\x1b[0m\x1b[?25h";
// A string sequence (a sixel picture, a kitty chunk) completed only when it
// ends this close; farther, it is ended with ST.
constexpr std::size_t kStringLimit = 65536;

// Raised by the handlers, read by the writer: all a handler touches is here,
// prepared beforehand.
volatile std::sig_atomic_t gSignal = 0;
volatile std::sig_atomic_t gWriting = 0;
int gRestoreFd = -1;
char gRestore[kRestoreBytes];
volatile std::sig_atomic_t gRestoreLength = 0;
int gKeysFd = -1;
termios gKeysModes{};
volatile std::sig_atomic_t gKeysChanged = 0;

// Async-signal-safe: poll and write, for at most `limitMs`.
void writeWithin(int fd, const char* data, std::size_t length, int limitMs) {
    const std::int64_t end = nowMs() + limitMs;
    while (length > 0 && fd >= 0) {
        const std::int64_t left = end - nowMs();
        if (left <= 0) return;
        pollfd wait{fd, POLLOUT, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        const ssize_t n = ::write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
    }
}

// Async-signal-safe: the published bytes, then the key input's modes;
// forgotten unless only a stop is on the way (they are wanted again after it).
void restoreNow(bool forget = true) {
    const int length = gRestoreLength;
    if (forget) gRestoreLength = 0;
    if (length > 0) writeWithin(gRestoreFd, gRestore, static_cast<std::size_t>(length), kRestoreWaitMs);
    if (gKeysChanged) {
        if (forget) gKeysChanged = 0;
        (void)::tcsetattr(gKeysFd, TCSANOW, &gKeysModes);
    }
}

// The signal's default action, taken now (also from inside its handler):
// the end of the process, or its stop until `fg`.
void actByDefault(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    (void)::raise(signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

volatile std::sig_atomic_t gSuspendPending = 0;
volatile std::sig_atomic_t gResumed = 0;
volatile std::sig_atomic_t gContinues = 0;
void onSuspend(int signal);
void onContinue(int) { gContinues = gContinues + 1; }

void catchSuspendSignal() {
    struct sigaction action {};
    action.sa_handler = onSuspend;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl-Z: the terminal put back, the process stopped as SIGTSTP stops it;
// after `fg`, the handler again and a note for the player to set up anew.
// A shell that saw the rest of the job stop (a script around the tool) may
// continue it while the terminal is still being put back: the stop is then
// over already, and taken no more, or nothing would ever continue it.
void suspendNow() {
    const int savedErrno = errno;
    const std::sig_atomic_t continues = gContinues;
    restoreNow(false);
    if (gContinues == continues) actByDefault(SIGTSTP);
    catchSuspendSignal();
    gResumed = 1;
    errno = savedErrno;
}

void onSuspend(int) {
    // A frame being written is finished first: the stop waits for the writer.
    if (gWriting != 0) {
        gSuspendPending = 1;
        return;
    }
    suspendNow();
}

[[noreturn]] void endBy(int signal) {
    actByDefault(signal);
    ::_exit(128 + signal);  // only if the signal could not end it
}

void onStop(int signal) {
    const int savedErrno = errno;
    if (gWriting != 0 && gSignal == 0) {
        // The writer completes what it is writing, then restores.
        gSignal = signal;
        errno = savedErrno;
        return;
    }
    if (gWriting != 0) writeWithin(gRestoreFd, kReset.data(), kReset.size(), kRestoreWaitMs);
    restoreNow();
    endBy(signal);
}

// The rest of the sequence `bytes[0, done)` left open, the reset and the
// restore; then the end by the signal that came.
[[noreturn]] void cut(int fd, std::string_view bytes, std::size_t done) {
    bool closeString = false;
    const std::size_t end = sequenceEnd(bytes, done, kStringLimit, closeString);
    writeWithin(fd, bytes.data() + done, end - done, kRestoreWaitMs);
    if (closeString) writeWithin(fd, "\x1b\\", 2, kRestoreWaitMs);
    writeWithin(fd, kReset.data(), kReset.size(), kRestoreWaitMs);
    restoreNow();
    endBy(gSignal);
}

enum class State { Ground, Escape, Intermediate, Csi, String, StringEscape, Utf8 };

}  // namespace

void takeSignals() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals) sigaddset(&action.sa_mask, s);
    // No SA_RESTART: the signal must end a write that a slow reader holds up.
    action.sa_flags = 0;
    for (const int s : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void publishRestore(int fd, std::string_view bytes) {
    const std::size_t length = std::min(bytes.size(), kRestoreBytes);
    gRestoreLength = 0;
    gRestoreFd = fd;
    std::memcpy(gRestore, bytes.data(), length);
    gRestoreLength = static_cast<std::sig_atomic_t>(length);
}

void publishInputModes(int keysFd, const termios* modes) {
    gKeysChanged = 0;
    if (keysFd < 0 || modes == nullptr) return;
    gKeysFd = keysFd;
    gKeysModes = *modes;
    gKeysChanged = 1;
}

bool writeWhole(int fd, std::string_view bytes) {
    std::size_t done = 0;
    gWriting = 1;
    while (done < bytes.size() && gSignal == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{fd, POLLOUT, 0};
            (void)::poll(&wait, 1, 100);
        } else if (n < 0 && errno == EPIPE) {
            gWriting = 0;
            restoreNow();
            endBy(SIGPIPE);
        } else {
            const int error = n == 0 ? EIO : errno;
            gWriting = 0;
            if (gSignal != 0) cut(fd, bytes, done);
            errno = error;
            return false;
        }
    }
    gWriting = 0;
    if (gSignal != 0) cut(fd, bytes, done);
    if (gSuspendPending != 0) {
        gSuspendPending = 0;
        suspendNow();
    }
    return true;
}

void catchSuspend(bool on) {
    static struct sigaction before {};
    static struct sigaction continueBefore {};
    static bool caught = false;
    gSuspendPending = 0;
    gResumed = 0;
    if (on && !caught) {
        // Ignored from the start (no job control): it stays so.
        if (::sigaction(SIGTSTP, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
        struct sigaction counting {};
        counting.sa_handler = onContinue;
        sigemptyset(&counting.sa_mask);
        counting.sa_flags = SA_RESTART;
        ::sigaction(SIGCONT, &counting, &continueBefore);
        catchSuspendSignal();
        caught = true;
    } else if (!on && caught) {
        ::sigaction(SIGTSTP, &before, nullptr);
        ::sigaction(SIGCONT, &continueBefore, nullptr);
        caught = false;
    }
}

bool takeResumed() {
    if (gResumed == 0) return false;
    gResumed = 0;
    return true;
}

bool waitReadable(int fd, int timeoutMs) {
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, fd >= 0 ? 1 : 0, std::max(timeoutMs, 0));
    return ready > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::size_t sequenceEnd(std::string_view bytes, std::size_t cut, std::size_t stringLimit, bool& closeString) {
    closeString = false;
    State state = State::Ground;
    int continuation = 0;
    const auto step = [&](unsigned char c) {
        if (state == State::Utf8) {
            if ((c & 0xC0) == 0x80) {
                if (--continuation == 0) state = State::Ground;
                return;
            }
            state = State::Ground;  // a character cut short by its writer: this byte starts afresh
        }
        switch (state) {
            case State::Ground:
                if (c == 0x1B) {
                    state = State::Escape;
                } else if (c >= 0xC0 && c <= 0xF7) {
                    state = State::Utf8;
                    continuation = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                }
                break;
            case State::Escape:
                state = c == '['                                                   ? State::Csi
                        : c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X' ? State::String
                        : c >= 0x20 && c <= 0x2F                                   ? State::Intermediate
                                                                                   : State::Ground;
                break;
            case State::Intermediate:
                if (c < 0x20 || c > 0x2F) state = State::Ground;
                break;
            case State::Csi:
                if (c >= 0x40 && c <= 0x7E) state = State::Ground;
                break;
            case State::String:
                if (c == 0x07) state = State::Ground;
                if (c == 0x1B) state = State::StringEscape;
                break;
            case State::StringEscape: state = c == '\\' ? State::Ground : State::String; break;
            case State::Utf8: break;
        }
    };
    cut = std::min(cut, bytes.size());
    for (std::size_t i = 0; i < cut; ++i) step(static_cast<unsigned char>(bytes[i]));
    if (state == State::Ground) return cut;
    const bool inString = state == State::String || state == State::StringEscape;
    std::size_t end = cut;
    while (end < bytes.size() && state != State::Ground) {
        if (inString && end - cut >= stringLimit) break;
        step(static_cast<unsigned char>(bytes[end++]));
    }
    closeString = inString && state != State::Ground;
    if (closeString) end = cut;
    return end;
}

}  // namespace tfxconv::stream
