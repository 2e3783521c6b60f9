/*
 * Checks SceneX against fixed expectations: its start values, the sphere point grid built at
 * construction, the striped texture, the timeline of fade-in, scroll and fade-out with its
 * hand-over of the play-order key, and the frame drawn from transformed points. Each test builds a
 * scene on a fresh PlayOrder with a solid-ink font from the fixtures. It then drives the scene
 * with update at kStart plus an elapsed time, and draw shows what the latest update left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/texts.h"
#include "fixtures.h"
#include "scenes/scene_x.h"

using fixtures::at;

namespace {
// Base time for the first update; every later time is an offset from it, and the first update
// records it as startTime.
constexpr std::uint32_t kStart = 104000;
constexpr Pixel kInk = 0x3C3CF0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Row-major index into frame-sized arrays: row 1, column 3 gives kFrameWidth + 3.
std::size_t index(int row, int column) { return static_cast<std::size_t>(row * kFrameWidth + column); }
}  // namespace

TEST(SceneX, StartValuesAndTheFontDivisorTakenAtTheFirstUpdate) {
    PlayOrder order;
    auto font = fixtures::makeSolidFont(kInk);
    SceneX scene(order, *font, fixtures::converters());
    EXPECT_EQ(scene.scrollY(), 132);
    EXPECT_EQ(scene.lineCount(), 6);
    EXPECT_EQ(scene.phase(), SceneX::kFadeIn);
    EXPECT_EQ(scene.fadeLevel(), 0);
    // The font's divisor is still 1 after construction and becomes 2 only on the first update.
    EXPECT_EQ(font->xDivisor, 1);
    scene.update(kStart);
    EXPECT_EQ(font->xDivisor, 2);
    EXPECT_EQ(scene.startTime(), kStart);
}

TEST(SceneX, SphereListedPointsAndTheQuarterDisc) {
    PlayOrder order;
    auto font = fixtures::makeSolidFont(kInk);
    SceneX scene(order, *font, fixtures::converters());
    const PointSet& sphere = scene.sphere();
    // One point per frame pixel; only even rows and columns hold grid points.
    ASSERT_EQ(sphere.count, 16000u);
    const Point3& corner = sphere.basePoints[index(0, 0)];
    // Grid points sit at x = (column - 160) / 2 and y = (row - 100) / 2: column 140 gives -10 and
    // row 30 gives -35. A point off the sphere keeps a NaN depth.
    EXPECT_EQ(corner.x, -80.0f);
    EXPECT_EQ(corner.y, -50.0f);
    EXPECT_TRUE(std::isnan(corner.z));
    struct Case {
        int row, column;
        Point3 point;
    };
    // Row 1, column 0 is on an odd row, so it is the all-zero point.
    for (const Case& c : std::vector<Case>{{80, 140, {-10, -10, 32.760334f}},
                                           {98, 158, {-1, -1, 35.654446f}},
                                           {30, 158, {-1, -35, 6.873091f}},
                                           {1, 0, {0, 0, 0}}}) {
        const Point3& p = sphere.basePoints[index(c.row, c.column)];
        EXPECT_EQ(p.x, c.point.x) << c.row << "," << c.column;
        EXPECT_EQ(p.y, c.point.y) << c.row << "," << c.column;
        EXPECT_FLOAT_EQ(p.z, c.point.z) << c.row << "," << c.column;
    }
    int onSphere = 0;
    for (int row = 0; row < kFrameHeight; ++row) {
        for (int column = 0; column < kFrameWidth; ++column) {
            const Point3& p = sphere.basePoints[index(row, column)];
            // Odd rows or columns must be exactly zero; an even grid point counts as on the sphere
            // when its depth is a number.
            if (row % 2 || column % 2) {
                ASSERT_TRUE(p.x == 0 && p.y == 0 && p.z == 0) << row << "," << column;
            } else if (!std::isnan(p.z)) {
                ++onSphere;
                // Rows 30 to 98 and columns 90 to 158 give x and y from -35 to -1, a quarter of a
                // disc.
                EXPECT_TRUE(row >= 30 && row <= 98 && column >= 90 && column <= 158) << row << "," << column;
            }
        }
    }
    EXPECT_EQ(onSphere, 963);
}

TEST(SceneX, TextureHasWhiteStripesFourWideStartingAtColumnFour) {
    PlayOrder order;
    auto font = fixtures::makeSolidFont(kInk);
    SceneX scene(order, *font, fixtures::converters());
    for (int row : {0, 50, 99}) {
        for (int column = 0; column < kFrameWidth; ++column) {
            // Columns 4 to 7 are white and 0 to 3 and 8 to 11 are black, the same on every row.
            EXPECT_EQ(scene.texel(row, column), (column / 4) % 2 == 1 ? 0xFFFFFFu : 0u) << row << "," << column;
        }
    }
}

TEST(SceneX, PhasesFadeInScrollFadeOutAndHandOverAbout17point5sIn) {
    PlayOrder order;
    auto font = fixtures::makeSolidFont(kInk);
    SceneX scene(order, *font, fixtures::converters());
    fixtures::LaterTarget later(order);
    // The key before any update; the table marks the times that have changed it.
    const std::int32_t key = scene.orderKey;
    struct Case {
        std::uint32_t e;
        std::uint8_t phase;  // after the update
        std::int32_t fadeLevel, scrollY;
        bool handedOver;
    };
    // Cases are cumulative. The fade rises to 255 by 1275 ms and reaches 256 as the scroll (phase
    // 0) starts at 1280 ms. scrollY falls from 132 to -192 by 16200 ms. Phase 2 starts at 16210
    // ms, and the level falls from 255 at 16220 ms to 0 at 17495 ms. Level -1, five milliseconds
    // later, hands the key over.
    const std::vector<Case> cases = {
        {0, 1, 0, 132, false},          {1275, 1, 255, 132, false},     {1280, 0, 256, 132, false},
        {1300, 0, 256, 106, false},     {16200, 0, 256, -192, false},   {16210, 2, 256, -192, false},
        {16220, 2, 255, -192, false},   {16220 + 1275, 2, 0, -192, false}, {16220 + 1280, 2, -1, -192, true},
    };
    for (const Case& c : cases) {
        scene.update(kStart + c.e);
        EXPECT_EQ(scene.phase(), c.phase) << c.e;
        EXPECT_EQ(scene.fadeLevel(), c.fadeLevel) << c.e;
        EXPECT_EQ(scene.scrollY(), c.scrollY) << c.e;
        EXPECT_EQ(scene.orderKey != key, c.handedOver) << c.e;
    }
}

TEST(SceneX, WithOneTickPer10MsTheFadeEndsAt17500MsAndTheNewestKeepsItsKey) {
    PlayOrder order;
    auto font = fixtures::makeSolidFont(kInk);
    SceneX scene(order, *font, fixtures::converters());
    std::uint32_t e = 0;
    // Steps in 10 ms until the fade-out level goes negative; e then stands one step past the
    // update that ended the fade.
    for (; scene.fadeLevel() >= 0 || scene.phase() != SceneX::kFadeOut; e += 10) scene.update(kStart + e);
    EXPECT_EQ(e - 10, 17500u);
    // The newest target: its hand-over leaves the key as it is.
    EXPECT_EQ(scene.orderKey, order.liveTargets);
    // Still drawn afterwards, faded as at level 0: no channel above 1.
    scene.update(kStart + 20000);
    EXPECT_LT(scene.fadeLevel(), 0);
    int lit = 0;
    for (Pixel p : scene.draw(kStart + 20000)) {
        // Each channel may hold at most its lowest bit.
        ASSERT_EQ(p & ~0x010101u, 0u);
        lit += p != 0;
    }
    EXPECT_GT(lit, 1000);
}

TEST(SceneX, CoverageOfSinglePointsAtTheFirstFrame) {
    PlayOrder order;
    struct Case {
        Point3 point;
        Pixel unfaded;
    };
    // A point lands at x * 0.8 + 80 and y * 0.8 + 50, truncated, and covers its pixel only inside
    // (-1, 160) by (-1, 100). For example, 5.1 gives 84.08, which is column 84, and (84 / 4) % 2
    // is 1, so white. 100 gives exactly 160 and is not covered.
    const std::vector<Case> cases = {
        {{0, 0, 0}, 0},                     // the origin maps to texel (80, 50): black
        {{kNaN, 0, 0}, SceneX::kScreenColour},
        {{0, kNaN, 0}, SceneX::kScreenColour},
        {{0, 0, kNaN}, 0},                  // no turn at t = 0: a NaN depth does not matter yet
        {{-101.25f, 0, 0}, SceneX::kScreenColour},  // -1.0000012 truncates to -1
        {{-101.0f, 0, 0}, 0},               // -0.8 truncates to column 0
        {{5.1f, 0, 0}, 0xFFFFFF},           // column 84
        {{4.9f, 0, 0}, 0},                  // column 83
        {{99.9f, 0, 0}, 0xFFFFFF},          // column 159
        {{100.0f, 0, 0}, SceneX::kScreenColour},
        {{0, -63.0f, 0}, 0},                // row 0
        {{0, -63.75f, 0}, SceneX::kScreenColour},
        {{0, 62.4f, 0}, 0},                 // row 99
        {{0, 62.5f, 0}, SceneX::kScreenColour},
    };
    auto font = fixtures::makeSolidFont(kInk);
    SceneX scene(order, *font, fixtures::converters());
    // Row 1 is an odd row and normally all zero, so column i there holds only case i's point.
    for (std::size_t i = 0; i < cases.size(); ++i) scene.sphere().basePoints[index(1, static_cast<int>(i))] = cases[i].point;
    scene.update(kStart);
    const Frame& frame = scene.draw(kStart);  // fade-in at level 0
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(at(frame, static_cast<int>(i), 1), fixtures::faded(cases[i].unfaded, 0)) << "case " << i;
    }
}

TEST(SceneX, ScrollFrameShowsStripesTextAndScreenByTheCoverageRule) {
    PlayOrder order;
    auto font = fixtures::makeSolidFont(kInk);
    SceneX scene(order, *font, fixtures::converters());
    // Updates every 10 ms up to 4 s, which puts the scene well into its scroll.
    for (std::uint32_t e = 0; e <= 4000; e += 10) scene.update(kStart + e);
    ASSERT_EQ(scene.phase(), SceneX::kScroll);
    ASSERT_EQ(scene.scrollY(), 52);

    Frame text{};
    // Draws the end text at the scene's scroll offset into a separate frame; this is the reference
    // for uncovered pixels.
    drawText(endText, *font, 0, scene.scrollY(), text);
    const Frame& frame = scene.draw(kStart + 4000);
    int stripes = 0, inked = 0, screen = 0;
    for (int k = 0; k < kFramePixels; ++k) {
        const Point3& p = scene.sphere().transformedPoints[static_cast<std::size_t>(k)];
        Pixel expected = text[static_cast<std::size_t>(k)];
        const double vx = p.x * static_cast<double>(0.8f) + 80.0;
        const double vy = p.y * static_cast<double>(0.8f) + 50.0;
        // A covered pixel takes its texel. An uncovered one takes the text pixel, or the screen
        // colour where the text is blank.
        if (!std::isnan(p.x) && !std::isnan(p.y) && vx > -1 && vx < 160 && vy > -1 && vy < 100) {
            expected = scene.texel(static_cast<int>(vy), static_cast<int>(vx));
            stripes += expected != 0;
        } else if (expected == 0) {
            expected = SceneX::kScreenColour;
            ++screen;
        } else {
            ++inked;
        }
        ASSERT_EQ(frame[static_cast<std::size_t>(k)], expected) << k;
        // Odd rows and columns are always the black origin texel.
        if ((k / kFrameWidth) % 2 || k % 2) {
            ASSERT_EQ(expected, 0u) << k;
        }
    }
    // Each of the three outcomes must occur often enough to be exercised.
    EXPECT_GT(stripes, 100);
    EXPECT_GT(inked, 100);
    EXPECT_GT(screen, 1000);
}
