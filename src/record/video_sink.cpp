/*
 * Encodes the recorded show as it plays, into MP4 (libx264 with AAC) or WebM (libvpx-vp9 with
 * libopus). VideoSink::open builds a State, opens the music decoder, both encoders and the output
 * file, and writes the header. Each frame() call encodes every video frame due before its time,
 * using the screen as it stood, and then keeps the new screen. Before each video frame, the music
 * is decoded in chunks, resampled to 48 kHz, queued in a FIFO and encoded up to the end of that
 * frame. finish() encodes what remains, flushes both encoders and writes the trailer, and the
 * first failure in State::error stops all further encoding.
 */
#include "record/video_sink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/vorbis_decoder.h"
#include "pixels/screen_picture.h"
#include "record/progress_line.h"
#include "tfx/palette.h"

namespace {

// The sample rate of both audio encoders, and the unit of audioEnd, audioSent and every audio pts.
constexpr int kAudioRate = 48000;
// Music frames decoded at a time.
constexpr long kAudioChunk = 4096;

// Turns a negative libav return code into the text that the failure lines end with.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Y, Cb and Cr of the 16 palette colours, BT.709 with the limited range that
// players expect of H.264 and VP9.
struct PaletteYuv {
    // One entry per palette index 0..15; drawPicture looks the planes up by the index of each
    // pixel.
    std::array<std::uint8_t, 16> y{}, u{}, v{};
};

// Luma is the BT.709 weighted sum, mapped onto 16..235. B − Y is divided by 1.8556 and R − Y by
// 1.5748 to bring them into ±0.5, then mapped onto 128 ± 112. For example, an entry of (255, 255,
// 255) gives luma 1, so Y is 235 and Cb and Cr are both 128; an entry of (0, 0, 0) gives Y 16.
PaletteYuv paletteYuv() {
    PaletteYuv t;
    for (int c = 0; c < 16; ++c) {
        const double r = TFX_Palette[c].red / 255.0, g = TFX_Palette[c].green / 255.0,
                     b = TFX_Palette[c].blue / 255.0;
        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        t.y[c] = static_cast<std::uint8_t>(std::lround(16 + 219 * luma));
        t.u[c] = static_cast<std::uint8_t>(std::lround(128 + 224 * (b - luma) / 1.8556));
        t.v[c] = static_cast<std::uint8_t>(std::lround(128 + 224 * (r - luma) / 1.5748));
    }
    return t;
}

}  // namespace

// Computes k × 1000 / fps rounded half up, in integers as (2·k·1000 + fps) / (2·fps). At 60 fps, k
// = 1 gives 2060 / 120 = 17, k = 2 gives 4060 / 120 = 33 and k = 3 gives 6060 / 120 = 50. Frame k
// + fps always lands exactly 1000 ms after frame k.
std::uint32_t videoFrameTime(std::uint64_t k, int fps) {
    const auto f = static_cast<std::uint64_t>(fps);
    return static_cast<std::uint32_t>((2 * k * 1000 + f) / (2 * f));
}

// The differences between consecutive frame times over frames 0..fps. Frame fps falls at exactly
// 1000 ms, so the steps sum to 1000 and repeating them keeps every later second on the grid.
std::vector<std::uint32_t> videoFrameSteps(int fps) {
    std::vector<std::uint32_t> steps;
    for (int k = 0; k < fps; ++k)
        steps.push_back(videoFrameTime(static_cast<std::uint64_t>(k) + 1, fps) - videoFrameTime(k, fps));
    return steps;
}

// Starts from the estimate endMs × fps / 1000 and moves it down, then up, to the first k whose
// time is not before endMs. That k is also the number of frames before the end. At 60 fps and 1000
// ms the estimate is 60: frame 59 falls at 983 and frame 60 at 1000, so the answer stays 60. An
// endMs of 0 gives 0 frames.
std::uint64_t videoFrameCount(std::uint32_t endMs, int fps) {
    // The first frame at or after the end: k * 1000 / fps + 1/2 >= endMs.
    std::uint64_t k = static_cast<std::uint64_t>(endMs) * static_cast<std::uint64_t>(fps) / 1000;
    while (k > 0 && videoFrameTime(k - 1, fps) >= endMs) --k;
    while (videoFrameTime(k, fps) < endMs) ++k;
    return k;
}

// Everything the sink keeps between calls, owned by VideoSink. The destructor releases whatever
// was allocated, so a State dropped by a failed open needs no further cleanup.
struct VideoSink::State {
    VideoSettings settings;
    // Fixed at open from videoFrameCount; no frame at or past this index is encoded.
    std::uint64_t totalFrames = 0;
    // Index of the next video frame, which is also its pts, because the video time base is 1/fps.
    std::uint64_t nextFrame = 0;
    std::int64_t audioEnd = 0;  // samples at 48 kHz
    // Samples handed to the sound encoder so far; it serves as the pts of the next sound frame.
    std::int64_t audioSent = 0;

    // The first failure only; fail() ignores every later one.
    std::optional<std::string> error;

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    // A single YUV 4:2:0 frame reused for every video frame and redrawn only when the screen has
    // changed.
    AVFrame* picture = nullptr;
    // One encoder frame of sound; its nb_samples is restored to the full frame size after each
    // send.
    AVFrame* sound = nullptr;
    // Shared by both encoders, because drain hands every packet to the muxer before receiving the
    // next.
    AVPacket* packet = nullptr;
    // Converts the decoder's interleaved 16-bit stereo, at its own rate, into the encoder's layout
    // and format at 48 kHz.
    SwrContext* resampler = nullptr;
    // Resampled sound waiting until it fills an encoder frame.
    AVAudioFifo* fifo = nullptr;

    // The whole Ogg Vorbis file; the decoder is opened on these bytes.
    std::vector<std::uint8_t> music;
    std::unique_ptr<VorbisDecoder> decoder;
    // Set once a read yields no frames; after that, refillAudio only drains what the resampler
    // still holds.
    bool decoderDone = false;
    // Interleaved stereo, so two samples per frame for kAudioChunk frames.
    std::vector<std::int16_t> pcm = std::vector<std::int16_t>(2 * kAudioChunk);
    AVFrame* resampled = nullptr;  // one chunk of music in the encoder's format

    // The screen as it stands, and whether the picture holds it already.
    CellScreen screen{};
    // Cleared by frame() when the screen changes; encodeVideo redraws before encoding.
    bool pictureCurrent = false;
    std::vector<std::uint8_t> indices;  // one palette index per screen pixel
    PaletteYuv yuv = paletteYuv();

    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Starts at the clock's epoch, so the first progress line is drawn at once.
    std::chrono::steady_clock::time_point lastProgress{};

    // The libav free calls accept null pointers. The file is closed before its format context is
    // freed, and after finish has closed it, pb is null, so it is not closed twice.
    ~State() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_frame_free(&resampled);
        av_packet_free(&packet);
        swr_free(&resampler);
        if (fifo != nullptr) av_audio_fifo_free(fifo);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Returns false so that callers can write `return fail(...)`.
    bool fail(std::string line) {
        if (!error) error = std::move(line);
        return false;
    }

    bool openVideo(const char* name);
    bool openAudio(const char* name);
    bool drain(AVCodecContext* codec, AVStream* stream);
    bool encodeVideo();
    bool encodeAudioUntil(std::int64_t samples);
    bool refillAudio();
    void drawPicture();
    void showProgress(bool last);
};

// Needs format already allocated, because it reads the container's flags and adds the video stream
// to it. The picture size is the screen picture times scale, and the time base of 1/fps makes each
// pts a frame index.
bool VideoSink::State::openVideo(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return fail(std::string("this libavcodec has no ") + name + " encoder");
    video = avcodec_alloc_context3(codec);
    if (video == nullptr) return fail("out of memory");
    video->width = kPictureWidth * settings.scale;
    video->height = kPictureHeight * settings.scale;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, settings.fps};
    video->framerate = AVRational{settings.fps, 1};
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->thread_count = 0;  // every core
    // Containers flagged AVFMT_GLOBALHEADER want the codec headers once, in the stream parameters.
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (settings.container == VideoContainer::Mp4) {
        // Flat colours and sharp glyph edges: the animation tuning keeps the
        // edges. The whole show must encode in under half its playing time
        // on two cores: ultrafast takes half the work of superfast, and at
        // CRF 23 a frame's luma still matches the screen picture to about
        // 43 dB (27 dB is the floor), for about 5 Mbit/s.
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "tune", "animation", 0);
        av_dict_set(&options, "crf", "23", 0);
    } else {
        // VP9 at its fastest settings: the realtime deadline, cpu-used 8 and row threading. CRF 30
        // with a bitrate of 0 gives libvpx constant-quality mode.
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "crf", "30", 0);
        av_dict_set(&options, "b", "0", 0);
    }
    const int result = avcodec_open2(video, codec, &options);
    // The dictionary is freed whether or not the encoder used every option.
    av_dict_free(&options);
    if (result < 0) return fail(std::string("cannot open the ") + name + " encoder: " + avError(result));
    videoStream = avformat_new_stream(format, nullptr);
    if (videoStream == nullptr) return fail("out of memory");
    // The muxer may change the stream's time base when the header is written, which is why drain
    // rescales every packet.
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    if (avcodec_parameters_from_context(videoStream->codecpar, video) < 0) return fail("out of memory");
    picture = av_frame_alloc();
    if (picture == nullptr) return fail("out of memory");
    picture->format = video->pix_fmt;
    picture->width = video->width;
    picture->height = video->height;
    // With alignment 0, linesize may exceed the width, so drawPicture steps rows by linesize.
    if (av_frame_get_buffer(picture, 0) < 0) return fail("out of memory");
    return true;
}

// Must run after the decoder is open, because the resampler's input rate is decoder->rate().
// Because open calls it after openVideo, the sound is the second stream.
bool VideoSink::State::openAudio(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return fail(std::string("this libavcodec has no ") + name + " encoder");
    audio = avcodec_alloc_context3(codec);
    if (audio == nullptr) return fail("out of memory");
    audio->sample_rate = kAudioRate;
    // The first sample format the encoder lists, or planar float if it lists none.
    audio->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&audio->ch_layout, 2);
    audio->bit_rate = 192000;
    audio->time_base = AVRational{1, kAudioRate};
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int result = avcodec_open2(audio, codec, nullptr);
    if (result < 0) return fail(std::string("cannot open the ") + name + " encoder: " + avError(result));
    audioStream = avformat_new_stream(format, nullptr);
    if (audioStream == nullptr) return fail("out of memory");
    audioStream->time_base = audio->time_base;
    if (avcodec_parameters_from_context(audioStream->codecpar, audio) < 0) return fail("out of memory");

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, kAudioRate, &stereo,
                            AV_SAMPLE_FMT_S16, decoder->rate(), 0, nullptr) < 0 ||
        swr_init(resampler) < 0)
        return fail("cannot set up the sound resampler");
    // Starts with room for 8192 samples per channel and grows as it is written.
    fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, 8192);
    sound = av_frame_alloc();
    resampled = av_frame_alloc();
    if (fifo == nullptr || sound == nullptr || resampled == nullptr) return fail("out of memory");
    resampled->format = audio->sample_fmt;
    // The most output kAudioChunk input frames can produce, with 256 samples to spare; refillAudio
    // never asks for more than this.
    resampled->nb_samples = swr_get_out_samples(resampler, static_cast<int>(kAudioChunk)) + 256;
    resampled->sample_rate = kAudioRate;
    if (av_channel_layout_copy(&resampled->ch_layout, &audio->ch_layout) < 0 ||
        av_frame_get_buffer(resampled, 0) < 0)
        return fail("out of memory");
    // Encoders that report a frame size of 0 take any size; 1024 is used for them.
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    sound->format = audio->sample_fmt;
    sound->nb_samples = frameSize;
    sound->sample_rate = kAudioRate;
    if (av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout) < 0 || av_frame_get_buffer(sound, 0) < 0)
        return fail("out of memory");
    return true;
}

// The steps run in order: build the State, open the decoder, allocate the format, open both
// encoders (they need the format and the decoder), open the file and write the header. Any failure
// returns null, and dropping the State frees what was made.
std::unique_ptr<VideoSink> VideoSink::open(const std::string& path, bool inPlace, const VideoSettings& settings,
                                           std::vector<std::uint8_t> music, std::uint32_t endMs,
                                           std::string& error) {
    // Failures are reported as one line of our own.
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    State& s = *state;
    s.settings = settings;
    s.totalFrames = videoFrameCount(endMs, settings.fps);
    // 48 samples per millisecond, so a whole number of milliseconds converts exactly: 1000 ms
    // gives 48000 samples.
    s.audioEnd = static_cast<std::int64_t>(endMs) * kAudioRate / 1000;
    s.music = std::move(music);
    s.decoder = VorbisDecoder::open(s.music.data(), s.music.size());
    s.indices.resize(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
    s.packet = av_packet_alloc();

    const bool mp4 = settings.container == VideoContainer::Mp4;
    const auto failed = [&]() -> std::unique_ptr<VideoSink> {
        error = s.error.value_or("cannot start the video");
        return nullptr;
    };
    // Both checks run before the return, and fail keeps only the first message, so a decoder
    // failure is the one reported.
    if (!s.decoder) s.fail("cannot decode the music");
    if (s.packet == nullptr) s.fail("out of memory");
    if (s.error) return failed();
    // The container comes from the name "mp4" or "webm", not from the extension of path.
    const int made = avformat_alloc_output_context2(&s.format, nullptr, mp4 ? "mp4" : "webm", nullptr);
    if (made < 0 || s.format == nullptr) {
        s.fail(std::string("this libavformat cannot write ") + (mp4 ? "MP4" : "WebM"));
        return failed();
    }
    if (!s.openVideo(mp4 ? "libx264" : "libvpx-vp9") || !s.openAudio(mp4 ? "aac" : "libopus")) return failed();

    // The muxer's second pass reopens the file by this name.
    s.format->url = av_strdup(path.c_str());
    const int opened = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) {
        s.fail("cannot open " + path + " for writing: " + avError(opened));
        return failed();
    }
    AVDictionary* options = nullptr;
    // The index first, so that a player can start before it has the whole
    // file; that needs a second pass over a file, not over a device.
    if (mp4 && !inPlace) av_dict_set(&options, "movflags", "+faststart", 0);
    // Writing the header may change the streams' time bases.
    const int header = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (header < 0) {
        s.fail("cannot write the video: " + avError(header));
        return failed();
    }
    // The constructor is private, so open is the only way to get a sink; make_unique cannot reach
    // it, hence new.
    return std::unique_ptr<VideoSink>(new VideoSink(std::move(state)));
}

VideoSink::VideoSink(std::unique_ptr<State> s) : state(std::move(s)) {}
VideoSink::~VideoSink() = default;

const std::optional<std::string>& VideoSink::failure() const { return state->error; }

// Two passes: cells to one palette index per pixel, then indices to the Y, Cb and Cr planes
// enlarged by scale. A cell holds the glyph code in bits 0..7, the foreground in bits 8..11 and
// the background in bits 12..15.
void VideoSink::State::drawPicture() {
    // The screen as palette indices, one per pixel of the 640 x 600 picture.
    for (int row = 0; row < kScreenRows; ++row)
        for (int column = 0; column < kScreenColumns; ++column) {
            const Cell cell = screen[static_cast<std::size_t>(row) * kScreenColumns + column];
            const auto code = static_cast<std::uint8_t>(cell & 0xFF);
            const auto fg = static_cast<std::uint8_t>((cell >> 8) & 0x0F);
            const auto bg = static_cast<std::uint8_t>((cell >> 12) & 0x0F);
            for (int r = 0; r < kCellPixelHeight; ++r) {
                const std::uint8_t bits = glyphRow(code, r);
                std::uint8_t* p = indices.data() +
                                  (static_cast<std::size_t>(row) * kCellPixelHeight + r) * kPictureWidth +
                                  static_cast<std::size_t>(column) * kCellPixelWidth;
                // Bit 0 of a glyph row is its leftmost pixel.
                for (int c = 0; c < kCellPixelWidth; ++c) p[c] = ((bits >> c) & 1) != 0 ? fg : bg;
            }
        }
    // Nearest neighbour: each picture pixel becomes scale x scale pixels.
    const int scale = settings.scale;
    const int width = kPictureWidth * scale, height = kPictureHeight * scale;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = picture->data[0] + static_cast<std::ptrdiff_t>(y) * picture->linesize[0];
        // The rows after the first of each group of scale rows copy the expanded row above them.
        if (y % scale != 0) {
            std::memcpy(out, out - picture->linesize[0], static_cast<std::size_t>(width));
            continue;
        }
        const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y / scale) * kPictureWidth;
        for (int x = 0; x < kPictureWidth; ++x)
            for (int i = 0; i < scale; ++i) *out++ = yuv.y[in[x]];
    }
    // Chroma at half resolution: the mean of the 2 x 2 pixels it covers
    // (with an even scale they are one picture pixel).
    for (int cy = 0; cy < height / 2; ++cy) {
        std::uint8_t* u = picture->data[1] + static_cast<std::ptrdiff_t>(cy) * picture->linesize[1];
        std::uint8_t* v = picture->data[2] + static_cast<std::ptrdiff_t>(cy) * picture->linesize[2];
        // For scale 3 and cy = 1, the luma rows are 2 and 3, so top is picture row 0 and bottom is
        // picture row 1.
        const std::uint8_t* top = indices.data() + static_cast<std::size_t>(2 * cy / scale) * kPictureWidth;
        const std::uint8_t* bottom =
            indices.data() + static_cast<std::size_t>((2 * cy + 1) / scale) * kPictureWidth;
        if (scale % 2 == 0) {
            for (int cx = 0; cx < width / 2; ++cx) {
                const std::uint8_t i = top[2 * cx / scale];
                u[cx] = yuv.u[i];
                v[cx] = yuv.v[i];
            }
        } else {
            for (int cx = 0; cx < width / 2; ++cx) {
                const std::uint8_t a = top[2 * cx / scale], b = top[(2 * cx + 1) / scale];
                const std::uint8_t c = bottom[2 * cx / scale], d = bottom[(2 * cx + 1) / scale];
                // The + 2 rounds the mean of the four values to the nearest integer.
                u[cx] = static_cast<std::uint8_t>((yuv.u[a] + yuv.u[b] + yuv.u[c] + yuv.u[d] + 2) / 4);
                v[cx] = static_cast<std::uint8_t>((yuv.v[a] + yuv.v[b] + yuv.v[c] + yuv.v[d] + 2) / 4);
            }
        }
    }
}

// Writes every packet the encoder has ready. EAGAIN (more input needed) and EOF (after a flush)
// both end the loop with success. av_interleaved_write_frame takes the packet's data, so the same
// packet is reused on the next pass.
bool VideoSink::State::drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int got = avcodec_receive_packet(codec, packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return fail("the encoder failed: " + avError(got));
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(format, packet);
        if (written < 0) return fail("cannot write the video: " + avError(written));
    }
}

// Decodes up to kAudioChunk frames, resamples them into `resampled` and appends them to the FIFO.
// Once the decoder is done, calling swr_convert with no input drains the samples the resampler
// still holds. Returns false when nothing more came out; error tells a failure apart from the end.
bool VideoSink::State::refillAudio() {
    const long frames = decoderDone ? 0 : decoder->read(pcm.data(), kAudioChunk);
    if (frames <= 0) decoderDone = true;
    const std::uint8_t* input[1] = {reinterpret_cast<const std::uint8_t*>(pcm.data())};
    // What does not fit stays in the resampler for the next call.
    const int room = std::min(swr_get_out_samples(resampler, static_cast<int>(frames)), resampled->nb_samples);
    // Nothing can come out: the music and the resampler are both exhausted.
    if (room <= 0) return false;
    const int converted =
        swr_convert(resampler, resampled->data, room, frames > 0 ? input : nullptr, static_cast<int>(frames));
    if (converted < 0 ||
        (converted > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(resampled->data), converted) != converted))
        return fail("cannot convert the music");
    return frames > 0 || converted > 0;
}

// Sends only whole encoder frames whose span ends by `samples`; the last frame is cut at audioEnd.
// For example, AAC uses 1024-sample frames, and at 60 fps video frame 0 asks for 800 samples, so
// nothing is sent. Frame 1 asks for 1600: one frame covering samples 0..1023 goes out, and the
// next would end at 2048, so the loop stops.
bool VideoSink::State::encodeAudioUntil(std::int64_t samples) {
    samples = std::min(samples, audioEnd);
    const int frameSize = sound->nb_samples;
    // Encoders that accept a short frame get exactly the remaining samples at the end; all others
    // get a full frame padded with silence.
    const bool smallLast = (audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 ||
                           (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    while (audioSent < samples) {
        const std::int64_t wanted = std::min<std::int64_t>(frameSize, audioEnd - audioSent);
        if (audioSent + wanted > samples) break;  // not yet a whole frame's time
        // Refills until the FIFO holds a frame's worth or refillAudio reports no progress.
        while (av_audio_fifo_size(fifo) < wanted && refillAudio()) {
        }
        if (error) return false;
        // The encoder may still hold a reference to the buffers of the previous frame.
        if (av_frame_make_writable(sound) < 0) return fail("out of memory");
        const int have = std::min<int>(av_audio_fifo_size(fifo), static_cast<int>(wanted));
        if (have > 0 && av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), have) != have)
            return fail("cannot convert the music");
        // Past the decoded music (a length rounded up, a cut file): silence.
        const int count = smallLast ? static_cast<int>(wanted) : frameSize;
        // Silence fills everything from the last real sample to the end of the buffer.
        if (have < frameSize)
            av_samples_set_silence(sound->data, have, frameSize - have, 2, audio->sample_fmt);
        sound->nb_samples = count;
        // In samples, because the audio time base is 1/48000.
        sound->pts = audioSent;
        const int sent = avcodec_send_frame(audio, sound);
        sound->nb_samples = frameSize;
        if (sent < 0) return fail("the sound encoder failed: " + avError(sent));
        // Advances by wanted even when part of the frame was silence, so the sound always runs to
        // audioEnd.
        audioSent += wanted;
        if (!drain(audio, audioStream)) return false;
    }
    return true;
}

// Redraws only if the screen changed since the last draw. The sound up to the end of this frame is
// sent first: at 60 fps, frame 0 calls for samples up to 48000 / 60 = 800.
bool VideoSink::State::encodeVideo() {
    if (!pictureCurrent) {
        if (av_frame_make_writable(picture) < 0) return fail("out of memory");
        drawPicture();
        pictureCurrent = true;
    }
    // The sound up to the end of this frame goes in beside it.
    if (!encodeAudioUntil(static_cast<std::int64_t>(nextFrame + 1) * kAudioRate / settings.fps)) return false;
    picture->pts = static_cast<std::int64_t>(nextFrame);
    const int sent = avcodec_send_frame(video, picture);
    if (sent < 0) return fail("the video encoder failed: " + avError(sent));
    ++nextFrame;
    if (!drain(video, videoStream)) return false;
    if (settings.progress) showProgress(false);
    return true;
}

// Drawn at most five times a second, except for the last line. Speed is seconds of video encoded
// per second of wall time. The time left extrapolates from the share done: 10 s elapsed at 25 %
// done gives 10 × 0.75 / 0.25 = 30 s.
void VideoSink::State::showProgress(bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - lastProgress < std::chrono::milliseconds(200)) return;
    lastProgress = now;
    const double elapsed = std::chrono::duration<double>(now - started).count();
    const double done = totalFrames > 0 ? static_cast<double>(nextFrame) / static_cast<double>(totalFrames) : 1.0;
    const double shown = static_cast<double>(nextFrame) / settings.fps;
    const ProgressFigures figures{
        .frames = nextFrame,
        .totalFrames = totalFrames,
        .speed = elapsed > 0 ? shown / elapsed : 0.0,
        .secondsLeft = static_cast<int>(done > 0 ? elapsed * (1 - done) / done : 0.0),
    };
    // Back to the start of the line, the line, and the rest of the line
    // cleared: one line, however the terminal's width changes.
    const std::string line = progressLine(figures, terminalColumns(STDERR_FILENO));
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    if (last) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Every frame whose time is before timeMs is encoded with the previous screen, and only then is
// the new screen stored. At 60 fps, a screen given at 17 ms encodes frame 0 (0 ms) with the old
// screen and leaves frame 1 (17 ms) for the new one.
bool VideoSink::frame(std::uint32_t timeMs, const CellScreen& cells) {
    State& s = *state;
    if (s.error) return false;
    // Every frame due before this one shows the screen as it stood.
    while (s.nextFrame < s.totalFrames && videoFrameTime(s.nextFrame, s.settings.fps) < timeMs)
        if (!s.encodeVideo()) return false;
    // An unchanged screen keeps the picture already drawn.
    if (s.screen != cells) {
        s.screen = cells;
        s.pictureCurrent = false;
    }
    return true;
}

// The order is: the remaining frames with the last screen, the sound up to audioEnd, a flush of
// video then audio (a null frame, then drain until EOF), and the trailer. A failure skips the
// later steps, but the file is still closed and the progress line ended; the outcome is read
// through failure().
void VideoSink::finish() {
    State& s = *state;
    while (!s.error && s.nextFrame < s.totalFrames) s.encodeVideo();
    if (!s.error) s.encodeAudioUntil(s.audioEnd);
    if (!s.error) {
        avcodec_send_frame(s.video, nullptr);
        s.drain(s.video, s.videoStream);
    }
    if (!s.error) {
        avcodec_send_frame(s.audio, nullptr);
        s.drain(s.audio, s.audioStream);
    }
    if (!s.error) {
        const int trailer = av_write_trailer(s.format);
        if (trailer < 0) s.fail("cannot write the video: " + avError(trailer));
    }
    // avio_closep leaves pb null, so the destructor does not close it again.
    if (s.format->pb != nullptr) {
        const int closed = avio_closep(&s.format->pb);
        if (closed < 0) s.fail("cannot write the video: " + avError(closed));
    }
    if (s.settings.progress) s.showProgress(true);
}
