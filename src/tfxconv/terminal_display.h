#pragma once
// Where tfxconv's output is shown: the format the terminal draws, the shape
// and pixel size of its cells and its background, found from the options,
// the window size and, on a terminal, its answers (terminal_query.h).

#include <optional>

#include "tfxconv/tfxconv.h"

namespace tfxconv {

// A cell's pixels when the terminal does not say: 10x20, its height set by
// --cell-ratio when that is given.
inline constexpr int kDefaultCellPixelWidth = 10;
// The largest side of a picture written as pixels.
inline constexpr int kMaxPixelSide = 4096;

struct Display {
    OutputFormat format = OutputFormat::Symbols;  // never Auto
    double cellRatio = 0.5;                       // a cell's width over its height
    int cellPixelWidth = kDefaultCellPixelWidth;  // what a pixel format draws a cell with
    int cellPixelHeight = 2 * kDefaultCellPixelWidth;
    // Asked for the background at most once, when a picture first needs it.
    Terminal* terminal = nullptr;
    bool backgroundAsked = false;
    std::optional<Pixel> background;
};

inline bool drawsPixels(OutputFormat format) {
    return format == OutputFormat::Sixel || format == OutputFormat::Kitty || format == OutputFormat::Iterm;
}

// Asks the terminal (when `toTerminal` and there is one to ask) only what the
// options leave open: the protocols for --format auto, the cell size where
// the window size lacks it.
Display findDisplay(const Options& options, const Environment& environment, bool toTerminal);

// The terminal's background colour, asked the first time; none when it
// cannot be asked or does not answer.
std::optional<Pixel> terminalBackground(Display& display);

}  // namespace tfxconv
