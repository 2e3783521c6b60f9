/*
 * Reads a picture from a ByteSource. sniff names the format from its first bytes. A per-format
 * extent function then walks the headers and chunks, asks the source for only as many bytes as the
 * picture spans, and refuses a bad declared size before any pixel data is read. decode hands those
 * bytes to the detail readers, and decodes PNM itself. ByteSource's cutShort, tooLong and
 * readError flags record why a request failed, Reader::shortfall turns them into the message,
 * composeSamples lays the result over the background, and readPicture turns running out of memory
 * into a failure.
 */
#include "tfxconv/picture_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <webp/decode.h>

#include "tfxconv/picture_decode.h"

namespace tfxconv {

// A source over memory: ended_ is true, so need never reads, and knownSize_ is the buffer's size,
// so asking for more sets cutShort at once.
ByteSource::ByteSource(const std::uint8_t* data, std::size_t size)
    : fd_(-1), knownSize_(static_cast<long long>(size)), ended_(true),
      bytes_(reinterpret_cast<const char*>(data), size) {}

// For a regular file, knownSize_ becomes the bytes from the current position to the end, so
// requests past it fail as cut short without reading. Pipes, terminals and a position past the end
// keep the value the class starts knownSize_ with.
ByteSource::ByteSource(int fd) : fd_(fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        knownSize_ = here >= 0 && here <= info.st_size ? info.st_size - here : -1;
    }
}

// Makes the first n bytes available. On failure it sets one flag: cutShort when the known size or
// the input runs out, tooLong when n passes kMaxInputBytes, or readError when read fails.
bool ByteSource::need(std::size_t n) {
    if (n <= bytes_.size()) return true;
    // The comparison is unsigned, which is why it stands after the knownSize_ >= 0 test.
    if (knownSize_ >= 0 && n > static_cast<unsigned long long>(knownSize_)) {
        cutShort = true;
        return false;
    }
    if (n > kMaxInputBytes) {
        tooLong = true;
        return false;
    }
    // Whole blocks, so that walking a picture piece by piece costs few reads,
    // but never far beyond what is needed: what follows a picture is not read.
    constexpr std::size_t kBlock = 65536;
    // Example: with 10 bytes held, need(20) on a pipe aims for max(20, 10 + 65536) = 65546 bytes,
    // cut down to the known size and the limit, and stops once 20 are in.
    std::size_t goal = std::max(n, bytes_.size() + kBlock);
    if (knownSize_ >= 0) goal = std::min<std::size_t>(goal, static_cast<std::size_t>(knownSize_));
    goal = std::min(goal, kMaxInputBytes);
    while (bytes_.size() < n && !ended_) {
        const std::size_t had = bytes_.size();
        // The vector grows to the goal so that read fills its own storage, then shrinks to what
        // arrived. A failed read leaves it at its old size, and EINTR tries again.
        bytes_.resize(goal);
        const ssize_t got = ::read(fd_, bytes_.data() + had, goal - had);
        bytes_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            readError = errno;
            return false;
        }
        // Once the input is at its end, later calls never read again; the check below then reports
        // the shortfall.
        if (got == 0) ended_ = true;
    }
    if (bytes_.size() < n) {
        cutShort = true;
        return false;
    }
    return true;
}

// A best-effort read that is clipped to the known size. cutShort is put back afterwards, so an
// input shorter than n is not taken as cut short merely because prefetch asked for it. readError
// and tooLong stay set.
void ByteSource::prefetch(std::size_t n) {
    if (knownSize_ >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(knownSize_));
    const bool wasShort = cutShort;
    need(n);
    cutShort = wasShort;
}

// Reads until the input ends, one block at a time through need(size + 1). Reaching the end is the
// goal here, so the cutShort it raises is cleared and true is returned. It returns false on a read
// error or on input over the limit.
bool ByteSource::readAll() {
    while (!ended_) {
        if (bytes_.size() >= kMaxInputBytes) {
            // One byte more tells a picture of exactly the limit from a longer one.
            char extra = 0;
            ssize_t got;
            while ((got = ::read(fd_, &extra, 1)) < 0 && errno == EINTR) {
            }
            // A byte past the limit means the input is too long; a failed read sets readError
            // instead.
            if (got != 0) {
                if (got < 0) readError = errno;
                tooLong = got > 0;
                return false;
            }
            ended_ = true;
            break;
        }
        if (!need(bytes_.size() + 1)) {
            if (cutShort) {
                cutShort = false;
                return true;
            }
            return false;
        }
    }
    return true;
}

namespace {

using detail::Failure;

// Big- and little-endian readers over buffered bytes; the caller must already have needed at + 2
// or at + 4 bytes. Example: bytes 0x01 0x02 give be16 258 and le16 513.
std::uint32_t be16(const ByteSource& s, std::size_t at) { return std::uint32_t{s[at]} << 8 | s[at + 1]; }
std::uint32_t be32(const ByteSource& s, std::size_t at) { return be16(s, at) << 16 | be16(s, at + 2); }
std::uint32_t le16(const ByteSource& s, std::size_t at) { return std::uint32_t{s[at + 1]} << 8 | s[at]; }
std::uint32_t le32(const ByteSource& s, std::size_t at) { return le16(s, at + 2) << 16 | le16(s, at); }

// Pairs a source with the input's name to word failures. Both are held by reference, so they must
// outlive the Reader.
class Reader {
public:
    Reader(ByteSource& source, const std::string& name) : source_(source), name_(name) {}

    // The input ended before the picture did, or could not be read.
    std::string shortfall() const {
        // A read error is reported first, then input over the limit; any other failed need means
        // the input ended early.
        if (source_.readError != 0) return "cannot read " + name_ + ": " + std::strerror(source_.readError);
        if (source_.tooLong) {
            // The limit is shown in MiB, rounded down.
            return name_ + " is too large (more than " + std::to_string(kMaxInputBytes >> 20) + " MiB)";
        }
        return name_ + " is cut short: it ends before the picture its header declares";
    }
    std::string invalid(const std::string& what) const { return "cannot read " + name_ + " as a picture: " + what; }
    // Delegates to detail::Reasons so that these messages match the ones the decoders give.
    std::string unsupported(const std::string& what) const { return detail::Reasons(name_).unsupported(what).text; }
    // The declared size, refused before any of the picture's data is read.
    std::string checkSize(long long width, long long height) const {
        return detail::Reasons(name_).checkSize(width, height).text;
    }

    ByteSource& source_;
    const std::string& name_;
};

enum class Format { Png, Jpeg, Gif, Bmp, Tga, Pnm, WebP, Tiff, Unknown };

bool startsWith(const ByteSource& s, const char* magic, std::size_t at = 0) {
    const std::size_t n = std::strlen(magic);
    // Fewer bytes held than the magic means no match. The magic is measured with strlen, so it
    // cannot contain a zero byte.
    if (s.size() < at + n) return false;
    return std::memcmp(s.data() + at, magic, n) == 0;
}

// A TGA file has no signature: its header is checked for values a TGA writer
// could have put there.
bool plausibleTga(const ByteSource& s) {
    // Standard TGA header fields: s[1] colour map type, s[2] image type, s[7] map entry size,
    // s[16] bits a pixel. Types 1 and 9 are colour-mapped, so they need a map and the others must
    // have none.
    if (s.size() < 18) return false;
    const int mapType = s[1];
    const int type = s[2];
    const int bits = s[16];
    if (mapType > 1) return false;
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
    if ((type == 1 || type == 9) != (mapType == 1)) return false;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    if (mapType == 1 && s[7] != 15 && s[7] != 16 && s[7] != 24 && s[7] != 32) return false;
    return true;
}

// Classic and big TIFF, in either byte order.
bool isTiffStart(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return false;
    // 42 marks classic TIFF and 43 BigTIFF.
    const bool little = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
    return little || big;
}

Format sniff(ByteSource& s) {
    s.prefetch(18);  // a shorter input is judged on what it has
    // The order matters: JPEG is recognised by two bytes alone, and TGA is tried last because it
    // has no signature and its loose test could accept another format's header.
    if (startsWith(s, "\x89PNG\r\n\x1a\n")) return Format::Png;
    if (s.size() >= 2 && s[0] == 0xFF && s[1] == 0xD8) return Format::Jpeg;
    if (startsWith(s, "GIF87a") || startsWith(s, "GIF89a")) return Format::Gif;
    if (startsWith(s, "BM")) return Format::Bmp;
    if (s.size() >= 2 && s[0] == 'P' && s[1] >= '1' && s[1] <= '6') return Format::Pnm;
    if (startsWith(s, "RIFF") && startsWith(s, "WEBP", 8)) return Format::WebP;
    if (isTiffStart(s.data(), s.size())) return Format::Tiff;
    if (plausibleTga(s)) return Format::Tga;
    return Format::Unknown;
}

// --- How far each format goes: the bytes the decoder will be given. ---

Failure pngExtent(Reader& r, std::size_t& extent) {
    ByteSource& s = r.source_;
    // 33 bytes hold the 8-byte signature and the whole IHDR chunk (length, type, 13 bytes of data,
    // CRC).
    if (!s.need(33)) return {r.shortfall()};
    if (be32(s, 8) != 13 || !startsWith(s, "IHDR", 12)) return {r.invalid("no header chunk")};
    const std::uint32_t width = be32(s, 16);
    const std::uint32_t height = be32(s, 20);
    if (Failure f{r.checkSize(width, height)}) return f;
    // The rows as stored, each with its filter byte: compressed data expands
    // at most 1032 times (deflate's limit), so less than that share of them
    // cannot hold the picture.
    static constexpr int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int colourType = s[25];
    // Bit depth times channels for the colour type. An unknown colour type gives 0 bits, so stored
    // is 0, the data check always passes, and the type is left to the decoder. Example: colour
    // type 2 at depth 8 is 24 bits; a row 100 wide stores 300 bytes plus its filter byte.
    const unsigned long long bits = static_cast<unsigned long long>(s[24]) * (colourType < 7 ? kChannels[colourType] : 0);
    const unsigned long long stored = height * (1 + (width * bits + 7) / 8);
    unsigned long long data = 0;
    std::size_t at = 8;
    // Walks chunks from after the signature through IEND and adds up the IDAT lengths. Each chunk
    // is 12 bytes of length, type and CRC plus its data, and need(at) makes each whole chunk
    // present, so extent ends after IEND's CRC.
    for (;;) {
        if (!s.need(at + 8)) return {r.shortfall()};
        const std::uint32_t length = be32(s, at);
        if (length > 0x7FFFFFFFu) return {r.invalid("a chunk longer than 2 GiB")};
        const bool end = std::memcmp(s.data() + at + 4, "IEND", 4) == 0;
        if (std::memcmp(s.data() + at + 4, "IDAT", 4) == 0) data += length;
        at += 12 + std::size_t{length};
        if (!s.need(at)) return {r.shortfall()};
        if (end) break;
    }
    // Example: 1000 x 1000 RGB at 8 bits stores 3,001,000 bytes, so IDAT data of 2,907 bytes or
    // fewer is reported as cut short.
    if (data * 1032 < stored) return {r.shortfall()};
    extent = at;
    return {};
}

// The most scans a JPEG may hold. Real progressive pictures hold about ten
// (libjpeg's own script), rarely a few dozen. Each scan is a pass over the
// blocks it codes: on the largest picture read, 7 ms for a scan of nothing
// but ends of blocks, 10 to 16 ms for one with data. A hundred stay within
// two seconds; the thousand some decoders allow would take ten or more.
constexpr int kMaxJpegScans = 100;

bool isStartOfFrame(std::uint8_t marker) {
    // The frame markers C0 to CF, without C4 (DHT), C8 (JPG) and CC (DAC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments from after SOI through EOI, and extent ends just after EOI. The size is
// checked at the first frame header, scans are counted, and their entropy-coded bytes are measured
// against the frame's units.
Failure jpegExtent(Reader& r, std::size_t& extent) {
    ByteSource& s = r.source_;
    std::size_t at = 2;
    bool sized = false;
    unsigned long long units = 0;  // of the frame
    unsigned long long coded = 0;  // entropy-coded bytes of all scans
    int scans = 0;
    for (;;) {
        if (!s.need(at + 2)) return {r.shortfall()};
        if (s[at] != 0xFF) return {r.invalid("bytes between segments")};
        const std::uint8_t marker = s[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            extent = at + 2;
            break;
        }
        // RST0 to RST7 and TEM stand alone, with no length field.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (!s.need(at + 4)) return {r.shortfall()};
        const std::uint32_t length = be16(s, at + 2);
        if (length < 2) return {r.invalid("a segment shorter than its length field")};
        if (!s.need(at + 2 + length)) return {r.shortfall()};
        if (marker == 0xF7 && !sized) return {r.unsupported("a JPEG-LS picture")};
        if (isStartOfFrame(marker) && !sized) {
            if (length < 8) return {r.invalid("a frame header cut short")};
            // The marker's low nibble names the coding process.
            const int kind = marker & 0x0F;
            if (kind == 3 || kind == 7 || kind == 11 || kind == 15) return {r.unsupported("a lossless JPEG")};
            if (kind == 5 || kind == 6 || kind == 13 || kind == 14) return {r.unsupported("a hierarchical JPEG")};
            const int precision = s[at + 4];
            if (precision == 12) return {r.unsupported("a JPEG of 12 bits a sample")};
            if (precision != 8) return {r.invalid("a JPEG frame of " + std::to_string(precision) + " bits a sample")};
            // Frame header layout: precision at +4, height at +5, width at +7, component count at
            // +9, then 3 bytes for each component with the sampling byte second. A height of 0
            // (left to a DNL segment) is refused by checkSize as holding no pixels.
            const std::uint32_t width = be16(s, at + 7);
            const std::uint32_t height = be16(s, at + 5);
            if (Failure f{r.checkSize(width, height)}) return f;
            sized = true;
            // The units of 8x8 blocks the sampling makes: every scan that
            // codes the picture's first coefficients takes at least a bit for each.
            const std::size_t components = s[at + 9];
            if (length < 8 + 3 * components) return {r.invalid("a frame header cut short")};
            std::uint32_t across = 1;
            std::uint32_t down = 1;
            for (std::size_t c = 0; c < components; ++c) {
                across = std::max<std::uint32_t>(across, s[at + 11 + 3 * c] >> 4);
                down = std::max<std::uint32_t>(down, s[at + 11 + 3 * c] & 15);
            }
            // The MCUs of the frame. Example: 1920 x 1080 with 2 x 2 sampling is 120 x 68 = 8160
            // units, so less than 1020 coded bytes is reported as cut short.
            units = static_cast<unsigned long long>((width + 8 * across - 1) / (8 * across)) *
                    ((height + 8 * down - 1) / (8 * down));
        }
        at += 2 + length;
        // Only SOS segments are followed by entropy-coded data.
        if (marker != 0xDA) continue;
        if (!sized) return {r.invalid("a scan before the frame header")};
        // Each scan of a progressive picture is a pass over all its blocks:
        // thousands of valid scans in a few hundred kilobytes would cost
        // minutes of work for nothing a picture needs.
        if (++scans > kMaxJpegScans) {
            return {r.unsupported("a progressive JPEG of more than " + std::to_string(kMaxJpegScans) + " scans")};
        }
        const std::size_t scanStart = at;
        // Entropy-coded data runs to the next marker that is neither a
        // stuffed zero, a restart nor a fill byte.
        for (;;) {
            // Once everything buffered has been searched, the next block is read; input that ends
            // inside a scan is cut short.
            if (at >= s.size() && !s.need(at + 1)) return {r.shortfall()};
            const void* found = std::memchr(s.data() + at, 0xFF, s.size() - at);
            if (found == nullptr) {
                at = s.size();
                continue;
            }
            at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - s.data());
            if (!s.need(at + 2)) return {r.shortfall()};
            const std::uint8_t next = s[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
            } else if (next == 0xFF) {
                // Only one byte is skipped, so the second 0xFF is examined as a marker start.
                at += 1;
            } else {
                break;
            }
        }
        // Restart markers and stuffed zeros are counted with the scan's data.
        coded += at - scanStart;
    }
    // A file that reaches EOI without a frame header is refused.
    if (!sized) return {r.invalid("no frame header")};
    // A small file declaring a huge picture would cost the decoder hundreds of
    // megabytes and seconds before it found the data missing.
    if (coded * 8 < units) return {r.shortfall()};
    return {};
}

// GIF sub-blocks from `at` through their empty terminator.
Failure skipSubBlocks(Reader& r, std::size_t& at) {
    // Each sub-block is a length byte and its data. Only the length byte is needed here; the
    // caller's next need covers the data that was skipped.
    for (;;) {
        if (!r.source_.need(at + 1)) return {r.shortfall()};
        const std::size_t length = r.source_[at];
        at += 1 + length;
        if (length == 0) return {};
    }
}

// Through the end of the first picture's data: the only frame decoded.
Failure gifExtent(Reader& r, std::size_t& extent) {
    ByteSource& s = r.source_;
    if (!s.need(13)) return {r.shortfall()};
    // The logical screen's size is checked, not the frame's own.
    if (Failure f{r.checkSize(le16(s, 6), le16(s, 8))}) return f;
    std::size_t at = 13;
    // Global colour table: 3 bytes for each of 2^(n+1) entries. Example: low bits 7 give 256
    // entries, 768 bytes.
    if (s[10] & 0x80) at += 3 * (std::size_t{2} << (s[10] & 7));
    for (;;) {
        if (!s.need(at + 1)) return {r.shortfall()};
        const std::uint8_t block = s[at];
        // Extension: its introducer and label are skipped, then its sub-blocks. 0x2C is an image
        // descriptor, and 0x3B a trailer met before any image.
        if (block == 0x21) {
            at += 2;
            if (Failure f = skipSubBlocks(r, at)) return f;
        } else if (block == 0x2C) {
            if (!s.need(at + 10)) return {r.shortfall()};
            const std::uint8_t flags = s[at + 9];
            at += 10;
            if (flags & 0x80) at += 3 * (std::size_t{2} << (flags & 7));
            at += 1;  // the code size
            if (Failure f = skipSubBlocks(r, at)) return f;
            if (!s.need(at)) return {r.shortfall()};
            extent = at;
            return {};
        } else if (block == 0x3B) {
            return {r.name_ + " holds no pixels"};
        } else {
            return {r.invalid("an unknown block")};
        }
    }
}

// The file header is 14 bytes. An info header of 12 bytes (OS/2 core) has 16-bit fields; one of 40
// or more has signed 32-bit width and height, bits at 28 and compression at 30.
Failure bmpExtent(Reader& r, std::size_t& extent) {
    ByteSource& s = r.source_;
    if (!s.need(26)) return {r.shortfall()};
    const std::uint32_t offset = le32(s, 10);
    const std::uint32_t headerSize = le32(s, 14);
    long long width = 0;
    long long height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (headerSize == 12) {
        width = le16(s, 18);
        height = le16(s, 20);
        bits = le16(s, 24);
    } else if (headerSize >= 40) {
        if (!s.need(34)) return {r.shortfall()};
        width = static_cast<std::int32_t>(le32(s, 18));
        height = static_cast<std::int32_t>(le32(s, 22));
        bits = le16(s, 28);
        compression = le32(s, 30);
    } else {
        return {r.invalid("an unknown BMP header")};
    }
    if (height < 0) height = -height;  // rows stored top-down
    if (Failure f{r.checkSize(width, height)}) return f;
    // Uncompressed and bit-field pictures; the reader takes no other kind.
    if (compression != 0 && compression != 3 && compression != 6) return {r.invalid("compressed BMP")};
    // Rows are padded to 4 bytes. Example: width 10 at 24 bits is 30 bytes, stored as 32.
    const unsigned long long rowBytes = (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
    // The end is at least past the headers, even when the offset puts the pixels earlier.
    const unsigned long long end =
        std::max<unsigned long long>(offset + rowBytes * static_cast<unsigned long long>(height), 14 + headerSize);
    if (end > kMaxInputBytes) {
        // need then sets tooLong or cutShort, so shortfall words the refusal correctly.
        s.need(kMaxInputBytes + 1);  // refused as too long, or as cut short when the file is smaller
        return {r.shortfall()};
    }
    if (!s.need(static_cast<std::size_t>(end))) return {r.shortfall()};
    extent = static_cast<std::size_t>(end);
    return {};
}

// Relies on sniff having held the 18-byte header that plausibleTga checked: ID length at 0, map
// length at 5, entry size at 7, width at 12, height at 14.
Failure tgaExtent(Reader& r, std::size_t& extent) {
    ByteSource& s = r.source_;
    const long long width = le16(s, 12);
    const long long height = le16(s, 14);
    if (Failure f{r.checkSize(width, height)}) return f;
    const std::size_t pixelBytes = (s[16] + 7) / 8;
    std::size_t at = 18 + s[0];
    if (s[1] == 1) at += le16(s, 5) * std::size_t{(s[7] + 7u) / 8};
    const std::size_t pixels = static_cast<std::size_t>(width * height);
    // Types below 8 are uncompressed; 9 to 11 are run-length.
    if (s[2] < 8) {
        at += pixels * pixelBytes;
    } else {
        for (std::size_t done = 0; done < pixels;) {  // run-length packets
            if (!s.need(at + 1)) return {r.shortfall()};
            const std::uint8_t head = s[at];
            const std::size_t count = (head & 0x7F) + 1u;
            // A run packet holds one pixel repeated count times, a raw packet count pixels, with
            // count from 1 to 128. A last packet may pass the pixel count, which only ends the
            // loop.
            at += 1 + (head & 0x80 ? pixelBytes : count * pixelBytes);
            done += count;
        }
    }
    if (!s.need(at)) return {r.shortfall()};
    extent = at;
    return {};
}

// --- PNM: binary grey and colour through the reader, the rest here. ---

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whitespace and comments before the next token; false at the end.
bool skipSpace(ByteSource& s, std::size_t& at) {
    // Comments run to the end of the line. False means the input ended.
    for (;;) {
        if (!s.need(at + 1)) return false;
        if (s[at] == '#') {
            while (s.need(at + 1) && s[at] != '\n' && s[at] != '\r') ++at;
        } else if (isSpace(s[at])) {
            ++at;
        } else {
            return true;
        }
    }
}

// A decimal number of at most `limit`; -1 when there is none or it is larger.
long long number(ByteSource& s, std::size_t& at, long long limit) {
    // The limit is tested after each digit, so a long run of digits cannot overflow. Example: with
    // limit 255, "300" gives -1.
    if (!skipSpace(s, at) || s[at] < '0' || s[at] > '9') return -1;
    long long value = 0;
    while (s.need(at + 1) && s[at] >= '0' && s[at] <= '9') {
        value = value * 10 + (s[at] - '0');
        if (value > limit) return -1;
        ++at;
    }
    return value;
}

struct PnmHeader {
    int kind = 0;  // 1 to 6
    long long width = 0;
    long long height = 0;
    long long maxValue = 1;
    std::size_t dataStart = 0;
};

Failure pnmHeader(Reader& r, PnmHeader& h) {
    ByteSource& s = r.source_;
    h.kind = s[1] - '0';
    std::size_t at = 2;
    const auto field = [&](long long& value, long long limit) {
        value = number(s, at, limit);
        return value >= 0;
    };
    // A missing number is a shortfall when reading stopped early, and invalid otherwise.
    if (!field(h.width, INT_MAX) || !field(h.height, INT_MAX)) {
        return {s.readError != 0 || s.cutShort ? r.shortfall() : r.invalid("a PNM header without its size")};
    }
    if (Failure f{r.checkSize(h.width, h.height)}) return f;
    // P1 and P4 bitmaps have no largest value, so maxValue stays 1.
    if (h.kind != 1 && h.kind != 4) {
        if (!field(h.maxValue, 65535) || h.maxValue == 0) {
            return {s.cutShort ? r.shortfall() : r.invalid("a PNM header without a valid largest value")};
        }
    }
    // Raw samples start after exactly one whitespace byte.
    if (!s.need(at + 1)) return {r.shortfall()};
    if (!isSpace(s[at])) return {r.invalid("no space after the PNM header")};
    h.dataStart = at + 1;
    return {};
}

// Plain PNM (P1 to P3) and raw bitmaps (P4) as RGB.
Failure decodeOwnPnm(Reader& r, const PnmHeader& h, std::vector<std::uint8_t>& rgb) {
    ByteSource& s = r.source_;
    const std::size_t pixels = static_cast<std::size_t>(h.width * h.height);
    const int channels = h.kind == 3 ? 3 : 1;
    const std::size_t samples = pixels * static_cast<std::size_t>(channels);
    std::size_t at = h.dataStart;
    // The fewest bytes the samples can take, there before anything is set aside.
    const std::size_t rowBytes = static_cast<std::size_t>((h.width + 7) / 8);
    // P4 rows are packed to whole bytes. P1 digits may touch. Other plain samples need a digit
    // each and a separator between them: P3 at 2 x 2 is 12 samples, so at least 23 bytes. This
    // check comes before the resize, so a small file declaring a large size allocates nothing.
    const std::size_t least = h.kind == 4   ? rowBytes * static_cast<std::size_t>(h.height)
                              : h.kind == 1 ? samples
                                            : 2 * samples - 1;
    if (!s.need(at + least)) return {r.shortfall()};
    rgb.resize(pixels * 3);
    if (h.kind == 4) {
        for (long long y = 0; y < h.height; ++y) {
            for (long long x = 0; x < h.width; ++x) {
                const bool black = (s[at + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] >>
                                    (7 - x % 8)) & 1;
                std::memset(&rgb[3 * static_cast<std::size_t>(y * h.width + x)], black ? 0 : 255, 3);
            }
        }
        return {};
    }
    // dataStart - 1 is the single whitespace byte; plain formats allow more whitespace and
    // comments, so skipping starts again from there.
    at = h.dataStart - 1;  // plain samples may follow any whitespace
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < channels; ++c) {
            long long value;
            if (h.kind == 1) {  // single digits, spaces optional
                if (!skipSpace(s, at)) return {r.shortfall()};
                if (s[at] != '0' && s[at] != '1') return {r.invalid("a bitmap sample other than 0 or 1")};
                // In PBM, 1 is black.
                value = s[at++] == '1' ? 0 : 255;
            } else {
                if (!skipSpace(s, at)) return {r.shortfall()};
                if (s[at] < '0' || s[at] > '9') return {r.invalid("a sample that is not a number")};
                value = number(s, at, h.maxValue);
                if (value < 0) {
                    return {s.cutShort || s.readError != 0 ? r.shortfall()
                                                            : r.invalid("a sample above the largest value")};
                }
                // Scales to 0..255 with rounding. Example: maxValue 15 and value 7 give (1785 + 7)
                // / 15 = 119.
                value = (value * 255 + h.maxValue / 2) / h.maxValue;
            }
            // A grey sample fills all three channels; a colour sample fills only channel c.
            for (int k = channels == 1 ? 0 : c; k < (channels == 1 ? 3 : c + 1); ++k) {
                rgb[3 * i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return {};
}

// Binary grey and colour PNM, 8 or 16 bits a sample.
Failure decodeRawPnm(Reader& r, const PnmHeader& h, std::vector<std::uint8_t>& rgb) {
    // decode has already needed the whole extent, so p stays within the buffer. 16-bit samples are
    // big-endian.
    const ByteSource& s = r.source_;
    const std::size_t pixels = static_cast<std::size_t>(h.width * h.height);
    const int channels = h.kind == 6 ? 3 : 1;
    const std::size_t sampleBytes = h.maxValue > 255 ? 2 : 1;
    rgb.resize(pixels * 3);
    const std::uint8_t* p = s.data() + h.dataStart;
    for (std::size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < channels; ++c) {
            long long value = sampleBytes == 2 ? (p[0] << 8 | p[1]) : p[0];
            p += sampleBytes;
            if (value > h.maxValue) return {r.name_ + " is damaged: a sample above the largest value"};
            value = (value * 255 + h.maxValue / 2) / h.maxValue;
            for (int k = channels == 1 ? 0 : c; k < (channels == 1 ? 3 : c + 1); ++k) {
                rgb[3 * i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return {};
}

// --- Decoding. ---

detail::Samples fromRgb(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // Every pixel is opaque; the pixel count is rgb.size() / 3.
    detail::Samples d;
    d.width = width;
    d.height = height;
    d.rgba.resize(rgb.size() / 3 * 4);
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
        d.rgba[j] = rgb[i];
        d.rgba[j + 1] = rgb[i + 1];
        d.rgba[j + 2] = rgb[i + 2];
        d.rgba[j + 3] = 255;
    }
    return d;
}

// Two passes. The first finds each format's extent and checks its size, reading only that far, and
// decodes PNM itself. The second hands the bytes to the decoders.
Failure decode(Reader& r, const ReadHints& hints, Picture& picture) {
    ByteSource& s = r.source_;
    const Format format = sniff(s);
    // prefetch ignores a failed read, so it is reported here.
    if (s.readError != 0) return {r.shortfall()};
    const detail::Reasons reasons(r.name_);
    std::size_t extent = 0;
    Failure f;
    detail::Samples samples;
    switch (format) {
        case Format::Png: f = pngExtent(r, extent); break;
        case Format::Jpeg: f = jpegExtent(r, extent); break;
        case Format::Gif: f = gifExtent(r, extent); break;
        case Format::Bmp: f = bmpExtent(r, extent); break;
        case Format::Tga: f = tgaExtent(r, extent); break;
        case Format::Pnm: {
            PnmHeader header;
            if ((f = pnmHeader(r, header))) return f;
            std::vector<std::uint8_t> rgb;
            if (header.kind == 5 || header.kind == 6) {
                const std::size_t sampleBytes = header.maxValue > 255 ? 2 : 1;
                extent = header.dataStart + static_cast<std::size_t>(header.width * header.height) *
                                                (header.kind == 6 ? 3 : 1) * sampleBytes;
                if (!s.need(extent)) return {r.shortfall()};
                if ((f = decodeRawPnm(r, header, rgb))) return f;
            } else if ((f = decodeOwnPnm(r, header, rgb))) {
                return f;
            }
            detail::composeSamples(fromRgb(static_cast<int>(header.width), static_cast<int>(header.height), rgb), hints.background,
                    picture);
            return {};
        }
        case Format::WebP: {
            if (!s.need(12)) return {r.shortfall()};
            const std::uint32_t riffSize = le32(s, 4);
            // The RIFF size plus its 8-byte header, padded to an even length. Example: riffSize
            // 1001 gives extent 1010.
            extent = 8 + std::size_t{riffSize} + (riffSize & 1);
            // The size in the first chunk, before the rest is read.
            s.prefetch(std::min<std::size_t>(extent, 64));
            int width = 0;
            int height = 0;
            // When WebPGetInfo cannot tell the size from what is held, the check is left to the
            // decoder.
            if (WebPGetInfo(s.data(), std::min(s.size(), extent), &width, &height) != 0) {
                if (Failure size{r.checkSize(width, height)}) return size;
            }
            if (!s.need(extent)) return {r.shortfall()};
            break;
        }
        case Format::Tiff:
            // The directory may lie anywhere in the file: it is read whole.
            if (!s.readAll()) return {r.shortfall()};
            extent = s.size();
            break;
        case Format::Unknown:
            if (s.size() == 0) return {r.name_ + " is empty"};
            return {r.invalid("not a format tfxconv reads (PNG, JPEG, GIF, BMP, TGA, PNM, WebP, TIFF)")};
    }
    if (f) return f;
    // The pointer is taken only after every need, because need can resize the buffer and move it.
    const std::uint8_t* data = s.data();
    switch (format) {
        case Format::Png: f = detail::decodePng(reasons, data, extent, hints, samples); break;
        case Format::Jpeg: f = detail::decodeJpeg(reasons, data, extent, hints, samples); break;
        case Format::Gif: f = detail::decodeGif(reasons, data, extent, samples); break;
        case Format::Bmp: f = detail::decodeBmp(reasons, data, extent, samples); break;
        case Format::Tga: f = detail::decodeTga(reasons, data, extent, samples); break;
        case Format::WebP: f = detail::decodeWebP(reasons, data, extent, hints, samples); break;
        case Format::Tiff: f = detail::decodeTiff(reasons, data, extent, samples); break;
        default: break;
    }
    if (f) return f;
    detail::composeSamples(samples, hints.background, picture);
    return {};
}

// The first frame header's size in a JPEG held whole in memory.
bool jpegDeclaredSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    // Walks segments until the first frame header. It stops at SOS, a byte that does not start a
    // marker, or a length below 2, and reads nothing beyond data.
    std::size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
        // at + 9 <= size keeps the height and width bytes inside data.
        if (isStartOfFrame(marker) && length >= 7 && at + 9 <= size) {
            height = data[at + 5] << 8 | data[at + 6];
            width = data[at + 7] << 8 | data[at + 8];
            return true;
        }
        if (marker == 0xDA || length < 2) return false;
        at += 2 + length;
    }
    return false;
}

}  // namespace

// Lays the samples over the background; keeps their alpha when any is not opaque.
void detail::composeSamples(const Samples& d, Pixel background, Picture& picture) {
    // alpha stays empty while every pixel is opaque. At the first pixel that is not, it is filled
    // with 255 for all pixels. Red is the low byte of a Pixel.
    picture.width = d.width;
    picture.height = d.height;
    const std::size_t count = static_cast<std::size_t>(d.width) * d.height;
    picture.pixels.resize(count);
    picture.alpha.clear();
    const std::uint8_t* p = d.rgba.data();
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        const unsigned a = p[3];
        if (a == 255) {
            picture.pixels[i] = static_cast<Pixel>(p[0]) | static_cast<Pixel>(p[1]) << 8 | static_cast<Pixel>(p[2]) << 16;
            continue;
        }
        if (picture.alpha.empty()) picture.alpha.assign(count, 255);
        picture.alpha[i] = static_cast<std::uint8_t>(a);
        Pixel out = 0;
        for (int c = 0; c < 3; ++c) {
            const unsigned value = p[c];
            const unsigned under = (background >> (8 * c)) & 0xFF;
            // Example, not premultiplied: value 200, alpha 128, background 0 give (25600 + 127) /
            // 255 = 100. Premultiplied colour adds the background's share, capped at 255.
            const unsigned mixed = d.premultiplied ? std::min(255u, value + (under * (255 - a) + 127) / 255)
                                                   : (value * a + under * (255 - a) + 127) / 255;
            out |= static_cast<Pixel>(mixed) << (8 * c);
        }
        picture.pixels[i] = out;
    }
}

detail::Failure detail::Reasons::checkSize(long long width, long long height) const {
    // Zero and negative sizes come first; then each side against kMaxSide, then the whole through
    // tooLarge.
    if (width < 1 || height < 1) return {name_ + " holds no pixels"};
    if (width > kMaxSide || height > kMaxSide || tooLarge(static_cast<int>(width), static_cast<int>(height))) {
        return {name_ + " is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                " pixels; at most " + std::to_string(kMaxSide) + " per side and " + std::to_string(kMaxPixels) +
                " in all)"};
    }
    return {};
}

// The callback may ask for any size; the result is clamped to [1, own]. Example: for a picture
// 4000 wide, 800 stays 800, 5000 gives 4000 and 0 gives 1.
void detail::neededSize(const ReadHints& hints, int width, int height, int& needWidth, int& needHeight) {
    needWidth = width;
    needHeight = height;
    if (hints.neededSize) hints.neededSize(width, height, needWidth, needHeight);
    needWidth = std::clamp(needWidth, 1, width);
    needHeight = std::clamp(needHeight, 1, height);
}

// Reads only the header's size for a picture held in memory, with no limits applied. sniff needs a
// ByteSource, and over memory prefetch never reads.
bool declaredSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    width = 0;
    height = 0;
    ByteSource source(data, size);
    source.prefetch(18);
    const auto u16le = [&](std::size_t at) { return static_cast<int>(data[at] | data[at + 1] << 8); };
    const auto u32be = [&](std::size_t at) {
        return static_cast<long long>(std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                                      std::uint32_t{data[at + 2]} << 8 | data[at + 3]);
    };
    // Negative values, such as a top-down BMP's height, become positive, and any value above
    // INT_MAX is capped.
    const auto clamp = [](long long v) { return static_cast<int>(std::min<long long>(std::llabs(v), INT_MAX)); };
    switch (sniff(source)) {
        case Format::Png:
            if (size < 24) return false;
            width = clamp(u32be(16));
            height = clamp(u32be(20));
            return true;
        case Format::Jpeg: return jpegDeclaredSize(data, size, width, height);
        case Format::Gif:
            if (size < 10) return false;
            width = u16le(6);
            height = u16le(8);
            return true;
        case Format::Bmp:
            if (size < 26) return false;
            if (u16le(14) == 12) {
                width = u16le(18);
                height = u16le(20);
            } else {
                width = clamp(static_cast<std::int32_t>(u16le(18) | u16le(20) << 16));
                height = clamp(static_cast<std::int32_t>(u16le(22) | (size >= 26 ? u16le(24) << 16 : 0)));
            }
            return true;
        case Format::Tga:
            // sniff returns Tga only when 18 or more bytes are held, so offsets 12 to 15 exist.
            width = u16le(12);
            height = u16le(14);
            return true;
        case Format::Pnm: {
            std::size_t at = 2;
            const long long w = number(source, at, INT_MAX);
            const long long h = number(source, at, INT_MAX);
            width = static_cast<int>(w);
            height = static_cast<int>(h);
            // number returns -1 for a missing or oversized field.
            return w >= 0 && h >= 0;
        }
        case Format::WebP: return WebPGetInfo(data, size, &width, &height) != 0;
        case Format::Tiff: return detail::tiffDeclaredSize(data, size, width, height);
        case Format::Unknown: return false;
    }
    return false;
}

// Any stage's bad_alloc becomes a failure, and picture is reset so that no partial result remains.
// error is empty on success.
bool readPicture(ByteSource& source, const std::string& name, const ReadHints& hints, Picture& picture,
                 std::string& error) {
    Reader reader(source, name);
    Failure failure;
    try {
        failure = decode(reader, hints, picture);
    } catch (const std::bad_alloc&) {
        // Its size was checked: it is the memory this machine, or the limit
        // set on the process, leaves free that falls short.
        picture = Picture();
        failure = detail::Reasons(name).outOfMemory();
    }
    error = failure.text;
    return !failure;
}

// Default hints with only the background set.
bool readPicture(ByteSource& source, const std::string& name, Pixel background, Picture& picture,
                 std::string& error) {
    ReadHints hints;
    hints.background = background;
    return readPicture(source, name, hints, picture, error);
}

}  // namespace tfxconv
