// The Windows back-ends on their own platform, run under wine: the wave
// output's position and the console's opening and block output. The runner
// passes the music (PW_TEST_MUSIC, its length in PW_TEST_MUSIC_MS) and whether
// a wave device is there (PW_EXPECT_WAVE_DEVICE): both ways the position must
// follow the sound and the clock must reach the end.

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/music_clock.h"
#include "platform/windows/waveout_player.h"
#include "platform/windows/win_console.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Bytes testMusic() {
    std::ifstream file(env("PW_TEST_MUSIC"), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::int32_t testMusicMs() { return std::atoi(env("PW_TEST_MUSIC_MS").c_str()); }

// The music with its last audio page but one taken out: a hole the decoder skips,
// so the data decodes to fewer frames than the stream announces.
Bytes withHole(const Bytes& music) {
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos + 27 <= music.size();) {
        starts.push_back(pos);
        std::size_t body = 0;
        for (std::size_t i = 0; i < music[pos + 26]; ++i) body += music[pos + 27 + i];
        pos += 27 + music[pos + 26] + body;
    }
    if (starts.size() < 4) return {};
    const std::size_t from = starts[starts.size() - 2], to = starts.back();
    Bytes holed(music.begin(), music.begin() + static_cast<long>(from));
    holed.insert(holed.end(), music.begin() + static_cast<long>(to), music.end());
    return holed;
}

TEST(WaveOutPlayer, TheMachineIsAsTheRunnerSays) {
    const bool device = env("PW_EXPECT_WAVE_DEVICE") == "1";
    EXPECT_EQ(waveOutGetNumDevs() > 0, device);
}

TEST(WaveOutPlayer, OpensOnlyCompleteOggVorbis) {
    const Bytes music = testMusic();
    ASSERT_GT(music.size(), 1000u) << "PW_TEST_MUSIC not readable";
    const Bytes junk(4096, 0x5A);
    struct Case {
        const char* name;
        std::span<const std::uint8_t> data;
    };
    const Case refused[] = {
        {"empty", {}},
        {"not ogg vorbis", junk},
        {"cut short", std::span(music).first(music.size() / 2)},
    };
    WaveOutPlayer player;
    ASSERT_TRUE(player.initialise("test"));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(player.open(c.data));
    }
    ASSERT_TRUE(player.open(music));
    EXPECT_EQ(player.lengthMs(), testMusicMs());
    for (int i = 0; i < 3; ++i) {
        Sleep(20);
        const HeardPosition heard = player.heard();
        EXPECT_EQ(heard.ms, 0) << "opened but not started";
        EXPECT_FALSE(heard.ended);
    }
    player.close();
}

class WaveOutPosition : public ::testing::TestWithParam<bool> {};

// What the player reports, and the core's clock over it, from start to end.
TEST_P(WaveOutPosition, FollowsTheSoundToExactlyTheLength) {
    const Bytes music = GetParam() ? withHole(testMusic()) : testMusic();
    const std::int32_t length = testMusicMs();
    ASSERT_GT(length, 0);
    ASSERT_FALSE(music.empty());
    WaveOutPlayer player;
    ASSERT_TRUE(player.initialise("test"));
    ASSERT_TRUE(player.open(music));
    MusicClock clock(player.lengthMs(), player.gridMs());

    const DWORD started = GetTickCount();
    player.start();
    std::vector<std::int32_t> seen;
    HeardPosition last;
    // A guard against a player that never ends, not a speed goal.
    const DWORD giveUp = started + static_cast<DWORD>(length) + 20000;
    for (;;) {
        const HeardPosition heard = player.heard();
        const auto wall = static_cast<std::int64_t>(GetTickCount() - started);
        // Nothing is heard before it is played: a position ahead of the time
        // since the start would put the pictures before the sound.
        EXPECT_LE(heard.ms, wall) << "ahead of the time since the start";
        EXPECT_GE(heard.ms, last.ms) << "went back";
        EXPECT_LE(heard.ms, length) << "past the music";
        EXPECT_TRUE(heard.ended || !last.ended) << "ended, then not";
        last = heard;
        const std::int32_t now = clock.position(heard);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        if (heard.ended || static_cast<std::int32_t>(GetTickCount() - giveUp) >= 0) break;
        Sleep(1);
    }
    ASSERT_TRUE(last.ended) << "the music never ended";
    ASSERT_EQ(seen.back(), length) << "the clock did not end on the length";
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]);
        EXPECT_EQ(seen[i] % 10, 0) << seen[i] << " is off the grid";
    }
    // It rose step by step with the music, not in one jump to the end.
    EXPECT_GT(seen.size(), static_cast<std::size_t>(GetParam() ? 10 : length / 100));
    for (int i = 0; i < 5; ++i) {
        Sleep(20);
        const HeardPosition heard = player.heard();
        EXPECT_TRUE(heard.ended) << "the end is held";
        EXPECT_EQ(clock.position(heard), length);
    }
    player.close();
}

INSTANTIATE_TEST_SUITE_P(Music, WaveOutPosition, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DecodingShort" : "Whole"; });

TEST(WaveOutPlayer, LetsGoWhilePlayingAndOpensAgain) {
    const Bytes music = testMusic();
    WaveOutPlayer player;
    ASSERT_TRUE(player.initialise("test"));
    // Closed, then opened over music that still plays.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(player.open(music));
        player.start();
        Sleep(150);
        const HeardPosition heard = player.heard();
        EXPECT_LT(heard.ms, testMusicMs());
        EXPECT_FALSE(heard.ended);
        if (round == 0) {
            player.close();
            EXPECT_EQ(player.heard().ms, 0) << "nothing plays after close";
        }
    }
}

TEST(WinConsole, RecordsTakeCharacterAndAttributeFromEachCell) {
    struct Case {
        int index;
        Cell cell;
        unsigned char ch;
        WORD attributes;
    };
    const Case cases[] = {
        {0, 0x1FDB, 219, 0x001F},   {1, 0x0000, 0, 0},       {79, 0xF020, 0x20, 0x00F0},
        {80, 0x07B0, 0xB0, 0x0007}, {2345, 0xA5DC, 0xDC, 0x00A5}, {3999, 0x4EDF, 0xDF, 0x004E},
    };
    CellScreen cells{};
    for (const Case& c : cases) cells[static_cast<std::size_t>(c.index)] = c.cell;
    std::vector<CHAR_INFO> records(kScreenCells);
    for (CHAR_INFO& r : records) {
        r.Char.AsciiChar = static_cast<CHAR>(0xFF);
        r.Attributes = 0xFFFF;
    }
    cellsToRecords(cells, records.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(static_cast<unsigned char>(records[static_cast<std::size_t>(c.index)].Char.AsciiChar), c.ch);
        EXPECT_EQ(records[static_cast<std::size_t>(c.index)].Attributes, c.attributes);
    }
    // Every other cell is zero, and so is its record.
    int zeros = 0;
    for (const CHAR_INFO& r : records) zeros += r.Char.AsciiChar == 0 && r.Attributes == 0;
    EXPECT_EQ(zeros, kScreenCells - static_cast<int>(std::size(cases)) + 1);
}

// An output that is no console stops the opening at the step that needs one.
TEST(WinConsole, OpeningNamesTheStepThatFailed) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    struct Case {
        const char* name;
        HANDLE output;
        ConsoleStep failed;
    };
    const Case cases[] = {
        {"no standard output", INVALID_HANDLE_VALUE, ConsoleStep::Output},
        {"a pipe", writeEnd, ConsoleStep::Size},
    };
    const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, c.output));
        WinConsole console;
        const ConsoleOpening opening = console.open("backend test");
        ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, saved));
        ASSERT_TRUE(opening.failedStep.has_value());
        EXPECT_EQ(*opening.failedStep, c.failed);
        EXPECT_FALSE(opening.window.has_value());
    }
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

// The console is opened as the presentation needs it, and a presented screen
// reaches it cell for cell.
TEST(WinConsole, OpensAndPresentsCellForCell) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) GTEST_SKIP() << "the standard output is not a console";
    WinConsole console;
    const ConsoleOpening opening = console.open("backend test");
    ASSERT_FALSE(opening.failedStep.has_value()) << "step " << static_cast<int>(*opening.failedStep);

    ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
    EXPECT_EQ(info.dwSize.X, 80);
    EXPECT_EQ(info.dwSize.Y, 50);
    EXPECT_EQ(info.srWindow.Left, 0);
    EXPECT_EQ(info.srWindow.Top, 0);
    EXPECT_EQ(info.srWindow.Right, 79);
    EXPECT_EQ(info.srWindow.Bottom, 49);
    EXPECT_EQ(GetConsoleOutputCP(), 437u);
    char title[64] = {};
    EXPECT_GT(GetConsoleTitleA(title, sizeof title), 0u);
    EXPECT_STREQ(title, "backend test");
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleCursorInfo(out, &cursor));
    EXPECT_FALSE(cursor.bVisible);

    CellScreen cells;
    for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = static_cast<Cell>(k * 2654435761u >> 16);
    console.present(cells, 1230);

    std::vector<CHAR_INFO> back(kScreenCells);
    SMALL_RECT read{0, 0, 79, 49};
    ASSERT_TRUE(ReadConsoleOutputA(out, back.data(), COORD{80, 50}, COORD{0, 0}, &read));
    int wrong = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const bool same = static_cast<unsigned char>(back[k].Char.AsciiChar) == (cells[k] & 0xFF) &&
                          (back[k].Attributes & 0xFF) == cells[k] >> 8;
        if (!same && wrong++ < 5) ADD_FAILURE() << "cell " << k << " shows " << std::hex
                                                << (back[k].Attributes & 0xFF) << ':'
                                                << +static_cast<unsigned char>(back[k].Char.AsciiChar);
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
