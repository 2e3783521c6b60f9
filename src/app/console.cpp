/*
 * Opens the console and turns its first failed step into a message and advice, counts down before
 * the show, and builds the statistics title. setupConsole throws on a refusal or a failed step.
 * Countdown takes its start tick when built; step() must then be called repeatedly, each call
 * sleeping 1 ms and rewriting the seconds left on one line.
 */
#include "app/console.h"

#include <string>
#include <string_view>

#include "common/demo_exception.h"
#include "common/types.h"

namespace {

// The step's own message, and the line of ours that follows it.
DemoException openingFailure(const ConsoleOpening& opening) {
    // The shared advice for the two steps that fail for lack of room.
    const std::string room = "make the window larger or its font smaller";
    switch (*opening.failedStep) {
        case ConsoleStep::Output:
            return DemoException("GetStdHandle() failed",
                                 "the output is not a terminal: run it in a terminal, with its output not redirected");
        case ConsoleStep::Size:
            return DemoException("SetConsoleScreenBufferSize() failed",
                                 "the console cannot hold " + std::to_string(kScreenColumns) + 'x' +
                                     std::to_string(kScreenRows) + " characters: " + room);
        case ConsoleStep::Window: {
            // A fixed-size window can only be told what it needs; a resizable
            // one also how far off it is.
            std::string advice = "it needs a terminal of at least " + std::to_string(kScreenColumns) + 'x' +
                                 std::to_string(kScreenRows) + " characters";
            // The window's present size is added only when the opening reports it, for example ";
            // this one is 80x40".
            if (opening.window)
                advice += "; this one is " + std::to_string(opening.window->columns) + 'x' +
                          std::to_string(opening.window->rows);
            return DemoException("SetConsoleWindowInfo() failed. Too small screen resolution?", advice + ": " + room);
        }
        case ConsoleStep::Charset:
            return DemoException("SetConsoleOutputCP() failed",
                                 "the console cannot show the presentation's characters (code page 437)");
        case ConsoleStep::Title:
            return DemoException("SetConsoleTitle() failed", "the window title could not be set: the terminal may be gone");
        case ConsoleStep::Cursor:
            return DemoException("SetConsoleCursorInfo() failed", "the cursor could not be hidden: the terminal may be gone");
    }
    return DemoException("the console cannot be opened");
}

}  // namespace

void setupConsole(Console& console, const std::string& title) {
    const ConsoleOpening opening = console.open(title);
    // A refusal carries an empty message, so the report shows the advice alone.
    if (opening.refusal) throw DemoException("", *opening.refusal);
    if (opening.failedStep) throw openingFailure(opening);
}

std::int32_t countdownValue(std::uint32_t startTicks, std::uint32_t nowTicks) {
    // Unsigned subtraction keeps the count right when the tick counter wraps; read as signed, the
    // result goes negative once now passes start + 10000. For example, start 5000 and now 6200
    // give 8800 / 1000 = 8, and now 15000 gives 0.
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
    // The trailing space and carriage return let a shorter value, such as 9 after 10, overwrite
    // the one before on the same line.
    console.writeStdout(std::to_string(left) + " \r");
    // A value below 0 means the process was held up past the 0 second: stop too.
    return left > 0;
}

std::string statsTitle(const std::string& title, std::uint32_t now, std::uint32_t prev) {
    const float millisecond = 0.001f;
    // Frames per second from the gap in milliseconds: a gap of 20 gives 1 / 0.02 = 50.
    const int fps = static_cast<int>(1.0 / (static_cast<double>(now - prev) * millisecond));
    return title + " - time: " + std::to_string(now) + " - fps: " + std::to_string(fps);
}
