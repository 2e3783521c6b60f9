#pragma once
// Drawing tools the scenes share: a brightness fade of a whole Frame, a small
// filled dot, and a fixed set of 3D points turned about the three axes.

#include <cstdint>
#include <vector>

#include "common/types.h"

// Scales every channel of every Pixel by a multiplier derived from `level`
// (255 and above: unchanged; 0 and below: 2/256, never quite black).
void fadeFrame(Frame& frame, std::int32_t level);

// A dot seven rows high (y - 3 .. y + 3) centred on (x, y), clipped to the Frame.
void drawBall(std::int32_t x, std::int32_t y, Pixel colour, Frame& frame);

// Span width of the ball's row dy (-4 .. 3) below its centre row.
std::int32_t ballRowWidth(std::int32_t dy);

struct Point3 {
    float x, y, z;
};

// A fixed array of points and its rotated copy. Both start at (0, 0, 0); the
// owner fills basePoints once and reads transformedPoints after each turn.
class PointSet {
public:
    explicit PointSet(std::uint32_t pointCount);

    std::uint32_t count;
    std::vector<Point3> basePoints;
    std::vector<Point3> transformedPoints;
};

// Copies the base points and turns the copy about X, then Y, then Z. A zero
// angle skips its turn; NaN coordinates spread into whatever a turn mixes them with.
void transformPoints(PointSet& set, float angleX, float angleY, float angleZ);
