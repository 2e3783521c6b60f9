/*
 * Shrinks a picture while it streams in: reductionFactor picks a whole factor, and RowReducer adds
 * each row into alpha-weighted totals per output column, writing a row of averages after every
 * factor rows and after the last.
 */
#include "tfxconv/picture_reduce.h"

#include <algorithm>

namespace tfxconv::detail {

int reductionFactor(const ReadHints& hints, int width, int height) {
    if (static_cast<long long>(width) * height < kReduceFrom) return 1;
    int needWidth = width;
    int needHeight = height;
    neededSize(hints, width, height, needWidth, needHeight);
    // 4000 x 3000 needing 1000 x 600 gives min(4, 5) = 4; a need larger than the picture still
    // gives 1.
    return std::max(1, std::min(width / needWidth, height / needHeight));
}

RowReducer::RowReducer(int width, int height, int factor, Samples& out)
    : width_(width), height_(height), factor_(factor), out_(out) {
    out_.width = (width + factor - 1) / factor;
    out_.height = (height + factor - 1) / factor;
    out_.premultiplied = true;
    out_.rgba.assign(static_cast<std::size_t>(out_.width) * static_cast<std::size_t>(out_.height) * 4, 0);
    sums_.assign(static_cast<std::size_t>(out_.width) * 4, 0);
}

void RowReducer::addRow(const std::uint8_t* rgba) {
    if (row_ >= height_) return;
    for (int x = 0; x < width_; ++x) {
        const std::uint8_t* p = rgba + static_cast<std::size_t>(x) * 4;
        std::uint64_t* s = &sums_[static_cast<std::size_t>(x / factor_) * 4];
        const unsigned alpha = p[3];
        s[0] += p[0] * alpha;
        s[1] += p[1] * alpha;
        s[2] += p[2] * alpha;
        s[3] += alpha;
    }
    ++row_;
    // Height 10 with factor 4 emits after rows 4, 8 and 10, over 4, 4 and 2 rows.
    if (row_ % factor_ == 0 || row_ == height_) emit((row_ - 1) % factor_ + 1);
}

void RowReducer::emit(int rows) {
    std::uint8_t* out = &out_.rgba[static_cast<std::size_t>((row_ - 1) / factor_) * static_cast<std::size_t>(out_.width) * 4];
    for (int x = 0; x < out_.width; ++x) {
        const int columns = std::min(factor_, width_ - x * factor_);
        const std::uint64_t count = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
        std::uint64_t* s = &sums_[static_cast<std::size_t>(x) * 4];
        // Colour sums are colour times alpha, so dividing by 255 times the pixel count gives the
        // rounded premultiplied mean.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((s[c] + count * 255 / 2) / (count * 255));
        out[3] = static_cast<std::uint8_t>((s[3] + count / 2) / count);
        std::fill(s, s + 4, 0);
        out += 4;
    }
}

}  // namespace tfxconv::detail
