/*
 * Parses a --step list such as "7,13,1,25" into milliseconds. Each comma-separated item must be a
 * run of digits from 1 to 2^31 - 1. An empty item (from a leading, trailing or doubled comma), any
 * other character, or a zero rejects the whole list.
 */
#include "record/step_list.h"

#include <limits>

std::optional<std::vector<std::uint32_t>> parseSteps(std::string_view list) {
    std::vector<std::uint32_t> steps;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = list.find(',', pos);
        const std::string_view item =
            list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        if (item.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : item) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Checked after each digit, so a long item is refused before the 64-bit value can
            // overflow.
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                return std::nullopt;
        }
        if (value == 0) return std::nullopt;
        steps.push_back(static_cast<std::uint32_t>(value));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return steps;
}
