#pragma once
// The steps the virtual music clock takes, as the recorder's --step and the
// browser's still frames give them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Parses a comma-separated list of positive millisecond steps ("7,13,1,25").
// Nullopt for an empty list, an empty item, a non-digit or a value of 0 or
// above 2^31 - 1.
std::optional<std::vector<std::uint32_t>> parseSteps(std::string_view list);
