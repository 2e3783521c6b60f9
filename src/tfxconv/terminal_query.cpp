/*
 * Asks the terminal about itself and reads its replies: questionText builds the question bytes,
 * TtyTerminal::ask writes them with the input in non-canonical, no-echo mode and collects what
 * comes back until a deadline, and parseAnswers turns those bytes into TerminalAnswers. Each batch
 * ends with a device-attributes request whose reply sets answered, which lets ask stop waiting
 * early. ask keeps one time budget across all its calls and stops asking for good after a batch
 * goes unanswered. mayAskTerminal says whether asking is possible at all.
 */
#include "tfxconv/terminal_query.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "tfxconv/output.h"

namespace tfxconv {

// The device-attributes request goes last: parseAnswers takes its reply as answered, and ask then
// stops reading.
std::string questionText(const TerminalQuestions& questions) {
    std::string text;
    // A one-pixel RGB picture given directly, only queried (a=q): a terminal
    // that has the protocol answers with the id 31, one without ignores it.
    if (questions.graphics) text += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    // 16t asks for the cell's pixel size (reply 6;height;width), 14t for the window's (reply
    // 4;height;width); readControl reads both.
    if (questions.cellSize) text += "\x1b[16t\x1b[14t";
    if (questions.background) text += "\x1b]11;?\x1b\\";
    text += "\x1b[c";
    return text;
}

namespace {

// Empty parts are kept and at least one part is returned: "a;;b" gives "a", "", "b", and "" gives
// one empty part.
std::vector<std::string_view> split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(by);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// At most 6 digits, so atoi cannot overflow; a sign, an empty field or any other character gives
// -1.
int number(std::string_view text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    return std::atoi(std::string(text).c_str());
}

// One colour component of 1 to 4 hexadecimal digits, scaled to 0..255.
int component(std::string_view text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        return -1;
    }
    const unsigned long value = std::strtoul(std::string(text).c_str(), nullptr, 16);
    // The value is rounded onto 0..255 by the largest value its digit count holds: "8" gives
    // (8*255+7)/15 = 136, "80" gives 128 and "ffff" gives 255.
    const unsigned long top = (1ul << (4 * text.size())) - 1;
    return static_cast<int>((value * 255 + top / 2) / top);
}

void readControl(std::string_view params, char final, TerminalAnswers& answers) {
    // A device-attributes reply starting with '?' lists attributes after it; attribute 4 means
    // sixel.
    if (final == 'c' && !params.empty() && params[0] == '?') {
        answers.answered = true;
        for (std::string_view attribute : split(params.substr(1), ';')) {
            if (attribute == "4") answers.sixel = true;
        }
        return;
    }
    if (final != 't') return;
    const std::vector<std::string_view> values = split(params, ';');
    // Exactly three fields are accepted, height before width.
    if (values.size() != 3) return;
    const int height = number(values[1]);
    const int width = number(values[2]);
    if (height <= 0 || width <= 0) return;
    if (values[0] == "6") {
        answers.cellWidth = width;
        answers.cellHeight = height;
    } else if (values[0] == "4") {
        answers.windowWidth = width;
        answers.windowHeight = height;
    }
}

void readOsc(std::string_view body, TerminalAnswers& answers) {
    constexpr std::string_view kPrefix = "11;rgb:";
    if (body.substr(0, kPrefix.size()) != kPrefix) return;
    const std::vector<std::string_view> parts = split(body.substr(kPrefix.size()), '/');
    if (parts.size() != 3) return;
    // Red goes into the lowest byte, green the next, blue the third.
    Pixel colour = 0;
    for (int c = 0; c < 3; ++c) {
        const int value = component(parts[static_cast<std::size_t>(c)]);
        if (value < 0) return;
        colour |= static_cast<Pixel>(value) << (8 * c);
    }
    answers.background = colour;
}

}  // namespace

TerminalAnswers parseAnswers(std::string_view input) {
    TerminalAnswers answers;
    std::size_t at = 0;
    // An ESC as the very last byte ends the scan, as there is no kind byte to read yet.
    while ((at = input.find('\x1b', at)) != std::string_view::npos && at + 1 < input.size()) {
        const char kind = input[at + 1];
        std::size_t i = at + 2;
        if (kind == '[') {
            while (i < input.size() && input[i] >= 0x20 && input[i] <= 0x3F) ++i;
            // A control sequence with no final byte yet stops parsing; ask parses the whole buffer
            // again after its next read.
            if (i == input.size()) break;
            readControl(input.substr(at + 2, i - at - 2), input[i], answers);
            at = i + 1;
            continue;
        }
        // Any other escape is skipped one byte at a time.
        if (kind != ']' && kind != '_') {
            at += 1;
            continue;
        }
        // A string ends with ST (ESC \) or, for OSC, BEL.
        std::size_t end = i;
        while (end < input.size() && input[end] != '\a' && input[end] != '\x1b') ++end;
        if (end == input.size()) break;
        const std::string_view body = input.substr(i, end - i);
        if (kind == ']') {
            readOsc(body, answers);
        } else if (body.substr(0, 1) == "G") {
            const std::vector<std::string_view> parts = split(body.substr(1), ';');
            if (parts.size() >= 2 && parts[1] == "OK") {
                for (std::string_view key : split(parts[0], ',')) {
                    if (key == "i=31") answers.kitty = true;
                }
            }
        }
        // Steps past BEL (one byte) or ST (ESC and the byte after it).
        at = end + (input[end] == '\a' ? 1 : 2);
    }
    return answers;
}

bool mayAskTerminal(int in, int out) {
    if (::isatty(in) != 1 || ::isatty(out) != 1) return false;
    struct stat input {};
    struct stat output {};
    // Equal device numbers mean the replies come back on the terminal the questions go to.
    if (::fstat(in, &input) != 0 || ::fstat(out, &output) != 0 || input.st_rdev != output.st_rdev) return false;
    // A job in the background would be stopped for reading its terminal.
    return ::tcgetpgrp(in) == ::getpgrp();
}

TerminalAnswers TtyTerminal::ask(const TerminalQuestions& questions) {
    // Once silent or out of budget, default answers are returned without writing anything.
    if (silent_ || spentMs_ >= kAnswerBudgetMs) return {};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(kAnswerBudgetMs - spentMs_);

    // The signals that end or stop the tool wait until the terminal is as it
    // was: delivered when they are unblocked below.
    sigset_t held;
    sigset_t before;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&held, s);
    // If the signals cannot be held, nothing is asked.
    if (::sigprocmask(SIG_BLOCK, &held, &before) != 0) return {};
    termios saved{};
    TerminalAnswers answers;
    if (::tcgetattr(in_, &saved) == 0) {
        termios raw = saved;
        // Without ICANON the replies, which end in no newline, can be read at once; without ECHO
        // they are not shown; VMIN and VTIME of 0 leave the waiting to poll.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(in_, TCSANOW, &raw) == 0) {
            std::string input;
            if (writeAll(out_, questionText(questions))) {
                for (;;) {
                    const auto left =
                        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                    if (left <= 0) break;
                    pollfd wait{in_, POLLIN, 0};
                    const int ready = ::poll(&wait, 1, static_cast<int>(left));
                    if (ready < 0 && errno == EINTR) continue;
                    if (ready <= 0) break;
                    char buffer[512];
                    const ssize_t got = ::read(in_, buffer, sizeof buffer);
                    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                    if (got <= 0) break;
                    input.append(buffer, static_cast<std::size_t>(got));
                    // The whole buffer is parsed again, since one reply may be split across reads.
                    answers = parseAnswers(input);
                    if (answers.answered) break;
                }
            }
            (void)::tcsetattr(in_, TCSANOW, &saved);
        }
    }
    (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
    // The time is charged whether answered or not, rounded up to whole milliseconds.
    spentMs_ += static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - start).count());
    // One unanswered batch silences every later ask, such as the background question.
    if (!answers.answered) silent_ = true;
    return answers;
}

}  // namespace tfxconv
