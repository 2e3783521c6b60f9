#pragma once
// tfxconv: pictures converted into console cells by one of the text-mode
// converters, or into symbols on two colours each fitted to the picture,
// written as terminal text or as the raw CellScreen. kUsage lists the options.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "tfx/converter.h"
#include "term/text_encoding.h"
#include "tfxconv/picture_input.h"
#include "tfxconv/terminal_query.h"
#include "tfxconv/text_output.h"

namespace tfxconv {

// Symbols: the fitted-symbol converter (TFX_FittedSymbols); the others are
// the demo's console-cell converters.
enum class ConverterKind { Block, HalfBlock, Ascii, ColAscii, Symbols };
// Symbols: terminal text (also spelt ansi); Cells: the raw CellScreen; Sixel,
// Kitty, Iterm: pixels in that terminal protocol; Auto: the best the terminal
// answers that it draws (pixel_output.h, terminal_query.h), else Symbols.
enum class OutputFormat { Symbols, Cells, Sixel, Kitty, Iterm, Auto, Ansi = Symbols };
enum class Colours { Detect, Two, Ansi16, Indexed256, TrueColour };

// The largest number of cells on either side of a picture.
inline constexpr int kMaxCells = 1000;
// The largest --loops and --frame.
inline constexpr int kMaxCount = 1000000;

struct Options {
    // Unless given, the one for the colours: symbols in colour, ascii
    // without colour, block for the cells format.
    ConverterKind converter = ConverterKind::Block;
    bool converterGiven = false;
    int density = 2;
    OutputFormat format = OutputFormat::Auto;
    Colours colours = Colours::Detect;
    // The largest area in cells; 0: the default for that side.
    int columns = 0;
    int rows = 0;
    bool sizeGiven = false;
    // A cell's width over its height on screen: unless given, the terminal's
    // cell pixel size, else 1/2.
    double cellRatio = 0.5;
    bool cellRatioGiven = false;
    Pixel background = 0;
    bool backgroundGiven = false;  // else clear pixels show the terminal's own
    // An animation: the times it plays on a terminal (-1: as the file
    // says, 0: for ever), how much faster, and the frame written instead
    // (1 the first; 0: played on a terminal, the first elsewhere).
    int loops = -1;
    double speed = 1.0;
    int frame = 0;
    std::string out;                  // empty or "-": standard output
    std::vector<std::string> images;  // "-": standard input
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

// What the tool finds around it; the defaults stand for no terminal.
struct Environment {
    int inputFd = 0;  // read for the picture "-"
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    int terminalColumns = 0;  // 0: unknown
    int terminalRows = 0;
    std::string colorterm;  // the COLORTERM variable
    std::string term;       // the TERM variable
    std::string termProgram;  // the TERM_PROGRAM variable
    std::string lcTerminal;   // the LC_TERMINAL variable
    // A cell's size in pixels as the terminal's window size gives it; 0: unknown.
    int cellPixelWidth = 0;
    int cellPixelHeight = 0;
    // The terminal to ask, when both standard input and output are it.
    Terminal* terminal = nullptr;
    // The terminal standard output is (what a signal's restore writes to)
    // and the one whose keys stop an animation; -1: none.
    int outputFd = -1;
    int keysFd = -1;
};

// Where the tool's bytes go, as soon as they are ready.
class Sink {
public:
    virtual ~Sink() = default;
    // Bytes for standard output, starting and ending outside any escape
    // sequence; false with errno set when they cannot be written.
    virtual bool output(std::string_view bytes) = 0;
    // One line for standard error.
    virtual void error(std::string_view line) = 0;
};

// The number of cells a picture of width x height pixels takes so that it
// keeps its shape on screen, as large as fits in maxColumns x maxRows (at
// least one cell each way). cellRatio is a cell's width over its height.
void fitCells(int width, int height, int maxColumns, int maxRows, double cellRatio, int& columns, int& rows);

// The picture (and its alpha) resampled to width x height pixels by area
// averaging; the picture itself when it has that size already.
Picture resizePicture(const Picture& picture, int width, int height);

// A console-cell converter of that kind (not Symbols), its tables built.
std::unique_ptr<TFX_TCConverter> makeConverter(ConverterKind kind);

// Converts columns x rows cells in one call, taking density x density pixels
// for each (the picture holds exactly that many), with flags 0. Cell (x, y)
// is element y * columns + x.
std::vector<Cell> convertPicture(TFX_TCConverter& converter, const Picture& picture, int density, int columns,
                                 int rows);

// The block placed at the top left of a zeroed CellScreen, in the raw
// screen's on-disk layout.
std::string encodeCells(const std::vector<Cell>& cells, int columns, int rows);

// The colours the terminal the environment describes shows, as peers read
// them, whether the output goes to it, a pipe or a file: 24-bit when
// COLORTERM is truecolor or 24bit or TERM ends in -direct, 256 when TERM ends
// in 256color, else 16.
ColourDepth detectColourDepth(const std::string& colorterm, const std::string& term);


// The whole tool: returns the exit status; writes each picture to the file
// or to the sink as soon as it is converted, and a line of printable ASCII
// to the sink's errors for each failure.
int run(const std::vector<std::string>& args, const Environment& environment, Sink& sink);
// The same with standard output and standard error collected.
int run(const std::vector<std::string>& args, const Environment& environment, std::string& standardOutput,
        std::string& standardError);
inline int run(const std::vector<std::string>& args, std::string& standardOutput, std::string& standardError) {
    return run(args, Environment{}, standardOutput, standardError);
}

}  // namespace tfxconv
