#pragma once
// Questions tfxconv asks the terminal it runs in: which picture protocols it
// draws, the pixel size of its cells, its background colour. Each round of
// questions ends with the primary device attributes (DA1), which every
// terminal answers: its answer closes the round. All rounds together wait at
// most kAnswerBudgetMs for answers; a terminal that leaves a round unanswered
// is asked nothing more.

#include <optional>
#include <string>
#include <string_view>

#include "common/types.h"

namespace tfxconv {

inline constexpr int kAnswerBudgetMs = 100;

// What to ask in one round.
struct TerminalQuestions {
    bool graphics = false;   // the kitty graphics query (DA1 tells sixel)
    bool cellSize = false;   // CSI 16 t and CSI 14 t
    bool background = false; // OSC 11
};

// What the answers said; unset fields were not answered.
struct TerminalAnswers {
    bool answered = false;  // the round's DA1 answer came
    bool sixel = false;     // DA1 attribute 4
    bool kitty = false;     // the graphics query answered OK
    int cellWidth = 0;      // pixels, from CSI 16 t
    int cellHeight = 0;
    int windowWidth = 0;    // the text area in pixels, from CSI 14 t
    int windowHeight = 0;
    std::optional<Pixel> background;  // red | green << 8 | blue << 16
};

// The escape sequences of one round, DA1 last.
std::string questionText(const TerminalQuestions& questions);

// Reads the answers in `input` (the terminal's replies, in any order, with
// anything else between them).
TerminalAnswers parseAnswers(std::string_view input);

// Asks the terminal; run() is given one only when both standard input and
// standard output are that terminal and the tool runs in its foreground.
class Terminal {
public:
    virtual ~Terminal() = default;
    // One round; the answers so far when the time left runs out.
    virtual TerminalAnswers ask(const TerminalQuestions& questions) = 0;
};

// The terminal on file descriptors `in` (answers read in non-canonical mode
// without echo, its settings restored before returning, SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and SIGTSTP held back meanwhile) and `out` (questions).
class TtyTerminal : public Terminal {
public:
    TtyTerminal(int in, int out) : in_(in), out_(out) {}
    TerminalAnswers ask(const TerminalQuestions& questions) override;

private:
    int in_;
    int out_;
    int spentMs_ = 0;
    bool silent_ = false;
};

// True when `in` and `out` are the same terminal and this process is in its
// foreground: the only case where questions may be asked.
bool mayAskTerminal(int in, int out);

}  // namespace tfxconv
