#include "tfxconv/tfxconv.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <stb_image.h>
#include <stb_image_resize.h>

#include "tfx/converter_set.h"
#include "tfxconv/jpeg_defaults.h"

namespace tfxconv {

const char* const kUsage =
    "usage: tfxconv [--converter block|halfblock|ascii|colascii] [--density 1|2|4]\n"
    "               [--format ansi|cells] [--truecolor] [--out FILE] IMAGE\n";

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

}  // namespace

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options options;
    bool haveImage = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--truecolor") {
            options.trueColour = true;
            continue;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            // --name VALUE or --name=VALUE
            std::string name = arg;
            std::string value;
            const std::size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
            } else if (name == "--converter" || name == "--density" || name == "--format" || name == "--out") {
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
            } else if (name == "--out") {
                if (value.empty()) return {std::nullopt, "option --out needs a file name"};
                options.out = value;
            } else {
                return {std::nullopt, "unknown option '" + arg + "'"};
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return {std::nullopt, "unknown option '" + arg + "'"};
        if (haveImage) return {std::nullopt, "more than one picture given ('" + options.image + "', '" + arg + "')"};
        options.image = arg;
        haveImage = true;
    }
    if (!haveImage && !options.help) return {std::nullopt, "no picture given"};
    return {options, ""};
}

void fitSize(int width, int height, int maxWidth, int maxHeight, int& fitWidth, int& fitHeight) {
    if (width <= maxWidth && height <= maxHeight) {
        fitWidth = width;
        fitHeight = height;
        return;
    }
    const long long w = width;
    const long long h = height;
    if (w * maxHeight >= h * maxWidth) {  // limited by the width
        fitWidth = maxWidth;
        fitHeight = static_cast<int>((h * maxWidth + w / 2) / w);
    } else {
        fitHeight = maxHeight;
        fitWidth = static_cast<int>((w * maxHeight + h / 2) / h);
    }
    if (fitWidth < 1) fitWidth = 1;
    if (fitHeight < 1) fitHeight = 1;
}

namespace {

// A JPEG file's bytes, with every table defined ahead of its own; false, and
// the file back at its start, for anything else.
bool readJpeg(std::FILE* file, std::vector<std::uint8_t>& jpeg) {
    std::uint8_t block[16384];
    if (std::fread(block, 1, 2, file) != 2 || !isJpegStart(block[0], block[1])) {
        std::rewind(file);
        return false;
    }
    jpeg = jpegStartWithDefaultTables();
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) jpeg.insert(jpeg.end(), block, block + n);
    return true;
}

}  // namespace

bool loadPicture(const std::string& path, Picture& picture, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    const auto unreadable = [&] {
        const char* reason = stbi_failure_reason();
        error = "cannot read '" + path + "' as a picture: " + (reason != nullptr ? reason : "unknown error");
        std::fclose(file);
        return false;
    };
    // The declared size first: a few bytes can declare a picture that would
    // take hundreds of megabytes and seconds to decode and scale.
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_file(file, &width, &height, &channels) == 0) return unreadable();
    if (width < 1 || height < 1) {
        error = "'" + path + "' holds no pixels";
        std::fclose(file);
        return false;
    }
    if (tooLarge(width, height)) {
        error = "'" + path + "' is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                " pixels; at most " + std::to_string(kMaxSide) + " per side and " + std::to_string(kMaxPixels) +
                " in all)";
        std::fclose(file);
        return false;
    }
    // The picture's own channels, expanded to RGB here: the reader's own
    // channel conversion overruns its buffer on 16-bit PNM pictures.
    std::unique_ptr<stbi_uc, void (*)(void*)> data(nullptr, stbi_image_free);
    std::vector<std::uint8_t> jpeg;
    if (!readJpeg(file, jpeg)) {
        data.reset(stbi_load_from_file(file, &width, &height, &channels, 0));
    } else if (jpeg.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "'" + path + "' is too large (" + std::to_string(jpeg.size()) + " bytes)";
        std::fclose(file);
        return false;
    } else {
        data.reset(stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &width, &height, &channels, 0));
    }
    if (!data) return unreadable();
    std::fclose(file);
    if (channels < 1 || channels > 4) {
        error = "cannot read '" + path + "' as a picture: unsupported channel count";
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    const stbi_uc* p = data.get();
    // Grey (with or without alpha) stands for all three channels; alpha is dropped.
    const bool grey = channels < 3;
    for (Pixel& pixel : picture.pixels) {
        const Pixel r = p[0];
        const Pixel g = grey ? p[0] : p[1];
        const Pixel b = grey ? p[0] : p[2];
        pixel = r | g << 8 | b << 16;
        p += channels;
    }
    return true;
}

Picture fitPicture(const Picture& picture, int density) {
    int width = 0;
    int height = 0;
    fitSize(picture.width, picture.height, kScreenColumns * density, kScreenRows * density, width, height);
    if (width == picture.width && height == picture.height) return picture;
    // Area averaging on the three channels (the top byte stays 0).
    std::vector<unsigned char> in(picture.pixels.size() * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        for (int c = 0; c < 3; ++c) in[3 * i + c] = static_cast<unsigned char>(picture.pixels[i] >> (8 * c));
    }
    std::vector<unsigned char> out(static_cast<std::size_t>(width) * height * 3);
    stbir_resize_uint8_generic(in.data(), picture.width, picture.height, picture.width * 3, out.data(), width, height,
                               width * 3, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                               STBIR_COLORSPACE_LINEAR, nullptr);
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

CellScreen convertPicture(const Picture& picture, ConverterKind converter, int density, int& columns, int& rows) {
    TFX_ConverterSet* set = TFX_ConverterSet::instance();
    TFX_TCConverter* chosen = nullptr;
    switch (converter) {
        case ConverterKind::Block: chosen = set->blockColor; break;
        case ConverterKind::HalfBlock: chosen = set->halfBlockColor; break;
        case ConverterKind::Ascii: chosen = set->asciiArt; break;
        case ConverterKind::ColAscii: chosen = set->colAsciiArt; break;
    }
    chosen->setFlags(0);
    CellScreen cells{};
    const SourceRect rect{0, 0, picture.width, picture.height};
    columns = picture.width / density;
    rows = picture.height / density;
    if (density == 1) {
        chosen->convert1x1(picture.pixels.data(), rect, picture.width, 0, 0, cells.data());
    } else if (density == 2) {
        chosen->convert2x2(picture.pixels.data(), rect, picture.width, 0, 0, cells.data());
    } else {
        chosen->convert4x4(picture.pixels.data(), rect, picture.width, 0, 0, cells.data());
    }
    return cells;
}

std::string encodeAnsi(const CellScreen& cells, int columns, int rows, term::Charset charset, term::ColourMode mode) {
    std::string text;
    for (int y = 0; y < rows; ++y) {
        int attribute = -1;
        for (int x = 0; x < columns; ++x) {
            const Cell cell = cells[static_cast<std::size_t>(y * kScreenColumns + x)];
            if ((cell >> 8) != attribute) {
                attribute = cell >> 8;
                term::appendColours(text, static_cast<std::uint8_t>(attribute), mode);
            }
            text += term::glyphBytes(static_cast<std::uint8_t>(cell & 0xFF), charset);
        }
        text += "\x1b[0m\n";
    }
    return text;
}

std::string encodeCells(const CellScreen& cells) {
    std::string bytes;
    bytes.reserve(2 * cells.size());
    for (Cell cell : cells) {
        bytes += static_cast<char>(cell & 0xFF);
        bytes += static_cast<char>(cell >> 8);
    }
    return bytes;
}

term::Charset localeCharset() { return term::environmentCharset(); }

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

int run(const std::vector<std::string>& args, std::string& standardOutput, std::string& standardError) {
    const auto fail = [&standardError](const std::string& message) {
        standardError = "tfxconv: " + printable(message) + "\n";
        return 1;
    };
    const ParseResult parsed = parseOptions(args);
    if (!parsed.options) return fail(parsed.error + " (--help for usage)");
    const Options& options = *parsed.options;
    if (options.help) {
        standardOutput = kUsage;
        return 0;
    }
    Picture picture;
    std::string error;
    if (!loadPicture(options.image, picture, error)) return fail(error);
    int columns = 0;
    int rows = 0;
    const CellScreen cells = convertPicture(fitPicture(picture, options.density), options.converter,
                                            options.density, columns, rows);
    const std::string output =
        options.format == OutputFormat::Cells
            ? encodeCells(cells)
            : encodeAnsi(cells, columns, rows, localeCharset(),
                         options.trueColour ? term::ColourMode::TrueColour : term::ColourMode::Ansi16);
    if (options.out.empty() || options.out == "-") {
        standardOutput = output;
        return 0;
    }
    // The file is created only once everything before has succeeded.
    std::FILE* file = std::fopen(options.out.c_str(), "wb");
    if (file == nullptr) return fail("cannot create '" + options.out + "': " + std::strerror(errno));
    const bool written = std::fwrite(output.data(), 1, output.size(), file) == output.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(options.out.c_str());
        return fail("cannot write '" + options.out + "'");
    }
    return 0;
}

}  // namespace tfxconv
