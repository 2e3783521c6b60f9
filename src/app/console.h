#pragma once
// Console preparation, the start countdown, the block output of a CellScreen
// and the statistics title: the console logic, kept apart from the console.

#include <cstdint>
#include <string>

#include "app/platform.h"
#include "common/types.h"

inline constexpr ConsoleCoord kConsoleSize{80, 50};
inline constexpr ConsoleRect kConsoleWindow{0, 0, 79, 49};

// Sizes the console to 80x50 with code page 437, sets the title and hides the
// cursor; throws DemoException naming the first call that fails.
void setupConsole(ConsoleDevice& console, const std::string& title);

// Whole seconds left: (start - now + 10000) as a signed 32-bit value / 1000.
std::int32_t countdownValue(std::uint32_t startTicks, std::uint32_t nowTicks);

// The tip, then the seconds left, each value overwriting the one before, until 0.
void countdown(ConsoleDevice& console, SystemClock& clock);

// Record k takes Cell k's low byte as its character and its high byte as its attribute.
void cellsToRecords(const CellScreen& cells, CharInfo* records);

// "<title> - time: <now> - fps: <rate>".
std::string statsTitle(const std::string& title, std::uint32_t now, std::uint32_t prev);
