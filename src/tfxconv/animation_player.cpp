#include "tfxconv/animation_player.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/terminal/key_parser.h"
#include "tfxconv/stream_output.h"

namespace tfxconv {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
// Saves the place below the picture, which every frame goes back to.
constexpr std::string_view kSavePlace = "\x1b\x37";
// The way out, at the end or on a signal: colours reset, below the picture,
// the cursor shown.
constexpr std::string_view kEnd = "\x1b[0m\x1b\x38\x1b[?25h";
constexpr std::string_view kEndOnSignal = "\x1b[?2026l\x1b[0m\x1b\x38\x1b[?25h";

bool sameLook(const TextCell& a, const TextCell& b) {
    return a.glyph == b.glyph && a.bg == b.bg && (a.fg == b.fg || a.glyph == " ");
}

void appendNumber(std::string& out, int value) { out += std::to_string(value); }

// The terminal's keys, read without waiting for a line and without echo,
// while this lives.
class Keys {
public:
    explicit Keys(int fd) {
        // Only a terminal this process has in the foreground: changing the
        // modes from the background would stop it.
        if (fd < 0 || ::isatty(fd) != 1 || ::tcgetpgrp(fd) != ::getpgrp()) return;
        if (::tcgetattr(fd, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        raw_ = raw;
        stream::publishInputModes(fd, &saved_);
        if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
            stream::publishInputModes(-1, nullptr);
            return;
        }
        fd_ = fd;
    }
    // Once, whether the process was continued after a stop since the last call.
    bool takeResumed() {
        const bool resumed = resumed_;
        resumed_ = false;
        return resumed;
    }
    ~Keys() {
        if (fd_ < 0) return;
        stream::publishInputModes(-1, nullptr);
        (void)::tcsetattr(fd_, TCSANOW, &saved_);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    // Waits until `deadline` (stream::nowMs); true as soon as a stop key
    // comes. Ends the wait early when the process was continued after a stop.
    bool stopBefore(std::int64_t deadline) {
        for (;;) {
            if (stream::takeResumed()) {
                setAgain();
                resumed_ = true;
                return false;
            }
            const std::int64_t now = stream::nowMs();
            if (parser_.poll(static_cast<std::uint32_t>(now))) return true;
            std::int64_t wait = deadline - now;
            if (parser_.escapePending()) wait = std::min<std::int64_t>(wait, KeyParser::kEscapeDelayMs + 1);
            if (wait <= 0) return false;
            if (!stream::waitReadable(fd_, static_cast<int>(std::min<std::int64_t>(wait, 1000)))) continue;
            char bytes[64];
            const ssize_t n = ::read(fd_, bytes, sizeof bytes);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                fd_ = -1;  // the terminal went away: nothing more to read, the delays still run
                continue;
            }
            const std::string_view got(bytes, static_cast<std::size_t>(n));
            // Ctrl-C arrives as a byte only where the terminal sends no signal for it.
            if (got.find_first_of("qQ\x03") != std::string_view::npos && got[0] != '\x1b') return true;
            if (parser_.feed(got, static_cast<std::uint32_t>(stream::nowMs()))) return true;
        }
    }

private:
    // After a stop and `fg`: the shell had the terminal meanwhile.
    void setAgain() {
        if (fd_ >= 0) (void)::tcsetattr(fd_, TCSANOW, &raw_);
    }

    bool resumed_ = false;
    int fd_ = -1;
    termios saved_{};
    termios raw_{};
    KeyParser parser_;
};

}  // namespace

int frameDelayMs(int fileDelayMs, double speed) {
    const double delay = fileDelayMs <= 10 ? 100.0 : static_cast<double>(fileDelayMs);
    return static_cast<int>(std::clamp(std::lround(delay / speed), 5L, 1L << 30));
}

void appendChanges(const std::vector<TextCell>& shown, const std::vector<TextCell>& next, int columns, int rows,
                   std::string& out) {
    // An unchanged stretch this short costs less written again than gone over.
    constexpr int kRewrite = 3;
    const std::size_t start = out.size();
    out += "\x1b[?2026h";
    const std::size_t empty = out.size();
    int row = rows;  // the cursor, from the picture's top left; -1: not known
    int column = 0;
    TermColour fg = kTerminalColour;
    TermColour bg = kTerminalColour;
    const auto same = [&](int x, int y) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x);
        return sameLook(shown[i], next[i]);
    };
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns;) {
            if (same(x, y)) {
                ++x;
                continue;
            }
            if (row != y) {
                out += "\x1b[";
                appendNumber(out, std::abs(row - y));
                out += row > y ? 'A' : 'B';
                row = y;
            }
            if (column != x) {
                out += "\x1b[";
                appendNumber(out, x + 1);
                out += 'G';
            }
            while (x < columns) {
                if (same(x, y)) {
                    int gap = x;
                    while (gap < columns && gap - x < kRewrite && same(gap, y)) ++gap;
                    if (gap >= columns || same(gap, y)) break;
                }
                appendCell(out, next[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                                     static_cast<std::size_t>(x)],
                           fg, bg);
                ++x;
            }
            // After the last column the cursor waits to wrap: only an
            // absolute move is sure to land right.
            column = x < columns ? x : -1;
        }
    }
    if (out.size() == empty) {
        out.resize(start);
        return;
    }
    out += "\x1b[0m\x1b\x38\x1b[?2026l";
}

bool playAnimation(Animation& animation, int columns, int rows, const FrameCells& cells, const WriteBytes& write,
                   const PlayOptions& options, std::string& error) {
    error.clear();
    const int plays = options.plays >= 0 ? options.plays : animation.plays();
    Keys keys(options.keysFd);
    std::vector<TextCell> shown;
    std::string out;
    bool stopped = false;
    std::int64_t deadline = stream::nowMs();
    const auto writeOrFail = [&](std::string_view bytes) {
        if (write(bytes)) return true;
        error = std::string("cannot write the standard output: ") + std::strerror(errno);
        return false;
    };
    animation.restart();
    stream::catchSuspend(true);
    for (int played = 0; !stopped && error.empty(); ++played) {
        int frames = 0;
        while (animation.next(error)) {
            std::vector<TextCell> frame = cells(animation.canvas());
            out.clear();
            if (shown.empty()) {
                out += kHideCursor;
                appendText(out, frame, columns, rows);
                out += kSavePlace;
                // Until the place below the picture is saved, a signal's
                // restore leaves the cursor where it is.
                stream::publishRestore(options.outputFd, "\x1b[0m\x1b[?25h");
            } else {
                appendChanges(shown, frame, columns, rows, out);
            }
            if (!out.empty() && !writeOrFail(out)) break;
            stream::publishRestore(options.outputFd, kEndOnSignal);
            shown = std::move(frame);
            ++frames;
            const bool last = plays != 0 && played + 1 >= plays && frames >= animation.frameCount();
            if (last) break;
            const std::int64_t now = stream::nowMs();
            // Far behind (a slow terminal, a long stop): the next frame keeps
            // its whole delay rather than a burst of catching up.
            if (now - deadline > 1000) deadline = now;
            deadline += frameDelayMs(animation.delayMs(), options.speed);
            if (keys.stopBefore(deadline)) {
                stopped = true;
                break;
            }
            // Continued after Ctrl-Z, below whatever the shell wrote: the
            // next frame is drawn whole from there.
            if (keys.takeResumed()) shown.clear();
        }
        if (!error.empty() || frames == 0 || (plays != 0 && played + 1 >= plays)) break;
        animation.restart();
    }
    const std::string failure = error;
    if (!shown.empty()) (void)write(kEnd);
    stream::catchSuspend(false);
    stream::publishRestore(options.outputFd, "");
    error = failure;
    return error.empty();
}

}  // namespace tfxconv
