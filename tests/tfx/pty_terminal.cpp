/*
 * Plays a terminal for a test program. It starts the program under forkpty with the model's window
 * size, then reads everything the program writes. It spots the escape sequences in that output
 * that are queries from the question list and writes back the answer the TerminalModel calls for.
 * While running, it times how long each round of questions waits for further output and how long
 * the terminal stays in non-canonical mode. After the program ends, it reaps it, checks that the
 * terminal is canonical with echo again, and returns the output with "\r\n" folded to "\n".
 */
#include "pty_terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tfxtest {

namespace {

// A query the pretend terminal recognises: the name recorded in PtyRun::questions and the exact
// bytes to match.
struct Question {
    const char* name;
    std::string text;
};

const std::vector<Question>& questions() {
    static const std::vector<Question> kAll = {
        {"da1", "\x1b[c"},
        {"kitty", "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"},
        {"cell", "\x1b[16t"},
        {"window", "\x1b[14t"},
        {"background", "\x1b]11;?\x1b\\"},
    };
    return kAll;
}

// A silent model answers nothing. Otherwise the DA1 reply lists attribute 4 only for a sixel
// model, the kitty reply echoes the query's id 31, and the size replies use CSI 6;h;w t and CSI
// 4;h;w t. An empty answer means nothing is written back.
std::string answer(const std::string& name, const TerminalModel& model) {
    if (!model.answers) return "";
    if (name == "da1") return model.sixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c";
    if (name == "kitty") return model.kitty ? "\x1b_Gi=31;OK\x1b\\" : "";
    if (name == "cell" && model.cellWidth > 0) {
        return "\x1b[6;" + std::to_string(model.cellHeight) + ";" + std::to_string(model.cellWidth) + "t";
    }
    if (name == "window" && model.windowWidth > 0) {
        return "\x1b[4;" + std::to_string(model.windowHeight) + ";" + std::to_string(model.windowWidth) + "t";
    }
    if (name == "background" && !model.background.empty()) return "\x1b]11;rgb:" + model.background + "\x1b\\";
    return "";
}

// Retries after EINTR and keeps writing after partial writes. It gives up silently on an error or
// a zero-length write.
void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

PtyRun runOnPty(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const TerminalModel& model) {
    PtyRun run;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(model.columns);
    size.ws_row = static_cast<unsigned short>(model.rows);
    size.ws_xpixel = static_cast<unsigned short>(model.pixelWidth);
    size.ws_ypixel = static_cast<unsigned short>(model.pixelHeight);
    int master = -1;
    // The same winsize also sets ws_xpixel and ws_ypixel, which the program reads through
    // TIOCGWINSZ.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return run;
    // In the child, argv and the environment become null-terminated arrays for execve. execve does
    // not search PATH, so argv[0] must be a path. If it fails, the child exits with 127, which
    // becomes run.status.
    if (child == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        ::execve(args[0], args.data(), env.data());
        std::perror("execve");
        ::_exit(127);
    }

    using Clock = std::chrono::steady_clock;
    // When 20 s pass, the program is killed with SIGKILL, and run.signal reports it.
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
    // Each round of questions lasts until the program next writes.
    Clock::time_point roundStart{};
    // waiting marks an open round of questions that started at roundStart. waited sums the lengths
    // of the closed rounds.
    bool waiting = false;
    double waited = 0;
    std::string raw;
    // scanned is the offset in raw up to which ESC characters have been examined. It carries
    // across reads, so a query split between two reads is still matched once the rest arrives.
    std::size_t scanned = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
        if (left <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        // The master shares the terminal's settings: the program's mode shows there.
        termios mode{};
        // The master shows the terminal mode the program set. In non-canonical mode the poll lasts
        // 1 ms so that rawMs is sampled finely; otherwise each poll waits up to 5 ms.
        const bool nonCanonical = ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
        const Clock::time_point before = Clock::now();
        pollfd wait{master, POLLIN, 0};
        const int ready = ::poll(&wait, 1, nonCanonical ? 1 : std::min<int>(static_cast<int>(left), 5));
        // Only the time spent polling while non-canonical is added to rawMs.
        if (nonCanonical) run.rawMs += std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        if (ready < 0 && errno == EINTR) continue;
        // A timeout loops back, so the deadline and the mode are checked again.
        if (ready <= 0) continue;
        char buffer[65536];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EIO: the program and its children closed the terminal
        const Clock::time_point now = Clock::now();
        raw.append(buffer, static_cast<std::size_t>(got));
        bool asked = false;
        // Questions in the order written; one cut off at the end waits for the rest.
        while ((scanned = raw.find('\x1b', scanned)) != std::string::npos) {
            const std::string_view rest = std::string_view(raw).substr(scanned);
            const Question* found = nullptr;
            bool partial = false;
            for (const Question& q : questions()) {
                // found is a query the rest starts with. partial is set when the rest is shorter
                // than some query and matches that query's start.
                if (rest.substr(0, q.text.size()) == q.text) found = &q;
                if (rest.size() < q.text.size() && q.text.compare(0, rest.size(), rest) == 0) partial = true;
            }
            // A possible query cut off at the end stops the scan with scanned still on its ESC, so
            // the scan resumes there after the next read.
            if (found == nullptr && partial) break;
            if (found == nullptr) {
                // An ESC that starts no query is stepped over.
                ++scanned;
                continue;
            }
            scanned += found->text.size();
            run.questions.push_back(found->name);
            asked = true;
            // The interrupt is sent before the answer is written.
            if (model.interruptOnQuestion) ::kill(child, SIGINT);
            writeAll(master, answer(found->name, model));
        }
        // find leaves npos when no ESC remains. Resetting to raw.size() makes the next search
        // begin after the bytes already examined.
        if (scanned == std::string::npos) scanned = raw.size();
        // A round opens at the first read that holds a query. It closes at the next read that
        // holds none, and that read's arrival time ends it.
        if (asked && !waiting) {
            waiting = true;
            roundStart = now;
        } else if (!asked && waiting) {
            waiting = false;
            waited += std::chrono::duration<double, std::milli>(now - roundStart).count();
        }
    }
    int status = 0;
    // Retries the wait after EINTR, so the child is always reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A round still open when the program ends counts up to now.
    if (waiting) waited += std::chrono::duration<double, std::milli>(Clock::now() - roundStart).count();
    if (!run.questions.empty()) run.answerWaitMs = waited;
    termios mode{};
    // restored requires both ICANON and ECHO to be set on the master after the program has ended.
    run.restored = ::tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // A '\r' is dropped only when a '\n' follows it; a lone '\r' is kept.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) run.output += raw[i];
    }
    return run;
}

}  // namespace tfxtest
