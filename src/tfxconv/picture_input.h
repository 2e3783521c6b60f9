#pragma once
// tfxconv's picture input: a picture file or stream read only as far as its
// header says the picture goes, checked to hold all of that before it is
// decoded, and decoded with its transparency laid over a background colour.
//
// Formats: PNG, JPEG, GIF (the first frame), BMP (uncompressed and bit
// fields), TGA, PNM (binary and plain text), WebP and TIFF (the first page).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/types.h"

namespace tfxconv {

// A picture in the converters' channel order: red | green << 8 | blue << 16.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;  // laid over the background where not opaque
    // Each pixel's opacity (255 opaque); empty when every pixel is opaque.
    std::vector<std::uint8_t> alpha;
};

// What the reader is told about the picture's use.
struct ReadHints {
    Pixel background = 0;  // under transparent pixels
    // Given the upright picture's width and height, the pixels each way it
    // will be scaled to: a reader that can decode at a smaller scale for
    // little cost (JPEG) decodes no smaller. Unset: the picture's own size.
    std::function<void(int width, int height, int& needWidth, int& needHeight)> neededSize;
};

// The largest picture read: its declared size is checked before it is decoded.
inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 1LL << 25;
inline constexpr bool tooLarge(int width, int height) {
    return width > kMaxSide || height > kMaxSide || static_cast<long long>(width) * height > kMaxPixels;
}

// The most bytes read from one input, whatever its header declares.
inline constexpr std::size_t kMaxInputBytes = std::size_t{512} << 20;

// The bytes of one input, read on demand. A regular file's size is known up
// front, so a header declaring more than the file holds is found without
// reading anything.
class ByteSource {
public:
    explicit ByteSource(int fd);
    // Bytes already in memory, taken as a whole input.
    ByteSource(const std::uint8_t* data, std::size_t size);

    // Makes the first n bytes available: false when the input ends before
    // (cutShort), when n passes kMaxInputBytes (tooLong) or on a read error
    // (readError holds errno).
    bool need(std::size_t n);
    // The first n bytes, or all there are when the input is shorter.
    void prefetch(std::size_t n);
    // Everything up to the end of the input (at most kMaxInputBytes).
    bool readAll();

    std::size_t size() const { return bytes_.size(); }
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }
    std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }

    bool cutShort = false;
    bool tooLong = false;
    int readError = 0;

private:
    int fd_;
    long long knownSize_ = -1;
    bool ended_ = false;
    std::string bytes_;
};

// Reads and decodes the picture from `source`, upright (EXIF orientation
// applied). `name` stands for the input in messages ("'file.png'" or
// "standard input"). False with a one-line reason on failure: a picture
// whose data is cut short or damaged is never shown in part.
bool readPicture(ByteSource& source, const std::string& name, const ReadHints& hints, Picture& picture,
                 std::string& error);
bool readPicture(ByteSource& source, const std::string& name, Pixel background, Picture& picture,
                 std::string& error);

// The size a whole picture in memory declares, without decoding it (for
// callers that pick which pictures to convert); false when it declares none.
bool declaredSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

}  // namespace tfxconv
