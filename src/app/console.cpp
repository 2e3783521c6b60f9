#include "app/console.h"

#include <string>
#include <string_view>

#include "common/demo_exception.h"
#include "common/types.h"

namespace {

std::string openingFailure(const ConsoleOpening& opening) {
    switch (*opening.failedStep) {
        case ConsoleStep::Output:
            return "GetStdHandle() failed";
        case ConsoleStep::Size:
            return "SetConsoleScreenBufferSize() failed";
        case ConsoleStep::Window: {
            std::string message = "SetConsoleWindowInfo() failed. Too small screen resolution?";
            // The line above is all a fixed-size window can be told; a
            // resizable one also says how far off it is.
            if (opening.window) {
                message += "\npaintitwarm needs a terminal of at least " + std::to_string(kScreenColumns) + 'x' +
                           std::to_string(kScreenRows) + " characters; this one is " +
                           std::to_string(opening.window->columns) + 'x' + std::to_string(opening.window->rows) +
                           '.';
            }
            return message;
        }
        case ConsoleStep::Charset:
            return "SetConsoleOutputCP() failed";
        case ConsoleStep::Title:
            return "SetConsoleTitle() failed";
        case ConsoleStep::Cursor:
            return "SetConsoleCursorInfo() failed";
    }
    return "the console cannot be opened";
}

}  // namespace

void setupConsole(Console& console, const std::string& title) {
    const ConsoleOpening opening = console.open(title);
    if (opening.failedStep) throw DemoException(openingFailure(opening));
}

std::int32_t countdownValue(std::uint32_t startTicks, std::uint32_t nowTicks) {
    return static_cast<std::int32_t>(startTicks - nowTicks + 10000u) / 1000;
}

Countdown::Countdown(Console& out, SystemClock& ticks) : console(out), clock(ticks), start(ticks.tickCount()) {
    console.writeStdout("Tip of the day:\n");
    console.writeStdout("\n");
    console.writeStdout("Now is the perfect time to press alt + enter\n");
    console.writeStdout("The demo will start in:\n");
}

bool Countdown::step() {
    clock.sleep(1);
    const std::int32_t left = countdownValue(start, clock.tickCount());
    console.writeStdout(std::to_string(left) + " \r");
    // A value below 0 means the process was held up past the 0 second: stop too.
    return left > 0;
}

std::string statsTitle(const std::string& title, std::uint32_t now, std::uint32_t prev) {
    const float millisecond = 0.001f;
    const int fps = static_cast<int>(1.0 / (static_cast<double>(now - prev) * millisecond));
    return title + " - time: " + std::to_string(now) + " - fps: " + std::to_string(fps);
}
