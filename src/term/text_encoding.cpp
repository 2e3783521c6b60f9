/*
 * Builds, at compile time, three tables that give each CP437 code its terminal bytes: UTF-8
 * encoded from the code points above, raw bytes with the controls replaced, and ASCII with the
 * upper half replaced too. glyphBytes picks a table by charset and returns a view into that static
 * storage. The locale functions choose the charset from environment variables, and the colour
 * functions write SGR parameters, either the 16 standard colours or 24-bit values read from
 * TFX_Palette. appendLines uses them to write a whole grid of cells, one line per row.
 */
#include "term/text_encoding.h"

#include <array>
#include <cstdlib>
#include <string>

#include "tfx/palette.h"

namespace term {
namespace {

// Unicode code point shown for every CP437 code; 0 shows as a blank.
constexpr std::array<char32_t, 256> kCp437 = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The encoded bytes of each code's code point and how many of them count; bytes past the length
// stay zero.
struct Utf8Table {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<std::uint8_t, 256> length{};
};

// Only the one-, two- and three-byte forms are needed, since every entry of kCp437 is below
// 0x10000. For example, 0xE9 is at least 0x80 and below 0x800, so it becomes 0xC0|3 = C3 and
// 0x80|0x29 = A9.
constexpr Utf8Table makeUtf8Table() {
    Utf8Table table;
    for (int i = 0; i < 256; ++i) {
        const char32_t c = kCp437[i];
        auto& b = table.bytes[i];
        if (c < 0x80) {
            b[0] = static_cast<char>(c);
            table.length[i] = 1;
        } else if (c < 0x800) {
            b[0] = static_cast<char>(0xC0 | (c >> 6));
            b[1] = static_cast<char>(0x80 | (c & 0x3F));
            table.length[i] = 2;
        } else {
            b[0] = static_cast<char>(0xE0 | (c >> 12));
            b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            b[2] = static_cast<char>(0x80 | (c & 0x3F));
            table.length[i] = 3;
        }
    }
    return table;
}

// glyphBytes hands out views into this constant, so they stay valid for the whole run.
constexpr Utf8Table kUtf8 = makeUtf8Table();

struct RawTable {
    std::array<char, 256> bytes{};
};

// A terminal takes bytes below 0x20 and 0x7F as controls, not as the CP437
// pictures they stand for: written raw they would move the cursor, ring the
// bell or start escape sequences. Without UTF-8 an ASCII look-alike stands in.
constexpr char kControlLookAlikes[] = " oov+**.#o#oodd*><|!PS-|^v><L-^v";

// Starting from the identity keeps 0x20-0x7E and the upper half unchanged; only 0x00-0x1F and 0x7F
// are replaced.
constexpr RawTable makeRawTable() {
    RawTable table;
    for (int i = 0; i < 256; ++i) table.bytes[i] = static_cast<char>(i);
    for (int i = 0; i < 0x20; ++i) table.bytes[i] = kControlLookAlikes[i];
    table.bytes[0x7F] = '^';
    return table;
}

constexpr RawTable kRaw = makeRawTable();

// ASCII stand-ins for CP437's upper half, 0x80 to 0xFF: letters without their
// accents, box lines as - | + =, shades and blocks by how much they cover.
constexpr char kUpperLookAlikes[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#_[]\""
    "aBGnEoutOOOd8oen"
    "=+><()/~o..vn2# ";
// One character for each code from 0x80 to 0xFF, plus the terminating null.
static_assert(sizeof kUpperLookAlikes == 129);

// Built on the raw table, so the control codes keep their look-alikes here too.
constexpr RawTable makeAsciiTable() {
    RawTable table = makeRawTable();
    for (int i = 0x80; i < 0x100; ++i) table.bytes[i] = kUpperLookAlikes[i - 0x80];
    return table;
}

constexpr RawTable kAscii = makeAsciiTable();

// Lowers ASCII letters only, with no dependence on the C locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Letters and digits alone, lower case: "UTF-8", "utf8" and "Utf_8" compare equal.
std::string normalisedCharset(std::string_view charset) {
    std::string out;
    for (const char c : charset) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += lowerAscii(c);
    }
    return out;
}

// Decimal without leading zeros, for 0 to 999. For example, 105 gives '1', then 10 % 10 = 0, then
// '5'; 7 gives just '7'.
void appendNumber(std::string& out, int value) {
    if (value >= 100) out += static_cast<char>('0' + value / 100);
    if (value >= 10) out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

// Cp437 and Ascii always give one byte; Utf8 gives the table's 1 to 3 bytes.
std::string_view glyphBytes(std::uint8_t code, Charset charset) {
    if (charset == Charset::Cp437) return {&kRaw.bytes[code], 1};
    if (charset == Charset::Ascii) return {&kAscii.bytes[code], 1};
    return {kUtf8.bytes[code].data(), kUtf8.length[code]};
}

// Tracing "en_US.UTF-8@euro": the text after the dot is "UTF-8@euro", cutting at '@' leaves
// "UTF-8", and normalising gives "utf8", so Utf8. "C" has no dot, so Utf8; "en_US." gives an empty
// key, so Utf8 as well.
Charset charsetForLocale(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return Charset::Utf8;
    std::string_view charset = name.substr(dot + 1);
    // With no '@', find returns npos and substr keeps the whole rest.
    charset = charset.substr(0, charset.find('@'));
    const std::string key = normalisedCharset(charset);
    if (key.empty() || key == "utf8") return Charset::Utf8;
    if (key == "cp437" || key == "ibm437" || key == "437" || key == "cspc8codepage437") return Charset::Cp437;
    return Charset::Ascii;
}

// An unset or empty variable is skipped so that the next one is tried. When all are missing, ""
// has no dot and yields Utf8.
Charset environmentCharset() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return charsetForLocale(value);
    }
    return charsetForLocale("");
}

// An exact, case-sensitive comparison; any other value, empty included, means Ansi16.
ColourMode colourModeFor(std::string_view colorterm) {
    return colorterm == "truecolor" || colorterm == "24bit" ? ColourMode::TrueColour : ColourMode::Ansi16;
}

// Swaps bits 0 and 2 and keeps bit 1; higher bits are dropped. For example, console 1 gives 4, and
// console 6 (binary 110) gives 3.
int ansiColour(int consoleColour) {
    return ((consoleColour & 1) << 2) | (consoleColour & 2) | ((consoleColour & 4) >> 2);
}

// Only the low four bits count. With 16 colours, bit 3 picks the bright range: background 12 gives
// 100 + ansiColour(12) = 100 + 1 = 101.
void appendColourParameters(std::string& out, int colour, bool background, ColourMode mode) {
    if (mode == ColourMode::TrueColour) {
        const PaletteEntry& entry = TFX_Palette[static_cast<std::size_t>(colour & 15)];
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, entry.red);
        out += ';';
        appendNumber(out, entry.green);
        out += ';';
        appendNumber(out, entry.blue);
    } else {
        const int base = background ? (colour & 8 ? 100 : 40) : (colour & 8 ? 90 : 30);
        appendNumber(out, base + ansiColour(colour));
    }
}

// For example, attribute 0x1F in Ansi16 gives foreground 90+7 and background 40+4, which is
// ESC[97;44m.
void appendColours(std::string& out, std::uint8_t attribute, ColourMode mode) {
    out += "\x1b[";
    appendColourParameters(out, attribute & 0x0F, false, mode);
    out += ';';
    appendColourParameters(out, attribute >> 4, true, mode);
    out += 'm';
}

void appendLines(std::string& out, const Cell* cells, int columns, int rows, Charset charset,
                 ColourMode mode) {
    // A size guess; the string still grows if the SGR codes need more.
    out.reserve(out.size() + static_cast<std::size_t>(columns + 8) * static_cast<std::size_t>(rows) * 4);
    for (int y = 0; y < rows; ++y) {
        // -1 matches no attribute, so each row starts with a colour code. This is needed because
        // the previous row ended with a reset.
        int attribute = -1;
        for (int x = 0; x < columns; ++x) {
            const Cell cell = cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                                    static_cast<std::size_t>(x)];
            // A code is written only when a cell's attribute differs from the cell before it in
            // the row.
            if ((cell >> 8) != attribute) {
                attribute = cell >> 8;
                appendColours(out, static_cast<std::uint8_t>(attribute), mode);
            }
            out += glyphBytes(static_cast<std::uint8_t>(cell & 0xFF), charset);
        }
        // The reset keeps the row's background from spilling past its end or into later output,
        // and the newline starts the next row.
        out += "\x1b[0m\n";
    }
}

}  // namespace term
