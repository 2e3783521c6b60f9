#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/terminal/terminal_console.h"
#include "terminal_test_screen.h"

namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose far side is read all the time (so that big frames
// never block the writer) and which can play a terminal that honours the
// window-size request.
class Pty {
public:
    Pty(int columns, int rows, bool honourGrow = false, std::chrono::milliseconds delay = 0ms)
        : readerDelay(delay), honourGrow_(honourGrow) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
        tcgetattr(slave_, &initial);
        reader_ = std::thread([this] { readLoop(); });
    }
    ~Pty() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        close(slave_);
        if (master_ >= 0) close(master_);
    }

    int slave() const { return slave_; }
    void type(std::string_view keys) { (void)!::write(master_, keys.data(), keys.size()); }
    void resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // Everything the program wrote so far (the terminal turns "\n" into "\r\n").
    // Waits until the far side has read all the program wrote: a fixed pause
    // alone is too short on a busy machine.
    std::string output() {
        std::this_thread::sleep_for(30ms);
        // The kernel hands a write to the far side a little later, so the
        // output counts as complete once two looks 10 ms apart find nothing
        // waiting and nothing new.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::size_t seen = std::string::npos;
        for (;;) {
            {
                // The reader reads under the lock, so nothing is half taken here.
                std::lock_guard lock(mutex_);
                int pending = 0;
                const bool idle = master_ < 0 || ioctl(master_, FIONREAD, &pending) != 0 || pending == 0;
                if ((idle && output_.size() == seen) || std::chrono::steady_clock::now() > deadline) return output_;
                seen = idle ? output_.size() : std::string::npos;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    std::string take() {
        std::string all = output();
        std::lock_guard lock(mutex_);
        output_.erase(0, all.size());
        return all;
    }
    termios mode() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    void hangUp() {
        stop_ = true;
        reader_.join();
        close(master_);
        master_ = -1;
    }

    termios initial{};
    // How long the far side waits before it starts reading: a slow terminal.
    std::chrono::milliseconds readerDelay{0};

private:
    void readLoop() {
        const auto start = std::chrono::steady_clock::now();
        while (!stop_ && std::chrono::steady_clock::now() - start < readerDelay)
            std::this_thread::sleep_for(1ms);
        char buffer[4096];
        while (!stop_) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 5) <= 0) continue;
            std::lock_guard lock(mutex_);
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            output_.append(buffer, static_cast<std::size_t>(n));
            if (honourGrow_ && output_.find("\x1b[8;50;80t") != std::string::npos) resize(80, 50);
        }
    }

    int master_ = -1;
    int slave_ = -1;
    bool honourGrow_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
};

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

class Environment {
public:
    Environment(const char* locale, const char* colorterm) {
        setenv("LC_ALL", locale, 1);
        if (colorterm != nullptr) setenv("COLORTERM", colorterm, 1);
        else unsetenv("COLORTERM");
    }
    ~Environment() {
        unsetenv("LC_ALL");
        unsetenv("COLORTERM");
    }
};

class ErrorPipe {
public:
    ErrorPipe() { (void)!pipe(fds_); }
    ~ErrorPipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int writeEnd() const { return fds_[1]; }
    std::string read() {
        std::string text;
        char buffer[256];
        pollfd ready{fds_[0], POLLIN, 0};
        while (poll(&ready, 1, 0) > 0) {
            const ssize_t n = ::read(fds_[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int fds_[2]{-1, -1};
};

// The console refuses a terminal whose TERM is unset (as it may be where the
// tests run): these tests play an xterm.
const bool kTermSet = setenv("TERM", "xterm-256color", 1) == 0;

const std::string kTitleSet = "\x1b]0;vorn - Paint It Warm and Bright\a";

// Opens the console as the demo does; throws when a step fails.
void setupConsole(TerminalConsole& console, std::string_view title) {
    if (console.open(title).failedStep) throw std::runtime_error("opening failed");
}

// Keys one by one, no echo, Ctrl-C still a signal, Ctrl-S no flow control.
bool keysRaw(const termios& t) {
    return (t.c_lflag & ICANON) == 0 && (t.c_lflag & ECHO) == 0 && (t.c_lflag & ISIG) != 0 &&
           (t.c_iflag & IXON) == 0;
}
bool sameMode(const termios& a, const termios& b) {
    return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN] &&
           a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Runs `body` in a child process and waits at most `limit` for it to end;
// a child still running then is killed. The status, or nullopt after a kill.
// `meanwhile` runs in this process once the child is on its way. (The child
// starts no thread: one forked while another held an allocator lock could
// wait for that lock for ever.)
std::optional<int> inChild(const std::function<void()>& body, std::chrono::milliseconds limit,
                           const std::function<void(pid_t)>& meanwhile = nullptr) {
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        body();
        _exit(0);
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    if (meanwhile) meanwhile(child);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

// Waits (a busy machine may be slow to pass the bytes on) until everything the
// terminal got ends with `tail`.
bool outputEndsWith(Pty& pty, const std::string& tail) {
    std::string out;
    for (int i = 0; i < 60; ++i) {
        out += pty.take();
        if (out.ends_with(tail)) return true;
    }
    return false;
}

const std::string kRestoreBytes = "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l\x1b[23;0t";

// Every signal whose default action ends the process, besides the crash ones.
const std::vector<int> kEndSignals = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1,
                                      SIGUSR2, SIGALRM,   SIGXCPU, SIGXFSZ, SIGVTALRM,
                                      SIGPROF, SIGIO,     SIGPWR};

bool escapeWithin(TerminalConsole& console, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (console.escapePressed()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

CellScreen pattern() {
    CellScreen cells;
    for (int k = 0; k < kScreenCells; ++k) cells[k] = static_cast<Cell>((k % 251) << 8 | (k % 256));
    return cells;
}

// What the terminal should show for a cell.
TestCell expectedOf(Cell cell, term::ColourMode colours) {
    return TestScreen::expected(static_cast<std::uint16_t>(cell & 0xFF), static_cast<std::uint16_t>(cell >> 8),
                                term::Charset::Utf8, colours);
}

// A console on the terminal `fd` presenting a changing picture, frame after
// frame, until Escape or a request to end; the ending signal, once the
// console has put the terminal back.
int presentUntilEnded(int fd) {
    TerminalConsole console(fd, fd, fd);
    setupConsole(console, "t");
    const CellScreen cells = pattern();
    for (int frame = 0; !console.escapePressed(); ++frame) {
        CellScreen changed = cells;
        for (Cell& cell : changed) cell = static_cast<Cell>(cell + (frame << 8));
        console.present(changed, static_cast<std::uint32_t>(frame));
    }
    return console.endingSignal();
}

}  // namespace

TEST(TerminalConsole, StandardOutputMustBeATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        TerminalConsole console(fds[0], fds[1], fds[1]);
        const ConsoleOpening opening = console.open("t");
        EXPECT_EQ(opening.failedStep, ConsoleStep::Output);
        EXPECT_FALSE(opening.window);
    }
    close(fds[0]);
    close(fds[1]);
    Pty pty(80, 50);
    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
    EXPECT_FALSE(console.open("t").failedStep);
}

TEST(TerminalConsole, SizeChecksGrowRequestAndCentring) {
    struct Case {
        int columns, rows;
        bool honourGrow;
        const char* request;  // null: none expected
        bool fits;
        const char* firstMove;
    };
    const std::vector<Case> cases = {
        {80, 50, false, nullptr, true, "\x1b[1;1H"},
        {100, 60, false, nullptr, true, "\x1b[6;11H"},
        {81, 51, false, nullptr, true, "\x1b[1;1H"},
        {80, 24, false, "\x1b[8;50;80t", false, nullptr},
        {120, 30, false, "\x1b[8;50;120t", false, nullptr},
        {80, 24, true, "\x1b[8;50;80t", true, "\x1b[1;1H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        Environment env("C.UTF-8", nullptr);
        Pty pty(c.columns, c.rows, c.honourGrow);
        TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
        const ConsoleOpening opening = console.open("t");
        const std::string out = pty.take();
        if (c.request != nullptr) EXPECT_TRUE(out.starts_with(c.request));
        else EXPECT_FALSE(contains(out, "\x1b[8;"));
        if (!c.fits) {
            // It stops there, saying what it found; nothing else is written.
            EXPECT_EQ(opening.failedStep, ConsoleStep::Window);
            ASSERT_TRUE(opening.window);
            EXPECT_EQ(opening.window->columns, c.columns);
            EXPECT_EQ(opening.window->rows, c.rows);
            EXPECT_EQ(out, c.request);
            continue;
        }
        EXPECT_FALSE(opening.failedStep);
        console.present(pattern(), 0);
        EXPECT_TRUE(pty.take().starts_with(std::string("\x1b[?2026h\x1b[0m\x1b[2J") + c.firstMove));
    }
}

TEST(TerminalConsole, SessionSetsUpTheTerminalAndPutsItBack) {
    Environment env("C.UTF-8", "truecolor");
    Pty pty(80, 50);
    {
        TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
        setupConsole(console, "vorn - Paint It Warm and Bright");
        const std::string setup = pty.take();
        EXPECT_EQ(setup, "\x1b[22;0t" + kTitleSet + "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l");
        EXPECT_TRUE(keysRaw(pty.mode()));

        console.writeStdout("10 \r");
        EXPECT_EQ(pty.take(), "10 \r");

        // What the terminal shows is what the cells say, in the exact palette.
        const CellScreen cells = pattern();
        console.present(cells, 0);
        TestScreen screen(80, 50, term::Charset::Utf8);
        ASSERT_TRUE(screen.apply(pty.take()));
        for (int k = 0; k < kScreenCells; k += 97)
            EXPECT_EQ(screen.at(k % 80, k / 80), expectedOf(cells[k], term::ColourMode::TrueColour));

        // A new title replaces the old one without saving the user's again.
        console.setTitle("vorn - time: 10");
        EXPECT_EQ(pty.take(), "\x1b]0;vorn - time: 10\a");
    }
    EXPECT_EQ(pty.take(), "\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l\x1b[23;0t");
    EXPECT_TRUE(sameMode(pty.mode(), pty.initial));
}

TEST(TerminalConsole, AFrameIsWrittenWholeWhenTheTerminalIsSlow) {
    Environment env("C.UTF-8", "truecolor");
    // The far side reads nothing for a while and the descriptor does not block:
    // the write meets a full buffer (EAGAIN) long before the frame is out.
    Pty pty(80, 50, false, 300ms);
    const int flags = fcntl(pty.slave(), F_GETFL);
    fcntl(pty.slave(), F_SETFL, flags | O_NONBLOCK);
    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
    setupConsole(console, "t");
    const CellScreen cells = pattern();
    console.present(cells, 0);
    std::string out = pty.take();
    out.erase(0, out.find("\x1b[?2026h"));
    TestScreen screen(80, 50, term::Charset::Utf8);
    ASSERT_TRUE(screen.apply(out));
    EXPECT_FALSE(screen.synchronized());
    for (int k = 0; k < kScreenCells; ++k)
        ASSERT_EQ(screen.at(k % 80, k / 80), expectedOf(cells[k], term::ColourMode::TrueColour));
    fcntl(pty.slave(), F_SETFL, flags);
}

TEST(TerminalConsole, CharactersFollowTheLocaleAndColoursColorterm) {
    struct Case {
        const char* locale;
        const char* colorterm;
        std::string cell;  // character 178, foreground 15, background 1
    };
    const std::vector<Case> cases = {
        {"C.UTF-8", nullptr, "\x1b[97;44m\xE2\x96\x93"},
        {"C", nullptr, "\x1b[97;44m\xE2\x96\x93"},
        {"en_US.IBM437", nullptr, "\x1b[97;44m\xB2"},
        {"en_US.ISO-8859-1", nullptr, "\x1b[97;44m#"},
        {"C.UTF-8", "24bit", "\x1b[38;2;255;255;255;48;2;0;0;128m\xE2\x96\x93"},
        {"en_US.CP437", "truecolor", "\x1b[38;2;255;255;255;48;2;0;0;128m\xB2"},
        {"C.UTF-8", "yes", "\x1b[97;44m\xE2\x96\x93"},
    };
    for (const Case& c : cases) {
        Environment env(c.locale, c.colorterm);
        Pty pty(80, 50);
        TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
        setupConsole(console, "t");
        (void)pty.take();
        CellScreen cells;
        cells.fill(0x1FB2);
        console.present(cells, 0);
        EXPECT_TRUE(contains(pty.take(), "\x1b[1;1H" + c.cell + c.cell.substr(c.cell.find('m') + 1)))
            << c.locale << " " << (c.colorterm ? c.colorterm : "-");
    }
}

TEST(TerminalConsole, EscapeAloneNotKeySequencesEndsThePresentation) {
    Pty pty(80, 50);
    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
    setupConsole(console, "t");
    pty.type("\x1b[A\x1bOPq");
    EXPECT_FALSE(escapeWithin(console, 100ms));
    pty.type("\x1b");
    EXPECT_TRUE(escapeWithin(console, 2s));
    EXPECT_TRUE(console.escapePressed());  // stays pressed
    EXPECT_FALSE(console.interruptRequested());

    TerminalConsole other(pty.slave(), pty.slave(), pty.slave());
    EXPECT_EQ(other.open("t").failedStep, ConsoleStep::Output) << "the terminal has one owner";
}

TEST(TerminalConsole, TerminationSignalsEndThePresentationLikeEscape) {
    for (int signal : kEndSignals) {
        Pty pty(80, 50);
        {
            TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
            setupConsole(console, "t");
            EXPECT_FALSE(console.escapePressed());
            EXPECT_EQ(console.endingSignal(), 0);
            raise(signal);
            EXPECT_TRUE(console.interruptRequested()) << signal;
            EXPECT_TRUE(console.escapePressed()) << signal;
            EXPECT_EQ(console.endingSignal(), signal);
        }
        EXPECT_TRUE(sameMode(pty.mode(), pty.initial));
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "handler left behind";
    }
}

TEST(TerminalConsole, ResizeRedrawsTheWholePictureAtItsNewPlace) {
    Environment env("C.UTF-8", nullptr);
    Pty pty(80, 50);
    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
    setupConsole(console, "t");
    const CellScreen cells = pattern();
    console.present(cells, 0);
    console.present(cells, 10);
    (void)pty.take();

    // Where the picture's top-left cell lands, and the part of it that shows
    // (inclusive picture cells).
    struct Case {
        int columns, rows;
        int column, row;
        int left, top, right, bottom;
    };
    for (const Case& c : std::vector<Case>{{100, 60, 10, 5, 0, 0, 79, 49}, {60, 40, -10, -5, 10, 5, 69, 44}}) {
        pty.resize(c.columns, c.rows);
        raise(SIGWINCH);  // the pty is not this process's terminal: no signal of its own
        console.present(cells, 20);
        TestScreen screen(c.columns, c.rows, term::Charset::Utf8);
        ASSERT_TRUE(screen.apply(pty.take()));
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                ASSERT_EQ(screen.at(x + c.column, y + c.row), expectedOf(cells[y * 80 + x], term::ColourMode::Ansi16));
    }
}

TEST(TerminalConsole, FailureRestoresThenReportsThenWaitsForAKey) {
    ASSERT_TRUE(kTermSet);
    Pty pty(80, 50);
    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
    setupConsole(console, "t");
    (void)pty.take();
    // The key comes while the message is shown.
    std::thread user([&pty] {
        std::this_thread::sleep_for(200ms);
        pty.type("x");
    });
    const auto start = std::chrono::steady_clock::now();
    console.reportFailure("unable to open data/music.ogg");
    const auto waited = std::chrono::steady_clock::now() - start;
    user.join();
    EXPECT_GE(waited, 150ms) << "did not wait for the key";
    // Restored first, then the message and the prompt, and after the key a
    // line feed for the shell's prompt.
    EXPECT_EQ(pty.take(), kRestoreBytes + "unable to open data/music.ogg\r\nPress a key to close.\r\n");
    EXPECT_TRUE(sameMode(pty.mode(), pty.initial));
}

// No one to see the message, or no keyboard to answer: no prompt, no wait.
TEST(TerminalConsole, FailureDoesNotWaitUnlessMessageAndKeyboardAreATerminal) {
    for (const bool errorsToPipe : {true, false}) {
        SCOPED_TRACE(errorsToPipe ? "message to a pipe" : "keyboard a pipe");
        Pty pty(80, 50);
        ErrorPipe errors;
        int keys[2];
        ASSERT_EQ(pipe(keys), 0);
        TerminalConsole console(errorsToPipe ? pty.slave() : keys[0], pty.slave(),
                                errorsToPipe ? errors.writeEnd() : pty.slave());
        setupConsole(console, "t");
        (void)pty.take();
        const auto start = std::chrono::steady_clock::now();
        console.reportFailure("unable to open data/music.ogg");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
        const std::string shown = errorsToPipe ? errors.read() : pty.take();
        EXPECT_TRUE(shown.ends_with(errorsToPipe ? "unable to open data/music.ogg\n"
                                                 : "unable to open data/music.ogg\r\n"))
            << shown;
        EXPECT_FALSE(contains(shown, "Press a key"));
        close(keys[0]);
        close(keys[1]);
    }
}

// A terminal that cannot place the cursor is refused before anything is
// written or changed, and nothing is waited for.
TEST(TerminalConsole, RefusesATerminalWithoutCursorControl) {
    for (const char* term : {"dumb", ""}) {
        SCOPED_TRACE(term);
        Pty pty(80, 50);
        if (*term != '\0') setenv("TERM", term, 1);
        else unsetenv("TERM");
        TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
        const ConsoleOpening opening = console.open("t");
        setenv("TERM", "xterm-256color", 1);
        ASSERT_TRUE(opening.refusal.has_value());
        EXPECT_FALSE(opening.failedStep.has_value());
        EXPECT_TRUE(contains(*opening.refusal, "cannot place the cursor or show colours")) << *opening.refusal;
        EXPECT_EQ(pty.take(), "");
        const auto start = std::chrono::steady_clock::now();
        console.reportFailure("paintitwarm: " + *opening.refusal + ".");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
        const std::string shown = pty.take();
        EXPECT_FALSE(contains(shown, "\x1b")) << shown;
        EXPECT_FALSE(contains(shown, "Press a key"));
        EXPECT_TRUE(sameMode(pty.mode(), pty.initial));
    }
}

TEST(TerminalConsole, FailureWaitEndsAtEndOfInput) {
    // Standard input at its end (a closed pipe): nothing to wait for.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    Pty pty(80, 24);
    ErrorPipe errors;
    TerminalConsole console(fds[0], pty.slave(), errors.writeEnd());
    EXPECT_THROW(setupConsole(console, "t"), std::exception);
    console.reportFailure("SetConsoleWindowInfo() failed. Too small screen resolution?");
    EXPECT_EQ(errors.read(), "SetConsoleWindowInfo() failed. Too small screen resolution?\n");
    close(fds[0]);
}

TEST(TerminalConsole, ATerminalThatWentAwayIsNoCrash) {
    Pty pty(80, 50);
    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
    setupConsole(console, "t");
    pty.hangUp();
    console.present(pattern(), 0);
    console.setTitle("gone");
    console.writeStdout("9 \r");
    (void)console.escapePressed();
}

TEST(TerminalConsole, CrashSignalsRestoreTheTerminalThenKill) {
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE}) {
        Pty pty(80, 50);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            // As in the program: nobody (no sanitizer) handled the signal before.
            std::signal(signal, SIG_DFL);
            TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
            try {
                setupConsole(console, "t");
            } catch (...) {
                _exit(3);
            }
            raise(signal);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        const std::string out = pty.take();
        EXPECT_TRUE(out.ends_with("\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l\x1b[23;0t")) << signal;
        EXPECT_TRUE(sameMode(pty.mode(), pty.initial)) << signal;
    }
}

// After the orderly end the process dies by the signal that asked for it,
// with the terminal back as it was.
TEST(TerminalConsole, TerminationSignalsEndTheProcessByThatSignal) {
    for (int signal : kEndSignals) {
        Pty pty(80, 50);
        const auto status = inChild(
            [&] {
                int ending = 0;
                {
                    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
                    setupConsole(console, "t");
                    kill(getpid(), signal);
                    while (!console.escapePressed()) std::this_thread::sleep_for(1ms);
                    ending = console.endingSignal();
                }
                TerminalConsole::endBySignal(ending);
                _exit(5);
            },
            5s);
        ASSERT_TRUE(status.has_value()) << signal;
        ASSERT_TRUE(WIFSIGNALED(*status)) << signal << " status " << *status;
        EXPECT_EQ(WTERMSIG(*status), signal);
        EXPECT_TRUE(outputEndsWith(pty, kRestoreBytes)) << signal;
        EXPECT_TRUE(sameMode(pty.mode(), pty.initial)) << signal;
    }
}

// A second termination signal while the way out is held up restores the
// terminal and ends the process at once.
TEST(TerminalConsole, ASecondTerminationSignalEndsAtOnce) {
    Pty pty(80, 50);
    const auto status = inChild(
        [&] {
            TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
            setupConsole(console, "t");
            raise(SIGINT);
            raise(SIGTERM);
            _exit(5);
        },
        5s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_TRUE(outputEndsWith(pty, kRestoreBytes));
    EXPECT_TRUE(sameMode(pty.mode(), pty.initial));
}

// A signal ignored from the start (nohup, a background job of a script) stays
// ignored for the whole session.
TEST(TerminalConsole, SignalsIgnoredAtStartStayIgnored) {
    Pty pty(80, 50);
    std::signal(SIGHUP, SIG_IGN);
    {
        TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
        setupConsole(console, "t");
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        raise(SIGHUP);
        EXPECT_FALSE(console.interruptRequested());
    }
    std::signal(SIGHUP, SIG_DFL);
}

// A terminal that takes no more output holds the frame's write; a termination
// signal ends it, and the process still puts the modes back and ends by the
// signal within the restore's wait.
TEST(TerminalConsole, TerminationSignalEndsAWriteTheTerminalHoldsUp) {
    Environment env("C.UTF-8", "truecolor");
    Pty pty(80, 50, false, 30s);  // reads nothing while the test runs
    const auto status = inChild(
        [&] {
            TerminalConsole::endBySignal(presentUntilEnded(pty.slave()));
            _exit(5);
        },
        5s,
        [](pid_t child) {
            std::this_thread::sleep_for(300ms);  // the frames have filled the terminal by then
            kill(child, SIGTERM);
        });
    ASSERT_TRUE(status.has_value()) << "still blocked";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "status " << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_TRUE(sameMode(pty.mode(), pty.initial));
}

// The terminal stops reading (output blocked) while frames are written:
// Escape typed then still ends the presentation, and the process ends with
// the modes put back within the restore's wait.
TEST(TerminalConsole, EscapeEndsAWriteTheTerminalHoldsUp) {
    Environment env("C.UTF-8", "truecolor");
    Pty pty(80, 50, false, 30s);  // reads nothing while the test runs
    std::chrono::steady_clock::time_point typed;
    const auto status = inChild(
        [&] {
            (void)presentUntilEnded(pty.slave());
            _exit(7);
        },
        5s,
        [&](pid_t) {
            std::this_thread::sleep_for(300ms);  // the frames have filled the terminal by then
            typed = std::chrono::steady_clock::now();
            pty.type("\x1b");
        });
    ASSERT_TRUE(status.has_value()) << "still blocked";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 7) << "status " << *status;
    // Seen within the key parser's wait, then at most the restore's wait.
    EXPECT_LT(std::chrono::steady_clock::now() - typed, 2500ms);
    EXPECT_TRUE(sameMode(pty.mode(), pty.initial));
}

// Input that never runs dry (/dev/zero, a huge file) must not hold the key
// poll: each call reads a bounded amount and returns.
TEST(TerminalConsole, EndlessInputDoesNotHoldTheKeyPoll) {
    Pty pty(80, 50);
    const auto status = inChild(
        [&] {
            const int zero = open("/dev/zero", O_RDONLY);
            TerminalConsole console(zero, pty.slave(), pty.slave());
            setupConsole(console, "t");
            for (int i = 0; i < 100; ++i)
                if (console.escapePressed()) _exit(6);
            raise(SIGTERM);
            if (!console.escapePressed()) _exit(7);
            _exit(0);
        },
        3s);
    ASSERT_TRUE(status.has_value()) << "the key poll never returned";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// Stopped and continued from outside, the process finds the shell's modes on
// the terminal: it puts its own back and draws the whole picture again.
TEST(TerminalConsole, ContinuedFromOutsideTakesItsModesBackAndRedraws) {
    Environment env("C.UTF-8", nullptr);
    Pty pty(80, 50);
    TerminalConsole console(pty.slave(), pty.slave(), pty.slave());
    setupConsole(console, "t");
    const CellScreen cells = pattern();
    console.present(cells, 0);
    (void)pty.take();

    tcsetattr(pty.slave(), TCSANOW, &pty.initial);  // what the shell does meanwhile
    raise(SIGCONT);
    EXPECT_FALSE(console.escapePressed());
    EXPECT_TRUE(keysRaw(pty.mode()));
    console.present(cells, 10);
    std::string out = pty.take();
    const std::string enter = "\x1b[?1049h\x1b[H\x1b[2J\x1b[?25l";
    ASSERT_TRUE(out.starts_with(enter)) << "back on its own screen";
    out.erase(0, enter.size());
    TestScreen screen(80, 50, term::Charset::Utf8);
    ASSERT_TRUE(screen.apply(out));
    for (int k = 0; k < kScreenCells; ++k)
        ASSERT_EQ(screen.at(k % 80, k / 80), expectedOf(cells[k], term::ColourMode::Ansi16));
}
