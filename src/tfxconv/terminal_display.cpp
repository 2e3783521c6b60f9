/*
 * Works out how output will be shown: findDisplay picks the output format, the cell's
 * width-over-height ratio and its pixel size from the options, the environment's cell size and,
 * when writing to a terminal, at most one round of questions to it. terminalBackground later asks
 * that same terminal once for its background colour and keeps the result in the Display. The
 * Display carries the terminal pointer between the two calls, so a Display found for output that
 * is not a terminal never asks anything.
 */
#include "tfxconv/terminal_display.h"

#include <algorithm>
#include <cmath>

namespace tfxconv {

namespace {

// Sizes no font has are taken for a terminal's mistake.
bool plausibleCell(int width, int height) { return width >= 2 && height >= 2 && width <= 512 && height <= 512; }

}  // namespace

Display findDisplay(const Options& options, const Environment& environment, bool toTerminal) {
    Display display;
    Terminal* terminal = toTerminal ? environment.terminal : nullptr;
    int cellWidth = environment.cellPixelWidth;
    int cellHeight = environment.cellPixelHeight;
    // The environment's cell size is used only when each side lies in 2..512 pixels; otherwise the
    // terminal's answers supply it.
    const bool knownCell = plausibleCell(cellWidth, cellHeight);
    const bool automatic = options.format == OutputFormat::Auto;

    TerminalQuestions questions;
    questions.graphics = automatic;
    // Text needs the cell's shape unless --cell-ratio gives it; pixels need its size.
    questions.cellSize = !knownCell && (automatic || drawsPixels(options.format) || !options.cellRatioGiven);
    TerminalAnswers answers;
    if (terminal != nullptr && (questions.graphics || questions.cellSize)) answers = terminal->ask(questions);
    if (!knownCell) {
        cellWidth = answers.cellWidth;
        cellHeight = answers.cellHeight;
        // When the cell report is unusable, the cell is the window's pixel size over its columns
        // and rows: a 1600x800 window of 160x40 cells gives 10x20.
        if (!plausibleCell(cellWidth, cellHeight) && environment.terminalColumns > 0 && environment.terminalRows > 0) {
            cellWidth = answers.windowWidth / environment.terminalColumns;
            cellHeight = answers.windowHeight / environment.terminalRows;
        }
    }
    const bool cellFound = plausibleCell(cellWidth, cellHeight);

    display.format = options.format;
    if (automatic) {
        // Known by name only: LC_TERMINAL also reaches a multiplexer inside
        // it (and a host reached over ssh), where the sequence would be lost.
        const std::string& term = environment.term;
        const bool multiplexer = environment.termProgram == "tmux" || term.rfind("screen", 0) == 0 ||
                                 term.rfind("tmux", 0) == 0;
        const bool iterm =
            !multiplexer && (environment.termProgram == "iTerm.app" || environment.lcTerminal == "iTerm2");
        // Preference runs kitty (from its answer), then iTerm (by name only), then sixel; output
        // that is not a terminal always gets Symbols.
        display.format = !toTerminal      ? OutputFormat::Symbols
                         : answers.kitty  ? OutputFormat::Kitty
                         : iterm          ? OutputFormat::Iterm
                         : answers.sixel  ? OutputFormat::Sixel
                                          : OutputFormat::Symbols;
    }
    // A measured cell gives the ratio unless --cell-ratio is given: 10x20 gives 0.5, clamped to
    // 0.05..20 against odd reports.
    display.cellRatio = options.cellRatioGiven || !cellFound
                            ? options.cellRatio
                            : std::clamp(static_cast<double>(cellWidth) / cellHeight, 0.05, 20.0);
    if (cellFound) {
        display.cellPixelWidth = cellWidth;
        display.cellPixelHeight = cellHeight;
    } else {
        // Only the height follows the ratio; the width stays at the default 10, so a ratio of 0.4
        // gives lround(25) = 25.
        display.cellPixelHeight =
            std::max(1, static_cast<int>(std::lround(kDefaultCellPixelWidth / display.cellRatio)));
    }
    display.terminal = terminal;
    return display;
}

std::optional<Pixel> terminalBackground(Display& display) {
    // The flag is set before asking, so a terminal that gave no background is not asked again.
    if (!display.backgroundAsked && display.terminal != nullptr) {
        display.backgroundAsked = true;
        TerminalQuestions questions;
        questions.background = true;
        display.background = display.terminal->ask(questions).background;
    }
    return display.background;
}

}  // namespace tfxconv
