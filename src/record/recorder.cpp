/*
 * Runs the whole recorder. It parses the options, answers --help and --version, and refuses binary
 * output to a terminal and output over a data file. It then runs the presentation headless on a
 * virtual clock and hands each presented frame to a sink. The music probe fixes the length of the
 * run and, for a video, keeps the music bytes. The console's frame callback opens the output at
 * the first frame through startOutput(), which either creates the sink or records one failure that
 * stops the run. After the presentation returns, the sink is finished and the output is committed,
 * or abandoned after a video error.
 */
#include "record/recorder.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/data_folder.h"
#include "app/demo.h"
#include "common/build_info.h"
#include "common/output_file.h"
#include "common/printable.h"
#include "common/standard_output.h"
#include "platform/headless/headless.h"
#include "record/data_files.h"
#include "record/frame_sinks.h"
#include "record/record_options.h"
#include "record/video_sink.h"

namespace {

// Messages quote the user's arguments: those go through printable(), so
// that a control byte in one cannot act on the terminal.
void complain(const std::string& line) {
    std::fprintf(stderr, "paintitwarm-record: %s\n", printable(line).c_str());
}

bool isVideo(RecordFormat format) { return format == RecordFormat::Mp4 || format == RecordFormat::Webm; }

// Cells, mp4 and webm all fall through to CellsSink. Only the non-video path calls this, because a
// video sink comes from VideoSink::open.
std::unique_ptr<FrameSink> makeSink(const RecordOptions& options, std::FILE* out, const std::string& title,
                                    std::uint32_t endMs) {
    switch (options.format) {
        case RecordFormat::Cast:
            return std::make_unique<CastSink>(
                out, title, options.trueColour ? term::ColourMode::TrueColour : term::ColourMode::Ansi16, endMs);
        case RecordFormat::Png:
            return std::make_unique<PngSink>(out, static_cast<std::uint32_t>(*options.at));
        case RecordFormat::Cells:
        case RecordFormat::Mp4:
        case RecordFormat::Webm:
            break;
    }
    return std::make_unique<CellsSink>(out);
}

}  // namespace

int recordMain(std::span<const std::string_view> args) {
    RecordOptions options;
    if (const auto error = parseRecordOptions(args, options)) {
        complain(*error);
        return 1;
    }
    const std::string installedData = installedDataFolder();
    if (options.help || options.version) {
        const std::string text = options.help ? recordHelp(installedData)
                                              : "paintitwarm-record " + std::string(programVersion()) + "\n";
        return printAnswer(text, "paintitwarm-record") ? 0 : 1;
    }
    // Applies only when standard output is a terminal. A cast is text and is allowed; videos have
    // already been refused "-" by the options.
    if (options.out == "-" && ::isatty(STDOUT_FILENO) == 1) {
        if (options.format == RecordFormat::Cells) {
            complain("will not write binary frames to a terminal: give --out FILE or a pipe");
            return 1;
        }
        if (options.format == RecordFormat::Png) {
            complain("will not write a binary picture to a terminal: give --out FILE or a pipe");
            return 1;
        }
    }
    if (const auto data = dataFileNamed(options.out, DataFolder::find(installedData))) {
        complain("will not write over the data file " + *data);
        return 1;
    }
    const bool video = isVideo(options.format);
    // Video frames follow --fps, so the steps are replaced here; the options already refuse --step
    // for a video.
    if (video) options.steps = videoFrameSteps(options.fps);

    // The music as the presentation opens it: its length, and for a video
    // its bytes. The run stops at the end of the music even when --until
    // names a later time.
    std::optional<std::int32_t> musicLength;
    std::vector<std::uint8_t> music;
    // Gives nullopt when probeVorbis cannot read the music. Otherwise it gives the length cut to
    // --until: a 180000 ms track with --until 40000 runs 40000 ms, and --until 500000 still runs
    // 180000 ms.
    const MusicProbe probe = [&](const std::uint8_t* data, std::size_t size) -> std::optional<std::int32_t> {
        musicLength = probeVorbis(data, size);
        if (!musicLength) return std::nullopt;
        // Copied only for a video, because the bytes are moved into VideoSink::open.
        if (video) music.assign(data, data + size);
        return options.until ? std::min(*musicLength, *options.until) : *musicLength;
    };

    HeadlessConsole console;
    VirtualClock clock;
    VirtualMusicPlayer player(clock, options.steps, std::nullopt, probe);
    Platform platform{console, player, clock};
    // No one is at the keyboard: music heard out ends the run even where its
    // end brought no advance for the loop to act on (music of no length).
    console.endWhen = [&] { return player.ended(); };

    // The output is opened once the presentation has started, so that a run
    // that cannot start leaves no trace.
    OutputFile output;
    std::unique_ptr<FrameSink> sink;
    VideoSink* videoSink = nullptr;
    std::optional<std::string> failure;
    const auto startOutput = [&]() -> bool {
        // Called at every frame. Once the sink exists it returns at once; once a failure is
        // recorded it keeps returning false.
        if (sink) return true;
        if (failure) return false;
        // These checks need the music length, which is known only after the presentation has
        // opened the music, so they cannot run during option parsing.
        if (options.at && musicLength && *options.at > *musicLength) {
            failure = "--at " + std::to_string(*options.at) + " is past the end of the music (" +
                      std::to_string(*musicLength) + " ms)";
            return false;
        }
        if (options.at && options.until && *options.at > *options.until) {
            failure = "--at " + std::to_string(*options.at) + " is after --until " + std::to_string(*options.until);
            return false;
        }
        if (video && static_cast<std::uint32_t>(player.length()) < videoFrameTime(1, options.fps)) {
            failure = "the music lasts " + std::to_string(player.length()) + " ms, less than one video frame";
            return false;
        }
        if (auto error = OutputFile::open(options.out, output)) {
            failure = std::move(*error);
            return false;
        }
        if (video) {
            const VideoSettings settings{
                .container = options.format == RecordFormat::Mp4 ? VideoContainer::Mp4 : VideoContainer::Webm,
                .fps = options.fps,
                .scale = options.scale,
                .progress = ::isatty(STDERR_FILENO) == 1,
            };
            // The encoders write the file themselves.
            output.closeStream();
            std::string error;
            // writePath() is the temporary name, or the device itself when special(). The music is
            // moved away here, leaving the vector empty.
            auto opened = VideoSink::open(output.writePath(), output.special(), settings, std::move(music),
                                          static_cast<std::uint32_t>(player.length()), error);
            if (!opened) {
                failure = error;
                return false;
            }
            videoSink = opened.get();
            sink = std::move(opened);
            return true;
        }
        // Frames are written in large blocks: a whole run in cells is ~100 MB.
        static char buffer[1 << 20];
        // The buffer is static so that it outlives this lambda; the stream stays open until
        // commit() closes it.
        std::setvbuf(output.stream(), buffer, _IOFBF, sizeof buffer);
        sink = makeSink(options, output.stream(), console.title, static_cast<std::uint32_t>(player.length()));
        return true;
    };
    // Either a failure to start the output or a sink that says no later frame matters ends the run
    // early.
    console.onFrame = [&](const CellScreen& cells, std::uint32_t timeMs) {
        if (!startOutput() || !sink->frame(timeMs, cells)) console.requestStop();
    };

    int status = runPresentation(
        platform, DemoOptions{.countdown = false, .program = "paintitwarm-record", .installedData = installedData});
    // Nothing is reported as written: if the output was opened, the OutputFile destructor abandons
    // it.
    if (status != 0) return status;
    // Opens the output for a run that presented no frame, or brings back the failure already
    // recorded.
    if (!startOutput()) {
        complain(*failure);
        return 1;
    }
    sink->finish();
    // Checked after finish(), which writes what is still pending and so can still fail.
    if (videoSink != nullptr && videoSink->failure()) {
        complain(*videoSink->failure());
        output.abandon();
        return 1;
    }
    // Puts the file in place; on failure commit() has already removed the temporary file.
    if (!output.commit()) {
        complain("cannot write " + output.displayName());
        return 1;
    }
    return 0;
}
