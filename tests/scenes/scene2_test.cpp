/*
 * Tests Scene2, which draws a 160x100 picture as a stack of scaled layers. The tests cover how
 * drawLayer maps frame pixels to picture pixels, still and turning, and which picture colours it
 * skips. They also cover the list of layer scales, the per-tick zoom, the switch to rotation at
 * five seconds, and the end phase, whose row shift moves the picture before handover. The coded
 * picture stores each pixel's own coordinates in its colour, so source() can tell from a frame
 * pixel which picture pixel was drawn there, with 0 meaning nothing was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "scenes/scene2.h"

using fixtures::at;

namespace {
constexpr std::uint32_t kStart = 20000;

// Picture pixel (px, py) holds px + 1 in red and py + 1 in green and blue, so
// every frame pixel tells which picture pixel it came from.
Pixel code(int px, int py) {
    // Adding one keeps every code nonzero, so 0 in the frame can only mean undrawn; the largest
    // values, 160 and 100, still fit in a byte.
    const auto g = static_cast<Pixel>(py + 1);
    return static_cast<Pixel>(px + 1) | (g << 8) | (g << 16);
}

std::unique_ptr<Image> codedPicture(std::vector<std::pair<int, int>> transparent = {}) {
    std::vector<Pixel> pixels(160 * 100);
    for (int py = 0; py < 100; ++py) {
        for (int px = 0; px < 160; ++px) pixels[static_cast<std::size_t>(py * 160 + px)] = code(px, py);
    }
    // Listed pixels are overwritten after coding, so they carry the transparent key instead of
    // their coordinates.
    for (auto [px, py] : transparent) pixels[static_cast<std::size_t>(py * 160 + px)] = Scene2::kTransparent;
    return fixtures::makeImage(160, 100, pixels);
}

std::optional<std::pair<int, int>> source(const Frame& frame, int x, int y) {
    const Pixel p = at(frame, x, y);
    if (p == 0) return std::nullopt;
    // Undoes the +1 of code(); red gives the column, green the row.
    return std::pair<int, int>{static_cast<int>(p & 0xFF) - 1, static_cast<int>((p >> 8) & 0xFF) - 1};
}

// Ticks every 10 ms from `from` up to and including `to`.
void driveTo(Scene2& scene, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t t = from; t <= to; t += 10) scene.update(t);
}
}  // namespace

TEST(Scene2, DrawLayerMapsScreenPixelsToTheListedPicturePixels) {
    PlayOrder order;
    using Source = std::optional<std::pair<int, int>>;
    struct Case {
        int x, y;
        Source expected;
    };
    {
        // Standing still: tt = 1.
        Scene2 scene(order, codedPicture(), fixtures::converters());
        scene.drawLayer(1.0f, kStart);
        // At scale 1, one column right moves one picture column, while one row down at the top
        // stays on picture row 9; (159, 99) maps outside the picture.
        for (const Case& c : std::vector<Case>{{0, 0, Source{{3, 9}}},
                                               {1, 0, Source{{4, 9}}},
                                               {0, 1, Source{{3, 9}}},
                                               {80, 50, Source{{82, 28}}},
                                               {159, 99, std::nullopt}}) {
            EXPECT_EQ(source(scene.frame(), c.x, c.y), c.expected) << c.x << "," << c.y;
        }
    }
    {
        // Turning: the first layer drawn after the five-second mark fixes the
        // spin start, so a layer 1234 ms later has tt = 1234.
        Scene2 scene(order, codedPicture(), fixtures::converters());
        scene.update(kStart);
        scene.update(kStart + 5000);
        ASSERT_TRUE(scene.rotating());
        // This layer only sets the spin start; clearFrame discards it so the checks see just the
        // second layer.
        scene.drawLayer(1.5f, kStart + 6000);
        scene.clearFrame();
        scene.drawLayer(1.5f, kStart + 6000 + 1234);
        EXPECT_EQ(source(scene.frame(), 0, 0), std::nullopt);  // maps to (51, -94)
        EXPECT_EQ(source(scene.frame(), 80, 50), (Source{{140, 7}}));
    }
}

TEST(Scene2, WhiteIsTransparentAndBlackIsDrawn) {
    PlayOrder order;
    // Picture pixel (3, 9) is what frame pixel (0, 0) reads at scale 1, so making it transparent
    // must leave that pixel 0.
    Scene2 scene(order, codedPicture({{3, 9}}), fixtures::converters());
    scene.drawLayer(1.0f, kStart);
    EXPECT_EQ(at(scene.frame(), 0, 0), 0u);
    EXPECT_EQ(at(scene.frame(), 1, 0), code(4, 9));

    // A black picture pixel covers what an earlier layer drew.
    std::vector<Pixel> pixels(160 * 100, 0x404040);
    // Black at (3, 9), the pixel that frame (0, 0) reads at scale 1.
    pixels[9 * 160 + 3] = 0;
    Scene2 dark(order, fixtures::makeImage(160, 100, pixels), fixtures::converters());
    dark.drawLayer(1.05f, kStart);  // (0, 0) reads picture pixel (2, 9)
    // Proves (0, 0) was drawn before, so the zero found after the next layer comes from an
    // overwrite.
    ASSERT_EQ(at(dark.frame(), 0, 0), 0x404040u);
    dark.drawLayer(1.0f, kStart);
    EXPECT_EQ(at(dark.frame(), 0, 0), 0u);
    EXPECT_EQ(at(dark.frame(), 1, 0), 0x404040u);
}

TEST(Scene2, ElevenLayersTheLastAtTwoLessZoom) {
    PlayOrder order;
    Scene2 scene(order, codedPicture(), fixtures::converters());
    // Entries 0 to 9 rise from 1.0 and [9] lies just above 1.9, so exact float values are
    // compared. Before any update the last entry is 1.0, matching 2 - zoom with zoom still 1.
    const std::array<float, 11> expected = {1.0f,        0x1.19999ap+0f, 0x1.333334p+0f, 0x1.4ccccep+0f,
                                            0x1.666668p+0f, 0x1.800002p+0f, 0x1.99999cp+0f, 0x1.b33336p+0f,
                                            0x1.ccccdp+0f,  0x1.e6666ap+0f, 1.0f};
    EXPECT_EQ(scene.layerScales(), expected);
    EXPECT_EQ(scene.layerScales()[9], 1.9000002146f);
    scene.update(kStart);
    scene.update(kStart + 10);
    EXPECT_EQ(scene.layerScales()[10], 2.0f - scene.zoom());
}

TEST(Scene2, ZoomShrinksPerTickUntilAtOrBelowZeroThenStays) {
    PlayOrder order;
    Scene2 scene(order, codedPicture(), fixtures::converters());
    scene.update(kStart);
    // The first update only sets the start, so the zoom is untouched.
    EXPECT_EQ(scene.zoom(), 1.0f);
    scene.update(kStart + 10);
    // The product is formed in double from the float constant and then rounded to float, as the
    // expected zoom value demands.
    EXPECT_EQ(scene.zoom(), static_cast<float>(1.0 - 10 * static_cast<double>(6.6666666e-6f)));
    // A second tick with the same time takes off the same amount again.
    scene.update(kStart + 10);
    const float once = static_cast<float>(1.0 - 10 * static_cast<double>(6.6666666e-6f));
    EXPECT_EQ(scene.zoom(), static_cast<float>(once - 10 * static_cast<double>(6.6666666e-6f)));

    Scene2 ticking(order, codedPicture(), fixtures::converters());
    std::uint32_t e = 0;
    // The results agree with each tick subtracting its elapsed time since the first update times
    // the rate. Ticks at 10, 20, ..., 1730 ms take off rate × 10 × (1 + … + 173) = rate × 150510,
    // just over 1, leaving -0.0034.
    for (; ticking.zoom() > 0.0f; e += 10) ticking.update(kStart + e);
    EXPECT_EQ(e - 10, 1730u);
    EXPECT_EQ(ticking.zoom(), -0.00339987152f);
    // Once at or below zero, the zoom stays unchanged for the rest of the still phase.
    driveTo(ticking, kStart + e, kStart + 4990);
    EXPECT_EQ(ticking.zoom(), -0.00339987152f);
}

TEST(Scene2, StillLayersRepeatUntilTheFiveSecondMarkThenTurn) {
    PlayOrder order;
    Scene2 scene(order, codedPicture(), fixtures::converters());
    driveTo(scene, kStart, kStart + 2000);
    // Drawn after the zoom stopped at 1730 ms, so the layers no longer change until the rotation
    // begins.
    const Frame early = scene.draw(kStart + 2000);
    driveTo(scene, kStart + 2010, kStart + 4999);
    EXPECT_FALSE(scene.rotating());
    EXPECT_EQ(scene.draw(kStart + 4999), early);
    scene.update(kStart + 5000);
    EXPECT_TRUE(scene.rotating());
    const Frame first = scene.draw(kStart + 5000);
    // 400 ms into the turn the picture must differ from its first turning frame.
    EXPECT_NE(scene.draw(kStart + 5400), first);
}

TEST(Scene2, EndPhaseSlidesTheStackAndHandsOverAfterRowShift200) {
    PlayOrder order;
    Scene2 scene(order, codedPicture(), fixtures::converters());
    fixtures::LaterTarget later(order);
    const std::int32_t key = scene.orderKey;
    driveTo(scene, kStart, kStart + 49990);
    EXPECT_FALSE(scene.endPhase());
    // The end phase begins at the tick 50000 ms after the first update.
    scene.update(kStart + 50000);
    EXPECT_TRUE(scene.endPhase());
    EXPECT_EQ(scene.rowShift(), 0);
    struct Case {
        std::uint32_t after;
        std::int32_t rowShift;
        bool handedOver;
    };
    // The row shift grows by one per 20 ms into the end phase (4020 / 20 = 201), and the first
    // tick past 200 hands over.
    for (const Case& c : std::vector<Case>{{19, 0, false}, {20, 1, false}, {4019, 200, false}, {4020, 201, true}}) {
        scene.update(kStart + 50000 + c.after);
        EXPECT_EQ(scene.rowShift(), c.rowShift) << c.after;
        EXPECT_EQ(scene.orderKey != key, c.handedOver) << c.after;
    }
    // The whole life with one tick per 10 ms: about 54 s.
    Scene2 ticking(order, codedPicture(), fixtures::converters());
    fixtures::LaterTarget other(order);
    const std::int32_t tickingKey = ticking.orderKey;
    std::uint32_t e = 0;
    for (; ticking.orderKey == tickingKey; e += 10) ticking.update(kStart + e);
    // 50000 ms to the end phase plus 4020 ms of sliding.
    EXPECT_EQ(e - 10, 54020u);
}

TEST(Scene2, RowShiftMovesThePictureRowsUp) {
    PlayOrder order;
    Scene2 shifted(order, codedPicture(), fixtures::converters());
    Scene2 plain(order, codedPicture(), fixtures::converters());
    driveTo(shifted, kStart, kStart + 50000);
    driveTo(plain, kStart, kStart + 50000);
    // 200 ms into the end phase gives a row shift of 200 / 20 = 10; plain stays at the phase's
    // first tick with shift 0.
    shifted.update(kStart + 50200);
    ASSERT_EQ(shifted.rowShift(), 10);
    ASSERT_EQ(plain.rowShift(), 0);
    shifted.drawLayer(1.0f, kStart + 50200);
    plain.drawLayer(1.0f, kStart + 50200);
    int compared = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            const auto from = source(plain.frame(), x, y);
            // Skips undrawn pixels and the top ten picture rows, which have no counterpart ten
            // rows less.
            if (!from || from->second < 10) continue;
            EXPECT_EQ(source(shifted.frame(), x, y), (std::pair<int, int>{from->first, from->second - 10}));
            ++compared;
        }
    }
    // Makes sure the comparison covered a real part of the frame rather than passing on nothing.
    EXPECT_GT(compared, 1000);
}
