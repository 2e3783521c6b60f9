#pragma once
// The recorder's list of music steps, as --step gives it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Parses a comma-separated list of positive millisecond steps ("7,13,1,25").
// Nullopt for an empty list, an empty item, a non-digit or a value of 0 or
// above 2^31 - 1.
std::optional<std::vector<std::uint32_t>> parseSteps(std::string_view list);
