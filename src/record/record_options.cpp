/*
 * Turns the recorder's arguments into RecordOptions and reports the first problem as one line.
 * parseRecordOptions() walks the arguments in order and takes a value either after '=' or from the
 * next argument; a repeated option overwrites the earlier one. After the walk, it checks the
 * options against each other, but skips those checks when --help or --version was given.
 * parseMilliseconds() reads --until, --at, --fps and --scale, and parseSteps() reads --step.
 * recordHelp() builds the usage text, naming the installed data folder only when one is known.
 */
#include "record/record_options.h"

#include <limits>

#include "platform/headless/step_list.h"
#include "record/video_sink.h"

// Digits only, so there is no sign and no spaces, and an empty text fails. The check after each
// digit stops before the 64-bit sum could overflow, so input of any length is either within int32
// or refused: 2147483647 passes, 2147483648 does not.
std::optional<std::int32_t> parseMilliseconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string recordHelp(const std::string& dataFolder) {
    std::string text =
        "usage: paintitwarm-record [OPTION]...\n"
        "Runs the presentation headless, as fast as the machine goes, on a virtual music\n"
        "clock (no countdown, no sound, no terminal), and writes what it shows.\n"
        "\n"
        "  --format FORMAT  cells (the default): per frame the music time and the 4000\n"
        "                   cells, 8004 bytes; cast: an asciicast v2 recording; png: one\n"
        "                   picture (needs --at); mp4 or webm: a video with the music\n"
        "                   (needs --out)\n"
        "  --out FILE       write to FILE (default: standard output, also -; cells and\n"
        "                   png not to a terminal)\n"
        "  --step LIST      how far the music moves between frames, in milliseconds,\n"
        "                   used in turn (default 10; for example 7,13,1,25); not for\n"
        "                   videos\n"
        "  --until MS       stop at MS (default: the end of the music)\n"
        "  --at MS          the music time of the png picture (no default)\n"
        "  --truecolor      24-bit colour in a cast (default: the 16 standard colours)\n"
        "  --fps N          video frames a second, 1 to 240 (default 60)\n"
        "  --scale N        video pixels per picture pixel, 1 to 4 (default 2: 1280x1200)\n"
        "  --help           this text\n"
        "  --version        the version\n"
        "\n"
        "The data files (music.ogg, font.bmp, 1.bmp) are read from data/ in the working\n"
        "directory when it holds music.ogg, else from the installed folder";
    // An empty folder name ends the sentence at "else from the installed folder."
    text += dataFolder.empty() ? ".\n" : ",\n" + dataFolder + ".\n";
    text += "\n"
        "Examples:\n"
        "  paintitwarm-record --format cast --step 40 --out show.cast\n"
        "  paintitwarm-record --format png --at 40000 --out scene2.png\n"
        "  paintitwarm-record --format mp4 --out show.mp4\n";
    return text;
}

std::optional<std::string> parseRecordOptions(std::span<const std::string_view> args,
                                              RecordOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Both "--step 7,13" and "--step=7,13".
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const auto takeValue = [&]() -> std::optional<std::string_view> {
            if (value) return value;
            // The next argument is taken as the value even when it starts with --, so "--out
            // --help" writes to a file named --help.
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        const bool takesValue =
            name == "--step" || name == "--until" || name == "--format" || name == "--at" || name == "--out" ||
                                name == "--fps" || name == "--scale";
        if (!takesValue) {
            // Catches forms such as "--truecolor=1".
            if (value) return "option " + std::string(name) + " takes no value";
            if (name == "--truecolor") {
                options.trueColour = true;
            } else if (name == "--help" || name == "-h") {
                options.help = true;
            } else if (name == "--version") {
                options.version = true;
            } else {
                return "unknown option " + std::string(name);
            }
            continue;
        }
        const std::optional<std::string_view> text = takeValue();
        // Reached when an option that needs a value is the last argument.
        if (!text) return "option " + std::string(name) + " needs a value";
        if (name == "--step") {
            auto steps = parseSteps(*text);
            if (!steps)
                return "--step needs a comma-separated list of positive milliseconds, not \"" +
                       std::string(*text) + "\"";
            options.steps = std::move(*steps);
            options.stepsGiven = true;
        } else if (name == "--fps" || name == "--scale") {
            const bool fps = name == "--fps";
            const int most = fps ? kMaxFps : kMaxScale;
            // Used here only as a digit reader; the range from 1 to kMaxFps or kMaxScale is
            // checked next.
            const auto n = parseMilliseconds(*text);
            if (!n || *n < 1 || *n > most)
                return std::string(name) + " needs a whole number from 1 to " + std::to_string(most) + ", not \"" +
                       std::string(*text) + "\"";
            (fps ? options.fps : options.scale) = *n;
            // Either option sets this, so the check after the walk can refuse both outside the
            // video formats.
            options.videoSizeGiven = true;
        } else if (name == "--until" || name == "--at") {
            const auto ms = parseMilliseconds(*text);
            if (!ms)
                return std::string(name) + " needs a number of milliseconds, not \"" + std::string(*text) + "\"";
            (name == "--until" ? options.until : options.at) = *ms;
        } else if (name == "--format") {
            if (*text == "cells") {
                options.format = RecordFormat::Cells;
            } else if (*text == "cast") {
                options.format = RecordFormat::Cast;
            } else if (*text == "png") {
                options.format = RecordFormat::Png;
            } else if (*text == "mp4") {
                options.format = RecordFormat::Mp4;
            } else if (*text == "webm") {
                options.format = RecordFormat::Webm;
            } else {
                return "--format must be cells, cast, png, mp4 or webm, not \"" + std::string(*text) + "\"";
            }
        } else {
            // Only --out is left here, and "--out=" gives an empty value.
            if (text->empty()) return "--out needs a file name";
            options.out = std::string(*text);
        }
    }
    // With --help or --version, the combination checks below are skipped and the caller answers at
    // once.
    if (options.help || options.version) return std::nullopt;
    if (options.format == RecordFormat::Png && !options.at) return "--format png needs --at MS";
    // --at is refused on its own outside png, not silently ignored.
    if (options.format != RecordFormat::Png && options.at) return "--at is only used with --format png";
    const bool video = options.format == RecordFormat::Mp4 || options.format == RecordFormat::Webm;
    if (!video && options.videoSizeGiven) return "--fps and --scale are only used with --format mp4 or webm";
    if (video && options.stepsGiven) return "--step is not used with --format mp4 or webm: --fps sets the steps";
    // "-" is the default, so a video without --out fails here as well.
    if (video && options.out == "-") return "--format mp4 and webm need --out FILE";
    // A video of no frame has no stream a player can open.
    if (video && options.until && static_cast<std::uint32_t>(*options.until) < videoFrameTime(1, options.fps))
        return "--until " + std::to_string(*options.until) + " is shorter than one video frame (" +
               std::to_string(videoFrameTime(1, options.fps)) + " ms at " + std::to_string(options.fps) +
               " frames a second)";
    // The music length is not known here; the checks that need it happen once the presentation has
    // opened the music.
    return std::nullopt;
}
