/*
 * Drives the demo's start-up, main loop, scene order and teardown against fakes. DataDir builds a
 * temporary folder named after the process id, fills its data/ with files of 'O' bytes, and makes
 * it the working directory for its lifetime. Rig wires a FakeConsole, FakeMusic and FakeClock into
 * one Platform. LoopRig adds a Demo whose scenes are FakeScenes writing to a shared CallLog. The
 * music readings queued in each test give each pass its time. The logged updates and renders, the
 * frames shown and the sleeps counted then show how the loop turns those readings into work.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "app/console.h"
#include "app/demo.h"
#include "fakes.h"

namespace fs = std::filesystem;

// The previous working directory is kept so the destructor can return to it before removing the
// folder.
DataDir::DataDir() : previous(fs::current_path()) {
    path = fs::temp_directory_path() / ("pw-demo-test-" + std::to_string(::getpid()));
    // Clears whatever an earlier run with the same process id left behind.
    fs::remove_all(path);
    fs::create_directories(path / "data");
    write("music.ogg", 64);
    // Each size is a 54-byte header plus three bytes a pixel: 32x3008 for the font, 160x100 for
    // the picture. The loads succeed with 'O' filler in place of a header, so these tests turn on
    // the lengths.
    write("font.bmp", 54 + 32 * 3008 * 3);
    write("1.bmp", 54 + 160 * 100 * 3);
    fs::current_path(path);
}

DataDir::~DataDir() {
    // Returning first keeps the working directory from pointing into the folder being removed.
    fs::current_path(previous);
    fs::remove_all(path);
}

void DataDir::write(const std::string& name, std::size_t bytes) {
    std::ofstream file(path / "data" / name, std::ios::binary);
    // Every byte is 'O', the byte firstByteAtClose is later expected to hold.
    const std::string content(bytes, 'O');
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void DataDir::remove(const std::string& name) { fs::remove(path / "data" / name); }

namespace {

struct Rig {
    FakeConsole console;
    FakeMusic music;
    FakeClock clock;
    // Members are built in declaration order, so the three fakes exist before Platform is given
    // them.
    Platform platform{console, music, clock};
};

// A Demo whose scenes are replaced by fakes that log what they receive.
struct LoopRig : Rig {
    // Declared before demo, so the data folder and working directory are in place when the Demo
    // loads. dir and log are destroyed after the Demo, so the scenes' "deleted" entries still
    // reach log.
    DataDir dir;
    CallLog log;
    std::unique_ptr<Demo> demo;
    // Pointers to the scenes the Demo owns, in creation order, for setting their behaviour and
    // comparing positions after sorting.
    std::vector<FakeScene*> fakes;

    // The music's length and grid are taken when it is opened.
    explicit LoopRig(int sceneCount = 1, std::int32_t length = 1000000, std::uint32_t grid = 1) {
        music.length = length;
        music.grid = grid;
        // Receives the Demo's own PlayOrder, so each fake takes its key from it. The fakes are
        // named by one letter each, from 'A' in creation order.
        const auto fakeScenes = [this, sceneCount](PlayOrder& order, Font&) {
            SceneList scenes;
            for (int i = 0; i < sceneCount; ++i) {
                auto scene = std::make_unique<FakeScene>(order, std::string(1, static_cast<char>('A' + i)), log);
                fakes.push_back(scene.get());
                scenes.push_back(std::move(scene));
            }
            return scenes;
        };
        // Without the countdown, the run goes straight to the loop and spends no clock time on the
        // tip.
        demo = std::make_unique<Demo>("title", platform, DemoOptions{.countdown = false, .scenes = fakeScenes});
    }
    void readings(std::initializer_list<std::int64_t> values) { music.hear(values); }
};

}  // namespace

TEST(StartUp, EachFailingStepReportsItsMessageAndStopsThere) {
    struct Case {
        const char* what;
        std::function<void(Rig&, DataDir&)> arrange;
        std::string message;
    };
    // Each specified message, then the program's own line.
    const std::string data = (fs::temp_directory_path() / ("pw-demo-test-" + std::to_string(::getpid())) / "data").string();
    const std::string missing = ": run it from the folder that holds the data/ folder, or install it.";
    const std::string unreadable = " that can be read: put back the file that came with the program.";
    const std::string room = ": make the window larger or its font smaller.";
    // Each message is the line naming the call or file that failed, then the program's own line.
    // With everything missing, only the music is reported, so start-up stops at the first failure.
    const std::vector<Case> cases = {
        {"sound init", [](Rig& r, DataDir&) { r.music.initOk = false; },
         "FSOUND_Init() returned non-zero value\npaintitwarm: no way to play sound was found on this machine."},
        {"music missing, pictures too",
         [](Rig&, DataDir& d) {
             d.remove("music.ogg");
             d.remove("font.bmp");
             d.remove("1.bmp");
         },
         "An error occured when loading data/music.ogg\npaintitwarm: no music.ogg in " + data + missing},
        {"music not openable", [](Rig& r, DataDir&) { r.music.openOk = false; },
         "unable to open data/music.ogg\npaintitwarm: " + data + "/music.ogg is not Ogg Vorbis music" + unreadable},
        {"font missing", [](Rig&, DataDir& d) { d.remove("font.bmp"); },
         "an error occured when loading data/font.bmp\npaintitwarm: no font.bmp in " + data + missing},
        {"font short", [](Rig&, DataDir& d) { d.write("font.bmp", 32 * 3008 * 3 - 1); },
         "an error occured when loading data/font.bmp\npaintitwarm: " + data +
             "/font.bmp is not a BMP picture of 32x3008 pixels" + unreadable},
        {"picture missing", [](Rig&, DataDir& d) { d.remove("1.bmp"); },
         "an error occured when loading data/1.bmp\npaintitwarm: no 1.bmp in " + data + missing},
        {"output", [](Rig& r, DataDir&) { r.console.failStep = ConsoleStep::Output; },
         "GetStdHandle() failed\npaintitwarm: the output is not a terminal: run it in a terminal, with its output "
         "not redirected."},
        {"size", [](Rig& r, DataDir&) { r.console.failStep = ConsoleStep::Size; },
         "SetConsoleScreenBufferSize() failed\npaintitwarm: the console cannot hold 80x50 characters" + room},
        {"window", [](Rig& r, DataDir&) { r.console.failStep = ConsoleStep::Window; },
         "SetConsoleWindowInfo() failed. Too small screen resolution?\n"
         "paintitwarm: it needs a terminal of at least 80x50 characters" + room},
        {"window, its size known",
         [](Rig& r, DataDir&) {
             r.console.failStep = ConsoleStep::Window;
             r.console.window = WindowSize{80, 24};
         },
         "SetConsoleWindowInfo() failed. Too small screen resolution?\n"
         "paintitwarm: it needs a terminal of at least 80x50 characters; this one is 80x24" + room},
        {"charset", [](Rig& r, DataDir&) { r.console.failStep = ConsoleStep::Charset; },
         "SetConsoleOutputCP() failed\npaintitwarm: the console cannot show the presentation's characters (code "
         "page 437)."},
        {"title", [](Rig& r, DataDir&) { r.console.failStep = ConsoleStep::Title; },
         "SetConsoleTitle() failed\npaintitwarm: the window title could not be set: the terminal may be gone."},
        {"cursor", [](Rig& r, DataDir&) { r.console.failStep = ConsoleStep::Cursor; },
         "SetConsoleCursorInfo() failed\npaintitwarm: the cursor could not be hidden: the terminal may be gone."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataDir dir;
        Rig rig;
        c.arrange(rig, dir);
        // A fresh DataDir and Rig per case keep one case's removals and failures out of the next.
        EXPECT_EQ(runPresentation(rig.platform, DemoOptions{.countdown = false}), 1);
        EXPECT_EQ(rig.console.failure, c.message);
        EXPECT_FALSE(rig.music.started);
        EXPECT_TRUE(rig.console.frames.empty());
        // The console is opened once, after everything else has loaded.
        EXPECT_EQ(rig.console.opens, rig.console.failStep ? 1 : 0);
        // Whatever was initialised is released, the player exactly once.
        EXPECT_EQ(rig.music.closes, rig.music.initOk ? 1 : 0);
    }
}

// The data come from the working directory's data/ when it holds the music,
// else from the installed folder; never some from each.
TEST(StartUp, ReadsTheDataFromTheWorkingDirectoryElseTheInstalledFolder) {
    DataDir dir;
    const fs::path here = fs::current_path();
    const fs::path installed = here / "share" / "data";
    // A recursive copy creates the installed folder itself; only its parent has to exist
    // beforehand.
    fs::create_directories(installed.parent_path());
    fs::copy(here / "data", installed, fs::copy_options::recursive);
    const auto run = [&](const std::string& installedData) {
        Rig rig;
        // The reading reaches the length of 1000, so the run ends quickly and the start-up result
        // is what each call compares.
        rig.music.hear({0, 1000});
        rig.music.length = 1000;
        const int status = runPresentation(rig.platform, DemoOptions{.countdown = false, .installedData = installedData});
        return std::make_pair(status, rig.console.failure);
    };
    const std::string missing = ": run it from the folder that holds the data/ folder, or install it.";

    // Without the working directory's music, the installed folder's whole set.
    fs::remove(here / "data" / "music.ogg");
    // Status 0 with no failure text: the installed folder supplied all three files.
    EXPECT_EQ(run(installed.string()), std::make_pair(0, std::string()));
    // Neither: both places named.
    fs::remove(installed / "music.ogg");
    EXPECT_EQ(run(installed.string()),
              std::make_pair(1, "An error occured when loading data/music.ogg\npaintitwarm: no music.ogg in " +
                                    (here / "data").string() + " nor in " + installed.string() + missing));
    // The working directory's music, but no font there: its font is missing,
    // whatever the installed folder holds.
    dir.write("music.ogg", 64);
    dir.remove("font.bmp");
    // The installed folder is whole again, yet the working directory's music still decides where
    // the data come from.
    fs::copy(here / "data" / "music.ogg", installed / "music.ogg");
    EXPECT_EQ(run(installed.string()),
              std::make_pair(1, "an error occured when loading data/font.bmp\npaintitwarm: no font.bmp in " +
                                    (here / "data").string() + missing));
}

TEST(StartUp, NormalRunOpensTheConsoleOnceAndEndsWithTheMusic) {
    DataDir dir;
    Rig rig;
    // Start at 0, then passes reaching 500 and 1000: two frames, the second at the music's length.
    rig.music.hear({0, 500, 500, 1000});
    rig.music.length = 1000;
    EXPECT_EQ(runPresentation(rig.platform, DemoOptions{.countdown = false}), 0);
    EXPECT_EQ(rig.console.opens, 1);
    EXPECT_EQ(rig.console.title, "vorn - Paint It Warm and Bright");
    EXPECT_TRUE(rig.music.started);
    // The music is handed the whole 64-byte file.
    EXPECT_EQ(rig.music.data.size(), 64u);
    EXPECT_EQ(rig.console.frames.size(), 2u);
    EXPECT_EQ(rig.music.closes, 1);
    // The byte is still 'O' at close, so the music data stay held until the player is closed.
    EXPECT_EQ(rig.music.firstByteAtClose, 'O');
}

TEST(MainLoop, TicksFollowTheAdvanceAndShareOneTime) {
    // A length of 47 ends the loop on the pass whose reading is 47.
    LoopRig rig(1, 47);
    // t0, then per pass the reading at the top and the one after the output.
    rig.readings({0, 10, 10, 21, 21, 22, 22, 47, 47});
    rig.demo->run();
    const std::vector<std::string> expected = {
        "A update 10", "A render 10",                                 // 10 ms: 1 tick
        "A update 21", "A update 21", "A render 21",                  // 11 ms: 2 ticks
        "A update 22", "A render 22",                                 // 1 ms: 1 tick
        "A update 47", "A update 47", "A update 47", "A render 47"};  // 25 ms: 3 ticks
    EXPECT_EQ(rig.log.entries, expected);
    // Each frame is shown with the time it was drawn for.
    std::vector<std::uint32_t> shown;
    for (const auto& frame : rig.console.frames) shown.push_back(frame.timeMs);
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{10, 21, 22, 47}));
}

TEST(MainLoop, StandingStillOrHeardBackOnlySleeps) {
    LoopRig rig;
    // The position heard jitters back to 40 and 45 after 50: the music time
    // holds at 50, so those passes only sleep.
    rig.readings({0, 0, 0, 50, 50, 40, 45, 45, 45});
    // Escape answers true from poll 6 on; before that the run consumes the queued readings.
    rig.console.escape = [](int poll) { return poll >= 6; };
    rig.demo->run();
    EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"A update 50", "A update 50", "A update 50", "A update 50",
                                                         "A update 50", "A render 50"}));
    EXPECT_EQ(rig.console.frames.size(), 1u);
    // Two still passes before the advance, three after it.
    EXPECT_EQ(rig.clock.sleeps, 5);
}

TEST(MainLoop, TimeFollowsThePlayersGrid) {
    // With a grid of 10, every time logged is a multiple of 10, though the readings are 9, 17 and
    // 33.
    LoopRig rig(1, 100, 10);
    rig.readings({0, 9, 9, 17, 17, 33, 33, 100});
    rig.demo->run();
    EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"A update 10", "A render 10", "A update 30", "A update 30",
                                                         "A render 30", "A update 100", "A update 100",
                                                         "A update 100", "A update 100", "A update 100",
                                                         "A update 100", "A update 100", "A render 100"}));
}

TEST(MainLoop, MusicHeardToItsEndShortOfItsLengthEndsAtTheLength) {
    LoopRig rig(1, 1000);
    // The data decoded shorter than the length it announced.
    rig.music.positions.assign({{0, false}, {500, false}, {500, false}, {980, true}});
    rig.demo->run();
    EXPECT_EQ(rig.log.entries.back(), "A render 1000");
    EXPECT_EQ(rig.console.frames.size(), 2u);
    EXPECT_EQ(rig.console.frames.back().timeMs, 1000u);
}

TEST(MainLoop, EscapeBeforeTheFirstPassEndsAtOnceWithTheMusicStarted) {
    LoopRig rig;
    rig.readings({0, 10});
    rig.console.escape = [](int) { return true; };
    rig.demo->run();
    EXPECT_TRUE(rig.music.started);
    EXPECT_TRUE(rig.log.entries.empty());
    EXPECT_TRUE(rig.console.frames.empty());
}

TEST(MainLoop, EndTestUsesTheRawStreamTimeNotTheElapsedTime) {
    LoopRig rig(1, 250);
    // prev starts at the raw first reading, so the first advance is measured from 100.
    rig.readings({100, 230, 230, 250, 250, 300});
    rig.demo->run();
    // The elapsed time is only 150 when the raw reading reaches the length.
    EXPECT_EQ(rig.log.entries, (std::vector<std::string>{"A update 130", "A update 130", "A update 130",
                                                         "A render 130", "A update 150", "A update 150",
                                                         "A render 150"}));
}

TEST(MainLoop, HandOverInMidPassKeepsTheRestOfThePassAndTheNextSceneStartsNextPass) {
    LoopRig rig(3, 40);
    // A hands over at its first update; the fill makes A's rendered cells recognisable in the
    // frame.
    rig.fakes[0]->handOverAtUpdate = 1;
    rig.fakes[0]->fill = 0x1FDB;
    rig.readings({0, 30, 30, 40, 40});
    rig.demo->run();
    EXPECT_EQ(rig.log.entries,
              (std::vector<std::string>{"A update 30", "A update 30", "A update 30", "A render 30",
                                        "B update 40", "B render 40"}));
    // The last pass was rendered, shown and sorted before the loop ended.
    ASSERT_EQ(rig.console.frames.size(), 2u);
    // The first frame holds A's fill: the scene that handed over still rendered the rest of that
    // pass.
    EXPECT_EQ(rig.console.frames[0].cells[0], 0x1FDB);
    // After the run the list is sorted: B has reached the front, and A, behind the waiting C, the
    // back.
    EXPECT_EQ(rig.demo->scenes().front().get(), rig.fakes[1]);
    EXPECT_EQ(rig.demo->scenes().back().get(), rig.fakes[0]);
}

TEST(MainLoop, NoSceneStillPresentsABlankScreen) {
    LoopRig rig(0, 10);
    rig.readings({0, 10, 10});
    rig.demo->run();
    ASSERT_EQ(rig.console.frames.size(), 1u);
    // With no scene, every cell of the one frame stays zero.
    for (const Cell cell : rig.console.frames[0].cells) EXPECT_EQ(cell, 0);
}

TEST(Teardown, DeletesScenesInTheirFinalOrderThenClosesTheMusicBeforeFreeingIt) {
    LoopRig rig(4, 40);
    // All but the newest hand over; the newest keeps its key and the front.
    for (int i = 0; i < 3; ++i) rig.fakes[static_cast<std::size_t>(i)]->handOverAtUpdate = 1;
    rig.readings({0, 10, 10, 20, 20, 30, 30, 40, 40});
    rig.demo->run();
    rig.log.entries.clear();
    rig.demo.reset();
    // D never handed over, so it sorts ahead of A, B and C, which keep their hand-over order. The
    // scenes are deleted in that sorted order.
    EXPECT_EQ(rig.log.entries,
              (std::vector<std::string>{"D deleted", "A deleted", "B deleted", "C deleted"}));
    EXPECT_EQ(rig.music.closes, 1);
    EXPECT_EQ(rig.music.firstByteAtClose, 'O');
}

TEST(PlayOrder, HandOverMovesBehindWaitingScenesAndTheNewestKeepsItsKey) {
    CallLog log;
    PlayOrder order;
    SceneList scenes;
    std::vector<FakeScene*> s;
    for (char c : std::string("ABCD")) {
        auto scene = std::make_unique<FakeScene>(order, std::string(1, c), log);
        s.push_back(scene.get());
        scenes.push_back(std::move(scene));
    }
    // Building a scene registers it with the order: four live, keyed 1 to 4 in creation order.
    EXPECT_EQ(order.liveTargets, 4);
    std::vector<std::int32_t> keys;
    for (const FakeScene* scene : s) keys.push_back(scene->orderKey);
    EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3, 4}));
    s[0]->handOver();
    // A's hand-over puts it behind every waiting scene.
    EXPECT_EQ(s[0]->orderKey, 5);
    s[3]->handOver();
    EXPECT_EQ(s[3]->orderKey, 4);
    // Equal keys keep their relative order.
    s[2]->orderKey = s[1]->orderKey;
    // After the copy, B and C both hold 2. Sorting gives B 2, C 2, D 4, A 5, with B kept before C.
    sortScenes(scenes);
    std::string names;
    for (const auto& scene : scenes) names += static_cast<FakeScene&>(*scene).name;
    EXPECT_EQ(names, "BCDA");
    scenes.clear();
    // Destroying the scenes removes each from the live count.
    EXPECT_EQ(order.liveTargets, 0);
}

// Each Demo numbers its own scenes: a second one alive beside the first does
// not push its keys past the first one's.
TEST(PlayOrder, TwoDemosAliveTogetherEachNumberTheirScenesFromOne) {
    DataDir dir;
    Rig first;
    Rig second;
    // Both Demos load their data at construction, so they share the one DataDir.
    Demo a("title", first.platform, DemoOptions{.countdown = false});
    Demo b("title", second.platform, DemoOptions{.countdown = false});
    for (const Demo* demo : {&a, &b}) {
        std::vector<std::int32_t> keys;
        for (const auto& scene : demo->scenes()) keys.push_back(scene->orderKey);
        // Each default Demo builds four scenes, keyed from 1.
        EXPECT_EQ(keys, (std::vector<std::int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(demo->order().liveTargets, 4);
    }
}
