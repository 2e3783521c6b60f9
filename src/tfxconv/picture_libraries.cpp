// The formats read by the libraries made for them: JPEG (libjpeg-turbo), PNG
// (libpng), GIF (giflib), WebP and TIFF. Every warning a library gives about
// the picture's data is a failure: a picture is never shown with parts that
// were not in the file.

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "tfxconv/picture_decode.h"
#include "tfxconv/picture_reduce.h"

namespace tfxconv::detail {

namespace {

// The picture in memory, read from the front by the libraries that take a
// read function (PNG, GIF, TIFF).
struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    // Copies up to `count` bytes to `buffer`; how many there were.
    std::size_t read(void* buffer, std::size_t count) {
        const std::size_t n = std::min(count, size - at);
        std::memcpy(buffer, data + at, n);
        at += n;
        return n;
    }
};

}  // namespace

// --- JPEG ---

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    bool cutShort = false;
    bool outOfMemory = false;
    bool unsupported = false;
};

[[noreturn]] void jpegFailed(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = errors->manager.msg_code;
    errors->cutShort = code == JWRN_JPEG_EOF || code == JERR_INPUT_EOF;
    errors->outOfMemory = code == JERR_OUT_OF_MEMORY;
    // Valid pictures of a kind this build of the library does not decode.
    errors->unsupported = code == JERR_BAD_PRECISION || code == JERR_SOF_UNSUPPORTED ||
                          code == JERR_ARITH_NOTIMPL || code == JERR_NOT_COMPILED;
    errors->manager.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Level -1 is a warning about the data (a segment cut short, bytes out of
// place): the library would go on and fill the rest with grey. Warnings about
// metadata alone (a JFIF revision, an Adobe or ICC segment) leave the pixels
// whole.
void jpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    const int code = info->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC) return;
    jpegFailed(info);
}

// libjpeg-turbo decodes at any eighth of the size straight from the DCT,
// for less work than the whole: the smallest eighth that still gives the
// caller what it needs.
int jpegScaleNumerator(const jpeg_decompress_struct& info, int orientation, const ReadHints& hints) {
    int width = static_cast<int>(info.image_width);
    int height = static_cast<int>(info.image_height);
    if (swapsSides(orientation)) std::swap(width, height);
    int needWidth = width;
    int needHeight = height;
    neededSize(hints, width, height, needWidth, needHeight);
    for (int numerator = 1; numerator < 8; ++numerator) {
        if ((width * numerator + 7) / 8 >= needWidth && (height * numerator + 7) / 8 >= needHeight) return numerator;
    }
    return 8;
}

int jpegOrientation(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return exifOrientation(m->data + 6, m->data_length - 6);
        }
    }
    return 1;
}

}  // namespace

Failure decodeJpeg(const Reasons& r, const std::uint8_t* data, std::size_t size, const ReadHints& hints,
                   Samples& out) {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        if (errors.outOfMemory) return r.outOfMemory();
        if (errors.unsupported) return r.unsupported(errors.message);
        if (errors.cutShort) return r.cutShort();
        return r.damaged(errors.message);
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    if (Failure f = r.checkSize(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return f;
    }
    const int orientation = jpegOrientation(info);
    info.scale_num = static_cast<unsigned>(jpegScaleNumerator(info, orientation, hints));
    info.scale_denom = 8;
    const bool inkColours = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inkColours ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* row = out.rgba.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    if (inkColours) {
        // Ink amounts, stored inverted by the writers that make such files.
        const bool inverted = info.saw_Adobe_marker;
        for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
            std::uint8_t* p = &out.rgba[i];
            const unsigned k = inverted ? p[3] : 255u - p[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned ink = inverted ? p[c] : 255u - p[c];
                p[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
            }
            p[3] = 255;
        }
    }
    jpeg_destroy_decompress(&info);
    orient(out, orientation);
    return {};
}

// --- PNG ---

namespace {

struct PngReading {
    MemoryFile file;
    std::jmp_buf jump;
    std::string message;
    bool inPixels = false;  // warnings before the pixels are about metadata
};

// The largest chunk the library may hold (its own default, whatever the
// build): only the palette and its transparency are held, a few hundred bytes.
constexpr png_alloc_size_t kPngLargestChunk = 8000000;

void pngRead(png_structp png, png_bytep buffer, png_size_t length) {
    auto* reading = static_cast<PngReading*>(png_get_io_ptr(png));
    if (reading->file.read(buffer, length) != length) png_error(png, "cut short");
}

[[noreturn]] void pngFailed(png_structp png, png_const_charp message) {
    auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
    reading->message = message;
    std::longjmp(reading->jump, 1);
}

void pngWarned(png_structp png, png_const_charp message) {
    auto* reading = static_cast<PngReading*>(png_get_error_ptr(png));
    if (reading->inPixels) pngFailed(png, message);
}

}  // namespace

Failure decodePng(const Reasons& r, const std::uint8_t* data, std::size_t size, const ReadHints& hints,
                  Samples& out) {
    PngReading reading{{data, size}, {}, {}, false};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, pngFailed, pngWarned);
    if (png == nullptr) return r.outOfMemory();
    png_infop info = png_create_info_struct(png);
    // Everything that owns memory is made before the library may jump back.
    std::vector<png_bytep> rows;
    std::vector<png_byte> row;
    std::optional<RowReducer> reducer;
    if (info == nullptr || setjmp(reading.jump) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (reading.message == "cut short") return r.cutShort();
        if (reading.message.find("memory") != std::string::npos) return r.outOfMemory();
        return r.damaged(reading.message);
    }
    png_set_read_fn(png, &reading, pngRead);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    // Text, colour profiles and the other metadata are never used here: they
    // are skipped unread, nothing set aside and nothing inflated (a file of a
    // few megabytes can hold gigabytes of compressed text, each chunk under
    // the library's limit). The palette and its transparency are still read.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(png, 1);
    png_set_chunk_malloc_max(png, kPngLargestChunk);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (Failure f = r.checkSize(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return f;
    }
    // Every kind of PNG as 8-bit red, green, blue and alpha.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const bool interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    // A picture far larger than needed is reduced row by row as it is read;
    // an interlaced one comes in passes over the whole and is read whole.
    const int factor = interlaced ? 1 : reductionFactor(hints, static_cast<int>(width), static_cast<int>(height));
    if (factor > 1) {
        reducer.emplace(static_cast<int>(width), static_cast<int>(height), factor, out);
        row.resize(static_cast<std::size_t>(width) * 4);
        reading.inPixels = true;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            reducer->addRow(row.data());
        }
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    reading.inPixels = true;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

// --- GIF: the first frame on the picture's own canvas ---

namespace {

int gifRead(GifFileType* gif, GifByteType* buffer, int length) {
    auto* file = static_cast<MemoryFile*>(gif->UserData);
    return static_cast<int>(file->read(buffer, static_cast<std::size_t>(std::max(length, 0))));
}

Failure gifFailure(const Reasons& r, int code) {
    if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON) return r.cutShort();
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return r.outOfMemory();
    const char* text = GifErrorString(code);
    return r.damaged(text != nullptr ? text : "unknown error");
}

}  // namespace

Failure decodeGif(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out) {
    MemoryFile reading{data, size};
    int error = 0;
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&reading, gifRead, &error),
                                                              [](GifFileType* g) { DGifCloseFile(g, nullptr); });
    if (!gif) return gifFailure(r, error);
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gifFailure(r, gif->Error);
        if (type == TERMINATE_RECORD_TYPE) return {r.name() + " holds no pixels"};
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gifFailure(r, gif->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                }
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gifFailure(r, gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gifFailure(r, gif->Error);
        break;
    }
    const GifImageDesc& frame = gif->Image;
    // The canvas is the screen the file declares; a frame outside it is cut.
    out.width = gif->SWidth > 0 ? gif->SWidth : frame.Width;
    out.height = gif->SHeight > 0 ? gif->SHeight : frame.Height;
    if (Failure f = r.checkSize(out.width, out.height)) return f;
    if (Failure f = r.checkSize(frame.Width, frame.Height)) return f;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);  // clear where no frame lies
    return drawGifFrame(r, gif.get(), transparent, 0, 0, out.width, out.height, out);
}

Failure drawGifFrame(const Reasons& r, GifFileType* gif, int transparent, int left, int top, int right, int bottom,
                     Samples& canvas) {
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr) return r.damaged("no colour table");
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Interlaced rows come in four passes.
    std::vector<int> order;
    if (frame.Interlace) {
        for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
            for (int y = start; y < frame.Height; y += step) order.push_back(y);
        }
    } else {
        for (int y = 0; y < frame.Height; ++y) order.push_back(y);
    }
    for (const int row : order) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return gifFailure(r, gif->Error);
        const long long y = static_cast<long long>(frame.Top) + row;
        if (y < top || y >= bottom) continue;
        for (int x = 0; x < frame.Width; ++x) {
            const int index = line[static_cast<std::size_t>(x)];
            if (index >= colours->ColorCount) return r.damaged("a pixel's colour index is past the colour table");
            const long long column = static_cast<long long>(frame.Left) + x;
            if (column < left || column >= right || index == transparent) continue;
            std::uint8_t* p = &canvas.rgba[4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
                                                static_cast<std::size_t>(column))];
            const GifColorType& c = colours->Colors[index];
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    }
    return {};
}

// --- WebP ---

Failure decodeWebP(const Reasons& r, const std::uint8_t* data, std::size_t size, const ReadHints& hints,
                   Samples& out) {
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) return r.invalid("the WebP library does not match its header");
    if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return r.invalid("not a valid WebP picture");
    // Animations are read frame by frame elsewhere; here, a still picture.
    if (config.input.has_animation) return r.unsupported("an animated WebP read as a still picture");
    const int width = config.input.width;
    const int height = config.input.height;
    if (Failure f = r.checkSize(width, height)) return f;
    // libwebp scales while it decodes, a few rows at a time: a large picture
    // never stands whole in memory. Both ways by the same scale, the least
    // that gives the caller what it needs: the picture keeps its shape.
    int needWidth = width;
    int needHeight = height;
    if (static_cast<long long>(width) * height >= kReduceFrom) neededSize(hints, width, height, needWidth, needHeight);
    const double scale = std::max(static_cast<double>(needWidth) / width, static_cast<double>(needHeight) / height);
    out.width = std::clamp(static_cast<int>(std::ceil(width * scale)), needWidth, width);
    out.height = std::clamp(static_cast<int>(std::ceil(height * scale)), needHeight, height);
    if (out.width != width || out.height != height) {
        config.options.use_scaling = 1;
        config.options.scaled_width = out.width;
        config.options.scaled_height = out.height;
    }
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.rgba.data();
    config.output.u.RGBA.stride = out.width * 4;
    config.output.u.RGBA.size = out.rgba.size();
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_OUT_OF_MEMORY) return r.outOfMemory();
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) return r.cutShort();
    if (status == VP8_STATUS_UNSUPPORTED_FEATURE) return r.unsupported("a WebP feature libwebp does not decode");
    if (status != VP8_STATUS_OK) return r.damaged("the WebP data does not decode");
    return {};
}

// --- TIFF ---

namespace {

// libtiff reports through handlers given to each file as it is opened, so
// that one file's messages never reach another's reading. A message while the
// pixels are read fails the picture, whatever its level: the library would go
// on and fill the rest (grey for JPEG data cut short, white rows for fax data
// that stopped). One while the directory is read (an unknown tag, a value of
// an odd type) leaves the pixels whole.
struct TiffReading {
    explicit TiffReading(const std::uint8_t* data, std::size_t size) : file{data, size} {}
    MemoryFile file;
    bool inPixels = false;
    std::string lastError;     // for a failure to open or to read the directory
    std::string pixelMessage;  // the first message about the pixels
};

int tiffMessage(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* reading = static_cast<TiffReading*>(user);
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    if (reading->inPixels && reading->pixelMessage.empty()) reading->pixelMessage = text;
    return 1;  // handled: the process-wide handlers are not called
}

int tiffError(TIFF* tiff, void* user, const char* module, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char text[256];
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    static_cast<TiffReading*>(user)->lastError = text;
    return tiffMessage(tiff, user, module, format, args);
}

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(static_cast<MemoryFile*>(handle)->read(buffer, static_cast<std::size_t>(size)));
}
tmsize_t memoryWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
    const toff_t target = base + offset;
    if (target > file->size) return static_cast<toff_t>(-1);
    file->at = static_cast<std::size_t>(target);
    return target;
}
int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
int memoryMap(thandle_t, void**, toff_t*) { return 0; }
void memoryUnmap(thandle_t, void*, toff_t) {}

// One strip or tile is decoded whole at a time, beside the picture's own
// 4 bytes a pixel (128 MB at the largest). The most a piece may take when it
// is larger than the picture (a tile overhangs a small picture's edges):
// tiles of 2048 x 2048 colour pixels. Beyond that a file of a few hundred
// kilobytes would make the library set aside and inflate gigabytes for a
// handful of pixels.
constexpr std::uint64_t kTiffPieceAllowance = std::uint64_t{16} << 20;
// The most any piece may take: the largest picture at 8 bits RGBA in one
// strip; with the picture itself, within 300 MB.
constexpr std::uint64_t kTiffLargestPiece = std::uint64_t{128} << 20;
// No allocation of the library's may pass this (the compressed data of a
// strip is read whole too).
constexpr tmsize_t kTiffLargestAllocation = tmsize_t{256} << 20;

using TiffFile = std::unique_ptr<TIFF, void (*)(TIFF*)>;

TiffFile openTiff(TiffReading& reading) {
    // Messages of the library's that name no file (there should be none) go
    // nowhere rather than onto the terminal.
    static const bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    if (!options) return TiffFile(nullptr, TIFFClose);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffError, &reading);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffMessage, &reading);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kTiffLargestAllocation);
    return TiffFile(TIFFClientOpenExt("picture", "rm", &reading.file, memoryRead, memoryWrite, memorySeek,
                                      memoryClose, memorySize, memoryMap, memoryUnmap, options.get()),
                    TIFFClose);
}

bool mentionsMemory(const std::string& message) {
    return message.find("memory") != std::string::npos || message.find("Memory") != std::string::npos ||
           message.rfind("No space", 0) == 0;
}

}  // namespace

Failure decodeTiff(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out) {
    TiffReading reading(data, size);
    const TiffFile tiff = openTiff(reading);
    const auto tiffFailure = [&](const char* fallback) {
        if (mentionsMemory(reading.lastError)) return r.outOfMemory();
        return r.invalid(reading.lastError.empty() ? fallback : reading.lastError);
    };
    if (!tiff) return tiffFailure("not a valid TIFF picture");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1) {
        return tiffFailure("no picture size");
    }
    if (Failure f = r.checkSize(width, height)) return f;
    // Every strip or tile inside the file before anything is decoded: the
    // library would fill a missing part silently.
    const bool tiled = TIFFIsTiled(tiff.get()) != 0;
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
    for (std::uint32_t i = 0; i < pieces; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff.get(), i, &failed);
        const std::uint64_t count = TIFFGetStrileByteCountWithErr(tiff.get(), i, &failed);
        if (failed != 0) return tiffFailure("no strip table");
        if (count == 0 || offset > size || count > size - offset) return r.cutShort();
    }
    // None of the strips or tiles, decoded, may take far more than the
    // picture itself, nor more than the largest allowed.
    const std::uint64_t piece = tiled ? TIFFTileSize64(tiff.get()) : TIFFStripSize64(tiff.get());
    const std::uint64_t whole = TIFFScanlineSize64(tiff.get()) * height;
    if (piece == 0 || whole == 0) return tiffFailure("no size for its strips");
    if (piece > std::max(kTiffPieceAllowance, whole) || piece > kTiffLargestPiece) {
        const std::string each = " (" + std::to_string(piece >> 20) + " MiB each decoded";
        if (!tiled) return r.unsupported("strips" + each + "; at most " + std::to_string(kTiffLargestPiece >> 20) + ")");
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tileHeight);
        return r.unsupported("tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) + " pixels" +
                             each + ") for a picture of " + std::to_string(width) + " x " + std::to_string(height));
    }
    // Kinds the library was built without, or does not turn into colours.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsCODECConfigured(compression) == 0) {
        return r.unsupported("TIFF compression " + std::to_string(compression) + ", which libtiff here does not decode");
    }
    char why[1024] = {};
    if (TIFFRGBAImageOK(tiff.get(), why) == 0) {
        return std::strncmp(why, "Sorry", 5) == 0 ? r.unsupported(why) : r.invalid(why);
    }
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    reading.inPixels = true;
    const int read = TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1);
    if (!reading.pixelMessage.empty()) {
        if (mentionsMemory(reading.pixelMessage)) return r.outOfMemory();
        return r.damaged(reading.pixelMessage);
    }
    if (read != 1) return r.damaged("the TIFF data does not decode");
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // The library hands out colour already multiplied by alpha.
    out.premultiplied = true;
    out.rgba.resize(raster.size() * 4);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        out.rgba[4 * i] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
        out.rgba[4 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
        out.rgba[4 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
        out.rgba[4 * i + 3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
    }
    return {};
}

bool tiffDeclaredSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    TiffReading reading(data, size);
    const TiffFile tiff = openTiff(reading);
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (!tiff || TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w) != 1 ||
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h) != 1) {
        return false;
    }
    width = static_cast<int>(std::min<std::uint32_t>(w, INT_MAX));
    height = static_cast<int>(std::min<std::uint32_t>(h, INT_MAX));
    return true;
}

}  // namespace tfxconv::detail
