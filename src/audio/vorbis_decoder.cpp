#include "audio/vorbis_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The memory block as a seekable file: without seek and tell the library
// cannot find the last page and the stream's length stays unknown.
struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

std::size_t memRead(void* dst, std::size_t itemSize, std::size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    if (itemSize == 0) return 0;
    const std::size_t left = file->size - file->pos;
    const std::size_t items = std::min(count, left / itemSize);
    const std::size_t bytes = items * itemSize;
    if (bytes > 0) std::memcpy(dst, file->data + file->pos, bytes);
    file->pos += bytes;
    return items;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(source);
    ogg_int64_t base = 0;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = static_cast<ogg_int64_t>(file->pos); break;
        case SEEK_END: base = static_cast<ogg_int64_t>(file->size); break;
        default: return -1;
    }
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(file->size)) return -1;
    file->pos = static_cast<std::size_t>(target);
    return 0;
}

long memTell(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->pos);
}

}  // namespace

struct VorbisDecoder::State {
    MemoryFile file{};
    OggVorbis_File vf{};
    bool opened = false;
    bool finished = false;
    // One decode call's worth of samples in the stream's own channel layout,
    // kept until the caller has taken them all: a chained stream may change
    // its channel count between calls.
    std::int16_t scratch[4096 * 2]{};
    long pendingFrames = 0;
    long pendingPos = 0;
    int pendingChannels = 1;

    ~State() {
        if (opened) ov_clear(&vf);
    }
};

VorbisDecoder::VorbisDecoder(std::unique_ptr<State> s, Format f) : state(std::move(s)), format(f) {}
VorbisDecoder::~VorbisDecoder() = default;

std::unique_ptr<VorbisDecoder> VorbisDecoder::open(const std::uint8_t* data, std::size_t size) {
    // The library happily opens a file cut after its headers and then plays a
    // shortened stream; only a complete stream is accepted.
    std::size_t first = 0;
    std::size_t length = 0;
    if (!wholeStream(data, size, first, length)) return nullptr;
    auto s = std::make_unique<State>();
    // The library sees the pages only, never the bytes around them.
    s->file = MemoryFile{data + first, length, 0};
    const ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
    if (ov_open_callbacks(&s->file, &s->vf, nullptr, 0, callbacks) != 0) return nullptr;
    s->opened = true;
    if (ov_seekable(&s->vf) == 0) return nullptr;
    const vorbis_info* info = ov_info(&s->vf, 0);
    const ogg_int64_t total = ov_pcm_total(&s->vf, -1);
    // The header's rate is an unsigned 32-bit field: one beyond the int range
    // would turn negative on its way to the player.
    if (info == nullptr || info->rate <= 0 || info->rate > std::numeric_limits<int>::max() ||
        info->channels <= 0 || total < 0)
        return nullptr;
    if (!lengthFits(total, info->rate)) return nullptr;
    const Format format{static_cast<int>(info->rate), info->channels, total};
    return std::unique_ptr<VorbisDecoder>(new VorbisDecoder(std::move(s), format));
}

long VorbisDecoder::read(std::int16_t* out, long frames) {
    State& s = *state;
    long written = 0;
    while (written < frames) {
        if (s.pendingPos < s.pendingFrames) {
            const long n = std::min(frames - written, s.pendingFrames - s.pendingPos);
            const int channels = s.pendingChannels;
            downmixToStereo(s.scratch + s.pendingPos * channels, channels, n, out + 2 * written);
            s.pendingPos += n;
            written += n;
            continue;
        }
        if (s.finished) break;
        int link = 0;
        const long bytes = ov_read(&s.vf, reinterpret_cast<char*>(s.scratch),
                                   static_cast<int>(sizeof s.scratch), 0, 2, 1, &link);
        if (bytes == OV_HOLE) continue;  // a gap in the data: play on after it
        if (bytes <= 0) {
            s.finished = true;  // the end, or damage the library cannot pass
            break;
        }
        const vorbis_info* info = ov_info(&s.vf, link);
        s.pendingChannels = info != nullptr && info->channels > 0 ? info->channels : 1;
        s.pendingFrames = bytes / (2L * s.pendingChannels);
        s.pendingPos = 0;
    }
    return written;
}
