#pragma once
// How console cells become terminal bytes: CP437 characters as UTF-8 or raw
// bytes, console colours as SGR sequences.

#include <cstdint>
#include <string>
#include <string_view>

namespace term {

enum class Charset { Utf8, Cp437 };
enum class ColourMode { Ansi16, TrueColour };

// The bytes that show CP437 code `code`. Code 0 shows as a blank; without
// UTF-8 the control codes show as ASCII look-alikes, never as raw controls.
std::string_view glyphBytes(std::uint8_t code, Charset charset);

// ANSI colour number (0-7, bit 0 red, bit 2 blue) of a console colour's low three
// bits (bit 0 blue, bit 2 red).
int ansiColour(int consoleColour);

// Appends one SGR sequence that sets foreground (bits 0-3) and background
// (bits 4-7) of a console attribute.
void appendColours(std::string& out, std::uint8_t attribute, ColourMode mode);

}  // namespace term
