// The recorder's --step list.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "record/step_list.h"

// Only comma-separated positive decimal numbers up to 2147483647 are accepted. Empty items, zero,
// signs, fractions, trailing spaces, and values past that limit are refused, including ones too
// large for 64 bits.
TEST(ParseSteps, AcceptsPositiveListsOnly) {
    using Steps = std::vector<std::uint32_t>;
    EXPECT_EQ(parseSteps("10"), Steps{10});
    EXPECT_EQ(parseSteps("7,13,1,25"), (Steps{7, 13, 1, 25}));
    EXPECT_EQ(parseSteps("2147483647"), Steps{2147483647u});
    for (const char* bad : {"", "0", "5,0", ",5", "5,", "5,,6", "-5", "+5", "1.5", "a", "5 ", "2147483648",
                            "99999999999999999999"})
        EXPECT_EQ(parseSteps(bad), std::nullopt) << '"' << bad << '"';
}
