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
constexpr std::uint32_t kStart = 3000;

struct Case {
    const char* name;
    std::function<std::unique_ptr<RenderTarget>(Font&)> make;
    std::function<const Frame&(RenderTarget&, std::uint32_t)> draw;
    TFX_TCConverter* converter;
    std::uint32_t elapsed;
};

template <typename Scene>
const Frame& drawOf(RenderTarget& scene, std::uint32_t time) {
    return static_cast<Scene&>(scene).draw(time);
}
}  // namespace

// A render is the drawn Frame converted whole by the scene's converter, and
// leaves the Frame clear for the next one.
TEST(SceneRender, ConvertsTheDrawnFrameWithTheScenesConverterAndClearsIt) {
    const SceneConverters set = sceneConverters();
    std::vector<Pixel> picture(160 * 100);
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const auto g = static_cast<Pixel>((i * 37) & 0xFF);
        picture[i] = (i % 7 == 0) ? 0xFFFFFF : (static_cast<Pixel>(i & 0xFF) | (g << 8) | (g << 16));
    }
    const std::vector<Case> cases = {
        {"Scene1", [](Font& f) { return std::make_unique<Scene1>(f); }, drawOf<Scene1>, set.colAsciiArt, 3000},
        {"Scene2", [&](Font&) { return std::make_unique<Scene2>(fixtures::makeImage(160, 100, picture)); },
         drawOf<Scene2>, set.halfBlockColor, 7000},
        {"Scene3", [](Font&) { return std::make_unique<Scene3>(); }, drawOf<Scene3>, set.blockColor, 9000},
        {"SceneX", [](Font& f) { return std::make_unique<SceneX>(f); }, drawOf<SceneX>, set.colAsciiArt, 6000},
    };
    for (const Case& c : cases) {
        auto font = fixtures::makeFont(0x2828E0, [](int r, int col) { return (r + col) % 5 < 2; });
        auto scene = c.make(*font);
        CellScreen cells{};
        for (std::uint32_t e = 0; e < c.elapsed; e += 10) scene->update(kStart + e);
        const std::uint32_t time = kStart + c.elapsed;
        scene->update(time);
        const Frame drawn = c.draw(*scene, time);
        CellScreen expected{};
        expected.fill(0xABCD);
        convertFrame(c.converter, drawn, expected);
        cells.fill(0xABCD);
        scene->render(cells, time);
        EXPECT_EQ(cells, expected) << c.name;
        EXPECT_EQ(c.draw(*scene, time), drawn) << c.name;
    }
}
