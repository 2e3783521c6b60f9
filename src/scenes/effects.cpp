/*
 * Pixel-level helpers the scenes share, each working only on its arguments. fadeFrame scales every
 * channel by one multiplier from the level. drawBall fills clipped horizontal spans whose widths
 * come from a table. transformPoints copies a PointSet's base points and rotates the copy in
 * double precision.
 */
#include "scenes/effects.h"

#include <algorithm>
#include <array>
#include <cmath>

void fadeFrame(Frame& frame, std::int32_t level) {
    // Widened so that extreme levels cannot overflow; the clamp gives the same result.
    const std::int64_t v = std::clamp<std::int64_t>(255 - static_cast<std::int64_t>(level), 0, 255);
    // m runs from 2 to 256. A level of 255 gives v = 0 and m = 256, which leaves pixels unchanged.
    // A level of 0 gives v = 255, (255 × 255) >> 8 = 254 and m = 2. A level of 128 gives v = 127,
    // 32385 >> 8 = 126 and m = 130.
    const auto m = static_cast<std::uint32_t>(256 - ((v * 255) >> 8));
    // A channel times m stays below 2^16, so red and blue scale together in
    // one word without carrying into each other.
    for (Pixel& p : frame) {
        const std::uint32_t redBlue = (((p & 0xFF00FFu) * m) >> 8) & 0xFF00FFu;
        const std::uint32_t green = (((p & 0x00FF00u) * m) >> 8) & 0x00FF00u;
        p = redBlue | green;
    }
}

namespace {
// trunc(8 * sqrt(cos(dy * 0.3926991))) for dy = -4 .. 3; the first is 0
// because the cosine there comes out a hair below zero.
constexpr std::array<std::int32_t, 8> kBallWidths{0, 4, 6, 7, 8, 7, 6, 4};
}  // namespace

// dy must lie in −4..3.
std::int32_t ballRowWidth(std::int32_t dy) { return kBallWidths[static_cast<std::size_t>(dy + 4)]; }

// Rows y − 4 to y + 3, each starting at x − w/2. Row −4 has width 0, so nothing is drawn there.
// Clipping on the left shrinks the span: x = 2 with width 8 gives left = −2, so 6 pixels are drawn
// from column 0.
void drawBall(std::int32_t x, std::int32_t y, Pixel colour, Frame& frame) {
    for (std::int32_t dy = -4; dy <= 3; ++dy) {
        const std::int32_t row = y + dy;
        if (row < 0 || row >= kFrameHeight) continue;
        std::int32_t w = kBallWidths[static_cast<std::size_t>(dy + 4)];
        std::int32_t left = x - w / 2;
        if (left < 0) {
            w += left;
            left = 0;
        }
        if (left + w >= kFrameWidth) w = kFrameWidth - left;
        if (w > 0) {
            Pixel* span = frame.data() + row * kFrameWidth + left;
            std::fill(span, span + w, colour);
        }
    }
}

PointSet::PointSet(std::uint32_t pointCount)
    : count(pointCount), basePoints(pointCount, Point3{0.0f, 0.0f, 0.0f}),
      transformedPoints(pointCount, Point3{0.0f, 0.0f, 0.0f}) {}

// The turns apply in the order X, then Y, then Z. Each is computed in double and stored back as
// float, so every turn works on the result of the one before.
void transformPoints(PointSet& set, float angleX, float angleY, float angleZ) {
    std::copy(set.basePoints.begin(), set.basePoints.end(), set.transformedPoints.begin());
    Point3* const points = set.transformedPoints.data();
    const std::uint32_t n = set.count;
    // `!= 0.0f` is true for NaN: a NaN angle turns.
    if (angleX != 0.0f) {
        const double c = std::cos(static_cast<double>(angleX));
        const double s = std::sin(static_cast<double>(angleX));
        for (std::uint32_t i = 0; i < n; ++i) {
            const double y = points[i].y;
            const double z = points[i].z;
            points[i].y = static_cast<float>(y * c - z * s);
            points[i].z = static_cast<float>(y * s + z * c);
        }
    }
    if (angleY != 0.0f) {
        const double c = std::cos(static_cast<double>(angleY));
        const double s = std::sin(static_cast<double>(angleY));
        for (std::uint32_t i = 0; i < n; ++i) {
            const double x = points[i].x;
            const double z = points[i].z;
            points[i].x = static_cast<float>(x * c + z * s);
            points[i].z = static_cast<float>(z * c - x * s);
        }
    }
    if (angleZ != 0.0f) {
        const double c = std::cos(static_cast<double>(angleZ));
        const double s = std::sin(static_cast<double>(angleZ));
        for (std::uint32_t i = 0; i < n; ++i) {
            const double x = points[i].x;
            const double y = points[i].y;
            points[i].x = static_cast<float>(x * c - y * s);
            points[i].y = static_cast<float>(x * s + y * c);
        }
    }
}
