/*
 * Checks three drawing helpers against values worked out by hand: fadeFrame, which scales each of
 * a pixel's three low bytes by a multiplier taken from a level and clears the top byte;
 * ballRowWidth and drawBall, which lay a ball down as horizontal spans clipped to the frame; and
 * transformPoints, which turns each base point about X, then Y, then Z. Every case builds a fresh
 * Frame or PointSet, so no state carries from one case to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fixtures.h"
#include "scenes/effects.h"

using fixtures::at;

TEST(FadeFrame, ScalesEachChannelByTheLevelsMultiplierAndClearsTheTopByte) {
    struct Case {
        std::int32_t level;
        std::uint32_t multiplier;
    };
    // The table pins the multiplier as level + 2, held between 2 and 256: any level at or below 0
    // gives 2, 254 and above give 256, and the int32 extremes land on those same ends.
    const std::vector<Case> cases = {
        {std::numeric_limits<std::int32_t>::min(), 2}, {-1, 2}, {0, 2}, {1, 3}, {64, 66}, {127, 129},
        {128, 130}, {200, 202}, {253, 255}, {254, 256}, {255, 256}, {1000, 256},
        {std::numeric_limits<std::int32_t>::max(), 256}};
    // The ends 0 and 255 and the pair 127, 128 around the halfway point.
    const std::vector<std::uint32_t> channels = {0, 1, 127, 128, 200, 255};
    for (const Case& c : cases) {
        Frame frame{};
        // Every channel value in every channel position, with a set top byte.
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // The index read as base-6 digits picks the three channel values, so 216 pixels cover
            // every mix: i = 50 gives r = channels[2] = 127, g = channels[2] = 127, b =
            // channels[1] = 1.
            const std::uint32_t r = channels[i % 6], g = channels[(i / 6) % 6], b = channels[(i / 36) % 6];
            frame[i] = 0xAB000000u | (b << 16) | (g << 8) | r;
        }
        const Frame before = frame;
        fadeFrame(frame, c.level);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            Pixel expected = 0;
            // Only the three low bytes are rebuilt, so the expected top byte stays zero; for 200
            // at level 128, 200 × 130 = 26000, shifted right by 8 gives 101.
            for (int shift = 0; shift < 24; shift += 8) {
                expected |= ((((before[i] >> shift) & 0xFFu) * c.multiplier) >> 8) << shift;
            }
            ASSERT_EQ(frame[i], expected) << "level " << c.level << " pixel " << i;
        }
    }
}

TEST(FadeFrame, ListedChannelValues) {
    struct Case {
        std::int32_t level;
        Pixel in, out;
    };
    // Traced: 0x80 at level 0 is 128 × 2 >> 8 = 1, 0x7F gives 254 >> 8 = 0, 0xFF at level 128 is
    // 255 × 130 >> 8 = 129 = 0x81, and level 255 keeps the channels but drops the 0xFF top byte.
    for (const Case& c : std::vector<Case>{{0, 0x808080, 0x010101},
                                           {-1, 0x808080, 0x010101},
                                           {0, 0x7F7F7F, 0x000000},
                                           {128, 0x0000FF, 0x000081},
                                           {255, 0xFF123456, 0x123456},
                                           {254, 0x00FFFFFF, 0xFFFFFF}}) {
        Frame frame{};
        frame.fill(c.in);
        fadeFrame(frame, c.level);
        EXPECT_EQ(frame[0], c.out) << c.level;
        EXPECT_EQ(frame[15999], c.out) << c.level;
    }
}

TEST(DrawBall, RowWidthsFollowTheRootOfTheCosine) {
    for (int dy = -4; dy <= 3; ++dy) {
        // The factor is a float near a sixteenth of a turn, so dy = -4 sits a hair past a quarter
        // turn; dy = 1 gives cos ≈ 0.924, root ≈ 0.961, width 7.
        const double cosine = std::cos(dy * 0.3926991f);
        if (dy == -4) {
            // A hair below zero: the top row never draws.
            EXPECT_LT(cosine, 0.0);
            EXPECT_EQ(ballRowWidth(dy), 0);
        } else {
            EXPECT_EQ(ballRowWidth(dy), static_cast<int>(8.0 * std::sqrt(cosine))) << dy;
        }
    }
}

namespace {
struct Span {
    int row, first, last;
};
}  // namespace

TEST(DrawBall, DrawsClippedSpansAndNothingElse) {
    struct Case {
        int x, y;
        std::vector<Span> spans;
    };
    // Row y + dy covers w = ballRowWidth(dy) columns from x - w/2: at (80, 50) the centre row (w =
    // 8) is 76 to 83 and row 49 (w = 7) is 77 to 83; near an edge only the columns inside the
    // frame remain, and centres far enough off leave the frame untouched.
    const std::vector<Case> cases = {
        {80, 50, {{47, 78, 81}, {48, 77, 82}, {49, 77, 83}, {50, 76, 83}, {51, 77, 83}, {52, 77, 82}, {53, 78, 81}}},
        {0, 50, {{47, 0, 1}, {48, 0, 2}, {49, 0, 3}, {50, 0, 3}, {51, 0, 3}, {52, 0, 2}, {53, 0, 1}}},
        {159, 50,
         {{47, 157, 159}, {48, 156, 159}, {49, 156, 159}, {50, 155, 159}, {51, 156, 159}, {52, 156, 159}, {53, 157, 159}}},
        {80, 0, {{0, 76, 83}, {1, 77, 83}, {2, 77, 82}, {3, 78, 81}}},
        {80, 99, {{96, 78, 81}, {97, 77, 82}, {98, 77, 83}, {99, 76, 83}}},
        {-4, 50, {}},
        {400, 50, {}},
        {80, -10, {}},
        {80, 103, {}},
    };
    for (const Case& c : cases) {
        Frame frame{};
        drawBall(c.x, c.y, 0xF020A0, frame);
        Frame expected{};
        for (const Span& s : c.spans) {
            // Pixels are stored row after row, kFrameWidth to a row.
            for (int x = s.first; x <= s.last; ++x) expected[static_cast<std::size_t>(s.row * kFrameWidth + x)] = 0xF020A0;
        }
        EXPECT_EQ(frame, expected) << "ball at " << c.x << ", " << c.y;
    }
}

TEST(DrawBall, CentreRowAtTheEdgesCoversTheListedColumns) {
    Frame frame{};
    // The centre row at column 0 would run from -4 to 3, so only 0 to 3 remain; at 159 it starts
    // at 155.
    drawBall(0, 10, 1, frame);
    drawBall(159, 20, 2, frame);
    for (int x = 0; x < kFrameWidth; ++x) {
        EXPECT_EQ(at(frame, x, 10), x <= 3 ? 1u : 0u) << x;
        EXPECT_EQ(at(frame, x, 20), x >= 155 ? 2u : 0u) << x;
    }
}

namespace {
// A float quarter turn has a cosine just off zero, so points are compared within 1e-6 rather than
// exactly.
constexpr float kQuarterTurn = static_cast<float>(std::numbers::pi / 2);

bool near(const Point3& p, float x, float y, float z) {
    return std::fabs(p.x - x) < 1e-6f && std::fabs(p.y - y) < 1e-6f && std::fabs(p.z - z) < 1e-6f;
}
}  // namespace

TEST(TransformPoints, TurnsAboutXThenYThenZ) {
    struct Case {
        Point3 in;
        float ax, ay, az;
        Point3 out;
    };
    // Each single turn goes counterclockwise looking down its axis from the positive side: about
    // Z, x goes to y; about Y, x goes to -z; about X, y goes to z.
    const std::vector<Case> cases = {
        {{1, 0, 0}, 0, 0, kQuarterTurn, {0, 1, 0}},
        {{1, 0, 0}, 0, kQuarterTurn, 0, {0, 0, -1}},
        {{0, 1, 0}, kQuarterTurn, 0, 0, {0, 0, 1}},
        // X takes it to (0, 0, 1), Y to (1, 0, 0), Z to (0, 1, 0); any other
        // order ends elsewhere.
        {{0, 1, 0}, kQuarterTurn, kQuarterTurn, kQuarterTurn, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // Only point 1 is set; point 0 keeps its default base and must come out at the origin.
        PointSet set(3);
        set.basePoints[1] = c.in;
        transformPoints(set, c.ax, c.ay, c.az);
        const Point3& p = set.transformedPoints[1];
        EXPECT_TRUE(near(p, c.out.x, c.out.y, c.out.z)) << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(near(set.transformedPoints[0], 0, 0, 0));
    }
}

TEST(TransformPoints, RoundsEachTurnToFloatFromDoubleProducts) {
    PointSet set(1);
    set.basePoints[0] = Point3{1.3f, -2.7f, 0.3f};
    const float ax = 0.37f, ay = -1.1f, az = 2.9f;
    transformPoints(set, ax, ay, az);

    // The reference works in double from the float inputs and rounds to float after each turn,
    // with later turns using the rounded values; the Z turn leaves z alone, so the Y turn's z is
    // the final depth.
    double x = 1.3f, y = -2.7f, z = 0.3f;
    float fy = static_cast<float>(y * std::cos(double{ax}) - z * std::sin(double{ax}));
    float fz = static_cast<float>(y * std::sin(double{ax}) + z * std::cos(double{ax}));
    y = fy;
    z = fz;
    float fx = static_cast<float>(x * std::cos(double{ay}) + z * std::sin(double{ay}));
    fz = static_cast<float>(z * std::cos(double{ay}) - x * std::sin(double{ay}));
    x = fx;
    const float rx = static_cast<float>(x * std::cos(double{az}) - y * std::sin(double{az}));
    const float ry = static_cast<float>(x * std::sin(double{az}) + y * std::cos(double{az}));
    EXPECT_EQ(set.transformedPoints[0].x, rx);
    EXPECT_EQ(set.transformedPoints[0].y, ry);
    EXPECT_EQ(set.transformedPoints[0].z, fz);
}

TEST(TransformPoints, ZeroAnglesCopyAndNaNSpreadsOnlyThroughTurnsThatMixIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PointSet set(2);
    set.basePoints[0] = Point3{1.5f, -2.25f, nan};
    set.basePoints[1] = Point3{3.0f, 4.0f, 5.0f};

    // The exact copy expected here rules out running zero turns through the products, since y −
    // NaN · 0 would be NaN.
    transformPoints(set, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(set.transformedPoints[0].x, 1.5f);
    EXPECT_EQ(set.transformedPoints[0].y, -2.25f);
    EXPECT_TRUE(std::isnan(set.transformedPoints[0].z));
    EXPECT_TRUE(near(set.transformedPoints[1], 3, 4, 5));

    // A turn about Z alone leaves the NaN depth out of x and y.
    transformPoints(set, 0.0f, 0.0f, 0.5f);
    EXPECT_FALSE(std::isnan(set.transformedPoints[0].x));
    EXPECT_FALSE(std::isnan(set.transformedPoints[0].y));

    // About X the depth mixes into y, about Y into x.
    transformPoints(set, 0.5f, 0.0f, 0.0f);
    EXPECT_FALSE(std::isnan(set.transformedPoints[0].x));
    EXPECT_TRUE(std::isnan(set.transformedPoints[0].y));
    transformPoints(set, 0.0f, 0.5f, 0.0f);
    EXPECT_TRUE(std::isnan(set.transformedPoints[0].x));

    // A NaN angle turns, and turns everything into NaN.
    transformPoints(set, nan, 0.0f, 0.0f);
    // The X turn leaves x alone, so only y and z take the NaN from the cosine and sine.
    EXPECT_EQ(set.transformedPoints[1].x, 3.0f);
    EXPECT_TRUE(std::isnan(set.transformedPoints[1].y));
    EXPECT_TRUE(std::isnan(set.transformedPoints[1].z));
}
