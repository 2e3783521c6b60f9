#pragma once
// A pretend terminal for tests: runs a program on a pseudo-terminal of a
// given size (character cells and pixels) and answers the questions it
// writes as a terminal of the given kind would, recording what it wrote.

#include <string>
#include <vector>

namespace tfxtest {

struct TerminalModel {
    int columns = 80;
    int rows = 24;
    // The window's pixels as TIOCGWINSZ gives them (ws_xpixel, ws_ypixel);
    // 0: not told.
    int pixelWidth = 0;
    int pixelHeight = 0;
    // A silent terminal answers nothing at all.
    bool answers = true;
    bool sixel = false;  // attribute 4 in the DA1 answer
    bool kitty = false;  // answers the graphics query OK
    // Answers to CSI 16 t (a cell) and CSI 14 t (the text area); 0: none.
    int cellWidth = 0;
    int cellHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    // The OSC 11 answer's colour ("ffff/8000/0000"); empty: no answer.
    std::string background;
    // Sends SIGINT to the program as soon as it asks something.
    bool interruptOnQuestion = false;
};

struct PtyRun {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    int signal = 0;      // the signal that ended it
    std::string output;  // every byte written to the terminal, "\r\n" as "\n"
    // The questions seen, by name: "da1", "kitty", "cell", "window", "background".
    std::vector<std::string> questions;
    // The time from each round of questions to the program's next output (or
    // its end), summed over the rounds, in milliseconds; -1 without questions.
    double answerWaitMs = -1;
    // How long the terminal was in non-canonical mode (sampled every
    // millisecond), and whether it was back in canonical mode with echo at the end.
    double rawMs = 0;
    bool restored = false;
};

// Runs `argv` (argv[0] a path) with exactly the environment `environment`
// ("NAME=value") on a pseudo-terminal as standard input, output and error.
// Gives up after 20 s.
PtyRun runOnPty(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                const TerminalModel& model);

}  // namespace tfxtest
