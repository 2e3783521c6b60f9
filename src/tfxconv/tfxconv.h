#pragma once
// tfxconv: a picture converted into console cells by one of the text-mode
// converters, written as terminal text or as the raw CellScreen. kUsage
// lists the options.

#include <optional>
#include <string>
#include <vector>

#include "common/types.h"
#include "term/text_encoding.h"
#include "tfxconv/picture_input.h"

namespace tfxconv {

enum class ConverterKind { Block, HalfBlock, Ascii, ColAscii };
enum class OutputFormat { Ansi, Cells };
enum class Colours { Detect, Ansi16, TrueColour };

// The largest number of cells on either side of a picture.
inline constexpr int kMaxCells = 1000;

struct Options {
    ConverterKind converter = ConverterKind::Block;
    int density = 2;
    OutputFormat format = OutputFormat::Ansi;
    Colours colours = Colours::Detect;
    // The largest area in cells; 0: the default for that side.
    int columns = 0;
    int rows = 0;
    bool sizeGiven = false;
    // A cell's width over its height on screen.
    double cellRatio = 0.5;
    Pixel background = 0;
    std::string out;    // empty or "-": standard output
    std::string image;  // "-": standard input
    bool help = false;
    bool version = false;
};

// The options of the command line (without the program name), or the one-line
// reason why they are not valid.
struct ParseResult {
    std::optional<Options> options;
    std::string error;
};
ParseResult parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;
extern const char* const kVersion;

// What the tool finds around it; the defaults stand for no terminal.
struct Environment {
    int inputFd = 0;  // read for the picture "-"
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    int terminalColumns = 0;  // 0: unknown
    int terminalRows = 0;
    std::string colorterm;  // the COLORTERM variable
};

// The number of cells a picture of width x height pixels takes so that it
// keeps its shape on screen, as large as fits in maxColumns x maxRows (at
// least one cell each way). cellRatio is a cell's width over its height.
void fitCells(int width, int height, int maxColumns, int maxRows, double cellRatio, int& columns, int& rows);

// The picture resampled to width x height pixels by area averaging
// (stb_image_resize); the picture itself when it has that size already.
Picture resizePicture(const Picture& picture, int width, int height);

// Converts columns x rows cells, taking density x density pixels for each
// (the picture holds exactly that many), with flags 0. Cell (x, y) is element
// y * columns + x.
std::vector<Cell> convertPicture(const Picture& picture, ConverterKind converter, int density, int columns,
                                 int rows);

// The block of cells as lines of terminal text: an SGR sequence wherever the
// attribute changes (and at the start of each line), the characters in the
// charset, attributes reset at the end of every line.
std::string encodeAnsi(const std::vector<Cell>& cells, int columns, int rows, term::Charset charset,
                       term::ColourMode mode);

// The block placed at the top left of a zeroed CellScreen, as 4000
// little-endian 16-bit values.
std::string encodeCells(const std::vector<Cell>& cells, int columns, int rows);

// The terminal's character set as the locale names it (term::environmentCharset).
term::Charset localeCharset();

// 24-bit colour for a terminal whose COLORTERM says it shows it.
term::ColourMode detectColourMode(const std::string& colorterm, bool terminal);

// Text with every byte outside printable ASCII written as \xNN, so that no
// byte of a file name or of a file reaches the terminal as a control code.
std::string printable(const std::string& text);

// The whole tool: returns the exit status; writes output to the file or to
// `standardOutput`, one line of printable ASCII on `standardError` on failure.
int run(const std::vector<std::string>& args, const Environment& environment, std::string& standardOutput,
        std::string& standardError);
inline int run(const std::vector<std::string>& args, std::string& standardOutput, std::string& standardError) {
    return run(args, Environment{}, standardOutput, standardError);
}

}  // namespace tfxconv
