#pragma once
// Ogg Vorbis from a memory block, decoded to interleaved 16-bit stereo.
// The block is borrowed: it must outlive the decoder.

#include <cstddef>
#include <cstdint>
#include <memory>

class VorbisDecoder {
public:
    // Null for empty data, data that is not Ogg Vorbis, and data truncated
    // anywhere (the stream must end with its last page; see wholeStream).
    static std::unique_ptr<VorbisDecoder> open(const std::uint8_t* data, std::size_t size);
    ~VorbisDecoder();
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;

    int rate() const { return format.rate; }
    int channels() const { return format.channels; }
    std::int64_t totalFrames() const { return format.totalFrames; }
    std::int32_t lengthMs() const;  // totalFrames * 1000 / rate, integer
    // Decodes up to `frames` interleaved 16-bit stereo frames (downmixToStereo);
    // returns the frames written, 0 at the end of the data. Holes are skipped.
    long read(std::int16_t* out, long frames);

    // Mixes `frames` frames of `channels` interleaved channels, in the Vorbis
    // channel order, down to interleaved stereo: stereo is copied, mono goes
    // to both sides, more channels get the usual downmix gains.
    static void downmixToStereo(const std::int16_t* in, int channels, long frames,
                                std::int16_t* out);

    // True when the block holds a whole sequence of Ogg pages, from a
    // beginning-of-stream page to an end-of-stream page, with only bytes that
    // are no pages (a tag, padding) before or after it: a cut anywhere, even
    // on a page boundary, fails. The pages are the `length` bytes at `first`.
    static bool wholeStream(const std::uint8_t* data, std::size_t size, std::size_t& first,
                            std::size_t& length);

    // True when `frames` at `rate` last less than 2^31 milliseconds: the
    // length goes out as signed 32-bit milliseconds, and a last page that
    // claims more (damaged or made up) would wrap it round.
    static bool lengthFits(std::int64_t frames, std::int64_t rate);

private:
    // What every build's decoder reads from the stream's headers.
    struct Format {
        int rate = 0;
        int channels = 0;
        std::int64_t totalFrames = 0;
    };
    struct State;
    VorbisDecoder(std::unique_ptr<State> state, Format format);
    std::unique_ptr<State> state;
    Format format;
};
