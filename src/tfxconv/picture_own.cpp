// The formats small enough to read ourselves: BMP (uncompressed and bit
// fields) and TGA (plain and run-length), and the EXIF orientation of a
// picture taken on its side.

#include <algorithm>
#include <bit>
#include <cstring>

#include "tfxconv/picture_decode.h"

namespace tfxconv::detail {

namespace {

// Little-endian reads: the low byte comes first, so bytes 0x34 0x12 give 0x1234, and le32 puts the
// second such half on top.
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// A channel stored under `mask`, widened to 8 bits; 255 for an empty mask.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Shift counts the zero bits below the mask and bits counts its set bits, so 0x7C00 gives
    // shift 10 and bits 5.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::min(std::popcount(m >> shift), 32 - shift);
    }
    // Fields of 8 bits or more keep their top 8 bits; narrower fields are scaled by 255 over their
    // largest value, rounded to nearest.
    std::uint8_t operator()(std::uint32_t value, std::uint8_t empty = 255) const {
        if (mask == 0) return empty;
        const std::uint32_t v = (value & mask) >> shift;
        // Shifting 1u by 32 is undefined, so a full 32-bit field takes the all-ones maximum
        // directly.
        const std::uint32_t top = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // For mask 0x7C00 a stored 16 becomes (16 * 255 + 15) / 31 = 132 and 31 becomes 255; a
        // 10-bit field keeps its top 8 bits by shifting down 2.
        return static_cast<std::uint8_t>(bits >= 8 ? v >> (bits - 8) : (v * 255 + top / 2) / top);
    }
};

}  // namespace

// Reads the 12-byte core header or a longer info header, then the masks or palette, then the rows
// into `out` as 8-bit RGBA, and returns a default Failure on success. `out` is sized and partly
// filled before a bad colour index stops the decode.
Failure decodeBmp(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out) {
    // The extent check has made sure the headers and every row are there.
    const std::uint32_t offset = le32(data + 10);
    // The header's own size tells its kind; 12 is the core header, whose width, height and bit
    // depth are 16-bit fields at other offsets.
    const std::uint32_t headerSize = le32(data + 14);
    const bool core = headerSize == 12;
    long long width = core ? le16(data + 18) : static_cast<std::int32_t>(le32(data + 18));
    long long height = core ? le16(data + 20) : static_cast<std::int32_t>(le32(data + 22));
    const int bits = static_cast<int>(le16(data + (core ? 24 : 28)));
    const std::uint32_t compression = core ? 0 : le32(data + 30);
    // A negative height in a longer header marks rows stored top down; a core header's unsigned
    // height never does.
    const bool topDown = height < 0;
    height = std::abs(height);
    if (Failure f = r.checkSize(width, height)) return f;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return r.invalid("a BMP of " + std::to_string(bits) + " bits a pixel");
    }
    // Compression 3 and 6 are the bit-field kinds; 6 also carries an alpha mask.
    const bool fields = compression == 3 || compression == 6;
    if (fields && bits != 16 && bits != 32) return r.invalid("bit fields on a BMP of " + std::to_string(bits) + " bits");

    // Channel masks: in the header from version 3 on, else right after it.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::size_t at = 14 + headerSize;
    if (fields) {
        // A header of 52 bytes or more holds the masks itself, from offset 54 just past the
        // 40-byte fields; a shorter one is followed by them. The alpha mask is read when the
        // header reaches 56 bytes or the compression is 6.
        const std::size_t maskAt = headerSize >= 52 ? 54 : at;
        const int count = headerSize >= 56 || compression == 6 ? 4 : 3;
        if (maskAt + 4 * count > size) return r.cutShort();
        for (int i = 0; i < count; ++i) masks[i] = le32(data + maskAt + 4 * i);
        if (headerSize < 52) at += 4 * static_cast<std::size_t>(count);
    } else if (bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits >= 24) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }

    // The palette: as many entries as the header says, or all the bits allow.
    std::vector<std::uint8_t> palette;  // RGB
    if (bits <= 8) {
        // Core entries are 3 bytes and others 4, stored blue, green, red; they are kept here as
        // red, green, blue.
        const std::size_t entryBytes = core ? 3 : 4;
        std::size_t entries = std::size_t{1} << bits;
        // A nonzero colours-used count can only shorten the palette: at 4 bits a count of 10 keeps
        // 10 entries, a count of 40 keeps 16.
        if (!core && le32(data + 46) != 0) entries = std::min<std::size_t>(entries, le32(data + 46));
        if (at + entries * entryBytes > size) return r.cutShort();
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = data + at + i * entryBytes;
            palette.insert(palette.end(), {e[2], e[1], e[0]});
        }
    }

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    // Rows are padded to whole 4-byte words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 * 4 =
    // 12 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    if (offset + rowBytes * static_cast<std::size_t>(height) > size) return r.cutShort();
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    const std::size_t colours = palette.size() / 3;
    for (long long y = 0; y < height; ++y) {
        // Bottom-up files store the last row first, so output row 0 reads stored row height - 1.
        const std::uint8_t* row = data + offset + rowBytes * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        std::uint8_t* p = &out.rgba[static_cast<std::size_t>(y * width) * 4];
        for (long long x = 0; x < width; ++x, p += 4) {
            if (bits <= 8) {
                const std::size_t bitAt = static_cast<std::size_t>(x) * bits;
                // Sub-byte pixels are packed from the high bit down: at 4 bits, x = 2 is the high
                // nibble of byte 1 (shift 4) and x = 3 its low nibble (shift 0).
                const unsigned index = (row[bitAt / 8] >> (8 - bits - bitAt % 8)) & ((1u << bits) - 1);
                // A shortened palette leaves indices past its end; the decode stops at the first
                // one.
                if (index >= colours) return r.damaged("a pixel's colour index is past the palette");
                std::memcpy(p, &palette[3 * index], 3);
                p[3] = 255;
                continue;
            }
            const std::uint8_t* s = row + static_cast<std::size_t>(x) * (bits / 8);
            const std::uint32_t value = bits == 16 ? le16(s) : bits == 24 ? le16(s) | std::uint32_t{s[2]} << 16 : le32(s);
            // A missing colour mask reads as 0, but a missing alpha mask takes the default 255, so
            // pictures without alpha stay opaque.
            p[0] = red(value, 0);
            p[1] = green(value, 0);
            p[2] = blue(value, 0);
            p[3] = alpha(value);
        }
    }
    return {};
}

// Decodes plain and run-length TGA of the colour-mapped, true-colour and grey kinds: pixels are
// unpacked into a buffer in stored order, then copied into `out` with the origin moved to the top
// left.
Failure decodeTga(const Reasons& r, const std::uint8_t* data, std::size_t size, Samples& out) {
    // The extent check has made sure the header, colour map and packets are there.
    const int type = data[2];
    const int bits = data[16];
    const int descriptor = data[17];
    const long long width = le16(data + 12);
    const long long height = le16(data + 14);
    if (Failure f = r.checkSize(width, height)) return f;
    const bool mapped = type == 1 || type == 9;
    const bool grey = type == 3 || type == 11;
    const bool runs = type >= 9;
    if (mapped && bits != 8 && bits != 16) return r.invalid("a colour-mapped TGA of " + std::to_string(bits) + " bits");
    if (grey && bits != 8 && bits != 16) return r.invalid("a grey TGA of " + std::to_string(bits) + " bits");
    if (!mapped && !grey && bits != 15 && bits != 16 && bits != 24 && bits != 32) {
        return r.invalid("a true-colour TGA of " + std::to_string(bits) + " bits");
    }
    // The descriptor's low four bits count alpha bits a pixel; any nonzero count lets stored alpha
    // through.
    const bool useAlpha = (descriptor & 0x0F) != 0;

    // One stored value (a colour, a grey or a map entry) as RGBA.
    const auto colour = [&](const std::uint8_t* s, int valueBits, std::uint8_t* p) {
        // 15- and 16-bit values are five bits a colour, red highest; the top bit is ignored and
        // the widening truncates, so 16 becomes 16 * 255 / 31 = 131.
        if (valueBits == 15 || valueBits == 16) {
            const std::uint32_t v = le16(s);
            p[0] = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
            p[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
            p[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
            p[3] = 255;
        } else {
            p[0] = s[2];
            p[1] = s[1];
            p[2] = s[0];
            p[3] = valueBits == 32 && useAlpha ? s[3] : 255;
        }
    };
    // Data starts after the 18-byte header and the image ID, whose length is byte 0.
    std::size_t at = 18 + data[0];
    std::vector<std::uint8_t> map;  // RGBA
    const std::size_t mapFirst = le16(data + 3);
    // A present colour map is read even for true-colour or grey pictures, since the pixels follow
    // it and `at` must step over it.
    if (data[1] == 1) {
        const std::size_t entries = le16(data + 5);
        const int entryBits = data[7];
        const std::size_t entryBytes = (entryBits + 7u) / 8;
        if (at + entries * entryBytes > size) return r.cutShort();
        map.resize(entries * 4);
        for (std::size_t i = 0; i < entries; ++i) colour(data + at + i * entryBytes, entryBits, &map[4 * i]);
        at += entries * entryBytes;
    }
    const std::size_t pixelBytes = (bits + 7u) / 8;
    const std::size_t pixels = static_cast<std::size_t>(width * height);
    std::vector<std::uint8_t> rgba(pixels * 4);
    const auto store = [&](const std::uint8_t* s, std::uint8_t* p) -> bool {
        if (mapped) {
            const std::size_t index = pixelBytes == 1 ? s[0] : le16(s);
            // Valid indices run from mapFirst for as many entries as the map holds: mapFirst 16
            // with 32 entries allows 16 to 47.
            if (index < mapFirst || index - mapFirst >= map.size() / 4) return false;
            std::memcpy(p, &map[4 * (index - mapFirst)], 4);
        } else if (grey) {
            p[0] = p[1] = p[2] = s[0];
            p[3] = bits == 16 && useAlpha ? s[1] : 255;
        } else {
            colour(s, bits, p);
        }
        return true;
    };
    for (std::size_t done = 0; done < pixels;) {
        std::size_t count = 1;
        bool repeat = false;
        // A packet byte holds the count less one in its low seven bits and a repeat flag in the
        // high bit; uncompressed types take one pixel a pass.
        if (runs) {
            if (at >= size) return r.cutShort();
            count = (data[at] & 0x7Fu) + 1;
            repeat = (data[at] & 0x80) != 0;
            ++at;
        }
        // A packet running past the last pixel is cut: with 3 pixels left, header 0x85 (a repeat
        // of 6) fills only 3.
        count = std::min(count, pixels - done);
        const std::size_t need = repeat ? pixelBytes : count * pixelBytes;
        if (at + need > size) return r.cutShort();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* s = data + at + (repeat ? 0 : i * pixelBytes);
            if (!store(s, &rgba[4 * (done + i)])) return r.damaged("a pixel's colour index is past the colour map");
        }
        at += need;
        done += count;
    }
    // Rows are stored from the bottom up unless the descriptor says otherwise.
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.resize(rgba.size());
    // Descriptor bit 0x20 marks a top origin, 0x10 columns stored right to left.
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    for (long long y = 0; y < height; ++y) {
        // Bottom up with height 4, output row 0 comes from stored row 3.
        const long long from = topDown ? y : height - 1 - y;
        for (long long x = 0; x < width; ++x) {
            const long long column = rightToLeft ? width - 1 - x : x;
            std::memcpy(&out.rgba[4 * static_cast<std::size_t>(y * width + x)],
                        &rgba[4 * static_cast<std::size_t>(from * width + column)], 4);
        }
    }
    return {};
}

// Searches the first directory of a TIFF-structured EXIF block for the orientation tag; returns 1
// (upright) when the block is short, the byte order mark is neither II nor MM, the tag is absent
// or its value is outside 1 to 8.
int exifOrientation(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? le16(tiff + at) : std::uint32_t{tiff[at]} << 8 | tiff[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? le32(tiff + at) : u16(at) << 16 | u16(at + 2);
    };
    const std::uint32_t first = u32(4);
    // The directory must leave room for its 2-byte entry count; size is at least 8 here, so size -
    // 2 cannot wrap.
    if (first > size - 2) return 1;
    const std::size_t entries = u16(first);
    for (std::size_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes: tag, type, count and a 4-byte value field whose first two bytes
        // hold a single SHORT; a truncated entry ends the search.
        const std::size_t at = first + 2 + 12 * i;
        if (at + 12 > size) return 1;
        if (u16(at) == 0x0112 && u16(at + 2) == 3) {  // Orientation, a SHORT
            const std::uint32_t value = u16(at + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

// Turns a picture upright for orientations 2 to 8 through a fresh buffer, then replaces pixels and
// sizes; any other value leaves it untouched.
void orient(Samples& in, int orientation) {
    if (orientation <= 1 || orientation > 8) return;
    const int w = in.width;
    const int h = in.height;
    const bool swap = swapsSides(orientation);
    // When swapsSides reports that the sides trade places, the upright width is the stored height.
    const int outWidth = swap ? h : w;
    const int outHeight = swap ? w : h;
    std::vector<std::uint8_t> turned(in.rgba.size());
    for (int y = 0; y < outHeight; ++y) {
        for (int x = 0; x < outWidth; ++x) {
            // The stored pixel that shows at (x, y) once upright.
            int sx = x;
            int sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                // Orientation 6 on a stored 4 x 3 picture gives 3 x 4, and upright (0, 0) takes
                // stored (0, 2), the bottom-left pixel.
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                case 8: sx = w - 1 - y; sy = x; break;
                default: break;
            }
            std::memcpy(&turned[4 * (static_cast<std::size_t>(y) * outWidth + x)],
                        &in.rgba[4 * (static_cast<std::size_t>(sy) * w + sx)], 4);
        }
    }
    in.rgba = std::move(turned);
    in.width = outWidth;
    in.height = outHeight;
}

}  // namespace tfxconv::detail
