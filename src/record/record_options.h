#pragma once
// The recorder's command line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class RecordFormat { Cells, Cast, Png };

struct RecordOptions {
    std::vector<std::uint32_t> steps{10};
    std::optional<std::int32_t> until;
    RecordFormat format = RecordFormat::Cells;
    std::optional<std::int32_t> at;
    bool trueColour = false;
    std::string out = "-";
    bool help = false;
};

inline constexpr std::string_view kRecordUsage =
    "usage: paintitwarm-record [--step LIST] [--until MS] [--format cells|cast|png]\n"
    "                          [--at MS] [--truecolor] [--out FILE]\n";

// Fills `options` from the arguments (without the program name); on a bad
// option returns one line (no line feed) that says what is wrong.
std::optional<std::string> parseRecordOptions(std::span<const std::string_view> args,
                                              RecordOptions& options);

// A decimal count of milliseconds from 0 to 2^31 - 1.
std::optional<std::int32_t> parseMilliseconds(std::string_view text);
