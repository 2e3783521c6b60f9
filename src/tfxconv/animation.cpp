/*
 * Opens animated GIF, APNG and animated WebP input as Animation objects that compose each frame
 * onto a straight-alpha RGBA canvas. openAnimation probes the leading bytes, walks the GIF blocks
 * or PNG chunks to count frames and plays and to find truncation or damage, then builds the
 * matching class and calls its open(). Each next() first undoes the previous frame as its disposal
 * asks, then reads the next frame into canvas_ and delayMs_; restart() goes back to the first
 * frame. The GIF and PNG classes keep pointers into the ByteSource's bytes, so those bytes must
 * outlive the animation.
 */
#include "tfxconv/animation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <webp/demux.h>

namespace tfxconv {

namespace {

using detail::Failure;
using detail::Reasons;
using detail::Samples;

// Big-endian reads serve PNG, little-endian ones serve GIF and the RIFF/WebP headers.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t{p[1]} << 8 | p[0]; }
// Reads the 24-bit fields of the WebP VP8X header, where the canvas size is stored.
std::uint32_t le24(const std::uint8_t* p) { return std::uint32_t{p[2]} << 16 | le16(p); }
// Appends v most significant byte first, as PNG lengths and CRCs are stored.
void putBe32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
}

// A frame's rectangle on the canvas, cut to it.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// Works in long long so that left + width cannot overflow for 32-bit APNG offsets; on a 100-wide
// canvas, left 90 and width 30 give 90..100, and left 150 gives the empty 100..100.
Rect clipped(long long left, long long top, long long width, long long height, const Samples& canvas) {
    Rect r;
    r.left = static_cast<int>(std::clamp<long long>(left, 0, canvas.width));
    r.top = static_cast<int>(std::clamp<long long>(top, 0, canvas.height));
    r.right = static_cast<int>(std::clamp<long long>(left + width, 0, canvas.width));
    r.bottom = static_cast<int>(std::clamp<long long>(top + height, 0, canvas.height));
    return r;
}

// What is done with a frame's rectangle once the frame has been shown.
enum class Disposal { Keep, Clear, Previous };

// The disposal both GIF and APNG share: the rectangle cleared, or put back
// as it was before the frame (kept in `saved`).
class Disposer {
public:
    // Called before a frame is drawn on `canvas` in `rect`.
    void before(Samples& canvas, Rect rect, Disposal disposal) {
        // The rectangle and disposal are recorded for every frame so that after() knows what to
        // undo; only Previous copies pixels, rowBytes per row.
        rect_ = rect;
        disposal_ = disposal;
        if (disposal != Disposal::Previous || rect.empty()) return;
        const std::size_t rowBytes = static_cast<std::size_t>(rect.right - rect.left) * 4;
        saved_.resize(rowBytes * static_cast<std::size_t>(rect.bottom - rect.top));
        for (int y = rect.top; y < rect.bottom; ++y) {
            std::memcpy(&saved_[static_cast<std::size_t>(y - rect.top) * rowBytes], at(canvas, rect.left, y), rowBytes);
        }
    }
    // Called before the next frame is drawn, and forgets the frame.
    void after(Samples& canvas) {
        // Clear zeroes the rectangle to transparent black, and Previous copies back the rows saved
        // by before(); the reset below makes a second call do nothing.
        if (!rect_.empty() && disposal_ != Disposal::Keep) {
            const std::size_t rowBytes = static_cast<std::size_t>(rect_.right - rect_.left) * 4;
            for (int y = rect_.top; y < rect_.bottom; ++y) {
                if (disposal_ == Disposal::Clear) {
                    std::memset(at(canvas, rect_.left, y), 0, rowBytes);
                } else {
                    std::memcpy(at(canvas, rect_.left, y), &saved_[static_cast<std::size_t>(y - rect_.top) * rowBytes],
                                rowBytes);
                }
            }
        }
        rect_ = {};
        disposal_ = Disposal::Keep;
        saved_.clear();
    }

    // Byte address of pixel (x, y) in rows of canvas.width pixels of 4 bytes, computed in size_t
    // so large canvases do not overflow int.
    static std::uint8_t* at(Samples& canvas, int x, int y) {
        return &canvas.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width) +
                             static_cast<std::size_t>(x)) * 4];
    }

private:
    Rect rect_;
    Disposal disposal_ = Disposal::Keep;
    std::vector<std::uint8_t> saved_;
};

// Every byte is zero: a transparent canvas in straight alpha.
void clearCanvas(Samples& canvas, int width, int height) {
    canvas.width = width;
    canvas.height = height;
    canvas.premultiplied = false;
    canvas.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

// --- GIF ---

struct GifWalk {
    // Counts image descriptors seen; the probe stops counting at 2.
    int images = 0;
    int plays = 1;  // without a loop block the file is played once
    int width = 0;  // of the first frame, for a screen of no size
    int height = 0;
    // Set when the input ends inside a block, or on a read error or oversized input.
    bool cutShort = false;
    bool damaged = false;
};

// The blocks of a GIF from the front, without decoding: how many frames, how
// many plays. Stops at the second frame when `enough` says so.
GifWalk walkGif(ByteSource& s, bool toTheEnd) {
    // need() records every shortfall in cutShort, so a caller can tell a truncated file from a
    // damaged one.
    GifWalk walk;
    const auto need = [&](std::size_t n) {
        if (s.need(n)) return true;
        walk.cutShort = true;
        return false;
    };
    // The 6-byte signature plus the 7-byte logical screen descriptor.
    if (!need(13)) return walk;
    std::size_t at = 13;
    // The global colour table flag is bit 0x80 of the packed byte, and the size field n gives 3 *
    // 2^(n+1) bytes; n = 7 gives 768.
    if (s[10] & 0x80) at += 3 * (std::size_t{2} << (s[10] & 7));
    // Data sub-blocks are a length byte followed by that many bytes, and a zero length ends the
    // chain; on return, at is just past the terminator.
    const auto skipSubBlocks = [&]() {
        for (;;) {
            if (!need(at + 1)) return false;
            const std::size_t length = s[at];
            at += 1 + length;
            if (length == 0) return true;
        }
    };
    for (;;) {
        // An end of input after whole blocks is not truncation unless it came from a read error or
        // the size limit.
        if (!s.need(at + 1)) {
            // The trailer left out after whole blocks is forgiven, as viewers do.
            walk.cutShort = s.readError != 0 || s.tooLong;
            return walk;
        }
        const std::uint8_t block = s[at];
        // 0x3B is the trailer, 0x21 an extension and 0x2C an image descriptor; any other byte here
        // means the structure is lost.
        if (block == 0x3B) return walk;
        if (block == 0x21) {
            if (!need(at + 2)) return walk;
            const std::uint8_t label = s[at + 1];
            at += 2;
            // NETSCAPE2.0: sub-block 1 holds the loop count, 0 for ever;
            // a count of n repeats the animation n times after the first.
            if (label == 0xFF && need(at + 12) && s[at] == 11 && std::memcmp(s.data() + at + 1, "NETSCAPE2.0", 11) == 0) {
                const std::size_t sub = at + 12;
                // The loop sub-block needs at least 3 bytes with id 1; a count of 2 gives 3 plays,
                // and 0 gives 0, which means for ever.
                if (need(sub + 4) && s[sub] >= 3 && s[sub + 1] == 1) {
                    const int count = static_cast<int>(le16(s.data() + sub + 2));
                    walk.plays = count == 0 ? 0 : count + 1;
                }
            }
            // need(at + 12) above may have failed and set cutShort without returning.
            if (walk.cutShort || !skipSubBlocks()) return walk;
        } else if (block == 0x2C) {
            // Without toTheEnd, a second image is all the probe needs to know.
            if (++walk.images == 2 && !toTheEnd) return walk;
            if (!need(at + 10)) return walk;
            if (walk.images == 1) {
                // The descriptor holds left at offset 1, top at 3, width at 5, height at 7 and the
                // packed flags at 9.
                walk.width = static_cast<int>(le16(s.data() + at + 5));
                walk.height = static_cast<int>(le16(s.data() + at + 7));
            }
            const std::uint8_t flags = s[at + 9];
            at += 10;
            // A local colour table, sized like the global one, precedes the LZW code size byte.
            if (flags & 0x80) at += 3 * (std::size_t{2} << (flags & 7));
            at += 1;  // the code size
            if (!skipSubBlocks()) return walk;
        } else {
            walk.damaged = true;
            return walk;
        }
    }
}

// UserData is file_: the data pointer, then the read offset and total size; at most the remaining
// bytes are copied, a negative length copies none, and the count returned tells giflib how much it
// got.
int gifRead(GifFileType* gif, GifByteType* buffer, int length) {
    auto* file = static_cast<std::pair<const std::uint8_t*, std::pair<std::size_t, std::size_t>>*>(gif->UserData);
    std::size_t& at = file->second.first;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), file->second.second - at);
    std::memcpy(buffer, file->first + at, n);
    at += n;
    return static_cast<int>(n);
}

// Decodes one frame per next() through giflib, streaming from the start; restart() closes the
// decoder and opens it again.
class GifAnimation final : public Animation {
public:
    GifAnimation(const std::uint8_t* data, std::size_t size, const std::string& name, const GifWalk& walk)
        : file_{data, {0, size}}, name_(name) {
        frameCount_ = walk.images;
        plays_ = walk.plays;
    }
    ~GifAnimation() override { close(); }

    Failure open(const GifWalk& walk) {
        const Reasons r(name_);
        int error = 0;
        // Rewinds the read offset, because restart() reopens on the same bytes.
        file_.second.first = 0;
        gif_ = DGifOpen(&file_, gifRead, &error);
        if (gif_ == nullptr) return failure(error);
        // A logical screen of size 0 falls back to the first frame's size found by the walk.
        const int width = gif_->SWidth > 0 ? gif_->SWidth : walk.width;
        const int height = gif_->SHeight > 0 ? gif_->SHeight : walk.height;
        if (Failure f = r.checkSize(width, height)) return f;
        clearCanvas(canvas_, width, height);
        disposer_ = {};
        return {};
    }

    // Returns false both at the end, with empty error text, and on failure, with the reason.
    bool next(std::string& error) override {
        const Failure f = step();
        error = f.text;
        return !f && !ended_;
    }

    void restart() override {
        close();
        ended_ = false;
        GifWalk walk;
        // Passing the current canvas size keeps the zero-screen fallback working on reopen; if
        // reopening fails, gif_ stays null and the next step reports that it cannot be read again.
        walk.width = canvas_.width;
        walk.height = canvas_.height;
        (void)open(walk);
    }

private:
    void close() {
        if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
        gif_ = nullptr;
    }

    // Short reads map to a truncated input, allocation failure to out of memory, and any other
    // code to damage with giflib's text.
    Failure failure(int code) const {
        const Reasons r(name_);
        if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON) return r.cutShort();
        if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return r.outOfMemory();
        const char* text = GifErrorString(code);
        return r.damaged(text != nullptr ? text : "unknown error");
    }

    Failure step() {
        const Reasons r(name_);
        if (gif_ == nullptr) return r.damaged("cannot be read again");
        // The previous frame's disposal must be applied before this frame's records are read.
        disposer_.after(canvas_);
        int transparent = NO_TRANSPARENT_COLOR;
        Disposal disposal = Disposal::Keep;
        delayMs_ = 0;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
                // Whole frames without the trailer end the animation, as the walk allowed.
                if (gif_->Error == D_GIF_ERR_READ_FAILED && file_.second.first == file_.second.second) {
                    ended_ = true;
                    return {};
                }
                return failure(gif_->Error);
            }
            if (type == TERMINATE_RECORD_TYPE) {
                ended_ = true;
                return {};
            }
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return failure(gif_->Error);
                // block[0] is the sub-block length, and a graphic control block holds 4 bytes; its
                // values apply to the image that follows.
                if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                    GraphicsControlBlock control;
                    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                        transparent = control.TransparentColor;
                        // GIF delays are in hundredths of a second: 5 gives 50 ms.
                        delayMs_ = control.DelayTime * 10;
                        disposal = control.DisposalMode == DISPOSE_BACKGROUND ? Disposal::Clear
                                   : control.DisposalMode == DISPOSE_PREVIOUS ? Disposal::Previous
                                                                              : Disposal::Keep;
                    }
                }
                // The rest of the extension's sub-blocks must be read before giflib can return the
                // next record.
                while (block != nullptr) {
                    if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return failure(gif_->Error);
                }
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif_) == GIF_ERROR) return failure(gif_->Error);
            return draw(transparent, disposal);
        }
    }

    // The frame size is checked before clipping, and the disposal state is recorded before
    // drawGifFrame overwrites the rectangle.
    Failure draw(int transparent, Disposal disposal) {
        const Reasons r(name_);
        const GifImageDesc& frame = gif_->Image;
        if (Failure f = r.checkSize(frame.Width, frame.Height)) return f;
        // A frame that reaches outside the canvas is cut to it.
        const Rect rect = clipped(frame.Left, frame.Top, frame.Width, frame.Height, canvas_);
        disposer_.before(canvas_, rect, disposal);
        return detail::drawGifFrame(r, gif_, transparent, rect.left, rect.top, rect.right, rect.bottom, canvas_);
    }

    std::pair<const std::uint8_t*, std::pair<std::size_t, std::size_t>> file_;
    std::string name_;
    GifFileType* gif_ = nullptr;
    Disposer disposer_;
    bool ended_ = false;
};

// --- APNG ---

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    // The CRC-32 table with the reflected polynomial used by PNG, built once on first use; passing
    // an earlier result as crc continues the checksum over more bytes.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A PNG chunk is its length, type, data, and a CRC over type and data; start marks where the type
// begins.
void appendChunk(std::string& out, const char* type, const std::uint8_t* data, std::size_t size) {
    putBe32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    putBe32(out, crc32(reinterpret_cast<const std::uint8_t*>(out.data() + start), size + 4));
}

// The type follows the 4-byte length.
bool chunkIs(const std::uint8_t* chunk, const char* type) { return std::memcmp(chunk + 4, type, 4) == 0; }

struct PngWalk {
    bool animated = false;  // an acTL of more than one frame before the first IDAT
    int frames = 0;
    int plays = 0;
    bool cutShort = false;
    std::string damage;
};

// The chunks of a PNG from the front: through the first IDAT, or (toTheEnd)
// through IEND, every chunk checked to lie inside the input.
PngWalk walkPng(ByteSource& s, bool toTheEnd) {
    // at = 8 skips the signature, which the probe already matched.
    PngWalk walk;
    std::size_t at = 8;
    int controls = 0;
    for (;;) {
        // The chunk's length and type must be present before they are read.
        if (!s.need(at + 8)) {
            walk.cutShort = true;
            return walk;
        }
        const std::uint32_t length = be32(s.data() + at);
        // PNG limits chunk lengths to 2^31 - 1.
        if (length > 0x7FFFFFFFu) {
            walk.damage = "a chunk longer than 2 GiB";
            return walk;
        }
        // The length counts only the data, so 12 covers length, type and CRC.
        if (!s.need(at + 12 + std::size_t{length})) {
            walk.cutShort = true;
            return walk;
        }
        const std::uint8_t* chunk = s.data() + at;
        // Only an acTL before any fcTL is taken; counts are capped at 2^30 to fit an int.
        if (chunkIs(chunk, "acTL") && length >= 8 && controls == 0) {
            walk.frames = static_cast<int>(std::min<std::uint32_t>(be32(chunk + 8), 1u << 30));
            walk.plays = static_cast<int>(std::min<std::uint32_t>(be32(chunk + 12), 1u << 30));
            walk.animated = walk.frames > 1;
        }
        if (chunkIs(chunk, "fcTL")) ++controls;
        if (chunkIs(chunk, "IDAT") && !toTheEnd) return walk;
        if (chunkIs(chunk, "IEND")) break;
        at += 12 + std::size_t{length};
    }
    // The frames that are there: a file may declare more than it holds.
    walk.frames = std::min(walk.frames, controls);
    return walk;
}

// Rebuilds each frame as a standalone PNG from IHDR, the shared PLTE/tRNS and the frame's data,
// decodes it with detail::decodePng and composes it onto the canvas.
class PngAnimation final : public Animation {
public:
    PngAnimation(const std::uint8_t* data, std::size_t size, const std::string& name, const PngWalk& walk)
        : data_(data), size_(size), name_(name) {
        frameCount_ = walk.frames;
        plays_ = walk.plays;
    }

    Failure open() {
        const Reasons r(name_);
        // 33 bytes are the signature plus a 25-byte IHDR chunk; IHDR must come first with length
        // 13, and its width and height sit at bytes 16 and 20.
        if (size_ < 33 || be32(data_ + 8) != 13 || !chunkIs(data_ + 8, "IHDR")) return r.invalid("no header chunk");
        std::memcpy(header_.data(), data_ + 16, 13);
        if (Failure f = r.checkSize(be32(data_ + 16), be32(data_ + 20))) return f;
        clearCanvas(canvas_, static_cast<int>(be32(data_ + 16)), static_cast<int>(be32(data_ + 20)));
        // The chunks every frame's picture needs: its palette and transparency.
        for (std::size_t at = 8; at + 12 <= size_;) {
            const std::uint8_t* chunk = data_ + at;
            const std::size_t length = be32(chunk);
            if (chunkIs(chunk, "IDAT") || chunkIs(chunk, "fcTL")) break;
            if (chunkIs(chunk, "PLTE") || chunkIs(chunk, "tRNS")) shared_.append(reinterpret_cast<const char*>(chunk), 12 + length);
            at += 12 + length;
        }
        restart();
        return {};
    }

    void restart() override {
        // 8 is the first chunk after the signature; the disposer is reset with the canvas.
        at_ = 8;
        shown_ = 0;
        clearCanvas(canvas_, canvas_.width, canvas_.height);
        disposer_ = {};
    }

    bool next(std::string& error) override {
        const Failure f = step();
        error = f.text;
        return !f && !ended_;
    }

private:
    std::uint32_t lengthAt(std::size_t at) const { return be32(data_ + at); }

    Failure step() {
        const Reasons r(name_);
        ended_ = false;
        disposer_.after(canvas_);
        // Stops at the count taken from acTL and capped by the number of fcTL chunks found.
        if (shown_ >= frameCount_) {
            ended_ = true;
            return {};
        }
        // The next frame control; the walk made sure every chunk lies inside.
        while (at_ + 12 <= size_ && !chunkIs(data_ + at_, "fcTL")) {
            if (chunkIs(data_ + at_, "IEND")) {
                ended_ = true;
                return {};
            }
            at_ += 12 + std::size_t{lengthAt(at_)};
        }
        if (at_ + 12 > size_) return r.cutShort();
        const std::uint8_t* control = data_ + at_ + 8;
        // fcTL data is 26 bytes: sequence, width, height, x, y, delay numerator and denominator
        // (16-bit), dispose op and blend op.
        if (lengthAt(at_) < 26) return r.damaged("a frame control chunk cut short");
        // The CRC covers the type and the 26 control bytes and is compared with the value stored
        // after the chunk's data.
        if (crc32(data_ + at_ + 4, 4 + 26) != be32(data_ + at_ + 8 + lengthAt(at_))) {
            return r.damaged("a frame control chunk fails its check");
        }
        const std::uint32_t width = be32(control + 4);
        const std::uint32_t height = be32(control + 8);
        const std::uint32_t left = be32(control + 12);
        const std::uint32_t top = be32(control + 16);
        const std::uint32_t delayNumerator = be16(control + 20);
        std::uint32_t delayDenominator = be16(control + 22);
        const int dispose = control[24];
        const bool over = control[25] == 1;
        if (Failure f = r.checkSize(width, height)) return f;
        // A zero denominator means hundredths: 3/0 becomes 3/100, 30 ms; 3/25 gives 120 ms.
        if (delayDenominator == 0) delayDenominator = 100;
        delayMs_ = static_cast<int>(delayNumerator * 1000u / delayDenominator);
        at_ += 12 + std::size_t{lengthAt(at_)};

        // The frame as a PNG of its own: the header with the frame's size,
        // the palette, and its data as IDAT.
        std::string png("\x89PNG\r\n\x1a\n", 8);
        // The file's IHDR with the frame's width and height written big-endian into its first 8
        // bytes.
        std::array<std::uint8_t, 13> header = header_;
        for (int i = 0; i < 4; ++i) {
            header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
            header[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
        }
        appendChunk(png, "IHDR", header.data(), header.size());
        png += shared_;
        bool anyData = false;
        while (at_ + 12 <= size_) {
            const std::uint8_t* chunk = data_ + at_;
            const std::size_t length = lengthAt(at_);
            if (chunkIs(chunk, "fcTL") || chunkIs(chunk, "IEND")) break;
            if (chunkIs(chunk, "IDAT")) {
                png.append(reinterpret_cast<const char*>(chunk), 12 + length);
                anyData = true;
            } else if (chunkIs(chunk, "fdAT")) {
                if (length < 4) return r.damaged("a frame data chunk cut short");
                if (crc32(chunk + 4, 4 + length) != be32(chunk + 8 + length)) {
                    return r.damaged("a frame data chunk fails its check");
                }
                appendChunk(png, "IDAT", chunk + 12, length - 4);
                anyData = true;
            }
            at_ += 12 + length;
        }
        if (!anyData) return r.damaged("a frame without data");
        appendChunk(png, "IEND", nullptr, 0);

        Samples frame;
        // Whole: a frame is composed pixel for pixel on the canvas.
        if (Failure f = detail::decodePng(r, reinterpret_cast<const std::uint8_t*>(png.data()), png.size(), ReadHints{},
                                          frame)) {
            return f;
        }
        // The rebuilt file is freed before composing, since only the decoded frame is needed.
        png.clear();
        png.shrink_to_fit();
        const Rect rect = clipped(left, top, width, height, canvas_);
        // The first frame's "previous" is the empty canvas.
        const Disposal disposal = dispose == 1 ? Disposal::Clear
                                  : dispose == 2 ? (shown_ == 0 ? Disposal::Clear : Disposal::Previous)
                                                 : Disposal::Keep;
        disposer_.before(canvas_, rect, disposal);
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.right; ++x) {
                // Indexes the decoded frame, width pixels wide, by offsets from the frame's own
                // top-left corner.
                const std::uint8_t* in = &frame.rgba[(static_cast<std::size_t>(y - static_cast<long long>(top)) * width +
                                                      static_cast<std::size_t>(x - static_cast<long long>(left))) * 4];
                std::uint8_t* out = Disposer::at(canvas_, x, y);
                // Blend op 0 (source) or an opaque pixel replaces the canvas pixel; with over, a
                // fully transparent pixel leaves it.
                if (!over || in[3] == 255) {
                    std::memcpy(out, in, 4);
                } else if (in[3] != 0) {
                    blendOver(in, out);
                }
            }
        }
        ++shown_;
        return {};
    }

    // Straight alpha `in` laid over straight alpha `out`.
    static void blendOver(const std::uint8_t* in, std::uint8_t* out) {
        const unsigned a = in[3];
        const unsigned b = out[3] * (255 - a) / 255;
        const unsigned alpha = a + b;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((in[c] * a + out[c] * b + alpha / 2) / alpha);
        out[3] = static_cast<std::uint8_t>(alpha);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::string name_;
    std::array<std::uint8_t, 13> header_{};
    std::string shared_;
    std::size_t at_ = 8;
    int shown_ = 0;
    Disposer disposer_;
    bool ended_ = false;
};

// --- WebP ---

class WebpAnimation final : public Animation {
public:
    WebpAnimation(const std::uint8_t* data, std::size_t size, const std::string& name) : name_(name) {
        data_.bytes = data;
        data_.size = size;
    }
    ~WebpAnimation() override {
        if (decoder_ != nullptr) WebPAnimDecoderDelete(decoder_);
    }

    Failure open() {
        const Reasons r(name_);
        // The canvas size from the extended header, refused before the
        // library sets any of it aside.
        if (data_.size < 30) return r.cutShort();
        // The VP8X canvas width and height are stored minus one at bytes 24 and 27: bytes FF 01 00
        // give 0x1FF + 1 = 512.
        if (Failure f = r.checkSize(le24(data_.bytes + 24) + 1LL, le24(data_.bytes + 27) + 1LL)) return f;
        WebPAnimDecoderOptions options;
        if (WebPAnimDecoderOptionsInit(&options) == 0) return r.invalid("libwebp's animation decoder is too old");
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        decoder_ = WebPAnimDecoderNew(&data_, &options);
        if (decoder_ == nullptr) {
            // The decoder fails alike for a file that does not parse and for
            // canvases it could not set aside: the parse alone tells which.
            WebPDemuxer* parsed = WebPDemux(&data_);
            if (parsed == nullptr) return r.damaged("the WebP animation does not parse");
            WebPDemuxDelete(parsed);
            return r.outOfMemory();
        }
        WebPAnimInfo info;
        if (WebPAnimDecoderGetInfo(decoder_, &info) == 0) return r.damaged("the WebP animation does not parse");
        if (Failure f = r.checkSize(info.canvas_width, info.canvas_height)) return f;
        frameCount_ = static_cast<int>(std::min<std::uint32_t>(info.frame_count, 1u << 30));
        plays_ = static_cast<int>(std::min<std::uint32_t>(info.loop_count, 1u << 30));
        clearCanvas(canvas_, static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
        return {};
    }

    bool next(std::string& error) override {
        error.clear();
        // Running out of frames returns false with empty error text, which callers read as the
        // end.
        if (!WebPAnimDecoderHasMoreFrames(decoder_)) return false;
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (WebPAnimDecoderGetNext(decoder_, &pixels, &timestamp) == 0) {
            error = Reasons(name_).damaged("a frame does not decode").text;
            return false;
        }
        // Timestamps mark the end of each frame since the start, so the delay is the difference
        // from the previous one; the first frame's delay is its own timestamp.
        delayMs_ = std::max(timestamp - timestamp_, 0);
        timestamp_ = timestamp;
        // The decoder's buffer is RGBA at the canvas size, the same byte count as canvas_.
        std::memcpy(canvas_.rgba.data(), pixels, canvas_.rgba.size());
        return true;
    }

    void restart() override {
        WebPAnimDecoderReset(decoder_);
        timestamp_ = 0;
    }

private:
    WebPData data_{};
    std::string name_;
    WebPAnimDecoder* decoder_ = nullptr;
    int timestamp_ = 0;
};

bool startsWith(const ByteSource& s, const char* magic, std::size_t at = 0) {
    const std::size_t n = std::strlen(magic);
    return s.size() >= at + n && std::memcmp(s.data() + at, magic, n) == 0;
}

// What the input is; fills `gif` or `png` with the walk that said so.
enum class Kind { None, Gif, Png, WebP };

Kind probe(ByteSource& s, GifWalk& gif, PngWalk& png) {
    // 21 bytes reach the VP8X flags byte at offset 20.
    s.prefetch(21);
    if (startsWith(s, "GIF87a") || startsWith(s, "GIF89a")) {
        gif = walkGif(s, false);
        // Inputs with fewer than 2 images, or whose acTL declares fewer than 2 frames, are not
        // treated as animations.
        return gif.images >= 2 ? Kind::Gif : Kind::None;
    }
    if (startsWith(s, "\x89PNG\r\n\x1a\n")) {
        png = walkPng(s, false);
        return png.animated ? Kind::Png : Kind::None;
    }
    // An extended WebP with its animation flag.
    if (s.size() > 20 && startsWith(s, "RIFF") && startsWith(s, "WEBP", 8) && startsWith(s, "VP8X", 12) &&
        (s[20] & 0x02) != 0) {
        return Kind::WebP;
    }
    return Kind::None;
}

// A read error or the size limit explains a short input better than plain truncation.
std::string shortfall(const ByteSource& s, const Reasons& r) {
    if (s.readError != 0) return "cannot read " + r.name() + ": " + std::strerror(s.readError);
    if (s.tooLong) return r.name() + " is too large (more than " + std::to_string(kMaxInputBytes >> 20) + " MiB)";
    return r.cutShort().text;
}

}  // namespace

// Returns true with a null animation for input that is not an animation, true with an animation
// once it has opened, and false with error text otherwise.
bool openAnimation(ByteSource& s, const std::string& name, std::unique_ptr<Animation>& animation,
                   std::string& error) {
    animation.reset();
    error.clear();
    GifWalk gif;
    PngWalk png;
    const Kind kind = probe(s, gif, png);
    if (kind == Kind::None) return true;
    const Reasons r(name);
    Failure f;
    if (kind == Kind::Gif) {
        // The probe's walk stopped early; the full walk counts every frame and finds truncation.
        gif = walkGif(s, true);
        if (gif.damaged) f = r.invalid("an unknown block");
        // Truncation is reported in place of damage when both are found.
        if (gif.cutShort) f = {shortfall(s, r)};
        if (!f) {
            auto opened = std::make_unique<GifAnimation>(s.data(), s.size(), name, gif);
            if (!(f = opened->open(gif))) animation = std::move(opened);
        }
    } else if (kind == Kind::Png) {
        png = walkPng(s, true);
        if (!png.damage.empty()) f = r.invalid(png.damage);
        if (png.cutShort) f = {shortfall(s, r)};
        if (!f && png.frames < 1) f = r.damaged("an animation without frames");
        if (!f) {
            auto opened = std::make_unique<PngAnimation>(s.data(), s.size(), name, png);
            if (!(f = opened->open())) animation = std::move(opened);
        }
    } else {
        // The RIFF size is little-endian at byte 4 and counts the bytes after the first 8, padded
        // to even: a size of 1001 gives an extent of 1010.
        const std::uint32_t riffSize = le16(s.data() + 4) | le16(s.data() + 6) << 16;
        const std::size_t extent = 8 + std::size_t{riffSize} + (riffSize & 1);
        // At least 30 bytes are required so the canvas size read in open() lies inside the input.
        if (!s.need(std::max<std::size_t>(extent, 30))) {
            f = {shortfall(s, r)};
        } else {
            auto opened = std::make_unique<WebpAnimation>(s.data(), extent, name);
            if (!(f = opened->open())) animation = std::move(opened);
        }
    }
    error = f.text;
    return !f;
}

}  // namespace tfxconv
