#include "platform/terminal/terminal_console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Flags raised by the signal handlers and acted on by the main thread.
// gInterrupt holds the termination signal that came first.
volatile std::sig_atomic_t gInterrupt = 0;
volatile std::sig_atomic_t gSuspend = 0;
volatile std::sig_atomic_t gRedraw = 0;
volatile std::sig_atomic_t gContinued = 0;
pthread_t gMainThread{};

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l";
// Ends a frame cut short, resets colours, shows the cursor, leaves the
// alternate screen.
constexpr char kLeaveScreen[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char kSaveTitle[] = "\x1b[22;0t";
constexpr char kRestoreTitle[] = "\x1b[23;0t";

// What a restore must undo, kept where a crash handler can reach it without
// touching the heap.
int gOutputFd = -1;
int gInputFd = -1;
char gRestoreBytes[64];
static_assert(sizeof kLeaveScreen + sizeof kRestoreTitle <= sizeof gRestoreBytes);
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

struct SavedAction {
    int signal;
    struct sigaction action;
};
SavedAction gSaved[40];
int gSavedCount = 0;

std::uint32_t nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

// Writes everything, through partial writes, interruptions and a descriptor
// that would block. Async-signal-safe. False when the descriptor fails for
// good, and also, so that a terminal that stopped reading cannot hold the
// program, once a termination signal has come (`stopOnInterrupt`) or after
// `limitMs` milliseconds (-1: no limit).
bool writeFully(int fd, const char* data, std::size_t length, bool stopOnInterrupt = true,
                int limitMs = -1) {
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

// Async-signal-safe: only write and tcsetattr on data prepared beforehand.
void restoreNow() {
    const int length = gRestoreLength;
    gRestoreLength = 0;
    if (length > 0)
        (void)writeFully(gOutputFd, gRestoreBytes, static_cast<std::size_t>(length), false,
                         kRestoreWaitMs);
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
    if (gSavedCount > 0) return;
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

void uninstallHandlers() {
    while (gSavedCount > 0) {
        const SavedAction& saved = gSaved[--gSavedCount];
        sigaction(saved.signal, &saved.action, nullptr);
    }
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

// Keys arrive one by one without echo; Ctrl-C and Ctrl-Z still signal, and
// Ctrl-S and Ctrl-Q are plain keys instead of flow control that could stop
// the program's output.
termios keyMode(const termios& user, cc_t minimum) {
    termios mode = user;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    mode.c_iflag &= static_cast<tcflag_t>(~IXON);
    mode.c_cc[VMIN] = minimum;
    mode.c_cc[VTIME] = 0;
    return mode;
}

term::ColourMode colourMode() {
    const char* colorterm = std::getenv("COLORTERM");
    return term::colourModeFor(colorterm != nullptr ? colorterm : "");
}

}  // namespace

TerminalConsole::TerminalConsole(int inputFd, int outputFd, int errorFd)
    : inputFd_(inputFd), outputFd_(outputFd), errorFd_(errorFd) {}

TerminalConsole::~TerminalConsole() {
    restoreTerminal();
    if (owner_) uninstallHandlers();
}

ConsoleOpening TerminalConsole::open(std::string_view title) {
    ConsoleOpening opening;
    if (!takeOutput()) {
        opening.failedStep = ConsoleStep::Output;
    } else if (!growToFit()) {
        opening.failedStep = ConsoleStep::Size;
    } else if (!fitsWindow()) {
        opening.failedStep = ConsoleStep::Window;
        // A terminal can be made larger: say how far off this one is.
        int columns = 0;
        int rows = 0;
        if (readSize(columns, rows)) opening.window = WindowSize{columns, rows};
    } else if (chooseCharset(), !writeTitle(title)) {
        opening.failedStep = ConsoleStep::Title;
    } else if (!hideCursor()) {
        opening.failedStep = ConsoleStep::Cursor;
    }
    return opening;
}

bool TerminalConsole::takeOutput() {
    if (isatty(outputFd_) != 1) return false;
    if (!owner_) {
        if (gSavedCount > 0) return false;  // another console holds the terminal
        owner_ = true;
        gOutputFd = outputFd_;
        gInputFd = inputFd_;
        installHandlers();
        // Started in the background, the process stops right here, before it
        // has touched the screen, until it is brought to the foreground: only
        // the foreground may change a terminal's modes.
        termios current{};
        if (tcgetattr(outputFd_, &current) == 0) (void)tcsetattr(outputFd_, TCSANOW, &current);
    }
    inputIsTty_ = isatty(inputFd_) == 1;
    return true;
}

bool TerminalConsole::readSize(int& columns, int& rows) const {
    winsize size{};
    if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

bool TerminalConsole::growToFit() {
    if (!readSize(columns_, rows_)) return false;
    if (columns_ >= kScreenColumns && rows_ >= kScreenRows) return true;
    // Ask the terminal to grow (never to shrink); many ignore the request.
    const int wantRows = std::max(rows_, kScreenRows);
    const int wantColumns = std::max(columns_, kScreenColumns);
    if (!write("\x1b[8;" + std::to_string(wantRows) + ';' + std::to_string(wantColumns) + 't'))
        return false;
    const std::uint32_t start = nowMs();
    while (nowMs() - start < static_cast<std::uint32_t>(kGrowWaitMs)) {
        timespec pause{0, 5 * 1000000L};
        nanosleep(&pause, nullptr);
        if (!readSize(columns_, rows_)) return false;
        if (columns_ >= kScreenColumns && rows_ >= kScreenRows) break;
    }
    return true;
}

bool TerminalConsole::fitsWindow() {
    if (!readSize(columns_, rows_)) return false;
    if (columns_ < kScreenColumns || rows_ < kScreenRows) return false;
    updatePlacement();
    return true;
}

void TerminalConsole::updatePlacement() {
    // Centred; when the terminal shrank below the picture it shows the middle.
    placeColumn_ = (columns_ - kScreenColumns) / 2;
    placeRow_ = (rows_ - kScreenRows) / 2;
    if (printer_) {
        printer_->setPlacement(placeColumn_, placeRow_, columns_, rows_);
        printer_->invalidate();
    }
}

void TerminalConsole::chooseCharset() {
    charset_ = term::environmentCharset();
    printer_.emplace(charset_, colourMode());
    printer_->setPlacement(placeColumn_, placeRow_, columns_, rows_);
    // A whole frame with a colour change in every cell, in 24-bit colour.
    frameBytes_.reserve(256 * 1024);
}

bool TerminalConsole::writeTitle(std::string_view title) {
    // Control bytes would end the title sequence early and spill into the screen.
    std::string text;
    for (const char ch : title) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) continue;
        if (byte < 0x80) text += static_cast<char>(byte);
        else text += term::glyphBytes(byte, charset_);
    }
    std::string bytes;
    if (!titleSaved_) bytes += kSaveTitle;
    bytes += "\x1b]0;" + text + '\a';
    if (!write(bytes)) return false;
    lastTitle_ = text;
    if (!titleSaved_) {
        titleSaved_ = true;
        publishRestore();
    }
    return true;
}

bool TerminalConsole::hideCursor() {
    if (!presenting_) enterPresentation();
    return !outputBroken_;
}

void TerminalConsole::enterPresentation() {
    presenting_ = true;
    if (inputIsTty_ && tcgetattr(inputFd_, &userInput_) == 0) {
        sessionInput_ = keyMode(userInput_, 0);
        inputChanged_ = true;
    }
    publishRestore();
    // The modes first: turning flow control off lets output stopped by Ctrl-S
    // go on before the screen is written.
    if (inputChanged_) (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
    (void)write(kEnterScreen);
    if (printer_) printer_->invalidate();
}

void TerminalConsole::publishRestore() {
    if (!owner_) return;
    std::string bytes;
    if (presenting_) bytes += kLeaveScreen;
    if (titleSaved_) bytes += kRestoreTitle;
    SignalBlock block;
    std::memcpy(gRestoreBytes, bytes.data(), bytes.size());
    gRestoreLength = static_cast<std::sig_atomic_t>(bytes.size());
    if (inputChanged_) gUserInput = userInput_;
    gInputChanged = inputChanged_ ? 1 : 0;
}

void TerminalConsole::reapply() {
    std::string bytes;
    if (titleSaved_) bytes += std::string(kSaveTitle) + "\x1b]0;" + lastTitle_ + '\a';
    if (presenting_) bytes += kEnterScreen;
    publishRestore();
    // Modes first: sent on into the background, the process stops here
    // before it writes.
    if (inputChanged_) (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
    (void)write(bytes);
    if (printer_) printer_->invalidate();
}

void TerminalConsole::resume() {
    // Stopped and continued from outside (SIGSTOP, then SIGCONT or `fg`):
    // the shell took the terminal back in its own modes meanwhile, and may
    // have written on the picture.
    if (inputChanged_) (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
    if (presenting_) (void)write(kEnterScreen);
    if (printer_) printer_->invalidate();
}

void TerminalConsole::restoreTerminal() {
    if (!owner_) return;
    {
        SignalBlock block;
        restoreNow();
    }
    titleSaved_ = false;
    presenting_ = false;
    inputChanged_ = false;
}

void TerminalConsole::serviceSignals() {
    if (!owner_) return;
    if (gSuspend) {
        gSuspend = 0;
        suspend();
    }
    if (gContinued) {
        gContinued = 0;
        resume();
    }
    if (gRedraw) {
        gRedraw = 0;
        int columns = 0;
        int rows = 0;
        if (readSize(columns, rows)) {
            columns_ = columns;
            rows_ = rows;
        }
        updatePlacement();
    }
}

void TerminalConsole::suspend() {
    {
        SignalBlock block;
        restoreNow();
    }
    // Stop for real, as the key asked; execution goes on here after `fg`.
    struct sigaction ours {};
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, &ours);
    (void)raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    reapply();
    gContinued = 0;  // the continuation is taken care of
    gRedraw = 1;
}

bool TerminalConsole::write(std::string_view bytes) {
    if (outputBroken_) return false;
    if (!writeFully(outputFd_, bytes.data(), bytes.size())) outputBroken_ = true;
    return !outputBroken_;
}

void TerminalConsole::present(const CellScreen& cells, std::uint32_t) {
    serviceSignals();
    if (!printer_) return;
    frameBytes_.clear();
    printer_->print(cells, frameBytes_);
    if (!frameBytes_.empty()) (void)write(frameBytes_);
}

bool TerminalConsole::escapePressed() {
    serviceSignals();
    if (gInterrupt) escape_ = true;
    if (escape_) return true;
    char bytes[256];
    bool arrived = false;
    // Input that is always readable (/dev/zero, a huge file) must not hold the
    // main loop: a few reads per pass, and an end request stops them.
    for (int reads = 0; reads < kReadsPerPoll && !inputClosed_ && !gInterrupt; ++reads) {
        pollfd ready{inputFd_, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
        const ssize_t count = ::read(inputFd_, bytes, sizeof bytes);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) break;
        if (count <= 0) {
            inputClosed_ = true;  // end of input: no key will come
            break;
        }
        arrived = true;
        if (keys_.feed(std::string_view(bytes, static_cast<std::size_t>(count)), nowMs()))
            escape_ = true;
    }
    if (!arrived && keys_.poll(nowMs())) escape_ = true;
    return escape_;
}

bool TerminalConsole::interruptRequested() {
    serviceSignals();
    return owner_ && gInterrupt != 0;
}

void TerminalConsole::writeStdout(std::string_view text) {
    serviceSignals();
    (void)write(text);
}

void TerminalConsole::reportFailure(std::string_view message) {
    restoreTerminal();
    std::string line(message);
    line += '\n';
    (void)writeFully(errorFd_, line.data(), line.size());
    waitForKey();
}

void TerminalConsole::waitForKey() {
    // Handlers stay in place while waiting: Ctrl-C must not leave the terminal
    // without echo.
    if (!owner_ && gSavedCount == 0) {
        owner_ = true;
        gOutputFd = outputFd_;
        gInputFd = inputFd_;
        installHandlers();
    }
    if (owner_ && isatty(inputFd_) == 1 && tcgetattr(inputFd_, &userInput_) == 0) {
        sessionInput_ = keyMode(userInput_, 1);
        inputChanged_ = true;
        publishRestore();
        (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
    }
    for (;;) {
        if (owner_ && gInterrupt) break;
        pollfd ready{inputFd_, POLLIN, 0};
        const int result = ::poll(&ready, 1, -1);
        if (result < 0) {
            if (errno != EINTR) break;
            if (owner_ && gSuspend) {
                gSuspend = 0;
                suspend();
            }
            if (owner_ && gContinued) {
                gContinued = 0;
                if (inputChanged_) (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
            }
            continue;
        }
        if ((ready.revents & POLLNVAL) != 0) break;
        char byte = 0;
        const ssize_t count = ::read(inputFd_, &byte, 1);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;  // a key, the end of input or an error all end the wait
    }
    restoreTerminal();
}

int TerminalConsole::endingSignal() const { return owner_ ? static_cast<int>(gInterrupt) : 0; }

void TerminalConsole::endBySignal(int signal) {
    if (signal > 0) endNowBy(signal);
}
