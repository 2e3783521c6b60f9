#pragma once
// The Windows console: the presentation's own platform.

#include <windows.h>

#include <array>

#include "app/platform.h"
#include "common/types.h"

class WinConsole : public ConsoleDevice {
public:
    bool getStdHandle() override;
    bool setScreenBufferSize(ConsoleCoord size) override;
    bool setWindowInfo(bool absolute, const ConsoleRect& window) override;
    bool setOutputCP(unsigned codePage) override;
    bool setTitle(const char* title) override;
    bool setCursorInfo(unsigned size, bool visible) override;
    bool writeOutput(const CharInfo* records, ConsoleCoord bufferSize, ConsoleCoord bufferOrigin,
                     ConsoleRect& writeRegion) override;
    bool escapePressed() override;
    void writeStdout(std::string_view text) override;
    void reportFailure(std::string_view message) override;

private:
    HANDLE console = INVALID_HANDLE_VALUE;
    // The console's own record layout, filled from the demo's records before
    // every block write; sized once for the whole screen.
    std::array<CHAR_INFO, kScreenCells> staging{};
};
