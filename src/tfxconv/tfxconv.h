#pragma once
// tfxconv: a picture converted into console cells by one of the text-mode
// converters, written as terminal text or as the raw CellScreen.
//
//   tfxconv [--converter block|halfblock|ascii|colascii] [--density 1|2|4]
//           [--format ansi|cells] [--truecolor] [--out FILE] IMAGE

#include <optional>
#include <string>
#include <vector>

#include "common/types.h"
#include "platform/text_encoding.h"

namespace tfxconv {

enum class ConverterKind { Block, HalfBlock, Ascii, ColAscii };
enum class OutputFormat { Ansi, Cells };

struct Options {
    ConverterKind converter = ConverterKind::Block;
    int density = 2;
    OutputFormat format = OutputFormat::Ansi;
    bool trueColour = false;
    std::string out;  // empty or "-": standard output
    std::string image;
    bool help = false;
};

// The options of the command line (without the program name), or the one-line
// reason why they are not valid.
struct ParseResult {
    std::optional<Options> options;
    std::string error;
};
ParseResult parseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

// A picture in the converters' channel order: red | green << 8 | blue << 16.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
};

// The largest size within maxWidth x maxHeight with the picture's aspect ratio
// (each side rounded to the nearest pixel, at least 1); the size itself if it fits.
void fitSize(int width, int height, int maxWidth, int maxHeight, int& fitWidth, int& fitHeight);

// The largest picture read: its declared size is checked before it is decoded.
inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 1LL << 25;
inline constexpr bool tooLarge(int width, int height) {
    return width > kMaxSide || height > kMaxSide || static_cast<long long>(width) * height > kMaxPixels;
}

// Reads a picture file with stb_image. Returns false with a reason on failure:
// unreadable, no pixels, or larger than kMaxSide per side or kMaxPixels.
bool loadPicture(const std::string& path, Picture& picture, std::string& error);

// Scales the picture down to fit 80 x density by 50 x density cells' worth of
// pixels by area averaging (stb_image_resize); a picture that fits is kept.
Picture fitPicture(const Picture& picture, int density);

// Converts the whole picture at cell column 0, row 0 of a zeroed CellScreen,
// with flags 0. Reports the size of the written block in cells.
CellScreen convertPicture(const Picture& picture, ConverterKind converter, int density, int& columns, int& rows);

// The block of cells as lines of terminal text: an SGR sequence wherever the
// attribute changes (and at the start of each line), the characters in the
// charset, attributes reset at the end of every line.
std::string encodeAnsi(const CellScreen& cells, int columns, int rows, term::Charset charset, term::ColourMode mode);

// The whole CellScreen as 4000 little-endian 16-bit values.
std::string encodeCells(const CellScreen& cells);

// The terminal's character set as the locale names it (term::environmentCharset).
term::Charset localeCharset();

// Text with every byte outside printable ASCII written as \xNN, so that no
// byte of a file name or of a file reaches the terminal as a control code.
std::string printable(const std::string& text);

// The whole tool: returns the exit status; writes output to the file or to
// `standardOutput`, one line of printable ASCII on `standardError` on failure.
int run(const std::vector<std::string>& args, std::string& standardOutput, std::string& standardError);

}  // namespace tfxconv
