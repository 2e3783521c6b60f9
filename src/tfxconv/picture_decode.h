#pragma once
// The picture readers behind readPicture, one a format. Each is given the
// input already checked to hold the whole picture its header declares (up to
// `extent` bytes), and fills `samples` with the picture upright.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tfxconv/picture_input.h"

struct GifFileType;

namespace tfxconv::detail {

// A decoded picture before it is laid over the background: 4 bytes a pixel,
// red, green, blue and alpha.
struct Samples {
    int width = 0;
    int height = 0;
    bool premultiplied = false;  // colour already multiplied by alpha
    std::vector<std::uint8_t> rgba;
};

// The samples laid over `background` as the picture the converters take;
// their alpha kept when any is not opaque.
void composeSamples(const Samples& samples, Pixel background, Picture& picture);

// Why a picture cannot be read; empty while all is well.
struct Failure {
    std::string text;
    explicit operator bool() const { return !text.empty(); }
};

// The one-line reasons, each naming the input.
class Reasons {
public:
    explicit Reasons(const std::string& name) : name_(name) {}
    const std::string& name() const { return name_; }
    Failure cutShort() const { return {name_ + " is cut short: it ends before the picture its header declares"}; }
    Failure damaged(const std::string& what) const { return {name_ + " is damaged: " + what}; }
    Failure invalid(const std::string& what) const { return {"cannot read " + name_ + " as a picture: " + what}; }
    // A valid picture of a kind the readers do not take.
    Failure unsupported(const std::string& what) const { return {name_ + " is not supported: " + what}; }
    Failure outOfMemory() const { return {name_ + " needs more memory than is free"}; }
    // The declared size, refused before any of the picture's data is read.
    Failure checkSize(long long width, long long height) const;

private:
    const std::string& name_;
};

Failure decodeJpeg(const Reasons& r, const std::uint8_t* data, std::size_t size, const ReadHints& hints,
                   Samples& out);
Failure decodePng(const Reasons& r, const std::uint8_t* data, std::size_t size, const ReadHints& hints,
                  Samples& out);
Failure decodeGif(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out);
// The frame whose descriptor `gif` has just read, its rows read and drawn on
// `canvas` where they fall inside [left, right) x [top, bottom) (within the
// canvas); pixels of the transparent index leave what is there.
Failure drawGifFrame(const Reasons& r, GifFileType* gif, int transparent, int left, int top, int right, int bottom,
                     Samples& canvas);
Failure decodeWebP(const Reasons& r, const std::uint8_t* data, std::size_t size, const ReadHints& hints,
                   Samples& out);
Failure decodeTiff(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out);
Failure decodeBmp(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out);
Failure decodeTga(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out);

// The pixels each way the caller will scale a width x height picture to
// (hints.neededSize), at most the picture's own; the picture's own when the
// caller does not say.
void neededSize(const ReadHints& hints, int width, int height, int& needWidth, int& needHeight);

// The size a TIFF held whole in memory declares.
bool tiffDeclaredSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

// The orientation an EXIF block (the bytes after "Exif\0\0") gives, 1 to 8;
// 1 when it names none.
int exifOrientation(const std::uint8_t* tiff, std::size_t size);

// `in` turned upright from EXIF orientation `orientation`.
void orient(Samples& in, int orientation);

// True when the orientation turns the picture a quarter: width and height swap.
inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace tfxconv::detail
