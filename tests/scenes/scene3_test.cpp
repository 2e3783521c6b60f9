/*
 * Tests Scene3: the tunnel table and stripe texture it builds, the hollow lattice cube, the
 * wipe-in that reveals the tunnel from the bottom, the cube phase with its shadowed dots, and the
 * fade that ends in handover. tunnelReference rebuilds the expected tunnel Frame from the scene's
 * own table and texture, so the tests check how draw combines them rather than every table value.
 * play ticks and draws every 10 ms, the pacing against which the end of the cube phase is
 * measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "fixtures.h"
#include "scenes/scene3.h"

using fixtures::at;

namespace {
constexpr std::uint32_t kStart = 73000;

// The tunnel written out from the table and the texture, rows `fromRow` .. 99.
Frame tunnelReference(const Scene3& scene, std::int32_t t, int fromRow) {
    // Each offset is (sin + 1) × amplitude truncated, so it ranges from 0 to 160 columns or 0 to
    // 100 rows. The rate is a float literal widened to double before multiplying by t.
    const auto offset = [t](double rate, double sign, double amplitude) {
        return static_cast<int>((std::sin(sign * t * rate) + 1) * amplitude);
    };
    // Two lookups into the same table, one with positive and one with negated sine arguments,
    // whose sum drives the texture lookup.
    const int colOff1 = offset(0.000645234f, 1, 80), rowOff1 = offset(0.000445234f, 1, 50);
    const int colOff2 = offset(0.000645234f, -1, 80), rowOff2 = offset(0.000445234f, -1, 50);
    Frame frame{};
    for (int r = fromRow; r < kFrameHeight; ++r) {
        for (int x = 0; x < kFrameWidth; ++x) {
            const int h = scene.tunnelEntry(r + rowOff1, x + colOff1) + scene.tunnelEntry(r + rowOff2, x + colOff2);
            // The high byte of the sum plus t/8 picks the texture row and the low byte plus t/32
            // picks the column, both wrapped to 256; rows above fromRow stay 0.
            frame[static_cast<std::size_t>(r * kFrameWidth + x)] = scene.texel(((h >> 8) + t / 8) % 256, (h + t / 32) % 256);
        }
    }
    return frame;
}

// Drives one tick and one frame per 10 ms, as the main loop does at 100 frames a second.
void play(Scene3& scene, std::uint32_t from, std::uint32_t to) {
    // Inclusive of `to`, like Scene2's driveTo.
    for (std::uint32_t t = from; t <= to; t += 10) {
        scene.update(t);
        scene.draw(t);
    }
}
}  // namespace

TEST(Scene3, TunnelTableListedEntries) {
    PlayOrder order;
    Scene3 scene(order, fixtures::converters());
    struct Case {
        int row, column;
        std::uint16_t entry;
    };
    // (100, 160) and (101, 160) share an entry, and the other cases are fixed sample values.
    for (const Case& c : std::vector<Case>{{100, 160, 0x0040},
                                           {101, 160, 0x0040},
                                           {99, 160, 0x007F},
                                           {100, 161, 0x005F},
                                           {100, 159, 0x0020},
                                           {0, 0, 0x5714},
                                           {0, 160, 0xA37F}}) {
        EXPECT_EQ(scene.tunnelEntry(c.row, c.column), c.entry) << c.row << "," << c.column;
    }
    // Every entry's low byte is at most 127.
    for (int row = 0; row < Scene3::kTableRows; ++row) {
        for (int column = 0; column < Scene3::kTableColumns; ++column) {
            ASSERT_LE(scene.tunnelEntry(row, column) & 0xFF, 127);
        }
    }
}

TEST(Scene3, CubeIsTheHollowLatticeAndTheRestStaysAtTheOrigin) {
    PlayOrder order;
    Scene3 scene(order, fixtures::converters());
    const PointSet& cube = scene.cube();
    ASSERT_EQ(cube.count, 2700u);
    // An 8 × 8 × 8 lattice has 512 points and its 6 × 6 × 6 interior has 216, leaving 296 on the
    // surface; only those are filled of the 2700 slots.
    ASSERT_EQ(scene.cubePoints(), 296u);
    EXPECT_EQ(cube.basePoints[0].x, -30.0f);
    EXPECT_EQ(cube.basePoints[0].y, -30.0f);
    EXPECT_EQ(cube.basePoints[0].z, -30.0f);
    EXPECT_EQ(cube.basePoints[295].x, 26.0f);
    EXPECT_EQ(cube.basePoints[295].y, 26.0f);
    EXPECT_EQ(cube.basePoints[295].z, 26.0f);
    // Eight values from -30 to 26 in steps of 8; -30 and 26 are the faces.
    const std::set<float> lattice = {-30, -22, -14, -6, 2, 10, 18, 26};
    std::set<std::vector<float>> distinct;
    for (std::uint32_t i = 0; i < 296; ++i) {
        const Point3& p = cube.basePoints[i];
        ASSERT_TRUE(lattice.count(p.x) && lattice.count(p.y) && lattice.count(p.z)) << i;
        const auto onFace = [](float v) { return v == -30.0f || v == 26.0f; };
        EXPECT_TRUE(onFace(p.x) || onFace(p.y) || onFace(p.z)) << i;
        distinct.insert({p.x, p.y, p.z});
    }
    EXPECT_EQ(distinct.size(), 296u);
    // Unused slots must stay at the origin.
    for (std::uint32_t i = 296; i < 2700; ++i) {
        const Point3& p = cube.basePoints[i];
        ASSERT_TRUE(p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) << i;
    }
}

TEST(Scene3, TextureHasWhiteStripesEightWideStartingAtColumnZero) {
    PlayOrder order;
    Scene3 scene(order, fixtures::converters());
    for (int row : {0, 77, 255}) {
        for (int column = 0; column < 256; ++column) {
            EXPECT_EQ(scene.texel(row, column), (column / 8) % 2 == 0 ? 0xFFFFFFu : 0u) << row << "," << column;
        }
    }
}

TEST(Scene3, WipeInRevealsTheTunnelInPlaceFromTheBottom) {
    PlayOrder order;
    struct Case {
        std::uint32_t elapsed;
        std::int32_t revealRow;
        bool cubePhase;
    };
    Scene3 scene(order, fixtures::converters());
    // The reveal row drops one per 20 ms from 100 (1000 ms gives 50, 2000 gives 0). The cube phase
    // begins on the first update at or past 2020 ms.
    for (const Case& c : std::vector<Case>{{0, 100, false},
                                           {19, 100, false},
                                           {20, 99, false},
                                           {1000, 50, false},
                                           {2000, 0, false},
                                           {2019, 0, false},
                                           {2020, 0, true}}) {
        scene.update(kStart + c.elapsed);
        EXPECT_EQ(scene.revealRow(), c.revealRow) << c.elapsed;
        EXPECT_EQ(scene.cubePhase(), c.cubePhase) << c.elapsed;
        if (c.cubePhase) continue;
        const auto t = static_cast<std::int32_t>(c.elapsed);
        // The tunnel time is elapsed since the first update, and rows above the reveal row must be
        // black.
        EXPECT_EQ(scene.draw(kStart + c.elapsed), tunnelReference(scene, t, c.revealRow)) << c.elapsed;
    }
    EXPECT_EQ(scene.cubeStart(), kStart + 2020);
}

TEST(Scene3, CubePhaseStartsWithTheFirstUpdatePast2020Ms) {
    PlayOrder order;
    Scene3 scene(order, fixtures::converters());
    scene.update(kStart);
    scene.update(kStart + 2010);
    EXPECT_FALSE(scene.cubePhase());
    // 2035 ms is the first update past the mark, so the cube starts there, not at 2020.
    scene.update(kStart + 2035);
    EXPECT_TRUE(scene.cubePhase());
    EXPECT_EQ(scene.cubeStart(), kStart + 2035);
}

TEST(Scene3, CubeDotsAreDrawnWithShadowsOverTheTunnel) {
    PlayOrder order;
    Scene3 scene(order, fixtures::converters());
    scene.update(kStart);
    scene.update(kStart + 2020);
    // 15437 ms into the cube phase, well inside it.
    const std::uint32_t time = kStart + 2020 + 15437;
    const auto ct = static_cast<std::int32_t>(time - scene.cubeStart());
    const Frame& frame = scene.draw(time);

    Frame expected = tunnelReference(scene, static_cast<std::int32_t>(time - kStart), 0);
    // pulse and swing are recomputed in double from float constants, then rounded to float as the
    // scene's values are.
    const float pulse = static_cast<float>(std::fabs((160 - ct % 750) * static_cast<double>(0.0005f)));
    const float swing = static_cast<float>(std::fabs(std::sin(ct * static_cast<double>(0.000101916674f))) * 1.5 + 0.2f);
    const double p = 1 + static_cast<double>(pulse);
    const double q = 1 / (2 * static_cast<double>(swing));
    int drawn = 0;
    for (const Point3& point : scene.cube().transformedPoints) {
        const double sum = static_cast<double>(point.x) + point.y;
        // Points whose x + y lies within 0.1 of zero are not drawn.
        if (sum > -0.1f && sum < 0.1f) continue;
        // Screen x comes from the point's y and screen y from its x, scaled by 1 + pulse and
        // centred by 1 / (2 × swing).
        const auto sx = static_cast<int>(p * point.y + 160 * q);
        const auto sy = static_cast<int>(p * point.x + 100 * q);
        // Shadow first, offset by (2, 2), then the dot over it, so a dot covers its own shadow's
        // overlap.
        drawBall(sx + 2, sy + 2, 0xD30094, expected);
        drawBall(sx, sy, 0xF020A0, expected);
        ++drawn;
    }
    // This and the purple count keep the frame check from passing on an empty cube.
    EXPECT_GT(drawn, 250);
    EXPECT_EQ(frame, expected);
    EXPECT_TRUE(scene.cubePhase());
    int purple = 0;
    for (Pixel pixel : frame) purple += pixel == 0xF020A0;
    EXPECT_GT(purple, 500);
}

TEST(Scene3, LifeFromWipeInThroughCubeAndFadeToHandOver) {
    PlayOrder order;
    Scene3 scene(order, fixtures::converters());
    fixtures::LaterTarget later(order);
    const std::int32_t key = scene.orderKey;

    // Early in the cube phase the whole cube lies far right, yet nothing ends
    // the phase until 5000 ms into it.
    play(scene, kStart, kStart + 2020 + 5000);
    // Nothing ends the cube phase before 5000 ms into it.
    EXPECT_TRUE(scene.cubePhase());

    std::uint32_t t = kStart + 2020 + 5010;
    // The 60000 ms cap stops the loop if the fade never starts; on exit, t is one step past the
    // tick that started the fade.
    for (; !scene.fadePhase() && t < kStart + 60000; t += 10) {
        scene.update(t);
        scene.draw(t);
    }
    ASSERT_TRUE(scene.fadePhase());
    EXPECT_FALSE(scene.cubePhase());
    // The 10 is subtracted back to give the switching tick's time relative to the cube start.
    const std::uint32_t cubeLength = t - 10 - scene.cubeStart();
    EXPECT_GE(cubeLength, 29000u);
    EXPECT_LE(cubeLength, 29200u);

    // Fade levels from the first update in the fade.
    const std::uint32_t fadeStart = t;
    struct Case {
        std::uint32_t after;
        std::int32_t level;
        bool handedOver;
    };
    // The level falls by one per 2 ms from 255: 254 / 2 = 127 gives 128, 510 gives 0, and 512
    // gives -1, which hands over.
    for (const Case& c : std::vector<Case>{{0, 255, false}, {254, 128, false}, {510, 0, false}, {511, 0, false}, {512, -1, true}}) {
        scene.update(fadeStart + c.after);
        EXPECT_EQ(scene.fadeLevel(), c.level) << c.after;
        EXPECT_EQ(scene.orderKey != key, c.handedOver) << c.after;
        if (c.after == 254) {
            Frame expected = tunnelReference(scene, static_cast<std::int32_t>(fadeStart + c.after - kStart), 0);
            // During the fade only the tunnel is drawn, darkened by fadeFrame at the current
            // level.
            fadeFrame(expected, 128);
            EXPECT_EQ(scene.draw(fadeStart + c.after), expected);
        }
    }
    // Total life from the first update to handover.
    const std::uint32_t life = fadeStart + 512 - kStart;
    EXPECT_GE(life, 31500u);
    EXPECT_LE(life, 31700u);
}
