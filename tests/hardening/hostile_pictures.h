#pragma once
// Pictures built to cost a reader far more than their size, or damaged where
// a library would go on quietly, made byte by byte (the damaged TIFFs through
// libtiff): for the hardening tests and the fuzz seeds. Each is small on
// disk, whatever it declares.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <tiffio.h>

namespace hostile {

// --- zlib streams ---

// Bits packed from the least significant, as deflate stores them.
class DeflateBits {
public:
    void put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // A Huffman code, sent from its most significant bit.
    void code(std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    std::string bytes() {
        std::string out = out_;
        if (used_ > 0) out += static_cast<char>(byte_);
        return out;
    }

private:
    void bit(std::uint32_t b) {
        byte_ |= b << used_;
        if (++used_ == 8) {
            out_ += static_cast<char>(byte_);
            byte_ = 0;
            used_ = 0;
        }
    }
    std::string out_;
    std::uint32_t byte_ = 0;
    int used_ = 0;
};

// A zlib stream of `count` zero bytes in one block whose codes are as short
// as codes can be: a zero, then copies of 258 bytes at 2 bits each, about a
// thousandth of what it inflates to.
inline std::string zlibZeros(std::size_t count) {
    DeflateBits bits;
    bits.put(1, 1);   // the last block
    bits.put(2, 2);   // with codes of its own
    bits.put(29, 5);  // 286 literal and length codes
    bits.put(0, 5);   // one distance code
    bits.put(14, 4);  // 18 code length codes, in their fixed order:
    // 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1; 18 (runs of zeros) takes
    // 1 bit, lengths 1 and 2 take 2 bits.
    const int codeLengthLengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
    for (const int length : codeLengthLengths) bits.put(static_cast<std::uint32_t>(length), 3);
    // Canonical codes: 18 is 0, length 1 is 10, length 2 is 11.
    const auto zeros = [&](int run) {
        while (run > 0) {
            const int n = std::min(run, 138);
            bits.code(0, 1);
            bits.put(static_cast<std::uint32_t>(n - 11), 7);
            run -= n;
        }
    };
    bits.code(3, 2);  // literal 0: 2 bits
    zeros(255);
    bits.code(3, 2);  // end of block: 2 bits
    zeros(28);
    bits.code(2, 2);  // length 258: 1 bit
    bits.code(2, 2);  // distance 1: 1 bit
    // Literal/length codes: 285 is 0, literal 0 is 10, end of block is 11.
    std::size_t left = count;
    if (left > 0) {
        bits.code(2, 2);
        --left;
    }
    for (; left >= 258; left -= 258) bits.code(0, 2);  // 258 bytes one back
    for (; left > 0; --left) bits.code(2, 2);
    bits.code(3, 2);
    const std::uint32_t adler = static_cast<std::uint32_t>(count % 65521) << 16 | 1;
    std::string out("\x78\x01", 2);
    out += bits.bytes();
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(adler >> shift);
    return out;
}

// --- PNG ---

inline std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline std::string be32(std::uint32_t v) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
    return out;
}

inline std::string pngChunk(const std::string& type, const std::string& body) {
    return be32(static_cast<std::uint32_t>(body.size())) + type + body + be32(crc32(type + body));
}

// A black grey PNG of 8 bits a sample, with `before` between its header and
// its data.
inline std::string blackPng(std::uint32_t width, std::uint32_t height, const std::string& before = {}) {
    const std::string header = be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + before +
           pngChunk("IDAT", zlibZeros(static_cast<std::size_t>(height) * (width + 1))) + pngChunk("IEND", "");
}

// An 8 x 8 PNG with `count` text chunks of `type` (tEXt, zTXt or iTXt,
// compressed where the type allows) before its data, each `textBytes` long
// once inflated.
inline std::string pngWithText(const std::string& type, int count, std::size_t textBytes) {
    std::string body = std::string("Comment", 7) + '\0';
    if (type == "tEXt") body += std::string(textBytes, 'a');
    if (type == "zTXt") body += '\0' + zlibZeros(textBytes);
    if (type == "iTXt") body += std::string("\x01\x00\x00\x00", 4) + zlibZeros(textBytes);
    std::string chunks;
    const std::string chunk = pngChunk(type, body);
    for (int i = 0; i < count; ++i) chunks += chunk;
    return blackPng(8, 8, chunks);
}

// --- JPEG ---

// Bits packed from the most significant, a 0xFF byte followed by a zero, the
// last byte filled with ones: a JPEG scan's data.
class ScanBits {
public:
    void put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((value >> i) & 1));
            if (++used_ == 8) flush();
        }
    }
    std::string finish() {
        while (used_ != 0) put(1, 1);
        return out_;
    }

private:
    void flush() {
        out_ += static_cast<char>(byte_);
        if (byte_ == 0xFF) out_ += '\0';
        byte_ = 0;
        used_ = 0;
    }
    std::string out_;
    std::uint8_t byte_ = 0;
    int used_ = 0;
};

inline std::string jpegSegment(std::uint8_t marker, const std::string& body) {
    const std::size_t length = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           body;
}

// A progressive JPEG, mid grey, of `components` (1 or 3) at full resolution,
// made of `scans` valid scans: each component's DC, then every AC
// coefficient alone, first at a thirteenth bit and then refined bit by bit
// (up to 883 scans a component). No scan repeats what another gave, so the
// library takes every one without a warning.
inline std::string progressiveJpeg(int width, int height, int components, int scans) {
    std::string out("\xFF\xD8", 2);
    out += jpegSegment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));
    std::string frame{8, static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                      static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), static_cast<char>(components)};
    for (int c = 0; c < components; ++c) frame += std::string{static_cast<char>(c + 1), '\x11', '\0'};
    out += jpegSegment(0xC2, frame);
    // DC: one code, a difference of 0. AC: an end of block (0), and a run of
    // 2^14 and more ends of blocks (10) with 14 bits more.
    std::string tables(1, '\0');
    tables += '\x01' + std::string(15, '\0') + '\0';
    tables += '\x10';
    tables += std::string("\x01\x01", 2) + std::string(14, '\0') + std::string("\x00\xE0", 2);
    out += jpegSegment(0xC4, tables);

    const long long blocks = static_cast<long long>((width + 7) / 8) * ((height + 7) / 8);
    const auto scan = [&](int component, int first, int last, int high, int low) {
        out += jpegSegment(0xDA, std::string{1, static_cast<char>(component + 1), '\0', static_cast<char>(first),
                                             static_cast<char>(last), static_cast<char>(high << 4 | low)});
        ScanBits bits;
        if (first == 0) {
            for (long long b = 0; b < blocks; ++b) bits.put(0, 1);
        } else {
            long long left = blocks;
            for (; left >= 16384; left -= std::min(left, 32767LL)) {
                bits.put(2, 2);
                bits.put(static_cast<std::uint32_t>(std::min(left, 32767LL) - 16384), 14);
            }
            for (; left > 0; --left) bits.put(0, 1);
        }
        out += bits.finish();
    };
    int made = 0;
    for (int c = 0; c < components && made < scans; ++c, ++made) scan(c, 0, 0, 0, 0);
    for (int low = 13; low >= 0; --low) {
        for (int k = 1; k < 64; ++k) {
            for (int c = 0; c < components && made < scans; ++c, ++made) scan(c, k, k, low == 13 ? 0 : low + 1, low);
        }
    }
    return out + "\xFF\xD9";
}

// --- TIFF ---

// A classic little-endian TIFF of one directory: `data` at offset 8, then
// the entries (SHORT or LONG values; a value of 0xFFFFFFFF among them stands
// for the data's offset).
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    std::vector<std::uint32_t> values;
};

inline std::string le(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
    return out;
}

inline std::string tiffFile(std::vector<TiffEntry> entries, const std::string& data) {
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    const std::uint32_t directory = static_cast<std::uint32_t>(8 + data.size() + (data.size() & 1));
    std::uint32_t outside = directory + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::string table = le(static_cast<std::uint32_t>(entries.size()), 2);
    std::string values;
    for (const TiffEntry& e : entries) {
        const int size = e.type == 3 ? 2 : 4;
        std::string packed;
        for (const std::uint32_t v : e.values) packed += le(v == 0xFFFFFFFFu ? 8 : v, size);
        table += le(e.tag, 2) + le(e.type, 2) + le(static_cast<std::uint32_t>(e.values.size()), 4);
        if (packed.size() <= 4) {
            table += packed + std::string(4 - packed.size(), '\0');
        } else {
            table += le(outside + static_cast<std::uint32_t>(values.size()), 4);
            values += packed;
        }
    }
    table += le(0, 4);
    std::string out = "II" + le(42, 2) + le(directory, 4) + data;
    if (data.size() & 1) out += '\0';
    return out + table + values;
}

// A black picture of width x height, `samples` of `bits` each (grey, RGB
// or RGBA), in one deflated piece of zeros: a strip of the whole picture
// when `tileSide` is 0, else a tile of tileSide x tileSide, which inflates to
// tileSide^2 pixels however few the picture holds. `inflated` caps what the
// stored piece inflates to (0: all of it).
inline std::string deflatedTiff(std::uint32_t width, std::uint32_t height, int samples, int bits,
                                std::uint32_t tileSide = 0, std::size_t inflated = 0) {
    const std::size_t pixels = tileSide != 0 ? std::size_t{tileSide} * tileSide : std::size_t{width} * height;
    const std::size_t pieceBytes = pixels * static_cast<std::size_t>(samples * bits / 8);
    const std::string data = zlibZeros(inflated != 0 ? std::min(inflated, pieceBytes) : pieceBytes);
    std::vector<TiffEntry> entries = {
        {256, 4, {width}},
        {257, 4, {height}},
        {258, 3, std::vector<std::uint32_t>(static_cast<std::size_t>(samples), static_cast<std::uint32_t>(bits))},
        {259, 3, {8}},                       // deflate
        {262, 3, {samples >= 3 ? 2u : 1u}},  // RGB, or grey with black at 0
        {277, 3, {static_cast<std::uint32_t>(samples)}},
        {284, 3, {1}},
    };
    if (tileSide != 0) {
        entries.insert(entries.end(), {{322, 4, {tileSide}},
                                       {323, 4, {tileSide}},
                                       {324, 4, {0xFFFFFFFFu}},
                                       {325, 4, {static_cast<std::uint32_t>(data.size())}}});
    } else {
        entries.insert(entries.end(), {{273, 4, {0xFFFFFFFFu}},
                                       {278, 4, {height}},
                                       {279, 4, {static_cast<std::uint32_t>(data.size())}}});
    }
    if (samples == 4) entries.push_back({338, 3, {2}});  // alpha, not premultiplied
    return tiffFile(entries, data);
}

// A TIFF written by libtiff through `write` (given the open file), read back.
template <typename Write>
std::string libtiffWritten(Write write) {
    char name[] = "/tmp/pw-hostile-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {};
    ::close(fd);
    std::string bytes;
    if (TIFF* tiff = TIFFOpen(name, "w")) {
        write(tiff);
        TIFFClose(tiff);
        if (std::FILE* f = std::fopen(name, "rb")) {
            char buffer[65536];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
            std::fclose(f);
        }
    }
    std::remove(name);
    return bytes;
}

// A picture of 320 x 192 in one strip that libtiff compresses with
// `compression`; `row(y, bytes)` fills each row as stored.
template <typename Row>
std::string oneStripTiff(int samples, int bits, int photometric, int compression, Row row) {
    return libtiffWritten([&](TIFF* tiff) {
        constexpr std::uint32_t kWidth = 320;
        constexpr std::uint32_t kHeight = 192;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
        std::vector<std::uint8_t> bytes(kWidth * static_cast<std::uint32_t>(samples * bits) / 8);
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            row(y, bytes);
            TIFFWriteScanline(tiff, bytes.data(), y, 0);
        }
    });
}

// Red, with detail in green so that the data is not all alike, as JPEG.
inline std::string jpegTiff() {
    return oneStripTiff(3, 8, PHOTOMETRIC_RGB, COMPRESSION_JPEG, [](std::uint32_t, std::vector<std::uint8_t>& row) {
        for (std::size_t x = 0; 3 * x < row.size(); ++x) {
            row[3 * x] = 255;
            row[3 * x + 1] = static_cast<std::uint8_t>(x * 3);
        }
    });
}

// A bitmap of diagonal stripes as CCITT group 4 fax data.
inline std::string faxTiff() {
    return oneStripTiff(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4,
                        [](std::uint32_t y, std::vector<std::uint8_t>& row) {
                            for (std::size_t i = 0; i < row.size(); ++i) {
                                row[i] = static_cast<std::uint8_t>((y / 4 + i) % 3 == 0 ? 0xF0 : 0x0F);
                            }
                        });
}

// `tiff` (little-endian, as libtiff writes it here) with every strip's byte
// count divided by `divisor`: the data stops early with nothing missing from
// the file.
inline std::string stripsCut(std::string tiff, std::uint32_t divisor) {
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(tiff[at]) |
                                          static_cast<std::uint8_t>(tiff[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (tiff.size() < 8 || tiff.compare(0, 2, "II") != 0) return tiff;
    const std::size_t directory = u32(4);
    if (directory + 2 > tiff.size()) return tiff;
    for (std::size_t i = 0, n = u16(directory); i < n; ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (entry + 12 > tiff.size() || u16(entry) != 279) continue;
        const std::uint32_t type = u16(entry + 2);
        const std::uint32_t count = u32(entry + 4);
        const std::size_t size = type == 3 ? 2 : 4;
        const std::size_t at = count * size <= 4 ? entry + 8 : u32(entry + 8);
        for (std::size_t k = 0; k < count && at + (k + 1) * size <= tiff.size(); ++k) {
            const std::size_t p = at + k * size;
            const std::uint32_t value = size == 2 ? u16(p) : u32(p);
            const std::string cut = le(value / divisor, static_cast<int>(size));
            tiff.replace(p, size, cut);
        }
    }
    return tiff;
}

}  // namespace hostile
