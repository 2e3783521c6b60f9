#include "platform/terminal/terminal_console.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal/signals.h"

namespace {

using terminal_signals::nowMs;
using terminal_signals::writeFully;

constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l";
// Ends a frame cut short, resets colours, shows the cursor, leaves the
// alternate screen.
constexpr char kLeaveScreen[] = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char kSaveTitle[] = "\x1b[22;0t";
constexpr char kRestoreTitle[] = "\x1b[23;0t";
static_assert(sizeof kLeaveScreen + sizeof kRestoreTitle <= terminal_signals::kRestoreBytes);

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
    if (owner_) terminal_signals::release();
    if (frameFd_ >= 0) ::close(frameFd_);
}

ConsoleOpening TerminalConsole::open(std::string_view title) {
    ConsoleOpening opening;
    // Everything below moves the cursor and sets colours: a terminal that
    // cannot would show the escape codes as text.
    const char* term = std::getenv("TERM");
    if (isatty(outputFd_) == 1 && (term == nullptr || *term == '\0' || std::string_view(term) == "dumb")) {
        refused_ = true;
        opening.refusal = std::string("this terminal (") + (term != nullptr && *term != '\0' ? "TERM=dumb" : "no TERM") +
                          ") cannot place the cursor or show colours: run it in a terminal such as xterm, "
                          "with TERM set to its name";
        return opening;
    }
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
        // Fails while another console holds the terminal.
        if (!terminal_signals::take(inputFd_, outputFd_)) return false;
        owner_ = true;
        // Started in the background, the process stops right here, before it
        // has touched the screen, until it is brought to the foreground: only
        // the foreground may change a terminal's modes.
        termios current{};
        if (tcgetattr(outputFd_, &current) == 0) (void)tcsetattr(outputFd_, TCSANOW, &current);
    }
    inputIsTty_ = isatty(inputFd_) == 1;
    openFrameOutput();
    return true;
}

void TerminalConsole::openFrameOutput() {
    if (frameFd_ >= 0) return;
    // A new open file description of the same terminal: its non-blocking
    // flag is ours alone, where setting it on standard output would change
    // it for the shell and every other program sharing that descriptor.
    const std::string self = "/proc/self/fd/" + std::to_string(outputFd_);
    frameFd_ = ::open(self.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (frameFd_ < 0) {
        if (const char* name = ttyname(outputFd_)) frameFd_ = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
    if (frameFd_ >= 0 && isatty(frameFd_) != 1) {
        ::close(frameFd_);
        frameFd_ = -1;
    }
    if (owner_) terminal_signals::setQuickOutput(frameFd_);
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
    if (!writeOut("\x1b[8;" + std::to_string(wantRows) + ';' + std::to_string(wantColumns) + 't'))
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
    if (!writeOut(bytes)) return false;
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
    (void)writeOut(kEnterScreen);
    if (printer_) printer_->invalidate();
}

void TerminalConsole::publishRestore() {
    if (!owner_) return;
    std::string bytes;
    if (presenting_) bytes += kLeaveScreen;
    if (titleSaved_) bytes += kRestoreTitle;
    terminal_signals::publishRestore(bytes, inputChanged_ ? &userInput_ : nullptr);
}

void TerminalConsole::reapply() {
    std::string bytes;
    if (titleSaved_) bytes += std::string(kSaveTitle) + "\x1b]0;" + lastTitle_ + '\a';
    if (presenting_) bytes += kEnterScreen;
    publishRestore();
    // Modes first: sent on into the background, the process stops here
    // before it writes.
    if (inputChanged_) (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
    (void)writeOut(bytes);
    if (printer_) printer_->invalidate();
}

void TerminalConsole::resume() {
    // Stopped and continued from outside (SIGSTOP, then SIGCONT or `fg`):
    // the shell took the terminal back in its own modes meanwhile, and may
    // have written on the picture.
    if (inputChanged_) (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
    if (presenting_) (void)writeOut(kEnterScreen);
    if (printer_) printer_->invalidate();
}

void TerminalConsole::restoreTerminal() {
    if (!owner_) return;
    terminal_signals::restore();
    titleSaved_ = false;
    presenting_ = false;
    inputChanged_ = false;
}

void TerminalConsole::serviceSignals() {
    if (!owner_) return;
    if (terminal_signals::takeSuspend()) suspend();
    if (terminal_signals::takeContinued()) resume();
    if (terminal_signals::takeRedraw()) {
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
    terminal_signals::restore();
    // Stop for real, as the key asked; execution goes on here after `fg`.
    terminal_signals::stopProcess();
    reapply();
    terminal_signals::settleContinuation();
}

bool TerminalConsole::writeOut(std::string_view bytes) {
    if (outputBroken_) return false;
    if (frameFd_ < 0) {
        if (!writeFully(outputFd_, bytes.data(), bytes.size())) outputBroken_ = true;
        return !outputBroken_;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    std::uint32_t lastProgress = nowMs();
    while (left > 0) {
        // Ending: the restore comes next.
        if (escape_ || terminal_signals::interruptSignal() != 0) break;
        const ssize_t written = ::write(frameFd_, data, left);
        if (written > 0) {
            data += written;
            left -= static_cast<std::size_t>(written);
            lastProgress = nowMs();
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            outputBroken_ = true;
            return false;
        }
        // The terminal takes nothing: wait for room, the keyboard read meanwhile.
        if (nowMs() - lastProgress >= static_cast<std::uint32_t>(kStalledWriteMs)) break;
        pollfd ready[2] = {{frameFd_, POLLOUT, 0}, {inputFd_, POLLIN, 0}};
        const nfds_t count = inputClosed_ ? 1 : 2;
        // Short, so that a lone Escape is told from a key sequence in time.
        if (::poll(ready, count, 50) < 0 && errno != EINTR) break;
        if (count == 2 && ready[1].revents != 0) {
            readKeys();
        } else if (keys_.poll(nowMs())) {
            escape_ = true;
        }
    }
    // Cut short: what follows starts with an Escape, which ends a sequence
    // cut in two, and the next frame is drawn whole.
    if (left > 0 && printer_) printer_->invalidate();
    return true;
}

void TerminalConsole::present(const CellScreen& cells, std::uint32_t) {
    serviceSignals();
    if (!printer_) return;
    frameBytes_.clear();
    printer_->print(cells, frameBytes_);
    if (!frameBytes_.empty()) (void)writeOut(frameBytes_);
}

bool TerminalConsole::escapePressed() {
    serviceSignals();
    if (terminal_signals::interruptSignal() != 0) escape_ = true;
    if (!escape_) readKeys();
    return escape_;
}

void TerminalConsole::readKeys() {
    char bytes[256];
    bool arrived = false;
    // Input that is always readable (/dev/zero, a huge file) must not hold the
    // main loop: a few reads per pass, and an end request stops them.
    for (int reads = 0;
         reads < kReadsPerPoll && !inputClosed_ && terminal_signals::interruptSignal() == 0; ++reads) {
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
}

bool TerminalConsole::interruptRequested() {
    serviceSignals();
    return owner_ && terminal_signals::interruptSignal() != 0;
}

void TerminalConsole::writeStdout(std::string_view text) {
    serviceSignals();
    (void)writeOut(text);
}

void TerminalConsole::reportFailure(std::string_view message) {
    restoreTerminal();
    std::string text(message);
    text += '\n';
    // Only someone who sees the message can be asked for a key: with the
    // message or the keyboard elsewhere (a file, a pipe, nothing), a wait
    // would look like a hang. A refused terminal was never touched: its line
    // is all there is to say.
    const bool seen = !refused_ && isatty(errorFd_) == 1 && isatty(inputFd_) == 1;
    if (seen) text += kPressAKey;
    (void)writeFully(errorFd_, text.data(), text.size());
    if (!seen) return;
    waitForKey();
    // The shell's prompt on a line of its own.
    (void)writeFully(errorFd_, "\n", 1);
}

void TerminalConsole::waitForKey() {
    // Handlers stay in place while waiting: Ctrl-C must not leave the terminal
    // without echo.
    if (!owner_ && terminal_signals::take(inputFd_, outputFd_)) owner_ = true;
    if (owner_ && isatty(inputFd_) == 1 && tcgetattr(inputFd_, &userInput_) == 0) {
        sessionInput_ = keyMode(userInput_, 1);
        inputChanged_ = true;
        publishRestore();
        (void)tcsetattr(inputFd_, TCSANOW, &sessionInput_);
    }
    for (;;) {
        if (owner_ && terminal_signals::interruptSignal() != 0) break;
        pollfd ready{inputFd_, POLLIN, 0};
        const int result = ::poll(&ready, 1, -1);
        if (result < 0) {
            if (errno != EINTR) break;
            if (owner_ && terminal_signals::takeSuspend()) suspend();
            if (owner_ && terminal_signals::takeContinued()) {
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

int TerminalConsole::endingSignal() const { return owner_ ? terminal_signals::interruptSignal() : 0; }

void TerminalConsole::endBySignal(int signal) {
    if (signal > 0) terminal_signals::endBy(signal);
}
