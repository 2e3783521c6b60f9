#include "record/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/demo.h"
#include "platform/headless.h"
#include "record/frame_sinks.h"
#include "record/record_options.h"

namespace {

void complain(const std::string& line) {
    std::fprintf(stderr, "paintitwarm-record: %s\n", line.c_str());
}

std::unique_ptr<FrameSink> makeSink(const RecordOptions& options, std::FILE* out, const std::string& title) {
    switch (options.format) {
        case RecordFormat::Cast:
            return std::make_unique<CastSink>(
                out, title, options.trueColour ? term::ColourMode::TrueColour : term::ColourMode::Ansi16);
        case RecordFormat::Png:
            return std::make_unique<PngSink>(out, static_cast<std::uint32_t>(*options.at));
        case RecordFormat::Cells:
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
    if (options.help) {
        std::fputs(std::string(kRecordUsage).c_str(), stdout);
        return 0;
    }

    HeadlessConsole console;
    VirtualClock clock;
    VirtualSoundSystem sound(options.steps, options.until);
    Platform platform{console, sound, clock};

    // The output is opened once the presentation has started, so that a run
    // that cannot start leaves an existing file as it was.
    const bool toStdout = options.out == "-";
    std::FILE* out = nullptr;
    bool openFailed = false;
    std::unique_ptr<FrameSink> sink;
    const auto startOutput = [&]() -> bool {
        if (sink) return true;
        if (openFailed) return false;
        out = toStdout ? stdout : std::fopen(options.out.c_str(), "wb");
        if (out == nullptr) {
            complain("cannot open " + options.out + " for writing: " + std::strerror(errno));
            openFailed = true;
            return false;
        }
        // Frames are written in large blocks: a whole run in cells is ~100 MB.
        static char buffer[1 << 20];
        std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
        sink = makeSink(options, out, console.title);
        return true;
    };
    console.onFrame = [&](const CharInfo* records) {
        // The pass's music time: the clock moved on at the top of this pass
        // and does not move again before the next one (t0 is 0).
        const auto now = static_cast<std::uint32_t>(sound.currentTime());
        if (!startOutput() || !sink->frame(now, records)) console.requestStop();
    };

    int status = runPresentation(platform, DemoOptions{.countdown = false});
    if (status != 0) return status;
    if (!startOutput()) return 1;
    sink->finish();
    bool written = std::fflush(out) == 0 && std::ferror(out) == 0;
    if (!toStdout) written = std::fclose(out) == 0 && written;
    if (!written) {
        complain("cannot write " + (toStdout ? std::string("the standard output") : options.out));
        status = 1;
    }
    return status;
}
