/*
 * Builds the encoder's progress report for a terminal of a given width. Each figure is formatted
 * on its own. If at least the narrowest bar fits beside all the figures, the line is a bar plus
 * the figures. Otherwise it is the first of ever shorter sets of figures that fits.
 * terminalColumns() supplies the width at each call.
 */
#include "record/progress_line.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kWidestBar = 30;
constexpr int kNarrowestBar = 10;

// Example: done 0.5 and width 10 give "[#####-----] ". The clamp keeps a done above 1 or below 0
// inside the brackets.
std::string bar(double done, int width) {
    const int filled = std::clamp(static_cast<int>(done * width), 0, width);
    return '[' + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(width - filled), '-') + "] ";
}

}  // namespace

std::string progressLine(const ProgressFigures& f, int columns) {
    // No total at all counts as finished, 100%.
    const double done =
        f.totalFrames > 0 ? static_cast<double>(f.frames) / static_cast<double>(f.totalFrames) : 1.0;
    char text[64];
    std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(done * 100));
    const std::string percent = text;
    std::snprintf(text, sizeof text, "  %llu/%llu frames", static_cast<unsigned long long>(f.frames),
                  static_cast<unsigned long long>(f.totalFrames));
    const std::string frames = text;
    std::snprintf(text, sizeof text, "  speed %.2fx", f.speed);
    const std::string speed = text;
    std::snprintf(text, sizeof text, "  %d:%02d left", f.secondsLeft / 60, f.secondsLeft % 60);
    const std::string left = text;

    const int room = std::max(columns, 1) - 1;
    const auto fits = [&](const std::string& line) { return static_cast<int>(line.size()) <= room; };
    const std::string figures = percent + frames + speed + left;
    // The bar takes what the figures leave, up to its full width.
    const int barRoom = room - static_cast<int>(figures.size()) - 3;
    if (barRoom >= kNarrowestBar) return bar(done, std::min(barRoom, kWidestBar)) + figures;
    for (const std::string& line : {figures, percent + speed + left, percent + left, percent}) {
        if (fits(line)) return line;
    }
    // Even the percentage is too long, so it is cut to what fits, and is empty when columns is 1
    // or less.
    return percent.substr(0, static_cast<std::size_t>(room));
}

int terminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}
