#pragma once
// The colours a terminal shows for the 16 standard colour numbers, in the
// order SGR numbers them (30-37, then the bright 90-97): xterm's defaults,
// which most terminals keep close to. Not the console palette the demo's
// converters match against: that one is the cell screen's, and a terminal
// shows the same numbers brighter.

#include <array>
#include <cstdint>

namespace tfx_detail {

struct TerminalRgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr std::array<TerminalRgb, 16> kTerminal16{{
    {0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},   {0, 0, 238},   {205, 0, 205},
    {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// The neutral ones among them: black, dark grey, light grey, white.
inline constexpr std::array<int, 4> kTerminal16Greys{0, 8, 7, 15};

}  // namespace tfx_detail
