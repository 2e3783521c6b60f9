/*
 * Checks the console helpers against fakes and fixed numbers. countdownValue turns two millisecond
 * readings into the seconds left. Countdown is stepped by a FakeClock until step() returns false,
 * and a FakeConsole collects its text. statsTitle builds a title line, and readCommandLine picks
 * among play, help, version and refusal.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/console.h"
#include "common/build_info.h"
#include "fakes.h"

TEST(Countdown, ValueFollowsElapsedMilliseconds) {
    struct Case {
        std::uint32_t start, now;
        std::int32_t value;
    };
    // The value is 10 less the seconds begun: 1 to 1000 ms give 9, 1001 gives 8, 9001 gives 0 and
    // 11000 gives -1. The last case crosses the 32-bit wrap: 0xFFFFFFF0 to 0x10 is 32 ms, so still
    // 9.
    for (const Case& c : std::vector<Case>{{0, 0, 10},
                                           {0, 1, 9},
                                           {0, 1000, 9},
                                           {0, 1001, 8},
                                           {0, 9000, 1},
                                           {0, 9001, 0},
                                           {0, 10000, 0},
                                           {0, 11000, -1},
                                           {0xFFFFFFF0u, 0x10u, 9}}) {
        EXPECT_EQ(countdownValue(c.start, c.now), c.value) << c.start << " " << c.now;
    }
}

TEST(Countdown, WritesTheTipThenEachValueOverTheLastEndingAtZero) {
    FakeConsole console;
    FakeClock clock;
    clock.step = 250;
    Countdown counting(console, clock);
    while (counting.step()) {
    }
    std::string expected =
        "Tip of the day:\n\nNow is the perfect time to press alt + enter\nThe demo will start in:\n";
    // Checks at 250, 500, ... ms: four per second, the last at 9250 ms.
    for (int ms = 250; ms <= 9250; ms += 250) expected += std::to_string((10000 - ms) / 1000) + " \r";
    EXPECT_EQ(console.out, expected);
}

TEST(Countdown, EndsWhenHeldUpPastZero) {
    FakeConsole console;
    FakeClock clock;
    clock.step = 12000;
    Countdown counting(console, clock);
    while (counting.step()) {
    }
    // The one check lands at 12000 ms: -2 is written straight after the tip, then it stops.
    EXPECT_TRUE(console.out.ends_with("The demo will start in:\n-2 \r"));
}

TEST(StatsTitle, ShowsTimeAndTruncatedFrameRate) {
    EXPECT_EQ(statsTitle("t", 10, 0), "t - time: 10 - fps: 99");
    EXPECT_EQ(statsTitle("t", 1001, 1000), "t - time: 1001 - fps: 999");
    // A time beyond the signed 32-bit range is still shown in full.
    EXPECT_EQ(statsTitle("t", 4000000000u, 0), "t - time: 4000000000 - fps: 0");
}

TEST(CommandLine, HelpVersionAndRefusals) {
    using Action = CommandLine::Action;
    const auto read = [](std::vector<std::string_view> args) {
        return readCommandLine(args, "paintitwarm", "/opt/pw/share/paintitwarm/data");
    };
    EXPECT_EQ(read({}).action, Action::Play);
    const CommandLine help = read({"--help"});
    EXPECT_EQ(help.action, Action::Help);
    for (const char* part : {"usage: paintitwarm [--help | --version]\n", "  --help ", "  --version ",
                             "/opt/pw/share/paintitwarm/data", "COLORTERM"})
        EXPECT_NE(help.text.find(part), std::string::npos) << part;
    EXPECT_EQ(read({"-h"}).action, Action::Help);
    EXPECT_EQ(read({"--version"}).text, "paintitwarm " + std::string(programVersion()) + "\n");
    // The escape byte comes back written out as \x1b, so the refusal line holds no raw control
    // byte.
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> refusals{
        {{"--bogus\x1b[2J"}, "paintitwarm: unknown option --bogus\\x1b[2J (paintitwarm --help lists the options)\n"},
        {{"--help", "x"}, "paintitwarm: unknown option x (paintitwarm --help lists the options)\n"},
        {{"--help", "--version"}, "paintitwarm: --help and --version are given alone\n"},
    };
    for (const auto& [args, text] : refusals) {
        const CommandLine refused = read(args);
        EXPECT_EQ(refused.action, Action::Refuse);
        EXPECT_EQ(refused.text, text);
    }
}
