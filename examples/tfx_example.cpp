// tfx-example PICTURE.ppm COLSxROWS: a binary PPM picture printed as COLS x
// ROWS terminal cells in 24-bit colour with tfx's fitted-symbol converter.
// Build it against an installed tfx: see CMakeLists.txt, or
//   c++ -std=c++17 tfx_example.cpp $(pkg-config --cflags --libs tfx)

#include <tfx/tfx.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr long kMaxSide = 16384;       // pixels, and cells, on either side
// 2^25, that is 33554432 pixels: readPpm holds the file's width times height to it, and parseSize
// holds the columns and rows multiplied out to pixels, so neither pixel vector can grow past it.
constexpr long kMaxPixels = 1L << 25;  // of the picture read and of the one converted

// Filled by readPpm and read only by resample; pixels holds width times height entries, row after
// row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // 0x00BBGGRR, row by row
};

// Prints the message to standard error after the program's name and returns 1, so main can return
// the result as its exit status.
int fail(const std::string& message) {
    std::fprintf(stderr, "tfx-example: %s\n", message.c_str());
    return 1;
}

// The next header number of a PPM, past blanks and # comments; -1 if none.
long headerNumber(const std::string& data, std::size_t& at) {
    // Skips any run of blanks and comments before the number; a comment runs to the end of its
    // line, and the loop starts again after it so that blanks and further comments on the next
    // lines are skipped too.
    for (;;) {
        while (at < data.size() && std::strchr(" \t\r\n", data[at]) != nullptr) ++at;
        if (at < data.size() && data[at] == '#') {
            while (at < data.size() && data[at] != '\n') ++at;
            continue;
        }
        break;
    }
    // -1 stays the result when no digit is found at at, for example at the end of the data or on a
    // letter; readPpm takes any value below 1 as a damaged header.
    long value = -1;
    // Stops adding digits once the value reaches a million, which keeps the long far from
    // overflow; any digits left over stay at at for the next call. For "640" the value goes -1, 6,
    // 64, 640.
    while (at < data.size() && data[at] >= '0' && data[at] <= '9' && value < 1000000) {
        value = (value < 0 ? 0 : value * 10) + (data[at++] - '0');
    }
    return value;
}

// Reads a binary PPM (P6, 8 or 16 bits a sample); an empty string, or why not.
std::string readPpm(const char* path, Picture& picture) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string("cannot open '") + path + "': " + std::strerror(errno);
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::string("cannot read '") + path + "'";
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') {
        return std::string("'") + path + "' is not a binary PPM picture (P6)";
    }
    // The header numbers follow the two magic bytes in this order: width, height, then the largest
    // sample value.
    std::size_t at = 2;
    const long width = headerNumber(data, at);
    const long height = headerNumber(data, at);
    const long maxValue = headerNumber(data, at);
    // A valid header ends with exactly one whitespace byte before the samples, so the byte after
    // the largest sample value must exist and be a blank; for "P6 2 1 255\n", at stops on the
    // newline.
    if (width < 1 || height < 1 || maxValue < 1 || maxValue > 65535 || at >= data.size() ||
        std::strchr(" \t\r\n", data[at]) == nullptr) {
        return std::string("'") + path + "' has a damaged PPM header";
    }
    // Both sides are at most 16384 by this point, so width times height fits in a long before it
    // is compared.
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
        return std::string("'") + path + "' is too large (" + std::to_string(width) + "x" + std::to_string(height) + ")";
    }
    // Steps over that single whitespace byte; at now points at the first sample and is at most
    // data.size().
    ++at;
    // Largest values up to 255 take one byte a sample, larger ones two.
    const int bytes = maxValue < 256 ? 1 : 2;
    const std::size_t needed = static_cast<std::size_t>(width * height) * 3 * bytes;
    // Because at is at most data.size(), the subtraction cannot wrap. A 4x2 picture of 16-bit
    // samples needs 4*2*3*2 = 48 bytes; any bytes after them are ignored.
    if (data.size() - at < needed) return std::string("'") + path + "' ends before its last pixel";
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.resize(static_cast<std::size_t>(width * height));
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    for (Pixel& pixel : picture.pixels) {
        Pixel channels[3];
        for (Pixel& c : channels) {
            // Two-byte samples are read high byte first.
            const long v = bytes == 1 ? p[0] : p[0] << 8 | p[1];
            p += bytes;
            // Scales each sample to 0..255, rounding to nearest: with maxValue 1023, a sample of
            // 512 gives (130560 + 511) / 1023 = 128; with maxValue 255 every sample comes out
            // unchanged.
            c = static_cast<Pixel>((v * 255 + maxValue / 2) / maxValue);
        }
        // The first sample goes into the low byte and the third into bits 16 to 23.
        pixel = channels[0] | channels[1] << 8 | channels[2] << 16;
    }
    return "";
}

// COLSxROWS as two numbers of 1..kMaxSide.
bool parseSize(const char* text, int& columns, int& rows) {
    char x = 0;
    char rest = 0;
    long c = 0;
    long r = 0;
    // Three conversions mean the first number, the separator and the second number matched and
    // nothing followed; "80x24" gives 3, while "80x24z" reads a fourth character and is refused,
    // as is "80*24" with a separator other than x.
    if (std::sscanf(text, "%ld%c%ld%c", &c, &x, &r, &rest) != 3 || x != 'x') return false;
    if (c < 1 || r < 1 || c > kMaxSide || r > kMaxSide) return false;
    // The picture given to the converter has kCellWidth times kCellHeight pixels for each cell, so
    // that pixel count is what is held to kMaxPixels.
    if (c * TFX_FittedSymbols::kCellWidth * r * TFX_FittedSymbols::kCellHeight > kMaxPixels) return false;
    columns = static_cast<int>(c);
    rows = static_cast<int>(r);
    return true;
}

// The picture resampled to width x height, each pixel the one under its centre.
std::vector<Pixel> resample(const Picture& picture, int width, int height) {
    std::vector<Pixel> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Maps the centre of row y into the source: with a source 100 rows high and height 16, row
        // 0 takes source row 1*100/32 = 3 and row 15 takes 31*100/32 = 96. Since 2y+1 < 2*height,
        // sy stays below picture.height; sx keeps the same bound on the width.
        const long sy = (2L * y + 1) * picture.height / (2L * height);
        for (int x = 0; x < width; ++x) {
            const long sx = (2L * x + 1) * picture.width / (2L * width);
            out[static_cast<std::size_t>(y) * width + x] = picture.pixels[static_cast<std::size_t>(sy * picture.width + sx)];
        }
    }
    return out;
}

// Appends the escape sequence for one colour: 39 or 49 restores the terminal's own foreground or
// background for kTerminalColour; otherwise 38;2 or 48;2 sets a 24-bit colour from the three low
// bytes, highest first, as red, green and blue.
void appendColour(std::string& out, TermColour colour, bool background) {
    if (colour == kTerminalColour) {
        out += background ? "\x1b[49m" : "\x1b[39m";
        return;
    }
    out += background ? "\x1b[48;2;" : "\x1b[38;2;";
    out += std::to_string(colour >> 16 & 0xFF) + ";" + std::to_string(colour >> 8 & 0xFF) + ";" +
           std::to_string(colour & 0xFF) + "m";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: tfx-example PICTURE.ppm COLSxROWS");
    int columns = 0;
    int rows = 0;
    if (!parseSize(argv[2], columns, rows)) {
        return fail(std::string("the size '") + argv[2] + "' is not COLSxROWS, each 1 to " +
                    std::to_string(kMaxSide) + " cells, at most " + std::to_string(kMaxPixels / 64) + " cells in all");
    }
    Picture picture;
    // The size is checked before the file is read, so a bad size is reported without opening the
    // file.
    const std::string problem = readPpm(argv[1], picture);
    if (!problem.empty()) return fail(problem);

    // Each cell covers kCellWidth by kCellHeight pixels, so the picture is resampled to exactly
    // the pixel size of the cell grid.
    const int width = columns * TFX_FittedSymbols::kCellWidth;
    const int height = rows * TFX_FittedSymbols::kCellHeight;
    const std::vector<Pixel> pixels = resample(picture, width, height);

    TFX_FittedSymbols converter;
    converter.init();
    converter.setColours(SymbolColours::TrueColour);
    // One cell for each terminal cell, row by row; the canvas passed to the converter has columns
    // cells a row and a stride of columns, which matches the index used when printing.
    std::vector<SymbolCell> cells(static_cast<std::size_t>(columns) * rows);
    converter.convert8x8(pixels.data(), SourceRect{0, 0, width, height}, width, nullptr, 0, 0,
                         TFX_SymbolCanvas{cells.data(), columns, rows, columns});

    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            const SymbolCell& cell = cells[static_cast<std::size_t>(row) * columns + column];
            appendColour(line, cell.fg, false);
            appendColour(line, cell.bg, true);
            // Each cell sets its foreground and background before its symbol, which is written as
            // UTF-8.
            line += TFX_FittedSymbols::utf8(cell.symbol);
        }
        // Resets all attributes before the newline so that the last cell's colours do not carry
        // over to the next line or to later output.
        line += "\x1b[0m\n";
        // Each row is written as soon as it is built; a short write stops the program with errno's
        // message.
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) {
            return fail(std::string("cannot write the standard output: ") + std::strerror(errno));
        }
    }
    // Standard output is buffered, so a write error may only show up at the flush.
    if (std::fflush(stdout) != 0) return fail(std::string("cannot write the standard output: ") + std::strerror(errno));
    return 0;
}
