#pragma once
// The symbol-fitting converter of tfxconv's 256-colour and 24-bit output:
// each cell becomes the symbol (space, half and eighth blocks, quadrants)
// and the two colours that come closest to the pixels it covers, judged in a
// perceptual colour space (Oklab), the colours then taken from the
// terminal's palette: the 6x6x6 cube and grey ramp of the 256 numbered
// colours, or any 24-bit colour.

#include <vector>

#include "term/text_encoding.h"
#include "tfxconv/picture_input.h"
#include "tfxconv/text_output.h"

namespace tfxconv {

// The pixels a cell is fitted on: the picture is scaled to this many a cell.
inline constexpr int kFitWidth = 8;
inline constexpr int kFitHeight = 8;

struct FitOptions {
    // TrueColour, Indexed256, or Sixteen (the console colours).
    ColourDepth depth = ColourDepth::TrueColour;
    term::Charset charset = term::Charset::Utf8;  // only the symbols it has
    // Pixels the picture's alpha marks clear show the terminal's own
    // background; otherwise the picture is taken as it was laid.
    bool keepClear = true;
};

// Converts `columns` x `rows` cells from `picture`, scaled to exactly
// columns * kFitWidth x rows * kFitHeight pixels. Cell (x, y) is element
// y * columns + x.
std::vector<TextCell> fitSymbols(const Picture& picture, int columns, int rows, const FitOptions& options);

}  // namespace tfxconv
