#include "app/console.h"

#include <string>
#include <string_view>

#include "common/demo_exception.h"

void setupConsole(ConsoleDevice& console, const std::string& title) {
    if (!console.getStdHandle()) throw DemoException("GetStdHandle() failed");
    if (!console.setScreenBufferSize(kConsoleSize))
        throw DemoException("SetConsoleScreenBufferSize() failed");
    if (!console.setWindowInfo(true, kConsoleWindow)) {
        std::string message = "SetConsoleWindowInfo() failed. Too small screen resolution?";
        // The line above is all a console says; a terminal user also needs
        // to know how far off the window is.
        int columns = 0;
        int rows = 0;
        if (console.windowSize(columns, rows)) {
            message += "\npaintitwarm needs a terminal of at least " + std::to_string(kConsoleSize.x) + 'x' +
                       std::to_string(kConsoleSize.y) + " characters; this one is " + std::to_string(columns) +
                       'x' + std::to_string(rows) + '.';
        }
        throw DemoException(message);
    }
    if (!console.setOutputCP(437)) throw DemoException("SetConsoleOutputCP() failed");
    if (!console.setTitle(title.c_str())) throw DemoException("SetConsoleTitle() failed");
    if (!console.setCursorInfo(1, false)) throw DemoException("SetConsoleCursorInfo() failed");
}

std::int32_t countdownValue(std::uint32_t startTicks, std::uint32_t nowTicks) {
    return static_cast<std::int32_t>(startTicks - nowTicks + 10000u) / 1000;
}

void countdown(ConsoleDevice& console, SystemClock& clock) {
    const std::uint32_t start = clock.tickCount();
    console.writeStdout("Tip of the day:\n");
    console.writeStdout("\n");
    console.writeStdout("Now is the perfect time to press alt + enter\n");
    console.writeStdout("The demo will start in:\n");
    for (;;) {
        clock.sleep(1);
        const std::int32_t left = countdownValue(start, clock.tickCount());
        console.writeStdout(std::to_string(left) + " \r");
        // A value below 0 means the process was held up past the 0 second: stop too.
        if (left <= 0 || console.interruptRequested()) break;
    }
}

void cellsToRecords(const CellScreen& cells, CharInfo* records) {
    for (int k = 0; k < kScreenCells; ++k) {
        records[k].ch = static_cast<std::uint16_t>(cells[k] & 0xFF);
        records[k].attributes = static_cast<std::uint16_t>(cells[k] >> 8);
    }
}

std::string statsTitle(const std::string& title, std::uint32_t now, std::uint32_t prev) {
    const float millisecond = 0.001f;
    const int fps = static_cast<int>(1.0 / (static_cast<double>(now - prev) * millisecond));
    return title + " - time: " + std::to_string(now) + " - fps: " + std::to_string(fps);
}
