#pragma once
// An animation played on a terminal: the first frame written as lines like
// any picture, every later one redrawn in place (the cursor moved up into the
// picture, only the cells that changed written), each shown for its delay.
// The cursor is hidden while it plays and stands below the picture after;
// q, Escape or Ctrl-C stop it. Keys are read from the terminal in
// non-canonical mode, put back on every way out, signals included.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tfxconv/animation.h"
#include "tfxconv/text_output.h"

namespace tfxconv {

struct PlayOptions {
    int plays = -1;      // -1: as the file says; 0: for ever
    double speed = 1.0;  // delays divided by this
    int outputFd = -1;   // what a signal's restore writes to; -1: nowhere
    int keysFd = -1;     // the terminal whose keys stop it; -1: none
};

// The cells of a composed canvas, `columns` x `rows` of them.
using FrameCells = std::function<std::vector<TextCell>(const detail::Samples& canvas)>;
// Writes bytes to the terminal; false with errno set when they cannot be.
using WriteBytes = std::function<bool(std::string_view)>;

// Plays the animation from its first frame. False with a one-line reason
// when a frame cannot be decoded or the terminal cannot be written (it is
// put back first).
bool playAnimation(Animation& animation, int columns, int rows, const FrameCells& cells, const WriteBytes& write,
                   const PlayOptions& options, std::string& error);

// How long a frame stays: the file's delay, where 10 ms or less means
// 100 ms (as browsers read it, which such files are made for), divided by
// `speed`, at least 5 ms.
int frameDelayMs(int fileDelayMs, double speed);

// Appends the bytes that make a terminal showing `shown` show `next`
// (columns x rows each), with its cursor at the start of the row below the
// picture and that place saved (ESC 7): only the cells whose look changed,
// inside a synchronized update, the cursor put back (ESC 8). Appends nothing
// when no cell changed.
void appendChanges(const std::vector<TextCell>& shown, const std::vector<TextCell>& next, int columns, int rows,
                   std::string& out);

}  // namespace tfxconv
