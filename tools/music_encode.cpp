/*
 * Encodes interleaved float PCM into an Ogg Vorbis file held in memory. It sets up a VBR encoder
 * at the given quality and writes the three header packets on their own pages. Audio is then fed
 * in chunks of up to 1024 frames, split into one buffer per channel. Each finished block becomes
 * packets, the packets become pages, and the pages are appended to the output. A zero-length write
 * marks the end of input, and the loop stops once an end-of-stream page appears or a final flush
 * has run.
 */
#include "music_encode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace {

// An Ogg page is laid out as its header followed by its body, so the header is appended first.
void append(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<std::uint8_t> encodeVorbis(const std::vector<float>& interleaved, int channels,
                                       int rate, float quality, int serial) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Only vi exists at this point, so it is the only thing cleared before throwing.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("vorbis encoder set-up failed");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::vector<std::uint8_t> out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // The headers get pages of their own so that audio starts on a fresh page.
    while (ogg_stream_flush(&os, &page) != 0) append(out, page);

    const long frames = static_cast<long>(interleaved.size()) / channels;
    constexpr long kChunk = 1024;
    long done = 0;
    bool ended = false;
    while (!ended) {
        // For example, 2500 frames are fed as 1024, 1024 and 452, and then n is 0, which takes the
        // end-of-input branch.
        const long n = std::min(kChunk, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = interleaved[static_cast<std::size_t>((done + i) * channels + c)];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);  // end of input: the encoder flushes
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    append(out, page);
                    if (ogg_page_eos(&page) != 0) ended = true;
                }
            }
        }
        // If pageout produced no end-of-stream page, a flush forces out whatever is still
        // buffered, and ended is set anyway so the loop cannot spin.
        if (n <= 0 && !ended) {
            while (ogg_stream_flush(&os, &page) != 0) {
                append(out, page);
                if (ogg_page_eos(&page) != 0) ended = true;
            }
            ended = true;
        }
    }

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}
