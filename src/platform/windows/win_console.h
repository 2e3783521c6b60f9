#pragma once
// The Windows console back-end: the presentation shown in the console window
// the program was started in, through the console's own calls (kernel32.dll).
//
// open() sizes the screen buffer and the window to 80x50 cells, selects code
// page 437, titles the window and hides the cursor, stopping at the first call
// that fails; every frame is written as 4000 character records in one block
// write, without moving the cursor. Escape is read from the keyboard's state
// (GetAsyncKeyState, user32.dll), not from the console's input.
//
// Limits: the console is left as the presentation set it; a window larger
// than 80x50 at start cannot take the smaller buffer and the start fails; the
// window's size is not measured, so that failure carries the console's own
// message only. Under wine in a terminal, keys typed into the terminal do not
// reach the keyboard's state: there the presentation ends with its music.

#include <windows.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "common/types.h"
#include "contract/platform.h"

// Record k takes Cell k's low byte as its character and its high byte,
// widened with zeros, as its attribute word.
void cellsToRecords(const CellScreen& cells, CHAR_INFO* records);

class WinConsole : public Console {
public:
    ConsoleOpening open(std::string_view title) override;
    void present(const CellScreen& cells, std::uint32_t timeMs) override;
    void setTitle(std::string_view title) override;
    bool escapePressed() override;
    void writeStdout(std::string_view text) override;
    void reportFailure(std::string_view message) override;

private:
    HANDLE console = INVALID_HANDLE_VALUE;
    // Filled from the CellScreen before every block write; sized once for the
    // whole screen.
    std::array<CHAR_INFO, kScreenCells> records{};
};
