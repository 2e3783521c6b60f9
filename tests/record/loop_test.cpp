// The Demo's own main loop driven by the headless back-ends: the passes, ticks
// and frames the stepped clock produces.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/demo.h"
#include "common/texts.h"
#include "fixture.h"
#include "music_encode.h"
#include "platform/headless/headless.h"

namespace {

struct Call {
    int scene;
    char kind;  // 'u' update, 'r' render
    std::uint32_t time;
    bool operator==(const Call&) const = default;
};

// Logs its calls, draws a picture that depends on the time, and hands over
// from `handOverAt` on.
class FakeScene : public RenderTarget {
public:
    FakeScene(PlayOrder& order, std::vector<Call>& log, int id, std::uint32_t handOverAt)
        : RenderTarget(order), log(log), id(id), handOverAt(handOverAt) {}
    void update(std::uint32_t timeMs) override {
        log.push_back({id, 'u', timeMs});
        if (timeMs >= handOverAt) handOver();
    }
    void render(CellScreen& cells, std::uint32_t timeMs) override {
        log.push_back({id, 'r', timeMs});
        for (int k = 0; k < kScreenCells; ++k) cells[k] = picture(id, timeMs, k);
    }
    static Cell picture(int id, std::uint32_t timeMs, int k) {
        return static_cast<Cell>((timeMs * 131u + static_cast<std::uint32_t>(k) * 7u + id * 40000u) & 0xFFFF);
    }

private:
    std::vector<Call>& log;
    int id;
    std::uint32_t handOverAt;
};

std::optional<std::int32_t> acceptAll(const std::uint8_t*, std::size_t) { return 999999; }

struct SeenFrame {
    std::uint32_t time;
    bool matchesScene;
    int scene;
    bool operator==(const SeenFrame&) const = default;
};

// How the show is driven: by its own loop, or by a host that calls pass()
// until it ends (as a browser's animation frames would).
enum class Driver { Run, Pass };

// Runs the Demo with fake scenes (ids 1, 2, ... with their hand-over times)
// on a clock with `steps`, until `until`.
struct FakeSceneRun : HeadlessRun {
    FakeSceneRun(std::vector<std::uint32_t> steps, std::int32_t until, std::vector<std::uint32_t> handOvers,
                 Driver driver = Driver::Run, bool countdown = false)
        : HeadlessRun(std::move(steps), until, acceptAll), dir(Bytes{1}, true) {
        console.captureStdout = true;
        const auto fakeScenes = [&](PlayOrder& order, Font&) {
            SceneList scenes;
            for (std::size_t i = 0; i < handOvers.size(); ++i)
                scenes.push_back(std::make_unique<FakeScene>(order, log, static_cast<int>(i) + 1, handOvers[i]));
            return scenes;
        };
        Demo demo(std::string(demoTitle), platform, DemoOptions{.countdown = countdown, .scenes = fakeScenes});
        handleFrames([&](const CellScreen& cells, std::uint32_t now) {
            // The scene that rendered last drew this frame.
            const int scene = log.back().scene;
            bool same = log.back().kind == 'r' && log.back().time == now;
            for (int k = 0; k < kScreenCells; ++k) same = same && cells[k] == FakeScene::picture(scene, now, k);
            frames.push_back({now, same, scene});
            return true;
        });
        if (driver == Driver::Run) {
            demo.run();
        } else {
            states.push_back(demo.state());
            while (demo.pass() != DemoState::Ended)
                if (demo.state() != states.back()) states.push_back(demo.state());
            states.push_back(DemoState::Ended);
        }
    }

    WorkDir dir;
    std::vector<Call> log;
    std::vector<SeenFrame> frames;
    std::vector<DemoState> states;  // as a host driving pass() saw them change
};

}  // namespace

TEST(HeadlessLoop, EveryStepIsAWorkingPassWithTheTicksOfItsAdvance) {
    FakeSceneRun run({7, 13, 1, 25}, 100, {1000000});
    // Heard 7, 20, 21, 46, 53, 66, 67, 92, 99, 112: the last is past the
    // length, so the music time is the length.
    const std::vector<std::pair<std::uint32_t, int>> passes{{7, 1},  {20, 2}, {21, 1}, {46, 3}, {53, 1},
                                                            {66, 2}, {67, 1}, {92, 3}, {99, 1}, {100, 1}};
    std::vector<Call> expected;
    for (const auto& [time, ticks] : passes) {
        for (int i = 0; i < ticks; ++i) expected.push_back({1, 'u', time});
        expected.push_back({1, 'r', time});
    }
    EXPECT_EQ(run.log, expected);
    ASSERT_EQ(run.frames.size(), passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(run.frames[i].time, passes[i].first);
        EXPECT_TRUE(run.frames[i].matchesScene) << "frame " << i;
    }
    // Only passes without an advance sleep, and only until the next step is heard.
    EXPECT_EQ(run.clock.ticks, 112u);
}

TEST(HeadlessLoop, EndsAtTheFirstReadingThatReachesTheLength) {
    struct Case {
        std::vector<std::uint32_t> steps;
        std::int32_t until;
        std::size_t frames;
        std::uint32_t last;
    };
    // A step past the length shows the length; music of no length shows nothing.
    for (const Case& c : std::vector<Case>{{{10}, 100, 10, 100},
                                           {{10}, 101, 11, 101},
                                           {{10}, 95, 10, 95},
                                           {{10}, 0, 0, 0},
                                           {{30, 1}, 62, 4, 62},
                                           {{1000}, 2500, 3, 2500}}) {
        FakeSceneRun run(c.steps, c.until, {1000000});
        ASSERT_EQ(run.frames.size(), c.frames) << c.until;
        if (c.frames > 0) {
            EXPECT_EQ(run.frames.back().time, c.last) << c.until;
        }
    }
}

TEST(HeadlessLoop, TheNextSceneTakesOverOnThePassAfterTheHandOver) {
    // Scene 1 hands over at its first tick of the pass at 25 and still gets
    // the pass's other ticks and its render; scene 3 is the newest and never
    // leaves the front.
    FakeSceneRun run({25}, 150, {25, 75, 0});
    std::vector<int> sceneOfFrame;
    for (const SeenFrame& f : run.frames) sceneOfFrame.push_back(f.scene);
    EXPECT_EQ(sceneOfFrame, (std::vector<int>{1, 2, 2, 3, 3, 3}));
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), Call{1, 'u', 25}), 3);
}

TEST(HeadlessLoop, AHostDrivingPassSeesTheFramesAndTicksOfTheNativeLoop) {
    struct Case {
        std::vector<std::uint32_t> steps;
        std::int32_t until;
        std::vector<std::uint32_t> handOvers;
        bool countdown;
    };
    for (const Case& c : std::vector<Case>{{{7, 13, 1, 25}, 300, {40, 120, 1000000}, false},
                                           {{10}, 200, {25, 75, 0}, true},
                                           {{1000}, 2500, {1000000}, false}}) {
        const FakeSceneRun native(c.steps, c.until, c.handOvers, Driver::Run, c.countdown);
        const FakeSceneRun hosted(c.steps, c.until, c.handOvers, Driver::Pass, c.countdown);
        EXPECT_EQ(hosted.log, native.log) << c.until;
        EXPECT_EQ(hosted.frames, native.frames) << c.until;
        EXPECT_EQ(hosted.clock.ticks, native.clock.ticks) << c.until;
        EXPECT_EQ(hosted.console.standardOutput, native.console.standardOutput) << c.until;
        EXPECT_FALSE(native.frames.empty());
        const std::vector<DemoState> expected =
            c.countdown ? std::vector<DemoState>{DemoState::Countdown, DemoState::Playing, DemoState::Ended}
                        : std::vector<DemoState>{DemoState::Playing, DemoState::Ended};
        EXPECT_EQ(hosted.states, expected) << c.until;
    }
}

TEST(HeadlessStartUp, FailuresAreReportedOnceWithoutWaiting) {
    const std::vector<float> silence(4800 * 2, 0.0f);
    const Bytes music = encodeVorbis(silence, 2, 48000, 0.0f);
    struct Case {
        Bytes music;
        bool pictures;
        const char* message;
    };
    const std::vector<Case> cases{
        {{}, false, "An error occured when loading data/music.ogg\n"},
        {{}, true, "An error occured when loading data/music.ogg\n"},
        {Bytes{'n', 'o', 't', ' ', 'o', 'g', 'g'}, true, "unable to open data/music.ogg\n"},
        {Bytes(music.begin(), music.end() - 1), true, "unable to open data/music.ogg\n"},
        {music, false, "an error occured when loading data/font.bmp\n"},
    };
    for (const Case& c : cases) {
        WorkDir dir(c.music, c.pictures);
        HeadlessRun run({10});
        testing::internal::CaptureStderr();
        EXPECT_EQ(runPresentation(run.platform, DemoOptions{.countdown = false}), 1);
        // The message, then one line of the program's own (the demo tests
        // check its words).
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.message);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_NE(err.find("\npaintitwarm: "), std::string::npos) << err;
        EXPECT_EQ(run.console.framesWritten, 0u);
    }
}

TEST(HeadlessStartUp, RealMusicPlaysToItsOwnLength) {
    const std::vector<float> silence(4800 * 2, 0.0f);  // 100 ms
    WorkDir dir(encodeVorbis(silence, 2, 48000, 0.0f), true);
    HeadlessRun run({30});
    EXPECT_EQ(runPresentation(run.platform, DemoOptions{.countdown = false}), 0);
    EXPECT_EQ(run.music.length(), 100);
    EXPECT_EQ(run.console.framesWritten, 4u);
    EXPECT_EQ(run.console.title, demoTitle);

    // A frame handler ends the run by answering false, as Escape would.
    HeadlessRun stopped({30});
    int seen = 0;
    stopped.handleFrames([&](const CellScreen&, std::uint32_t timeMs) {
        EXPECT_EQ(timeMs, static_cast<std::uint32_t>(30 * ++seen));
        return seen < 2;
    });
    EXPECT_EQ(runPresentation(stopped.platform, DemoOptions{.countdown = false}), 0);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(stopped.console.framesWritten, 2u);
}
