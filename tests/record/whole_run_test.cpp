// The whole presentation from the repository's data/, headless. Each test
// makes one real run: the scenes keep one-shot start times in statics, so a
// process holds one presentation only (ctest runs every test on its own).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/demo.h"
#include "common/cells_format.h"
#include "common/texts.h"
#include "platform/headless/headless.h"
#include "record/frame_sinks.h"

namespace {

// In the repository root, where data/ is.
class RepositoryRoot : public testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(PW_SOURCE_DIR);
    }
    void TearDown() override { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

std::uint64_t fnv1a(const std::uint8_t* bytes, std::size_t size, std::uint64_t hash = 1469598103934665603ull) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// A frame as the cells format carries it: the time, then the Cells.
struct FrameDigest {
    std::uint32_t time;
    std::uint64_t cells;
    bool operator==(const FrameDigest&) const = default;
};

std::uint64_t digest(const CellScreen& cells) {
    std::uint8_t bytes[kCellsBytes];
    putCells(cells, bytes);
    return fnv1a(bytes, sizeof bytes);
}

// Music as a real player is seen by the terminal loop: the position heard
// moves only while the loop sleeps (to the next reading of a script, one per
// millisecond slept; equal readings make passes that see no advance), so it
// does not move during a pass's output.
class ScriptedMusic : public MusicPlayer {
public:
    ScriptedMusic(VirtualClock& clock, std::vector<std::int64_t> script, std::int32_t length)
        : clock(clock), script(std::move(script)), length(length) {}
    bool initialise(std::string_view) override { return true; }
    bool open(std::span<const std::uint8_t>) override { return true; }
    void start() override { startTicks = clock.ticks; }
    std::int32_t lengthMs() override { return length; }
    HeardPosition heard() override {
        // Past the script the music stands at its last reading.
        const std::size_t slept = clock.ticks - startTicks;
        const std::int64_t ms = slept == 0 ? 0 : script[std::min(slept, script.size()) - 1];
        return {ms, ms >= length};
    }
    // The script's readings are the recorder's steps, not the 10 ms grid.
    std::uint32_t gridMs() const override { return 1; }
    void close() override {}

private:
    VirtualClock& clock;
    std::vector<std::int64_t> script;
    std::int32_t length;
    std::uint32_t startTicks = 0;
};

std::vector<FrameDigest> recorderFrames(const std::string& args) {
    std::vector<FrameDigest> frames;
    std::FILE* pipe = popen((std::string(PW_RECORD_EXE) + " " + args).c_str(), "r");
    if (pipe == nullptr) return frames;
    std::vector<std::uint8_t> frame(CellsSink::kFrameBytes);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
        const std::uint32_t time = frame[0] | (frame[1] << 8) | (frame[2] << 16) |
                                   (static_cast<std::uint32_t>(frame[3]) << 24);
        frames.push_back({time, fnv1a(frame.data() + 4, frame.size() - 4)});
    }
    EXPECT_EQ(pclose(pipe), 0);
    return frames;
}

}  // namespace

TEST_F(RepositoryRoot, ScenesPlayInOrderAndHandOverOnTimeWithSteps10) {
    HeadlessRun run({10});
    Demo demo(std::string(demoTitle), run.platform, DemoOptions{.countdown = false});
    ASSERT_EQ(demo.scenes().size(), 4u);
    // Scenes by creation (play) order: 1 to 4.
    std::map<const RenderTarget*, int> number;
    for (const auto& scene : demo.scenes()) number.emplace(scene.get(), static_cast<int>(number.size()) + 1);

    std::vector<std::pair<int, std::uint32_t>> firstFrames;  // scene, time of its first frame
    std::vector<std::pair<int, std::uint32_t>> handOvers;    // scene, time of the pass it handed over in
    std::uint32_t lastTime = 0;
    std::size_t frames = 0;
    run.handleFrames([&](const CellScreen&, std::uint32_t now) {
        const RenderTarget& front = *demo.scenes().front();
        const int scene = number.at(&front);
        if (firstFrames.empty() || firstFrames.back().first != scene) firstFrames.emplace_back(scene, now);
        // Keys above the live count belong to scenes that have handed over.
        if (front.orderKey > demo.order().liveTargets && (handOvers.empty() || handOvers.back().first != scene))
            handOvers.emplace_back(scene, now);
        lastTime = now;
        ++frames;
        return true;
    });
    demo.run();

    // Scene 1: first tick at 10; the title is moved to -769 at e = 18580 and
    // found off course at the next tick. Scene 2: start 18610, end phase at
    // 68610, the slide passes 200 rows 4020 ms later. Scene 3: start 72640,
    // cube from 74660, fade once a dot passes column 220 after 5 s of cube,
    // hand-over 512 ms into the fade: 31.66 s in all.
    const std::uint32_t scene3HandOver = 104300;
    EXPECT_EQ(firstFrames, (std::vector<std::pair<int, std::uint32_t>>{
                               {1, 10}, {2, 18610}, {3, 72640}, {4, scene3HandOver + 10}}));
    EXPECT_EQ(handOvers,
              (std::vector<std::pair<int, std::uint32_t>>{{1, 18600}, {2, 72630}, {3, scene3HandOver}}));
    // The closing scene keeps the front until the music ends: the last frame
    // is drawn for the music's length, after the 10 ms steps below it.
    const auto length = static_cast<std::uint32_t>(run.music.length());
    EXPECT_GT(length, 121800u) << "the music ends before the closing scene has played";
    EXPECT_EQ(lastTime, length);
    EXPECT_EQ(frames, (length + 9) / 10);
    std::vector<std::pair<int, std::int32_t>> order;
    for (const auto& scene : demo.scenes()) order.emplace_back(number.at(scene.get()), scene->orderKey);
    EXPECT_EQ(order, (std::vector<std::pair<int, std::int32_t>>{{4, 4}, {1, 5}, {2, 6}, {3, 7}}));
}

TEST_F(RepositoryRoot, RecorderWritesTheFramesTheTerminalLoopShowsForTheSameReadings) {
    // Readings a terminal loop could see: irregular advances, with passes in
    // between that see none. The recorder gets the same advances as steps.
    const std::vector<std::uint32_t> steps{7, 13, 1, 25, 10, 3, 40};
    std::vector<std::int64_t> script;
    std::int64_t time = 0;
    for (std::size_t i = 0; time < 130500; ++i) {
        time += steps[i % steps.size()];
        script.push_back(time);
        if (i % 3 == 0) script.push_back(time);
    }
    HeadlessConsole console;
    VirtualClock clock;
    ScriptedMusic music(clock, script, 130500);
    Platform platform{console, music, clock};
    std::vector<FrameDigest> shown;
    {
        Demo demo(std::string(demoTitle), platform, DemoOptions{.countdown = false});
        ASSERT_EQ(demo.scenes().size(), 4u);
        console.onFrame = [&](const CellScreen& cells, std::uint32_t timeMs) {
            shown.push_back({timeMs, digest(cells)});
        };
        demo.run();
    }
    EXPECT_GT(clock.ticks, 0u) << "the scripted loop sleeps on passes without advance";
    const std::vector<FrameDigest> recorded = recorderFrames("--step 7,13,1,25,10,3,40 --until 130500");
    ASSERT_EQ(recorded.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(recorded[i], shown[i]) << "frame " << i;
}

TEST_F(RepositoryRoot, RecordsAValidCastOfTheOpening) {
    const std::string path = testing::TempDir() + "opening.cast";
    const std::string command = std::string(PW_RECORD_EXE) + " --format cast --until 20000 --out " + path +
                                " && " PW_CHECK_CAST " " + path + " '" + std::string(demoTitle) +
                                "' > /dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove(path);
}

// The show ends on a still screen (the fade to black, then silence), which
// prints nothing: the recording still lasts to the end of the music, or to
// --until.
TEST_F(RepositoryRoot, RecordsACastThatLastsAsLongAsTheShow) {
    std::FILE* in = std::fopen("data/music.ogg", "rb");
    ASSERT_NE(in, nullptr);
    std::vector<std::uint8_t> music(1 << 24);
    music.resize(std::fread(music.data(), 1, music.size(), in));
    std::fclose(in);
    const std::optional<std::int32_t> length = probeVorbis(music.data(), music.size());
    ASSERT_TRUE(length);
    const std::string path = testing::TempDir() + "whole.cast";
    for (const std::int32_t end : {*length, 125000}) {
        const std::string until = end == *length ? "" : " --until " + std::to_string(end);
        const std::string command =
            std::string(PW_RECORD_EXE) + " --format cast --step 40" + until + " --out " + path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::FILE* cast = std::fopen(path.c_str(), "rb");
        ASSERT_NE(cast, nullptr);
        std::string last;
        char line[256];
        // The closing event, the last line, is short enough to come in one piece.
        while (std::fgets(line, sizeof line, cast) != nullptr) last = line;
        std::fclose(cast);
        char seconds[24];
        std::snprintf(seconds, sizeof seconds, "[%d.%03d, ", end / 1000, end % 1000);
        EXPECT_EQ(last, std::string(seconds) + "\"o\", \"\\u001b[0m\\u001b[?25h\"]\n") << until;
    }
    std::filesystem::remove(path);
}
