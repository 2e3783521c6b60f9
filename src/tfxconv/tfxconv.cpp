/*
 * Implements tfxconv's command line. parseOptions turns the arguments into Options, run reports
 * parse errors, help and version, and convert chooses the colour depth, display and converter,
 * then passes each picture to convertOne. convertOne fits the picture into cells, reads it or
 * takes an animation frame, scales it by area averaging, and emits pixels, the binary cell screen
 * or coloured text. Output goes either to the Sink or to an OutputFile that is committed only when
 * every picture succeeded. One Converter is made per run and shared by every picture and frame.
 */
#include "tfxconv/tfxconv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "common/build_info.h"
#include "common/cells_format.h"
#include "common/printable.h"
#include "tfx/ascii_art.h"
#include "tfx/block_color.h"
#include "tfx/fitted_symbols.h"
#include "tfx/half_block_color.h"
#include "common/output_file.h"
#include "tfxconv/animation.h"
#include "tfxconv/animation_player.h"
#include "tfxconv/pixel_output.h"
#include "tfxconv/terminal_display.h"
#include "tfxconv/stream_output.h"

namespace tfxconv {

// run writes this text for -h or --help, but only when every other argument also parses, since the
// first parse error returns first.
const char* const kUsage =
    "usage: tfxconv [OPTION]... PICTURE...\n"
    "Shows pictures as coloured text, one after another. PICTURE is a file, or -\n"
    "for standard input: PNG, JPEG, GIF, BMP, TGA, PNM (binary or plain), WebP or\n"
    "TIFF. Each is written as soon as it is converted. An animated GIF, WebP or\n"
    "PNG plays in place on a terminal with its own delays, as often as the file\n"
    "says, until q, Escape or Ctrl-C; into a pipe or a file its first frame is\n"
    "written.\n"
    "\n"
    "  -s, --size COLSxROWS the largest area a picture may take, in cells; either\n"
    "                       number may be left out (80x, x40). The picture keeps its\n"
    "                       shape and is enlarged or reduced to fill the area.\n"
    "                       Default: the terminal's size less one row, or 80x50 when\n"
    "                       the output is not a terminal or the format is cells\n"
    "  -c, --colors 2|16|256|24\n"
    "                       no colour, 16 colours, the 256 numbered colours or\n"
    "                       24-bit colour; default, also into a pipe or a file:\n"
    "                       24 when COLORTERM is truecolor or 24bit or TERM ends\n"
    "                       in -direct, 256 when TERM ends in 256color, else 16\n"
    "      --truecolor      the same as --colors 24\n"
    "      --converter NAME symbols (each cell the block, half block, quadrant or\n"
    "                       eighth that fits it best, in two colours, in 16\n"
    "                       colours also a shade of one over another: the\n"
    "                       default in colour), block (shade blocks in the 16\n"
    "                       console colours), halfblock (two colours a cell),\n"
    "                       ascii (grey glyph art: the default without colour) or\n"
    "                       colascii (coloured glyph art). Greys stay grey: in 16\n"
    "                       and 256 colours symbols shows them in black, greys\n"
    "                       and white only\n"
    "      --density 1|2|4  pixels per cell side that block, halfblock, ascii and\n"
    "                       colascii see (default 2)\n"
    "      --cell-ratio W/H a cell's width over its height on screen (default: the\n"
    "                       terminal's cell size in pixels, 1/2 when it does not\n"
    "                       say)\n"
    "      --bg COLOUR      lay transparent pixels on COLOUR: #RRGGBB, RRGGBB,\n"
    "                       #RGB, black or white (default: clear cells show the\n"
    "                       terminal's own background, and half-clear pixels are\n"
    "                       laid on the colour the terminal answers it has, else\n"
    "                       black)\n"
    "      --format auto|symbols|sixel|kitty|iterm|cells\n"
    "                       auto (default): on a terminal, pixels in the kitty\n"
    "                       graphics protocol, the OSC 1337 inline file (iTerm2:\n"
    "                       TERM_PROGRAM or LC_TERMINAL) or sixel when the terminal\n"
    "                       answers that it draws them (it is given 100 ms in all\n"
    "                       to answer), else symbols; symbols (also ansi):\n"
    "                       coloured text; sixel, kitty, iterm: pixels, each cell\n"
    "                       the terminal's cell size (10x20 when it does not say);\n"
    "                       cells: the raw 80x50 cell screen, 8000 bytes, one\n"
    "                       picture at its top left (--size at most 80x50)\n"
    "      --loops N        play an animation N times (0: for ever; default: as\n"
    "                       the file says)\n"
    "      --speed X        play an animation X times as fast (0.01 to 100,\n"
    "                       default 1)\n"
    "      --frame N        write frame N of an animation (1 the first) instead of\n"
    "                       playing it, also on a terminal\n"
    "  -o, --out FILE       write to FILE (default: standard output, also -); never\n"
    "                       one of the pictures\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "      --               ends the options\n"
    "\n"
    "Examples:\n"
    "  tfxconv -s 60x photo.jpg drawing.png\n"
    "  tfxconv -c 16 --converter halfblock photo.jpg\n"
    "  cat icon.png | tfxconv --bg white -\n"
    "  tfxconv --format sixel -s 40x photo.jpg > photo.six\n"
    "  tfxconv --loops 0 --speed 2 spinner.gif\n";


namespace {

// One word an option accepts and the number it stands for.
struct Choice {
    const char* name;
    int value;
};

// The match is exact and case-sensitive, and the first match wins. `result` is left untouched when
// nothing matches.
bool pick(const std::string& value, std::initializer_list<Choice> choices, int& result) {
    for (const Choice& c : choices) {
        if (value == c.name) {
            result = c.value;
            return true;
        }
    }
    return false;
}

// A whole number from 1 to kMaxCells, or 0.
int cellCount(const std::string& text) {
    // Four digits at most keep stoi from overflowing, and leading zeros are allowed ("0080" is
    // 80). "0" and values above kMaxCells both give 0, which the caller treats as invalid.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int value = std::stoi(text);
    return value <= kMaxCells ? value : 0;
}

bool parseSize(const std::string& value, Options& options) {
    // The text is split at the first x or X. "80x" gives columns 80 and rows 0 (free), "x40" the
    // reverse, and "80" with no x sets columns only.
    const std::size_t x = value.find_first_of("xX");
    const std::string columns = value.substr(0, x);
    const std::string rows = x == std::string::npos ? "" : value.substr(x + 1);
    if (columns.empty() && rows.empty()) return false;
    options.columns = columns.empty() ? 0 : cellCount(columns);
    options.rows = rows.empty() ? 0 : cellCount(rows);
    // This fails for "x" alone, or when a side that is given is invalid: "0x40" fails because
    // cellCount turns "0" into 0. The fields are written even on failure, but parseOptions then
    // stops.
    return (columns.empty() || options.columns > 0) && (rows.empty() || options.rows > 0);
}

// A positive number written plainly (no sign, exponent or hexadecimal).
bool plainNumber(const std::string& text, double& value) {
    // Only digits and dots are allowed, and strtod must consume every character, so "1.2.3" fails
    // where strtod stops at the second dot. "." fails because nothing is consumed, and value > 0
    // rejects "0" and "0.0".
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && value > 0;
}

// A whole number from `least` to `most`, written plainly.
bool wholeNumber(const std::string& text, int least, int most, int& value) {
    // Nine digits at most keep stoi within int range.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoi(text);
    return value >= least && value <= most;
}

bool parseRatio(const std::string& value, double& ratio) {
    const std::size_t slash = value.find('/');
    double width = 0;
    double height = 1;
    // With no slash, substr takes the whole text as the width and the height stays 1, so "0.5"
    // equals "1/2". The ratio must lie between 0.05 and 20.
    if (!plainNumber(value.substr(0, slash), width)) return false;
    if (slash != std::string::npos && !plainNumber(value.substr(slash + 1), height)) return false;
    ratio = width / height;
    return ratio >= 0.05 && ratio <= 20;
}

bool parseColour(std::string value, Pixel& colour) {
    // The names are matched before '#' is stripped, so "#black" fails.
    if (value == "black") value = "000000";
    if (value == "white") value = "ffffff";
    if (!value.empty() && value[0] == '#') value.erase(0, 1);
    // Three digits are doubled: "#f80" becomes "ff8800".
    if (value.size() == 3) value = {value[0], value[0], value[1], value[1], value[2], value[2]};
    if (value.size() != 6 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    const unsigned long rgb = std::stoul(value, nullptr, 16);
    // The bytes are reordered so red sits in bits 0 to 7: "ff8800" (0xFF8800) becomes 0x0088FF,
    // with red 0xFF, green 0x88 and blue 0 in bits 16 to 23.
    colour = static_cast<Pixel>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
    return true;
}

}  // namespace

// Arguments are read left to right, later options override earlier ones, and the first bad option
// ends the parse with its message.
ParseResult parseOptions(const std::vector<std::string>& args) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The size check makes a lone "-" a picture (standard input); after "--" every argument is
        // a picture.
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            options.images.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--truecolor") {
            options.colours = Colours::TrueColour;
            continue;
        }
        // --name VALUE, --name=VALUE, -n VALUE or -nVALUE
        std::string name = arg;
        std::string value;
        bool haveValue = false;
        // Only -s, -c and -o exist in short form, looked up by the letter after '-'. "-s80x"
        // carries its value "80x", while "-s" alone takes the next argument.
        if (arg.compare(0, 2, "--") != 0) {
            static const std::pair<char, const char*> kShort[] = {{'s', "--size"}, {'c', "--colors"}, {'o', "--out"}};
            const auto found = std::find_if(std::begin(kShort), std::end(kShort),
                                            [&](const auto& entry) { return entry.first == arg[1]; });
            if (found == std::end(kShort)) return {std::nullopt, "unknown option '" + arg + "'"};
            name = found->second;
            if (arg.size() > 2) {
                value = arg.substr(2);
                haveValue = true;
            }
        } else if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            haveValue = true;
        }
        // A value not attached is taken from the next argument whatever it looks like, so "-o -"
        // names standard output and "--size --bg" makes "--bg" the size.
        if (!haveValue && (name == "--converter" || name == "--density" || name == "--format" || name == "--out" ||
                           name == "--size" || name == "--cell-ratio" || name == "--colors" || name == "--bg" ||
                           name == "--loops" || name == "--speed" || name == "--frame")) {
            if (i + 1 == args.size()) return {std::nullopt, "option " + name + " needs a value"};
            value = args[++i];
        }
        int choice = 0;
        if (name == "--converter") {
            // The number is cast straight to ConverterKind, so it selects the enumerator with that
            // value.
            if (!pick(value, {{"block", 0}, {"halfblock", 1}, {"ascii", 2}, {"colascii", 3}, {"symbols", 4}}, choice)) {
                return {std::nullopt,
                        "unknown converter '" + value + "' (symbols, block, halfblock, ascii or colascii)"};
            }
            options.converter = static_cast<ConverterKind>(choice);
            options.converterGiven = true;
        } else if (name == "--density") {
            if (!pick(value, {{"1", 1}, {"2", 2}, {"4", 4}}, choice)) {
                return {std::nullopt, "unknown density '" + value + "' (1, 2 or 4)"};
            }
            options.density = choice;
        } else if (name == "--format") {
            // "ansi" and "symbols" share number 0.
            if (!pick(value,
                      {{"symbols", 0}, {"ansi", 0}, {"cells", 1}, {"sixel", 2}, {"kitty", 3}, {"iterm", 4}, {"auto", 5}},
                      choice)) {
                return {std::nullopt, "unknown format '" + value + "' (auto, symbols, sixel, kitty, iterm or cells)"};
            }
            options.format = static_cast<OutputFormat>(choice);
        } else if (name == "--colors") {
            if (!pick(value, {{"2", 1}, {"16", 2}, {"256", 3}, {"24", 4}}, choice)) {
                return {std::nullopt, "unknown colour count '" + value + "' (2, 16, 256 or 24)"};
            }
            options.colours = static_cast<Colours>(choice);
        } else if (name == "--size") {
            if (!parseSize(value, options)) {
                return {std::nullopt, "bad size '" + value + "' (COLSxROWS, from 1 to " + std::to_string(kMaxCells) +
                                          " each, either may be left out: 80x50, 80x, x40)"};
            }
            // This is set even when one side was left out, which makes area treat that side as
            // free up to kMaxCells.
            options.sizeGiven = true;
        } else if (name == "--cell-ratio") {
            if (!parseRatio(value, options.cellRatio)) {
                return {std::nullopt, "bad cell ratio '" + value + "' (W/H, such as 1/2 or 3/5)"};
            }
            options.cellRatioGiven = true;
        } else if (name == "--bg") {
            if (!parseColour(value, options.background)) {
                return {std::nullopt, "bad colour '" + value + "' (#RRGGBB, RRGGBB, #RGB, black or white)"};
            }
            options.backgroundGiven = true;
        } else if (name == "--loops") {
            // 0 is accepted here, meaning for ever; --frame below starts at 1, and its default of
            // 0 means no frame was asked for.
            if (!wholeNumber(value, 0, kMaxCount, options.loops)) {
                return {std::nullopt, "bad loop count '" + value + "' (0 for ever, or up to " +
                                          std::to_string(kMaxCount) + " plays)"};
            }
        } else if (name == "--frame") {
            if (!wholeNumber(value, 1, kMaxCount, options.frame)) {
                return {std::nullopt, "bad frame '" + value + "' (1 for the first, up to " + std::to_string(kMaxCount) +
                                          ")"};
            }
        } else if (name == "--speed") {
            if (!plainNumber(value, options.speed) || options.speed < 0.01 || options.speed > 100) {
                return {std::nullopt, "bad speed '" + value + "' (from 0.01 to 100; 2 plays twice as fast)"};
            }
        } else if (name == "--out") {
            // "--out=" and "-o" followed by an empty argument both land here.
            if (value.empty()) return {std::nullopt, "option --out needs a file name"};
            options.out = value;
        } else {
            return {std::nullopt, "unknown option '" + arg + "'"};
        }
    }
    // Help and version skip every later check, even the need for a picture.
    if (options.help || options.version) return {options, ""};
    if (options.images.empty()) return {std::nullopt, "no picture given"};
    // These checks apply only to an explicit --format cells. The picture must fit the 80x50
    // screen, there must be one picture, and a console converter must be used.
    if (options.format == OutputFormat::Cells) {
        if (options.columns > kScreenColumns || options.rows > kScreenRows) {
            return {std::nullopt, "the cells format holds at most 80x50 cells"};
        }
        if (options.images.size() > 1) return {std::nullopt, "the cells format holds one picture"};
        if (options.converter == ConverterKind::Symbols) {
            return {std::nullopt, "the cells format holds console cells: converter symbols writes text only"};
        }
    }
    // Together with convert choosing Ascii when there is no colour, this keeps ColourDepth::None
    // away from the fitted-symbol converter.
    if (options.converter == ConverterKind::Symbols && options.colours == Colours::Two) {
        return {std::nullopt, "converter symbols needs colour (--colors 16, 256 or 24)"};
    }
    return {options, ""};
}

void fitCells(int width, int height, int maxColumns, int maxRows, double cellRatio, int& columns, int& rows) {
    // Columns per row for the picture's shape on screen.
    const double shape = static_cast<double>(width) / height / cellRatio;
    columns = maxColumns;
    const long long r = std::llround(maxColumns / shape);
    if (r > maxRows) {
        rows = maxRows;
        columns = static_cast<int>(std::clamp<long long>(std::llround(maxRows * shape), 1, maxColumns));
    } else {
        rows = static_cast<int>(std::max<long long>(r, 1));
    }
}

namespace {

// The source pixels one target pixel covers along one side, and how much of
// it each one makes: area averaging, exact at every scale.
struct Span {
    // The index of the first source pixel, and the weight of each consecutive source pixel from
    // there.
    int first = 0;
    std::vector<float> weights;
};

std::vector<Span> spans(int source, int target) {
    std::vector<Span> out(static_cast<std::size_t>(target));
    // Target pixel i covers source [i×scale, (i+1)×scale), and each overlapping source pixel
    // weighs its overlap divided by scale, so the weights sum to 1. For 3 pixels scaled to 2
    // (scale 1.5), pixel 0 gets 0.667 and 0.333, and pixel 1 gets 0.333 and 0.667. For 2 scaled to
    // 4 (scale 0.5), pixel 1 covers [0.5, 1) and gets weight 1 from source 0.
    const double scale = static_cast<double>(source) / target;
    for (int i = 0; i < target; ++i) {
        const double from = i * scale;
        const double to = (i + 1) * scale;
        Span& span = out[static_cast<std::size_t>(i)];
        span.first = std::min(static_cast<int>(from), source - 1);
        for (int j = span.first; j < source && j < to; ++j) {
            const double covered = std::min<double>(j + 1, to) - std::max<double>(j, from);
            if (covered > 0) span.weights.push_back(static_cast<float>(covered / scale));
        }
        // If rounding leaves no overlap, the target pixel takes its first source pixel whole.
        if (span.weights.empty()) span.weights.push_back(1.0f);
    }
    return out;
}

}  // namespace

// Equal sizes return a copy. Otherwise the scaling is separable: each target row first sums its
// source rows, then each target pixel sums its columns of that row. Alpha is scaled only when the
// source has it.
Picture resizePicture(const Picture& picture, int width, int height) {
    if (width == picture.width && height == picture.height) return picture;
    const int channels = picture.alpha.empty() ? 3 : 4;
    const std::vector<Span> across = spans(picture.width, width);
    const std::vector<Span> down = spans(picture.height, height);
    Picture scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(static_cast<std::size_t>(width) * height);
    if (channels == 4) scaled.alpha.resize(scaled.pixels.size());
    // The rows a target row covers summed first, then each target pixel's
    // part of that sum.
    std::vector<float> sum(static_cast<std::size_t>(picture.width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Span& rows = down[static_cast<std::size_t>(y)];
        for (std::size_t k = 0; k < rows.weights.size(); ++k) {
            const std::size_t at = static_cast<std::size_t>(rows.first + static_cast<int>(k)) * picture.width;
            const float weight = rows.weights[k];
            const Pixel* in = &picture.pixels[at];
            float* s = sum.data();
            for (int x = 0; x < picture.width; ++x, s += 4) {
                const Pixel p = in[x];
                s[0] += weight * static_cast<float>(p & 0xFF);
                s[1] += weight * static_cast<float>(p >> 8 & 0xFF);
                s[2] += weight * static_cast<float>(p >> 16 & 0xFF);
                if (channels == 4) s[3] += weight * static_cast<float>(picture.alpha[at + static_cast<std::size_t>(x)]);
            }
        }
        for (int x = 0; x < width; ++x) {
            const Span& columns = across[static_cast<std::size_t>(x)];
            float value[4] = {0, 0, 0, 0};
            // A span's weights belong to consecutive source columns, so s steps four floats per
            // weight.
            const float* s = &sum[static_cast<std::size_t>(columns.first) * 4];
            for (const float weight : columns.weights) {
                for (int c = 0; c < 4; ++c) value[c] += weight * s[c];
                s += 4;
            }
            // Adding 0.5 rounds to the nearest value, and the clamp keeps float error within 0 to
            // 255.
            const auto byte = [](float v) { return static_cast<Pixel>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
            const std::size_t i = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
            scaled.pixels[i] = byte(value[0]) | byte(value[1]) << 8 | byte(value[2]) << 16;
            if (channels == 4) scaled.alpha[i] = static_cast<std::uint8_t>(byte(value[3]));
        }
    }
    return scaled;
}

// Symbols returns null without any init, because the fitted converter lives in Converter. Every
// other kind is made and initialised.
std::unique_ptr<TFX_TCConverter> makeConverter(ConverterKind kind) {
    std::unique_ptr<TFX_TCConverter> made;
    switch (kind) {
        case ConverterKind::Block: made = std::make_unique<TFX_BlockColor>(); break;
        case ConverterKind::HalfBlock: made = std::make_unique<TFX_HalfBlockColor>(); break;
        case ConverterKind::Ascii: made = std::make_unique<TFX_AsciiArt>(); break;
        case ConverterKind::ColAscii: made = std::make_unique<TFX_ColAsciiArt>(); break;
        case ConverterKind::Symbols: return nullptr;
    }
    made->init();
    return made;
}

std::vector<Cell> convertPicture(TFX_TCConverter& converter, const Picture& picture, int density, int columns,
                                 int rows) {
    // The flags are reset to 0 on every call, because the converter is shared across pictures.
    converter.setFlags(0);
    std::vector<Cell> cells(static_cast<std::size_t>(columns) * rows);
    const TFX_Canvas canvas{cells.data(), columns, rows, columns};
    // The source covers columns × density by rows × density pixels from the top left, so `picture`
    // must be at least that large; convertOne resizes it to exactly that. parseOptions allows only
    // densities 1, 2 and 4, and any value besides 1 and 2 goes to convert4x4.
    const SourceRect rect{0, 0, columns * density, rows * density};
    if (density == 1) {
        converter.convert1x1(picture.pixels.data(), rect, picture.width, 0, 0, canvas);
    } else if (density == 2) {
        converter.convert2x2(picture.pixels.data(), rect, picture.width, 0, 0, canvas);
    } else {
        converter.convert4x4(picture.pixels.data(), rect, picture.width, 0, 0, canvas);
    }
    return cells;
}

std::string encodeCells(const std::vector<Cell>& cells, int columns, int rows) {
    // The screen is value-initialised, so cells outside the picture are zero. A picture larger
    // than 80x50 is cut at the right and bottom edges.
    CellScreen screen{};
    for (int y = 0; y < std::min(rows, kScreenRows); ++y) {
        for (int x = 0; x < std::min(columns, kScreenColumns); ++x) {
            screen[static_cast<std::size_t>(y * kScreenColumns + x)] = cells[static_cast<std::size_t>(y) * columns + x];
        }
    }
    std::array<std::uint8_t, kCellsBytes> bytes;
    putCells(screen, bytes.data());
    return std::string(bytes.begin(), bytes.end());
}

ColourDepth detectColourDepth(const std::string& colorterm, const std::string& term) {
    // COLORTERM must match exactly. TERM is tested by suffix, so "xterm-256color" gives 256
    // colours, and an empty or unknown TERM gives 16.
    if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::TrueColour;
    const auto endsWith = [&](std::string_view suffix) {
        return term.size() >= suffix.size() && term.compare(term.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith("-direct")) return ColourDepth::TrueColour;
    if (endsWith("256color")) return ColourDepth::Indexed256;
    return ColourDepth::Sixteen;
}

namespace {

// The area pictures may take, before anything is read.
void area(const Options& options, const Environment& environment, const Display& display, bool toTerminal,
          int& maxColumns, int& maxRows) {
    // The default is the 80x50 screen. The cells format reads --size within that screen. An
    // explicit --size with a side left out lets that side reach kMaxCells, so the other side
    // decides the size. With neither, the terminal's size minus the prompt row is used: 120x40
    // gives 120x39.
    maxColumns = kScreenColumns;
    maxRows = kScreenRows;
    if (display.format == OutputFormat::Cells) {
        if (options.columns > 0) maxColumns = options.columns;
        if (options.rows > 0) maxRows = options.rows;
    } else if (options.sizeGiven) {
        maxColumns = options.columns > 0 ? options.columns : kMaxCells;
        maxRows = options.rows > 0 ? options.rows : kMaxCells;
    } else if (toTerminal && environment.terminalColumns > 0 && environment.terminalRows > 0) {
        // One row stays free for the prompt.
        maxColumns = std::min(environment.terminalColumns, kMaxCells);
        maxRows = std::clamp(environment.terminalRows - 1, 1, kMaxCells);
    }
    if (!drawsPixels(display.format)) return;
    // Pixels never take more than the terminal shows, whatever --size asks.
    if (toTerminal && environment.terminalColumns > 0 && environment.terminalRows > 0) {
        maxColumns = std::min(maxColumns, environment.terminalColumns);
        maxRows = std::min(maxRows, std::max(environment.terminalRows - 1, 1));
    }
    // Pixel formats are also capped so that no side exceeds kMaxPixelSide pixels: with
    // 10-pixel-wide cells, at most kMaxPixelSide / 10 columns. The lower bound of 1 still gives
    // one cell when a cell is larger than the limit. Cell pixel sizes must not be 0.
    maxColumns = std::clamp(kMaxPixelSide / display.cellPixelWidth, 1, maxColumns);
    maxRows = std::clamp(kMaxPixelSide / display.cellPixelHeight, 1, maxRows);
}

// True when `out` names the same file as one of the pictures, by any path or
// link, or as the file standard input reads: writing it would destroy the
// picture.
bool outputIsAPicture(const Options& options, const Environment& environment, std::string& which) {
    // The device and inode are compared, so hard links and symbolic links match too. An output
    // that does not exist yet cannot clash, and a picture that cannot be stat'ed is skipped.
    struct stat target {};
    if (::stat(options.out.c_str(), &target) != 0) return false;
    for (const std::string& image : options.images) {
        struct stat picture {};
        const bool found = image == "-" ? ::fstat(environment.inputFd, &picture) == 0
                                        : ::stat(image.c_str(), &picture) == 0;
        if (found && picture.st_dev == target.st_dev && picture.st_ino == target.st_ino) {
            which = image == "-" ? "standard input" : "'" + image + "'";
            return true;
        }
    }
    return false;
}

// The converter of a run, made once for all its pictures and frames.
struct Converter {
    // The fitted converter is initialised only for Symbols. Its colours and symbol set are set
    // again on every textCells call.
    explicit Converter(ConverterKind chosen) : kind(chosen), console(makeConverter(chosen)) {
        if (kind == ConverterKind::Symbols) fitted.init();
    }
    ConverterKind kind;
    std::unique_ptr<TFX_TCConverter> console;  // null for Symbols
    TFX_FittedSymbols fitted;
};

// The cells of a picture already sized to them, as terminal text cells.
std::vector<TextCell> textCells(const Picture& sized, const Options& options, ColourDepth depth,
                                Converter& converter, int columns, int rows) {
    // The charset is read again from the environment for every picture and frame.
    const term::Charset charset = term::environmentCharset();
    if (converter.kind == ConverterKind::Symbols) {
        TFX_FittedSymbols& fitted = converter.fitted;
        // Depth None never reaches this point, so the last branch means 24-bit.
        fitted.setColours(depth == ColourDepth::Sixteen      ? SymbolColours::Sixteen
                          : depth == ColourDepth::Indexed256 ? SymbolColours::Indexed256
                                                             : SymbolColours::TrueColour);
        // A charset that is neither UTF-8 nor CP437 draws with spaces alone.
        fitted.setSymbols(charset == term::Charset::Utf8    ? SymbolSet::Unicode
                          : charset == term::Charset::Cp437 ? SymbolSet::Cp437
                                                            : SymbolSet::Space);
        std::vector<SymbolCell> cells(static_cast<std::size_t>(columns) * rows);
        // Alpha goes to the converter only when there is no --bg and the picture has alpha, which
        // lets cells without cover stay clear.
        const bool keepClear = !options.backgroundGiven && !sized.alpha.empty();
        fitted.convert8x8(sized.pixels.data(),
                          SourceRect{0, 0, columns * TFX_FittedSymbols::kCellWidth, rows * TFX_FittedSymbols::kCellHeight},
                          sized.width, keepClear ? sized.alpha.data() : nullptr, 0, 0,
                          TFX_SymbolCanvas{cells.data(), columns, rows, columns});
        return symbolTextCells(cells, charset);
    }
    // A cell stays clear only when every pixel in its density-by-density block has alpha below
    // 128. For example, at density 2 an opaque pixel (5,3) unmarks cell (2,1). The index assumes
    // `sized` is exactly columns × density pixels wide.
    const std::vector<Cell> cells = convertPicture(*converter.console, sized, options.density, columns, rows);
    // A cell whose pixels are all clear shows the terminal's own background.
    const int cellWidth = options.density;
    const int cellHeight = options.density;
    std::vector<bool> clear;
    if (!options.backgroundGiven && !sized.alpha.empty()) {
        clear.assign(cells.size(), true);
        for (int y = 0; y < sized.height; ++y) {
            for (int x = 0; x < sized.width; ++x) {
                if (sized.alpha[static_cast<std::size_t>(y) * sized.width + x] >= 128) {
                    clear[static_cast<std::size_t>(y / cellHeight) * columns + x / cellWidth] = false;
                }
            }
        }
    }
    return consoleTextCells(cells, clear, charset, depth);
}

// Pixels partly clear were laid on black: on a terminal, on its own
// background instead. kitty and the inline file keep the alpha itself.
void layOnTerminalBackground(Picture& sized, const Options& options, Display& display) {
    if (!options.backgroundGiven && !sized.alpha.empty() && display.format != OutputFormat::Kitty &&
        display.format != OutputFormat::Iterm) {
        // When terminalBackground gives no colour, the pixels stay as read.
        if (const std::optional<Pixel> background = terminalBackground(display)) layOver(sized, *background);
    }
}

// An open picture file, closed when done with.
class InputFile {
public:
    // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY stops a terminal device
    // from becoming the controlling terminal. On failure fd_ is -1 and errno is left for the
    // caller's message.
    explicit InputFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}
    ~InputFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is forbidden, so the descriptor is closed exactly once.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// One picture as text, cells or pixels appended to `output`; false with a
// reason. An animation is played on the terminal through `play` when given
// (its frames go straight out, `output` stays empty); otherwise its first
// frame, or the one --frame names, is the picture.
bool convertOne(const std::string& image, const Options& options, const Environment& environment, Display& display,
                bool toTerminal, ColourDepth depth, Converter& converter, const WriteBytes* play,
                std::string& output, std::string& error) {
    int maxColumns = 0;
    int maxRows = 0;
    // The area is known before reading. The pixels per cell depend on the output: for example
    // halfblock at density 2 in 60x20 cells resizes the picture to 120x40.
    area(options, environment, display, toTerminal, maxColumns, maxRows);
    const bool pixels = drawsPixels(display.format);
    const bool symbols = converter.kind == ConverterKind::Symbols;
    const int cellWidth = pixels ? display.cellPixelWidth : symbols ? TFX_FittedSymbols::kCellWidth : options.density;
    const int cellHeight = pixels ? display.cellPixelHeight : symbols ? TFX_FittedSymbols::kCellHeight : options.density;

    // The cells follow from the picture's own size: a reader that decodes it
    // smaller (needWidth x needHeight at least) must not change them.
    int columns = 0;
    int rows = 0;
    ReadHints hints;
    hints.background = options.background;
    hints.neededSize = [&](int width, int height, int& needWidth, int& needHeight) {
        fitCells(width, height, maxColumns, maxRows, display.cellRatio, columns, rows);
        needWidth = columns * cellWidth;
        needHeight = rows * cellHeight;
    };
    if (image == "-" && environment.inputIsTerminal) {
        error = "standard input is a terminal; give a file, or pipe a picture into tfxconv -";
        return false;
    }
    const std::string name = image == "-" ? "standard input" : "'" + image + "'";
    std::unique_ptr<InputFile> file;
    if (image != "-") {
        file = std::make_unique<InputFile>(image);
        if (file->fd() < 0) {
            error = "cannot open '" + image + "': " + std::strerror(errno);
            return false;
        }
    }
    // The descriptor comes from the opened file, or from the standard input descriptor for "-".
    ByteSource source(file ? file->fd() : environment.inputFd);
    std::unique_ptr<Animation> animation;
    // A still picture leaves `animation` null, and readPicture then reads it from the same source.
    if (!openAnimation(source, name, animation, error)) return false;
    Picture picture;
    if (animation && play != nullptr) {
        // Played in place: it must fit the terminal, or its lines would wrap
        // and scroll.
        if (environment.terminalColumns > 0) maxColumns = std::min(maxColumns, environment.terminalColumns);
        if (environment.terminalRows > 1) maxRows = std::min(maxRows, environment.terminalRows - 1);
        fitCells(animation->canvas().width, animation->canvas().height, maxColumns, maxRows, display.cellRatio,
                 columns, rows);
        // Each frame's canvas is composed on --bg, resized, laid on the terminal background and
        // turned into text cells. It uses columns and rows by reference, as fitted just above.
        const FrameCells frameCells = [&](const detail::Samples& canvas) {
            Picture composed;
            detail::composeSamples(canvas, options.background, composed);
            Picture sized = resizePicture(composed, columns * cellWidth, rows * cellHeight);
            layOnTerminalBackground(sized, options, display);
            return textCells(sized, options, depth, converter, columns, rows);
        };
        PlayOptions playing;
        playing.plays = options.loops;
        playing.speed = options.speed;
        playing.outputFd = environment.outputFd;
        playing.keysFd = environment.keysFd;
        return playAnimation(*animation, columns, rows, frameCells, *play, playing, error);
    }
    // A frame of 0 means the first frame. The loop calls next `wanted` times, so --frame 3 shows
    // the canvas after the third call. A false return with no error means the frames ran out; a
    // false return with an error passes on a decode failure.
    const int wanted = std::max(options.frame, 1);
    if (animation) {
        for (int shown = 0; shown < wanted; ++shown) {
            if (animation->next(error)) continue;
            if (error.empty()) {
                error = name + " has " + std::to_string(animation->frameCount()) + " frames: --frame " +
                        std::to_string(wanted) + " is past them";
            }
            return false;
        }
        detail::composeSamples(animation->canvas(), options.background, picture);
    } else {
        if (!readPicture(source, name, hints, picture, error)) return false;
        // A still picture with --frame 2 or more is refused, but only after it has been read.
        if (wanted > 1) {
            error = name + " is not an animation: --frame " + std::to_string(wanted) + " is past its one picture";
            return false;
        }
    }

    // Fitting here covers the animation path and any reader that never called neededSize.
    if (columns == 0) fitCells(picture.width, picture.height, maxColumns, maxRows, display.cellRatio, columns, rows);
    Picture sized = resizePicture(picture, columns * cellWidth, rows * cellHeight);
    layOnTerminalBackground(sized, options, display);
    if (pixels) {
        // Laid on --bg already: drawn as it is.
        if (options.backgroundGiven) sized.alpha.clear();
        // Sixel takes the pixels alone, while kitty and the inline file also take the cell counts.
        // Every pixel format other than sixel and kitty goes to encodeIterm, and an empty result
        // counts as failure.
        const std::string drawn = display.format == OutputFormat::Sixel ? encodeSixel(sized)
                                  : display.format == OutputFormat::Kitty ? encodeKitty(sized, columns, rows)
                                                                          : encodeIterm(sized, columns, rows);
        if (drawn.empty()) {
            error = "cannot encode the picture as PNG";
            return false;
        }
        output += drawn;
        output += '\n';
        return true;
    }
    if (display.format == OutputFormat::Cells) {
        // The cells format writes the fixed kCellsBytes block with no newline after it.
        output += encodeCells(convertPicture(*converter.console, sized, options.density, columns, rows), columns, rows);
        return true;
    }
    appendText(output, textCells(sized, options, depth, converter, columns, rows), columns, rows);
    return true;
}

// Every refusal comes before the output file is opened, so a refused run creates no file.
int convert(const Options& options, const Environment& environment, Sink& sink,
            const std::function<int(const std::string&)>& fail) {
    const bool toStandardOutput = options.out.empty() || options.out == "-";
    const bool toTerminal = toStandardOutput && environment.outputIsTerminal;

    // Cells into a terminal are refused before anything else is done.
    if (options.format == OutputFormat::Cells && toTerminal) {
        return fail("the cells format is binary and standard output is a terminal; give --out FILE or redirect it");
    }
    std::string picture;
    if (!toStandardOutput && outputIsAPicture(options, environment, picture)) {
        return fail("--out '" + options.out + "' is the picture " + picture + ": it is left as it is");
    }

    // Piped or written to a file, the text is still for the terminal the
    // environment describes (a pager, a later cat): its colours are kept.
    ColourDepth depth = detectColourDepth(environment.colorterm, environment.term);
    // An explicit --colors overrides the detected depth, even for a pipe or a file.
    switch (options.colours) {
        case Colours::Detect: break;
        case Colours::Two: depth = ColourDepth::None; break;
        case Colours::Ansi16: depth = ColourDepth::Sixteen; break;
        case Colours::Indexed256: depth = ColourDepth::Indexed256; break;
        case Colours::TrueColour: depth = ColourDepth::TrueColour; break;
    }
    Display display = findDisplay(options, environment, toTerminal);
    ConverterKind kind = options.converter;
    if (!options.converterGiven) {
        // Without --converter, the choice is ascii glyph art when there is no colour, shade blocks
        // for the cells format, and fitted symbols otherwise.
        kind = depth == ColourDepth::None                    ? ConverterKind::Ascii
                    : display.format == OutputFormat::Cells ? ConverterKind::Block
                                                            : ConverterKind::Symbols;
    }

    // A named file is written under a temporary name and put in place only
    // once every picture has converted.
    OutputFile file;
    if (!toStandardOutput) {
        // open returns a message when it refuses, and that message is reported as is.
        if (auto refused = OutputFile::open(options.out, file)) return fail(*refused);
    }
    // Both paths return false on a failed write, leaving errno for cannotWrite.
    const WriteBytes put = [&](std::string_view bytes) {
        return toStandardOutput ? sink.output(bytes) : stream::writeWhole(::fileno(file.stream()), bytes);
    };
    const auto cannotWrite = [&] {
        // errno is saved before abandon, which could change it.
        const int error = errno;
        file.abandon();
        return fail("cannot write " + (toStandardOutput ? std::string("the standard output") : options.out) + ": " +
                    std::strerror(error));
    };
    // An animation plays only where it can redraw in place.
    const bool playable = toTerminal && display.format == OutputFormat::Symbols && options.frame == 0;

    // Each picture in turn, written as soon as it is converted; one that
    // fails is reported and the rest still shown.
    int status = 0;
    // One converter is made for the whole run, so per-run setup such as init happens once.
    Converter converter(kind);
    for (const std::string& image : options.images) {
        std::string output;
        std::string error;
        if (!convertOne(image, options, environment, display, toTerminal, depth, converter, playable ? &put : nullptr,
                        output, error)) {
            // A later success does not clear the status, so the run still exits 1. When writing to
            // standard output, the remaining pictures are still written.
            sink.error("tfxconv: " + printable(error) + "\n");
            status = 1;
        }
        // Nothing more goes into a file that will not be kept.
        if (!output.empty() && (toStandardOutput || status == 0) && !put(output)) return cannotWrite();
    }
    // A named file is dropped whole if any picture failed, which discards the pictures that did
    // convert. A failed commit is reported as a write error.
    if (toStandardOutput) return status;
    if (status != 0) {
        file.abandon();
        return status;
    }
    if (!file.commit()) return cannotWrite();
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, const Environment& environment, Sink& sink) {
    // Every failure is printed as one "tfxconv: " line through printable, and the run exits 1.
    const std::function<int(const std::string&)> fail = [&](const std::string& message) {
        sink.error("tfxconv: " + printable(message) + "\n");
        return 1;
    };
    // Running out of memory anywhere in parsing or converting becomes one message instead of
    // ending the process.
    try {
        const ParseResult parsed = parseOptions(args);
        if (!parsed.options) return fail(parsed.error + " (--help for usage)");
        const Options& options = *parsed.options;
        const auto cannotWrite = [&] { return fail(std::string("cannot write the standard output: ") + std::strerror(errno)); };
        // Help is checked before version, so help wins when both are given.
        if (options.help) return sink.output(kUsage) ? 0 : cannotWrite();
        if (options.version) return sink.output("tfxconv " + std::string(programVersion()) + "\n") ? 0 : cannotWrite();
        return convert(options, environment, sink, fail);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

int run(const std::vector<std::string>& args, const Environment& environment, std::string& standardOutput,
        std::string& standardError) {
    // Everything kept, for callers that look at the output as a whole.
    struct Collect final : Sink {
        std::string out;
        std::string err;
        bool output(std::string_view bytes) override {
            out += bytes;
            return true;
        }
        void error(std::string_view line) override { err += line; }
    } collect;
    const int status = run(args, environment, collect);
    standardOutput = std::move(collect.out);
    standardError = std::move(collect.err);
    return status;
}

}  // namespace tfxconv
