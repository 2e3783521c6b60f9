#pragma once
// The 16 console colours, by the number a cell's attribute gives them: what
// the converters match pixels against and what every picture of the cells
// (terminal, PNG, video) shows.

#include <array>
#include <cstdint>

struct ConsoleColour {
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

// Not sorted by brightness: light grey (7) is brighter than dark grey (8).
inline constexpr std::array<ConsoleColour, 16> kConsoleColours{{
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
}};
