#pragma once
// The recorder's command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class RecordFormat { Cells, Cast, Png, Mp4, Webm };

struct RecordOptions {
    std::vector<std::uint32_t> steps{10};
    bool stepsGiven = false;
    std::optional<std::int32_t> until;
    RecordFormat format = RecordFormat::Cells;
    std::optional<std::int32_t> at;
    bool trueColour = false;
    // Video only: frames a second and pixels per screen-picture pixel.
    int fps = 60;
    int scale = 2;
    bool videoSizeGiven = false;
    std::string out = "-";
    bool help = false;
    bool version = false;
};

// Every option with its default; `dataFolder` is the installed data folder.
std::string recordHelp(const std::string& dataFolder);

// Fills `options` from the arguments (without the program name); on a bad
// option returns one line (no line feed) that says what is wrong.
std::optional<std::string> parseRecordOptions(std::span<const std::string_view> args,
                                              RecordOptions& options);

inline constexpr int kMaxFps = 240;
inline constexpr int kMaxScale = 4;

// A decimal count of milliseconds from 0 to 2^31 - 1.
std::optional<std::int32_t> parseMilliseconds(std::string_view text);
