/*
 * Tests Scene1, which scrolls three text lines over a wave-coloured background. The tests cover
 * starting places, how ScrollText::advance moves and stops an item, positions as a function of
 * time since the first update, when the scene hands over its play order, the wave sums, and which
 * pixels get background colour or ink. Every test builds its own PlayOrder, line font and scene
 * and feeds absolute times from kStart. Positions and handover come from update, while pixel
 * checks read the Frame that draw returns.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

#include "fixtures.h"
#include "scenes/scene1.h"

using fixtures::at;

namespace {
// Background colour the scene paints where the wave sum is in range; it is not loaded, so it needs
// no equal green and blue.
constexpr Pixel kPurple = 0xF020A0;
// Ink for the fixture font; its green and blue bytes are equal, so it passes through the loader
// unchanged.
constexpr Pixel kInk = 0x0505F0;
constexpr std::uint32_t kStart = 7000;

// Glyphs that are a single vertical line in their column 0, so each copy of
// a text shows as its own set of columns.
std::unique_ptr<Font> lineFont() {
    return fixtures::makeFont(kInk, [](int, int column) { return column == 0; });
}

// Current x of each item in list order; tests compare whole vectors, so order matters.
std::vector<float> positions(const Scene1& scene) {
    std::vector<float> xs;
    for (const ScrollText& item : scene.items()) xs.push_back(item.x);
    return xs;
}
}  // namespace

TEST(Scene1, ItemsStartAtTheirListedPlaces) {
    PlayOrder order;
    auto font = lineFont();
    Scene1 scene(order, *font, fixtures::converters());
    struct Expected {
        std::string text;
        float x, y;
        bool forward;
    };
    // "presents" is eight 32-pixel glyphs, so at -256 it lies wholly left of column 0; the other
    // two lines begin at x 160.
    const std::vector<Expected> expected = {{"vorn", 160, 5, false},
                                            {"presents", -256, 33, true},
                                            {"Paint it warm and bright", 160, 65, false}};
    ASSERT_EQ(scene.items().size(), expected.size());
    auto item = scene.items().begin();
    for (const Expected& e : expected) {
        EXPECT_EQ(item->text, e.text);
        EXPECT_EQ(item->x, e.x);
        EXPECT_EQ(item->base, e.x);
        EXPECT_EQ(item->y, e.y);
        EXPECT_EQ(item->forward, e.forward);
        EXPECT_EQ(item->axis, 1);
        ++item;
    }
    // -1 means no update has happened yet.
    EXPECT_EQ(scene.startTime(), -1);
    EXPECT_EQ(scene.waveShift(), 0);
}

TEST(ScrollText, BoundsAreInclusiveAndTestThePreviousPosition) {
    struct Case {
        float x;
        bool forward;
        float offset;
        bool onCourse;
        float after;
    };
    // Text "ab" with 32-pixel glyphs: the course is -64 .. 160.
    for (const Case& c : std::vector<Case>{{160.0f, false, 5.0f - 160.0f, true, 155.0f},
                                           {160.5f, false, 5.0f - 160.0f, false, 160.5f},
                                           {-64.0f, true, 7.0f, true, 7.0f},
                                           {-64.5f, true, 7.0f, false, -64.5f},
                                           {200.0f, true, 3.0f, false, 200.0f}}) {
        // Traced cases: at x 160 moving back with offset -155 the item lands on 155, and forward
        // from -64 with offset 7 it lands on 7. The bound itself (160 or -64) is still on course
        // and half a pixel beyond is not. A forward item already at 200 is off course and keeps
        // its x.
        ScrollText item(c.x, 0.0f, c.forward, "ab");
        item.offset = c.offset;
        EXPECT_EQ(item.advance(32), c.onCourse) << c.x;
        EXPECT_EQ(item.x, c.after) << c.x;
    }
    // With axis 3 the item reports on course and keeps x 500, though 500 is far outside the
    // course.
    ScrollText standing(500.0f, 0.0f, true, "ab");
    standing.axis = 3;
    standing.offset = 1.0f;
    EXPECT_TRUE(standing.advance(32));
    EXPECT_EQ(standing.x, 500.0f);
}

TEST(Scene1, ItemsMoveOnePixelPer20MsFromAbsoluteTime) {
    PlayOrder order;
    auto font = lineFont();
    Scene1 scene(order, *font, fixtures::converters());
    struct Case {
        std::uint32_t e;
        std::int32_t waveShift;
        std::vector<float> xs;
    };
    // 1000 ms gives 1000 / 20 = 50 pixels, and 5779 ms gives 288 (remainder dropped), so vorn goes
    // 160 - 288 = -128. The repeated 1000 entry and the 1000 ms jumps between updates show
    // positions come from time since the first update, not from counting ticks.
    for (const Case& c : std::vector<Case>{{0, 0, {160, -256, 160}},
                                           {19, 0, {160, -256, 160}},
                                           {1000, 12, {110, -206, 110}},
                                           {1000, 12, {110, -206, 110}},
                                           {5779, 72, {-128, 32, -128}}}) {
        scene.update(kStart + c.e);
        EXPECT_EQ(scene.startTime(), static_cast<std::int32_t>(kStart));
        EXPECT_EQ(scene.waveShift(), c.waveShift) << c.e;
        EXPECT_EQ(positions(scene), c.xs) << c.e;
    }
}

TEST(Scene1, LinesFreezePastTheirBoundsAndTheSceneHandsOverAbout18point6sIn) {
    PlayOrder order;
    auto font = lineFont();
    Scene1 scene(order, *font, fixtures::converters());
    // Needed so the scene is not the newest target; otherwise the handover may leave orderKey
    // unchanged and the loop below would not stop.
    fixtures::LaterTarget later(order);
    const std::int32_t key = scene.orderKey;
    std::uint32_t e = 0;
    // Ticks every 10 ms until orderKey changes; the 30000 cap ends the loop if handover never
    // happens.
    for (; e <= 30000 && scene.orderKey == key; e += 10) scene.update(kStart + e);
    EXPECT_EQ(e - 10, 18590u);
    EXPECT_EQ(scene.orderKey, key + order.liveTargets);
    // Each line froze one pixel past its course: vorn (128 wide) at -129, presents at 161, and the
    // 24-glyph title (768 wide) at -769.
    EXPECT_EQ(positions(scene), (std::vector<float>{-129, 161, -769}));
    // Every later tick hands over again.
    scene.update(kStart + e);
    // The key moves by liveTargets on each handover, so it is checked against a multiple of it.
    EXPECT_EQ(scene.orderKey, key + 2 * order.liveTargets);
}

TEST(Scene1, TwoTicksInTheFrameThatMovesTheTitleLastHandOverAtTheSecond) {
    PlayOrder order;
    auto font = lineFont();
    Scene1 scene(order, *font, fixtures::converters());
    fixtures::LaterTarget later(order);
    const std::int32_t key = scene.orderKey;
    for (std::uint32_t e = 0; e <= 18570; e += 10) scene.update(kStart + e);
    // 18580 / 20 = 929 pixels puts the title at 160 - 929 = -769. The bound test looks at the
    // previous position (-768, still on course), so this tick moves it but does not hand over.
    scene.update(kStart + 18580);
    EXPECT_EQ(positions(scene).back(), -769.0f);
    EXPECT_EQ(scene.orderKey, key);
    // Same time again: now the previous position is -769, off course, so this tick hands over.
    // This is why the tick-by-tick loop above reaches 18590.
    scene.update(kStart + 18580);
    EXPECT_EQ(scene.orderKey, key + order.liveTargets);
}

TEST(Scene1, WaveSumsAtListedTimes) {
    PlayOrder order;
    auto font = lineFont();
    Scene1 scene(order, *font, fixtures::converters());
    struct Case {
        std::uint32_t e;
        std::int32_t col0, row0, waveShift;
        std::vector<std::vector<int>> values;  // x, y, v
    };
    // The listed first entries add up to the listed sums too, for example 24 + 22 + 125 = 171 at
    // 10000 ms; the same scene is advanced through the three times in order.
    const std::vector<Case> cases = {
        {0, 40, -1, 0, {{0, 0, 39}, {159, 99, -32}}},
        {1000, 39, 1, 12, {{0, 0, 52}}},
        {10000, 24, 22, 125, {{0, 0, 171}, {80, 50, 119}, {159, 99, 45}}},
    };
    for (const Case& c : cases) {
        scene.update(kStart + c.e);
        // The grid is drawn with half the elapsed time, not the absolute time.
        scene.drawWaveGrid(static_cast<std::int32_t>(c.e / 2));
        EXPECT_EQ(scene.columnWaves()[0], c.col0) << c.e;
        EXPECT_EQ(scene.rowWaves()[0], c.row0) << c.e;
        EXPECT_EQ(scene.waveShift(), c.waveShift) << c.e;
        for (const auto& v : c.values) {
            EXPECT_EQ(scene.columnWaves()[static_cast<std::size_t>(v[0])] +
                          scene.rowWaves()[static_cast<std::size_t>(v[1])] + scene.waveShift(),
                      v[2])
                << c.e << " at " << v[0] << ", " << v[1];
        }
    }
}

TEST(Scene1, BackgroundIsPurpleExactlyWhereTheSumLiesIn0To99) {
    PlayOrder order;
    auto font = lineFont();
    Scene1 scene(order, *font, fixtures::converters());
    std::set<int> edgesSeen;
    // One sample every 1500 ms through 18000 ms covers many wave states on one scene.
    for (std::uint32_t e = 0; e <= 18000; e += 1500) {
        scene.update(kStart + e);
        const Frame& frame = scene.draw(kStart + e);
        // Rows 5 to 96 are skipped because the three 32-row lines start at 5, 33 and 65; only
        // background shows outside them.
        for (int y = 0; y < kFrameHeight; ++y) {
            // Rows clear of every text line.
            if (y >= 5 && y < 97) continue;
            for (int x = 0; x < kFrameWidth; ++x) {
                const int v = scene.columnWaves()[static_cast<std::size_t>(x)] +
                              scene.rowWaves()[static_cast<std::size_t>(y)] + scene.waveShift();
                // Records the values on either side of both ends of the range, so the final check
                // shows that both inclusive ends were actually tested.
                if (v == -1 || v == 0 || v == 99 || v == 100) edgesSeen.insert(v);
                ASSERT_EQ(at(frame, x, y), v >= 0 && v <= 99 ? kPurple : 0u) << e << " " << x << "," << y;
            }
        }
    }
    // Without this, a run that never hit an edge value would pass without checking the bounds.
    EXPECT_EQ(edgesSeen, (std::set<int>{-1, 0, 99, 100}));
}

TEST(Scene1, EachLineIsDrawnTwiceThreePixelsApart) {
    PlayOrder order;
    auto font = lineFont();
    Scene1 scene(order, *font, fixtures::converters());
    scene.update(kStart);
    scene.update(kStart + 1000);  // vorn and the title at x 110, presents at -206
    const Frame& frame = scene.draw(kStart + 1000);
    struct Line {
        int top;
        std::set<int> columns;
    };
    std::vector<Line> lines = {{5, {}}, {33, {}}, {65, {}}};
    // At x 110 the glyph columns are 110 and 142, and the 3-pixel copies are at 113 and 145. The
    // next glyph starts at 174, which is off the frame.
    for (int x : {110, 113, 142, 145}) lines[0].columns.insert(x);
    for (int g = 0; g < 8; ++g) {
        // Only glyph 7 of "presents" has reached the frame: -206 + 224 = 18, with its copy at 21.
        for (int x : {-206 + 32 * g, -203 + 32 * g}) {
            if (x >= 0) lines[1].columns.insert(x);
        }
    }
    for (int x : {110, 113, 142, 145}) lines[2].columns.insert(x);  // "Pa" fits before column 160
    // The lines overlap by a few rows: a row shows the columns of every line on it.
    for (int y = 0; y < kFrameHeight; ++y) {
        std::set<int> expected;
        for (const Line& line : lines) {
            if (y >= line.top && y < line.top + 32) expected.insert(line.columns.begin(), line.columns.end());
        }
        std::set<int> inked;
        for (int x = 0; x < kFrameWidth; ++x) {
            if (at(frame, x, y) == kInk) inked.insert(x);
        }
        EXPECT_EQ(inked, expected) << "row " << y;
    }
}
