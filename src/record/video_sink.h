#pragma once
// The show as a video with its music, encoded as it is recorded: no frame
// is kept beyond the one on screen, and the music is decoded, resampled and
// encoded alongside the pictures.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "record/frame_sinks.h"

enum class VideoContainer { Mp4, Webm };

struct VideoSettings {
    VideoContainer container = VideoContainer::Mp4;
    int fps = 60;
    // Pixels per picture pixel of the 640 x 600 screen picture, each way.
    int scale = 2;
    // Whether progress is drawn on the standard error stream.
    bool progress = false;
};

// Music time of video frame `k` at `fps` frames a second, rounded to the
// nearest millisecond (halves up).
std::uint32_t videoFrameTime(std::uint64_t k, int fps);

// The clock steps that put a presented frame at every video frame's time:
// one second's worth, used in turn (17, 16, 17 at 60 frames a second).
std::vector<std::uint32_t> videoFrameSteps(int fps);

// How many video frames a show of `endMs` milliseconds has: those whose time
// is before the end.
std::uint64_t videoFrameCount(std::uint32_t endMs, int fps);

class VideoSink : public FrameSink {
public:
    // Opens the encoders and `path` (a temporary file, or a device written in
    // place when `inPlace`); `music` is the whole Ogg Vorbis file and `endMs`
    // where both the pictures and the sound end. On failure returns null and
    // sets `error` to one line.
    static std::unique_ptr<VideoSink> open(const std::string& path, bool inPlace, const VideoSettings& settings,
                                           std::vector<std::uint8_t> music, std::uint32_t endMs,
                                           std::string& error);
    ~VideoSink() override;

    bool frame(std::uint32_t timeMs, const CellScreen& cells) override;
    void finish() override;
    // The first failure, as one line; nullopt while all is well.
    const std::optional<std::string>& failure() const;

    struct State;

private:
    explicit VideoSink(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};
