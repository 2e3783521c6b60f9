/*
 * Opens a recorded video with libavformat, decodes the best video and audio streams with
 * libavcodec, and fills a Decoded with the streams' facts, each video frame's time in frame units,
 * copies of the Y, Cb and Cr planes of the frames asked for and the sound's first channel.
 * pictureLuma and chromaPsnr turn a PNG screen picture into the same BT.709 limited-range values
 * the video carries. lumaPsnr and chromaPsnr then score a decoded plane against it in decibels,
 * mapping the video's scaled-up pixels back onto the 640 x 600 picture. decode comes first, and
 * its keepFrames list decides which planes the scorers can be given. A file that cannot be opened
 * gives a Decoded left at its defaults, and lumaPsnr returns 0 when the sizes disagree.
 */
#pragma once
// Reading a recorded video back: its streams, every frame's time, the luma of
// chosen frames and the sound, and a comparison with the screen picture.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "stb_image.h"

// What a video holds, decoded: the first stream of each kind.
struct Decoded {
    std::string videoCodec, audioCodec;
    // pixelFormat stays -1 when the file has no video stream.
    int width = 0, height = 0, pixelFormat = -1;
    AVRational frameRate{0, 1};
    int sampleRate = 0, channels = 0;
    // Seconds, from the container's duration in AV_TIME_BASE units.
    double duration = 0;
    std::vector<std::int64_t> framePts;  // in frames
    std::vector<std::vector<std::uint8_t>> luma;  // of the frames asked for
    std::vector<std::vector<std::uint8_t>> cb, cr;  // the same frames' chroma
    // Only the first channel's plane is kept.
    std::vector<float> left;                     // the decoded sound's left channel
};

inline Decoded decode(const std::string& path, const std::vector<std::int64_t>& keepFrames) {
    Decoded d;
    // The decoders' notes about trimmed priming samples are not failures.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* format = nullptr;
    // When the file cannot be opened, the result is a default Decoded with no frames, which the
    // callers' size checks then catch.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return d;
    avformat_find_stream_info(format, nullptr);
    d.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    AVCodecContext* codecs[2] = {nullptr, nullptr};
    // av_find_best_stream returns a negative index when there is no stream of that kind, and the
    // loop skips it.
    const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    for (const int index : {videoIndex, audioIndex}) {
        if (index < 0) continue;
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, par);
        avcodec_open2(context, codec, nullptr);
        // Slot 0 holds the video decoder and slot 1 the audio decoder; take and the flush loop use
        // the same slots.
        codecs[index == videoIndex ? 0 : 1] = context;
        if (index == videoIndex) {
            d.videoCodec = avcodec_get_name(par->codec_id);
            d.width = par->width;
            d.height = par->height;
            d.pixelFormat = par->format;
            // The average frame rate later turns timestamps into frame numbers, so it must be
            // nonzero for framePts to mean anything.
            d.frameRate = format->streams[index]->avg_frame_rate;
        } else {
            d.audioCodec = avcodec_get_name(par->codec_id);
            d.sampleRate = par->sample_rate;
            d.channels = par->ch_layout.nb_channels;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Drains every frame the decoder has ready, stopping at the first negative return (it needs
    // more input, or it is at the end).
    const auto take = [&](int which) {
        AVCodecContext* context = codecs[which];
        while (avcodec_receive_frame(context, frame) >= 0) {
            if (which == 0) {
                const AVRational tb = format->streams[videoIndex]->time_base;
                // The timestamp is rescaled from the stream's time base to one frame. At 60 frames
                // a second with a time base of 1/15360, a timestamp of 512 gives 512 * 60 / 15360
                // = 2.
                const std::int64_t k = av_rescale_q(frame->best_effort_timestamp, tb, av_inv_q(d.frameRate));
                d.framePts.push_back(k);
                // Planes are appended in decode order, not in keepFrames order, and a frame number
                // listed twice is copied twice.
                for (const std::int64_t keep : keepFrames)
                    if (keep == k) {
                        // Rows are copied one by one because a row's stride can be wider than the
                        // picture.
                        const auto copyPlane = [&](int index, int width, int height) {
                            std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * height);
                            for (int y = 0; y < height; ++y)
                                std::copy_n(frame->data[index] + static_cast<std::ptrdiff_t>(y) * frame->linesize[index],
                                            width, plane.begin() + static_cast<std::ptrdiff_t>(y) * width);
                            return plane;
                        };
                        d.luma.push_back(copyPlane(0, frame->width, frame->height));
                        // The chroma planes are taken at half the width and half the height, as
                        // 4:2:0 lays them out.
                        d.cb.push_back(copyPlane(1, frame->width / 2, frame->height / 2));
                        d.cr.push_back(copyPlane(2, frame->width / 2, frame->height / 2));
                    }
            } else {
                // The native decoder gives planar floats.
                const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
                d.left.insert(d.left.end(), samples, samples + frame->nb_samples);
            }
            // Unreferencing the frame before the next receive lets the decoder reuse it.
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        // Packets of any other stream get which = -1 and are only unreferenced.
        const int which = packet->stream_index == videoIndex ? 0 : packet->stream_index == audioIndex ? 1 : -1;
        if (which >= 0 && codecs[which] != nullptr) {
            avcodec_send_packet(codecs[which], packet);
            take(which);
        }
        av_packet_unref(packet);
    }
    for (int which = 0; which < 2; ++which)
        if (codecs[which] != nullptr) {
            // A null packet puts the decoder into draining, so the frames it still holds, such as
            // reordered ones, are taken before it is freed.
            avcodec_send_packet(codecs[which], nullptr);
            take(which);
            avcodec_free_context(&codecs[which]);
        }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return d;
}

// BT.709 limited-range luma of an RGB picture, as the recorder encodes it.
inline std::vector<double> pictureLuma(const std::string& png) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    std::vector<double> luma;
    // Empty when the PNG cannot be read, which makes lumaPsnr's size check return 0.
    if (pixels == nullptr) return luma;
    for (int i = 0; i < width * height; ++i) {
        const unsigned char* p = pixels + 3 * i;
        // Full range is squeezed into 16..235: black gives 16, and white gives 16 + 219 = 235.
        luma.push_back(16 + 219 * (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255);
    }
    stbi_image_free(pixels);
    return luma;
}

// Luma PSNR of a decoded frame, scaled back to 640 x 600 by averaging, against
// the screen picture.
inline double lumaPsnr(const std::vector<std::uint8_t>& frame, int scale, const std::vector<double>& picture) {
    const int width = 640 * scale;
    // At scale 2 the frame must be 1280 x 1200, and the picture 640 x 600.
    if (picture.size() != 640u * 600u || frame.size() != static_cast<std::size_t>(width) * 600 * scale) return 0;
    double error = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 640; ++x) {
            double sum = 0;
            // Averages the scale x scale block of frame pixels that one picture pixel became.
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    sum += frame[static_cast<std::size_t>(y * scale + dy) * width + x * scale + dx];
            const double diff = sum / (scale * scale) - picture[static_cast<std::size_t>(y) * 640 + x];
            error += diff * diff;
        }
    const double mse = error / (640.0 * 600.0);
    // The floor on the error keeps identical planes from dividing by zero; they score 10 *
    // log10(65025 / 1e-9), about 138 dB.
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

// PSNR of a decoded frame's Cb (or Cr) plane against the screen picture's,
// taken as the recorder samples it: the mean over the 2 x 2 frame pixels that
// a chroma sample covers.
inline double chromaPsnr(const std::vector<std::uint8_t>& plane, bool red, int scale, const std::string& png) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr) return 0;
    // A chroma plane is half the frame each way: 640 x 600 at scale 2.
    const int columns = 320 * scale, rows = 300 * scale;
    double error = 0;
    if (width == 640 && height == 600 && plane.size() == static_cast<std::size_t>(columns) * rows) {
        for (int cy = 0; cy < rows; ++cy)
            for (int cx = 0; cx < columns; ++cx) {
                double sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const unsigned char* p =
                            pixels + 3 * (static_cast<std::size_t>((2 * cy + dy) / scale) * 640 + (2 * cx + dx) / scale);
                        const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
                        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                        // Limited-range BT.709 colour differences. Pure red has a luma of 0.2126,
                        // giving Cr = 128 + 224 * 0.7874 / 1.5748 = 240.
                        sum += red ? 128 + 224 * (r - luma) / 1.5748 : 128 + 224 * (b - luma) / 1.8556;
                    }
                const double diff = sum / 4 - plane[static_cast<std::size_t>(cy) * columns + cx];
                error += diff * diff;
            }
    } else {
        // A size mismatch gives a huge error: at scale 2, 1e12 / 384000 as the mean squared error
        // scores about -16 dB.
        error = 1e12;
    }
    stbi_image_free(pixels);
    const double mse = error / (static_cast<double>(columns) * rows);
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}
