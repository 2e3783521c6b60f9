#pragma once
// Console preparation, the start countdown and the statistics title: the
// console logic, kept apart from any console.

#include <cstdint>
#include <string>

#include "contract/platform.h"

// Opens the console as 80x50 CP437 cells titled `title`, without a cursor;
// throws DemoException naming the first step that fails.
void setupConsole(Console& console, const std::string& title);

// Whole seconds left: (start - now + 10000) as a signed 32-bit value / 1000.
std::int32_t countdownValue(std::uint32_t startTicks, std::uint32_t nowTicks);

// The tip, then the seconds left, each value overwriting the one before, until
// 0, one value a step, so that the host keeps its loop and sees the keys.
class Countdown {
public:
    // Takes the start time and writes the tip.
    Countdown(Console& console, SystemClock& clock);
    // Sleeps 1 ms and writes the seconds left; false once that was 0 or less.
    bool step();

private:
    Console& console;
    SystemClock& clock;
    std::uint32_t start;
};

// "<title> - time: <now> - fps: <rate>".
std::string statsTitle(const std::string& title, std::uint32_t now, std::uint32_t prev);
