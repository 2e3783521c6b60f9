#pragma once
// Console preparation, the start countdown and the statistics title: the
// console logic, kept apart from any console.

#include <cstdint>
#include <string>

#include "platform/platform.h"

// Opens the console as 80x50 CP437 cells titled `title`, without a cursor;
// throws DemoException naming the first step that fails.
void setupConsole(Console& console, const std::string& title);

// Whole seconds left: (start - now + 10000) as a signed 32-bit value / 1000.
std::int32_t countdownValue(std::uint32_t startTicks, std::uint32_t nowTicks);

// The tip, then the seconds left, each value overwriting the one before, until 0.
void countdown(Console& console, SystemClock& clock);

// "<title> - time: <now> - fps: <rate>".
std::string statsTitle(const std::string& title, std::uint32_t now, std::uint32_t prev);
