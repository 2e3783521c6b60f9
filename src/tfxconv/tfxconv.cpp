#include "tfxconv/tfxconv.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include <stb_image_resize.h>

#include "common/cells_format.h"
#include "tfx/converter_set.h"
#include "tfxconv/output.h"

namespace tfxconv {

const char* const kUsage =
    "usage: tfxconv [OPTION]... PICTURE\n"
    "Shows a picture as coloured text. PICTURE is a file, or - for standard input:\n"
    "PNG, JPEG, GIF, BMP, TGA, PNM (binary or plain), WebP or TIFF.\n"
    "\n"
    "  --size COLSxROWS     the largest area the picture may take, in cells; either\n"
    "                       number may be left out (80x, x40). The picture keeps its\n"
    "                       shape and is enlarged or reduced to fill the area.\n"
    "                       Default: the terminal's size less one row, or 80x50 when\n"
    "                       the output is not a terminal or the format is cells\n"
    "  --cell-ratio W/H     a cell's width over its height on screen, for fonts of\n"
    "                       other shapes (default 1/2)\n"
    "  --converter NAME     block (shade blocks, the default), halfblock (two\n"
    "                       colours a cell), ascii (grey glyph art) or colascii\n"
    "                       (coloured glyph art)\n"
    "  --density 1|2|4      pixels per cell side that the converter sees (default 2)\n"
    "  --colors 16|24       16 colours or 24-bit colour; default: 24 when the output\n"
    "                       is a terminal and COLORTERM is truecolor or 24bit\n"
    "  --truecolor          the same as --colors 24\n"
    "  --bg COLOUR          the colour under transparent pixels: #RRGGBB, RRGGBB,\n"
    "                       #RGB, black or white (default black)\n"
    "  --format ansi|cells  coloured text (default), or the raw 80x50 cell screen:\n"
    "                       8000 bytes, the picture at its top left (--size at most\n"
    "                       80x50)\n"
    "  --out FILE           write to FILE (default: standard output, also -)\n"
    "  --help               this text\n"
    "  --version            the version\n"
    "  --                   ends the options\n"
    "\n"
    "Examples:\n"
    "  tfxconv --size 60x --converter halfblock photo.jpg\n"
    "  cat icon.png | tfxconv --bg white -\n";

const char* const kVersion = "tfxconv 1.1\n";

namespace {

struct Choice {
    const char* name;
    int value;
};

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
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int value = std::stoi(text);
    return value <= kMaxCells ? value : 0;
}

bool parseSize(const std::string& value, Options& options) {
    const std::size_t x = value.find_first_of("xX");
    const std::string columns = value.substr(0, x);
    const std::string rows = x == std::string::npos ? "" : value.substr(x + 1);
    if (columns.empty() && rows.empty()) return false;
    options.columns = columns.empty() ? 0 : cellCount(columns);
    options.rows = rows.empty() ? 0 : cellCount(rows);
    return (columns.empty() || options.columns > 0) && (rows.empty() || options.rows > 0);
}

// A positive number written plainly (no sign, exponent or hexadecimal).
bool plainNumber(const std::string& text, double& value) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && value > 0;
}

bool parseRatio(const std::string& value, double& ratio) {
    const std::size_t slash = value.find('/');
    double width = 0;
    double height = 1;
    if (!plainNumber(value.substr(0, slash), width)) return false;
    if (slash != std::string::npos && !plainNumber(value.substr(slash + 1), height)) return false;
    ratio = width / height;
    return ratio >= 0.05 && ratio <= 20;
}

bool parseColour(std::string value, Pixel& colour) {
    if (value == "black") value = "000000";
    if (value == "white") value = "ffffff";
    if (!value.empty() && value[0] == '#') value.erase(0, 1);
    if (value.size() == 3) value = {value[0], value[0], value[1], value[1], value[2], value[2]};
    if (value.size() != 6 || value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    const unsigned long rgb = std::stoul(value, nullptr, 16);
    colour = static_cast<Pixel>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
    return true;
}

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options options;
    bool haveImage = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            if (haveImage) return {std::nullopt, "more than one picture given ('" + options.image + "', '" + arg + "')"};
            options.image = arg;
            haveImage = true;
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
        if (arg.compare(0, 2, "--") != 0) return {std::nullopt, "unknown option '" + arg + "'"};
        // --name VALUE or --name=VALUE
        std::string name = arg;
        std::string value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (name == "--converter" || name == "--density" || name == "--format" || name == "--out" ||
                   name == "--size" || name == "--cell-ratio" || name == "--colors" || name == "--bg") {
            if (i + 1 == args.size()) return {std::nullopt, "option " + name + " needs a value"};
            value = args[++i];
        }
        int choice = 0;
        if (name == "--converter") {
            if (!pick(value, {{"block", 0}, {"halfblock", 1}, {"ascii", 2}, {"colascii", 3}}, choice)) {
                return {std::nullopt, "unknown converter '" + value + "' (block, halfblock, ascii or colascii)"};
            }
            options.converter = static_cast<ConverterKind>(choice);
        } else if (name == "--density") {
            if (!pick(value, {{"1", 1}, {"2", 2}, {"4", 4}}, choice)) {
                return {std::nullopt, "unknown density '" + value + "' (1, 2 or 4)"};
            }
            options.density = choice;
        } else if (name == "--format") {
            if (!pick(value, {{"ansi", 0}, {"cells", 1}}, choice)) {
                return {std::nullopt, "unknown format '" + value + "' (ansi or cells)"};
            }
            options.format = static_cast<OutputFormat>(choice);
        } else if (name == "--colors") {
            if (!pick(value, {{"16", 1}, {"24", 2}}, choice)) {
                return {std::nullopt, "unknown colour count '" + value + "' (16 or 24)"};
            }
            options.colours = static_cast<Colours>(choice);
        } else if (name == "--size") {
            if (!parseSize(value, options)) {
                return {std::nullopt, "bad size '" + value + "' (COLSxROWS, from 1 to " + std::to_string(kMaxCells) +
                                          " each, either may be left out: 80x50, 80x, x40)"};
            }
            options.sizeGiven = true;
        } else if (name == "--cell-ratio") {
            if (!parseRatio(value, options.cellRatio)) {
                return {std::nullopt, "bad cell ratio '" + value + "' (W/H, such as 1/2 or 3/5)"};
            }
        } else if (name == "--bg") {
            if (!parseColour(value, options.background)) {
                return {std::nullopt, "bad colour '" + value + "' (#RRGGBB, RRGGBB, #RGB, black or white)"};
            }
        } else if (name == "--out") {
            if (value.empty()) return {std::nullopt, "option --out needs a file name"};
            options.out = value;
        } else {
            return {std::nullopt, "unknown option '" + arg + "'"};
        }
    }
    if (!haveImage && !options.help && !options.version) return {std::nullopt, "no picture given"};
    if (options.format == OutputFormat::Cells && (options.columns > kScreenColumns || options.rows > kScreenRows)) {
        return {std::nullopt, "the cells format holds at most 80x50 cells"};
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

Picture resizePicture(const Picture& picture, int width, int height) {
    if (width == picture.width && height == picture.height) return picture;
    // Area averaging on the three channels (the top byte stays 0).
    std::vector<unsigned char> in(picture.pixels.size() * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        for (int c = 0; c < 3; ++c) in[3 * i + c] = static_cast<unsigned char>(picture.pixels[i] >> (8 * c));
    }
    std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * 3);
    // The scaler fails only when its own working memory is not there.
    if (stbir_resize_uint8_generic(in.data(), picture.width, picture.height, picture.width * 3, out.data(), width,
                                   height, width * 3, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                   STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr) == 0) {
        throw std::bad_alloc();
    }
    Picture scaled;
    scaled.width = width;
    scaled.height = height;
    scaled.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < scaled.pixels.size(); ++i) {
        scaled.pixels[i] = static_cast<Pixel>(out[3 * i]) | static_cast<Pixel>(out[3 * i + 1]) << 8 |
                           static_cast<Pixel>(out[3 * i + 2]) << 16;
    }
    return scaled;
}

std::vector<Cell> convertPicture(const Picture& picture, ConverterKind converter, int density, int columns,
                                 int rows) {
    TFX_ConverterSet* set = TFX_ConverterSet::instance();
    TFX_TCConverter* chosen = nullptr;
    switch (converter) {
        case ConverterKind::Block: chosen = set->blockColor; break;
        case ConverterKind::HalfBlock: chosen = set->halfBlockColor; break;
        case ConverterKind::Ascii: chosen = set->asciiArt; break;
        case ConverterKind::ColAscii: chosen = set->colAsciiArt; break;
    }
    chosen->setFlags(0);
    // The converters write into a CellScreen: a larger block is converted a
    // screen at a time (with flags 0 every cell depends on its own pixels only).
    std::vector<Cell> cells(static_cast<std::size_t>(columns) * rows);
    CellScreen screen{};
    for (int top = 0; top < rows; top += kScreenRows) {
        for (int left = 0; left < columns; left += kScreenColumns) {
            const int tileColumns = std::min(kScreenColumns, columns - left);
            const int tileRows = std::min(kScreenRows, rows - top);
            const SourceRect rect{left * density, top * density, (left + tileColumns) * density,
                                  (top + tileRows) * density};
            if (density == 1) {
                chosen->convert1x1(picture.pixels.data(), rect, picture.width, 0, 0, screen.data());
            } else if (density == 2) {
                chosen->convert2x2(picture.pixels.data(), rect, picture.width, 0, 0, screen.data());
            } else {
                chosen->convert4x4(picture.pixels.data(), rect, picture.width, 0, 0, screen.data());
            }
            for (int y = 0; y < tileRows; ++y) {
                std::copy_n(screen.begin() + y * kScreenColumns, tileColumns,
                            cells.begin() + static_cast<std::ptrdiff_t>(top + y) * columns + left);
            }
        }
    }
    return cells;
}

std::string encodeCells(const std::vector<Cell>& cells, int columns, int rows) {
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

std::string printable(const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

term::ColourMode detectColourMode(const std::string& colorterm, bool terminal) {
    return terminal ? term::colourModeFor(colorterm) : term::ColourMode::Ansi16;
}

namespace {

int convert(const Options& options, const Environment& environment, std::string& standardOutput,
            const std::function<int(const std::string&)>& fail) {
    const bool toStandardOutput = options.out.empty() || options.out == "-";
    const bool toTerminal = toStandardOutput && environment.outputIsTerminal;

    if (options.format == OutputFormat::Cells && toTerminal) {
        return fail("the cells format is binary and standard output is a terminal; give --out FILE or redirect it");
    }

    // The area, before anything is read.
    int maxColumns = kScreenColumns;
    int maxRows = kScreenRows;
    if (options.format == OutputFormat::Cells) {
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

    Picture picture;
    std::string error;
    if (options.image == "-") {
        if (environment.inputIsTerminal) {
            return fail("standard input is a terminal; give a file, or pipe a picture into tfxconv -");
        }
        ByteSource source(environment.inputFd);
        if (!readPicture(source, "standard input", options.background, picture, error)) return fail(error);
    } else {
        const int fd = ::open(options.image.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return fail("cannot open '" + options.image + "': " + std::strerror(errno));
        ByteSource source(fd);
        const bool read = readPicture(source, "'" + options.image + "'", options.background, picture, error);
        ::close(fd);
        if (!read) return fail(error);
    }

    int columns = 0;
    int rows = 0;
    fitCells(picture.width, picture.height, maxColumns, maxRows, options.cellRatio, columns, rows);
    const Picture sized = resizePicture(picture, columns * options.density, rows * options.density);
    const std::vector<Cell> cells = convertPicture(sized, options.converter, options.density, columns, rows);
    term::ColourMode mode = detectColourMode(environment.colorterm, toTerminal);
    if (options.colours == Colours::Ansi16) mode = term::ColourMode::Ansi16;
    if (options.colours == Colours::TrueColour) mode = term::ColourMode::TrueColour;
    std::string output;
    if (options.format == OutputFormat::Cells)
        output = encodeCells(cells, columns, rows);
    else
        term::appendLines(output, cells.data(), columns, rows, term::environmentCharset(), mode);
    if (toStandardOutput) {
        standardOutput = std::move(output);
        return 0;
    }
    // The file is written only once everything before has succeeded.
    if (!writeOutputFile(options.out, output, error)) return fail(error);
    return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, const Environment& environment, std::string& standardOutput,
        std::string& standardError) {
    const std::function<int(const std::string&)> fail = [&](const std::string& message) {
        standardOutput.clear();
        standardError = "tfxconv: " + printable(message) + "\n";
        return 1;
    };
    try {
        const ParseResult parsed = parseOptions(args);
        if (!parsed.options) return fail(parsed.error + " (--help for usage)");
        const Options& options = *parsed.options;
        if (options.help) {
            standardOutput = kUsage;
            return 0;
        }
        if (options.version) {
            standardOutput = kVersion;
            return 0;
        }
        return convert(options, environment, standardOutput, fail);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

}  // namespace tfxconv
