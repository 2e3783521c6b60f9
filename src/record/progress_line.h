#pragma once
// The video encoder's progress, as one line that fits the terminal.

#include <cstdint>
#include <string>

struct ProgressFigures {
    std::uint64_t frames = 0;
    std::uint64_t totalFrames = 0;
    // Seconds of show encoded per second of work.
    double speed = 0;
    int secondsLeft = 0;
};

// The line for a terminal `columns` wide: at most columns - 1 characters (the
// last column would leave the cursor waiting to wrap), never a line feed.
// The bar narrows first, then the least useful figures go; the percentage
// stays as long as there is room for it.
std::string progressLine(const ProgressFigures& figures, int columns);

// The width of the terminal on descriptor `fd`, read at each call so that
// the line follows a resize; 80 when it cannot be told.
int terminalColumns(int fd);
