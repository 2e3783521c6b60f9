#pragma once
// How console cells become terminal bytes: CP437 characters as UTF-8 or raw
// bytes, console colours as SGR sequences.

#include <cstdint>
#include <string>
#include <string_view>

namespace term {

// How a terminal shows characters: UTF-8, raw CP437 bytes (a CP437
// terminal), or 7-bit ASCII look-alikes (any other single-byte set, where
// CP437's upper half would come out as other letters or as C1 controls).
enum class Charset { Utf8, Cp437, Ascii };
enum class ColourMode { Ansi16, TrueColour };

// The bytes that show CP437 code `code`. Code 0 shows as a blank; without
// UTF-8 the control codes show as ASCII look-alikes, never as raw controls.
std::string_view glyphBytes(std::uint8_t code, Charset charset);

// The character set for a terminal under the locale `name` (as in LANG,
// "language_TERRITORY.CHARSET@modifier"). Only a character set the name
// spells out counts: a C or POSIX locale, no locale at all, or a name without
// one means UTF-8, what terminals speak today. A CP437 name gets raw CP437;
// any other set (ISO-8859-1, KOI8-R...) gets ASCII look-alikes.
Charset charsetForLocale(std::string_view name);

// charsetForLocale of the locale the environment chooses for characters:
// LC_ALL, else LC_CTYPE, else LANG (the first one set and not empty).
Charset environmentCharset();

// The colours a terminal takes, as its COLORTERM value says: 24-bit for
// "truecolor" or "24bit", else the 16 standard ones.
ColourMode colourModeFor(std::string_view colorterm);

// ANSI colour number (0-7, bit 0 red, bit 2 blue) of a console colour's low three
// bits (bit 0 blue, bit 2 red).
int ansiColour(int consoleColour);

// Appends one SGR sequence that sets foreground (bits 0-3) and background
// (bits 4-7) of a console attribute.
void appendColours(std::string& out, std::uint8_t attribute, ColourMode mode);

}  // namespace term
