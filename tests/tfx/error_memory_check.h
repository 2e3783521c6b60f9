#pragma once
// The error memory of a converter against the reference implementation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "reference.h"
#include "test_support.h"
#include "tfx/internal/inspect.h"

namespace tfxtest {

// Converts four noisy frames in turn with flags bit 0 set, comparing every
// Cell and every error byte with the reference after each frame.
template <typename Converter>
void expectErrorMemoryLikeReference(void (ref::Converters::*convert)(const Pixel*, SourceRect, int, int, int, Cell*),
                                    std::vector<std::int8_t> ref::Converters::*error) {
    Converter c;
    c.init();
    c.setFlags(1);
    ref::Converters reference;
    reference.memory = true;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const std::vector<Pixel> frame = noisyGradient(160, 100, 60, seed);
        CellScreen got = sentinelScreen();
        CellScreen want = sentinelScreen();
        c.convert2x2(frame.data(), SourceRect{0, 0, 160, 100}, 160, 0, 0, got.data());
        (reference.*convert)(frame.data(), SourceRect{0, 0, 160, 100}, 160, 0, 0, want.data());
        ASSERT_EQ(got, want) << seed;
        const std::vector<std::int8_t>& expected = reference.*error;
        ASSERT_EQ(TFX_Inspect::cellErrorBytes(c), expected.size()) << seed;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), TFX_Inspect::cellError(c))) << seed;
    }
}

}  // namespace tfxtest
