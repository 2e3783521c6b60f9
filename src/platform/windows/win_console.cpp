#include "platform/windows/win_console.h"

#include <cstdio>
#include <io.h>
#include <string>

namespace {

constexpr COORD kBufferSize{kScreenColumns, kScreenRows};
constexpr SMALL_RECT kWindow{0, 0, kScreenColumns - 1, kScreenRows - 1};

bool setTitleText(std::string_view title) {
    // The call wants a zero-terminated text.
    const std::string text(title);
    return SetConsoleTitleA(text.c_str()) != 0;
}

}  // namespace

void cellsToRecords(const CellScreen& cells, CHAR_INFO* records) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
        records[k].Char.AsciiChar = static_cast<CHAR>(cells[k] & 0xFF);
        records[k].Attributes = static_cast<WORD>(cells[k] >> 8);
    }
}

ConsoleOpening WinConsole::open(std::string_view title) {
    const auto failed = [](ConsoleStep step) {
        ConsoleOpening opening;
        opening.failedStep = step;
        return opening;
    };
    console = GetStdHandle(STD_OUTPUT_HANDLE);
    if (console == INVALID_HANDLE_VALUE) return failed(ConsoleStep::Output);
    // The buffer before the window: the window may not be larger than the buffer.
    if (SetConsoleScreenBufferSize(console, kBufferSize) == 0) return failed(ConsoleStep::Size);
    if (SetConsoleWindowInfo(console, TRUE, &kWindow) == 0) return failed(ConsoleStep::Window);
    if (SetConsoleOutputCP(437) == 0) return failed(ConsoleStep::Charset);
    if (!setTitleText(title)) return failed(ConsoleStep::Title);
    const CONSOLE_CURSOR_INFO cursor{1, FALSE};
    if (SetConsoleCursorInfo(console, &cursor) == 0) return failed(ConsoleStep::Cursor);
    return ConsoleOpening{};
}

void WinConsole::present(const CellScreen& cells, std::uint32_t) {
    cellsToRecords(cells, records.data());
    // The call may narrow the rectangle to what it wrote: a fresh one each frame.
    SMALL_RECT region = kWindow;
    (void)WriteConsoleOutputA(console, records.data(), kBufferSize, COORD{0, 0}, &region);
}

void WinConsole::setTitle(std::string_view title) { (void)setTitleText(title); }

bool WinConsole::escapePressed() { return GetAsyncKeyState(VK_ESCAPE) != 0; }

void WinConsole::writeStdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WinConsole::reportFailure(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    // Only someone who sees the message can be asked for a key; a wait on
    // a redirected message or keyboard would look like a hang.
    const bool seen = _isatty(_fileno(stderr)) != 0 && _isatty(_fileno(stdin)) != 0;
    if (seen) std::fputs("Press a key to close.", stderr);
    std::fflush(stderr);
    if (!seen) return;
    (void)std::getchar();
    std::fputc('\n', stderr);
}
