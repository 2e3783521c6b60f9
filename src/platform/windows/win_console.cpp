#include "platform/windows/win_console.h"

#include <cstdio>

bool WinConsole::getStdHandle() {
    console = GetStdHandle(STD_OUTPUT_HANDLE);
    return console != INVALID_HANDLE_VALUE;
}

bool WinConsole::setScreenBufferSize(ConsoleCoord size) {
    return SetConsoleScreenBufferSize(console, COORD{size.x, size.y}) != 0;
}

bool WinConsole::setWindowInfo(bool absolute, const ConsoleRect& window) {
    const SMALL_RECT rect{window.left, window.top, window.right, window.bottom};
    return SetConsoleWindowInfo(console, absolute ? TRUE : FALSE, &rect) != 0;
}

bool WinConsole::setOutputCP(unsigned codePage) { return SetConsoleOutputCP(codePage) != 0; }

bool WinConsole::setTitle(const char* title) { return SetConsoleTitleA(title) != 0; }

bool WinConsole::setCursorInfo(unsigned size, bool visible) {
    const CONSOLE_CURSOR_INFO info{static_cast<DWORD>(size), visible ? TRUE : FALSE};
    return SetConsoleCursorInfo(console, &info) != 0;
}

bool WinConsole::writeOutput(const CharInfo* records, ConsoleCoord bufferSize,
                             ConsoleCoord bufferOrigin, ConsoleRect& writeRegion) {
    const std::size_t count = static_cast<std::size_t>(bufferSize.x) * static_cast<std::size_t>(bufferSize.y);
    if (bufferSize.x <= 0 || bufferSize.y <= 0 || count > staging.size()) return false;
    for (std::size_t k = 0; k < count; ++k) {
        staging[k].Char.AsciiChar = static_cast<CHAR>(records[k].ch & 0xFF);
        staging[k].Attributes = records[k].attributes;
    }
    SMALL_RECT region{writeRegion.left, writeRegion.top, writeRegion.right, writeRegion.bottom};
    const BOOL ok = WriteConsoleOutputA(console, staging.data(), COORD{bufferSize.x, bufferSize.y},
                                        COORD{bufferOrigin.x, bufferOrigin.y}, &region);
    writeRegion = ConsoleRect{region.Left, region.Top, region.Right, region.Bottom};
    return ok != 0;
}

bool WinConsole::escapePressed() { return GetAsyncKeyState(VK_ESCAPE) != 0; }

void WinConsole::writeStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WinConsole::reportFailure(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    (void)std::getchar();
}
