/*
 * Checks, for each scene type, that render converts the Frame that draw produces using that
 * scene's converter and then leaves the Frame zeroed. Each case builds a fresh PlayOrder, glyph
 * font and scene through its factory. It then ticks the scene every 10 ms from kStart and compares
 * render's cell screen with convertFrame applied to a Frame drawn separately at the same time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "scenes/scene1.h"
#include "scenes/scene2.h"
#include "scenes/scene3.h"
#include "scenes/scene_converters.h"
#include "scenes/scene_x.h"

namespace {
// Absolute time of every case's first update; each case's elapsed time is added to it.
constexpr std::uint32_t kStart = 3000;

// One scene under test: make builds it on the given order and font (the Scene2 and Scene3
// factories ignore the font), converter is the one render must match, and elapsed is how far past
// kStart it is driven.
struct Case {
    const char* name;
    std::function<std::unique_ptr<FrameScene>(PlayOrder&, Font&)> make;
    TFX_TCConverter* converter;
    std::uint32_t elapsed;
};

}  // namespace

// A render is the drawn Frame converted whole by the scene's converter, and
// leaves the Frame clear for the next one.
TEST(SceneRender, ConvertsTheDrawnFrameWithTheScenesConverterAndClearsIt) {
    TFX_ConverterSet& set = fixtures::converters();
    std::vector<Pixel> picture(160 * 100);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const auto g = static_cast<Pixel>((i * 37) & 0xFF);
        // Green equals blue in every pixel, so the picture survives the loader's byte rule; every
        // seventh pixel is white.
        picture[i] = (i % 7 == 0) ? 0xFFFFFF : (static_cast<Pixel>(i & 0xFF) | (g << 8) | (g << 16));
    }
    const std::vector<Case> cases = {
        {"Scene1", [&](PlayOrder& o, Font& f) { return std::make_unique<Scene1>(o, f, set); }, set.colAsciiArt.get(),
         3000},
        {"Scene2",
         [&](PlayOrder& o, Font&) { return std::make_unique<Scene2>(o, fixtures::makeImage(160, 100, picture), set); },
         set.halfBlockColor.get(), 7000},
        {"Scene3", [&](PlayOrder& o, Font&) { return std::make_unique<Scene3>(o, set); }, set.blockColor.get(), 9000},
        {"SceneX", [&](PlayOrder& o, Font& f) { return std::make_unique<SceneX>(o, f, set); }, set.colAsciiArt.get(),
         6000},
        {"SceneX fading in", [&](PlayOrder& o, Font& f) { return std::make_unique<SceneX>(o, f, set); },
         set.colAsciiArt.get(), 1000},
    };
    for (const Case& c : cases) {
        // Inks two of every five diagonals, so glyphs are neither blank nor solid.
        auto font = fixtures::makeFont(0x2828E0, [](int r, int col) { return (r + col) % 5 < 2; });
        PlayOrder order;
        auto scene = c.make(order, *font);
        CellScreen cells{};
        for (std::uint32_t e = 0; e < c.elapsed; e += 10) scene->update(kStart + e);
        const std::uint32_t time = kStart + c.elapsed;
        // A final update at exactly the render time, so draw and render below see the same state.
        scene->update(time);
        const Frame drawn = scene->draw(time);
        // Both screens get the same marker before being written, so cells the conversion leaves
        // alone still compare equal.
        CellScreen expected{};
        expected.fill(0xABCD);
        convertFrame(c.converter, drawn, expected);
        cells.fill(0xABCD);
        scene->render(cells, time);
        EXPECT_EQ(cells, expected) << c.name;
        EXPECT_EQ(scene->frame(), Frame{}) << c.name;
        // Drawn again, over a clear Frame and then over the picture just drawn.
        EXPECT_EQ(scene->draw(time), drawn) << c.name;
        EXPECT_EQ(scene->draw(time), drawn) << c.name;
    }
}
