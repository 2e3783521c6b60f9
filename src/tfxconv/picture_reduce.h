#pragma once
// A picture made smaller while it is read: rows of red, green, blue and alpha
// come in one at a time, and each square of factor x factor pixels goes out
// as its mean, so that a large picture never stands whole in memory.

#include <cstdint>
#include <vector>

#include "tfxconv/picture_decode.h"

namespace tfxconv::detail {

// Pictures of fewer pixels are decoded whole: they take little memory, and
// the tool's own area averaging then scales them exactly.
inline constexpr long long kReduceFrom = 1LL << 22;

// The largest whole factor a width x height picture can be reduced by and
// still give the caller (hints.neededSize) the pixels it needs each way; 1
// when it needs them all, or the picture is smaller than kReduceFrom.
int reductionFactor(const ReadHints& hints, int width, int height);

class RowReducer {
public:
    // `out` becomes the reduced picture, its colour multiplied by alpha (the
    // mean of a square that is partly clear is a mean of light, not of the
    // colours under clear pixels).
    RowReducer(int width, int height, int factor, Samples& out);

    // The next row of `width` pixels, 4 bytes each.
    void addRow(const std::uint8_t* rgba);

private:
    void emit(int rows);

    int width_;
    int height_;
    int factor_;
    int row_ = 0;
    Samples& out_;
    std::vector<std::uint64_t> sums_;  // a row of squares: colour times alpha, then alpha
};

}  // namespace tfxconv::detail
