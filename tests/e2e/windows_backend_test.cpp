// The Windows back-ends on their own platform, run under wine: the wave output's
// play position and the console's block output. The runner passes the music
// (PW_TEST_MUSIC, its length in PW_TEST_MUSIC_MS) and whether a wave device is
// there (PW_EXPECT_WAVE_DEVICE): both ways the clock must keep its rules.

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/windows/waveout_sound.h"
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

TEST(WaveOutSound, TheMachineIsAsTheRunnerSays) {
    const bool device = env("PW_EXPECT_WAVE_DEVICE") == "1";
    EXPECT_EQ(waveOutGetNumDevs() > 0, device);
}

TEST(WaveOutSound, OpensOnlyCompleteOggVorbisFromMemory) {
    const Bytes music = testMusic();
    ASSERT_GT(music.size(), 1000u) << "PW_TEST_MUSIC not readable";
    const Bytes junk(4096, 0x5A);
    struct Case {
        const char* name;
        const std::uint8_t* data;
        unsigned mode;
        std::int32_t length;
    };
    const auto size = static_cast<std::int32_t>(music.size());
    const Case refused[] = {
        {"no data", nullptr, SoundSystem::kStreamFromMemory, 100},
        {"not from memory", music.data(), 0, size},
        {"empty", music.data(), SoundSystem::kStreamFromMemory, 0},
        {"not ogg vorbis", junk.data(), SoundSystem::kStreamFromMemory, 4096},
        {"cut short", music.data(), SoundSystem::kStreamFromMemory, size / 2},
    };
    WaveOutSoundSystem sound;
    ASSERT_TRUE(sound.init(48000, 64, 1));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sound.streamOpen(c.data, c.mode, 0, c.length), nullptr);
    }
    SoundStream* stream = sound.streamOpen(music.data(), SoundSystem::kStreamFromMemory, 0, size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sound.streamGetLengthMs(stream), testMusicMs());
    sound.close();
}

class WaveOutPosition : public ::testing::TestWithParam<bool> {};

TEST_P(WaveOutPosition, RisesOnTheGridToExactlyTheLength) {
    const Bytes music = GetParam() ? withHole(testMusic()) : testMusic();
    const std::int32_t length = testMusicMs();
    ASSERT_GT(length, 0);
    ASSERT_FALSE(music.empty());
    WaveOutSoundSystem sound;
    ASSERT_TRUE(sound.init(48000, 64, 1));
    SoundStream* stream = sound.streamOpen(music.data(), SoundSystem::kStreamFromMemory, 0,
                                           static_cast<std::int32_t>(music.size()));
    ASSERT_NE(stream, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sound.streamGetTime(stream), 0) << "before play";
    Sleep(50);
    EXPECT_EQ(sound.streamGetTime(stream), 0) << "opened but not playing";

    ASSERT_TRUE(sound.streamPlay(0, stream));
    std::vector<std::int32_t> seen;
    // A guard against a clock that never ends, not a speed goal.
    const DWORD giveUp = GetTickCount() + static_cast<DWORD>(length) + 20000;
    std::int32_t now = 0;
    while ((now = sound.streamGetTime(stream)) < length &&
           static_cast<std::int32_t>(GetTickCount() - giveUp) < 0) {
        if (seen.empty() || seen.back() != now) seen.push_back(now);
        Sleep(1);
    }
    ASSERT_EQ(now, length) << "the position never reached the length";
    seen.push_back(now);
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]) << "went back at " << i;
        if (seen[i] < length) {
            EXPECT_EQ(seen[i] % 10, 0) << seen[i] << " is off the grid";
        }
    }
    // It rose step by step with the music, not in one jump to the end.
    EXPECT_GT(seen.size(), static_cast<std::size_t>(GetParam() ? 10 : length / 100));
    for (int i = 0; i < 5; ++i) {
        Sleep(20);
        EXPECT_EQ(sound.streamGetTime(stream), length) << "stays at the end";
    }
    sound.close();
}

INSTANTIATE_TEST_SUITE_P(Music, WaveOutPosition, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "DecodingShort" : "Whole"; });

TEST(WaveOutSound, ClosesWhilePlayingAndOpensAgain) {
    const Bytes music = testMusic();
    const auto size = static_cast<std::int32_t>(music.size());
    WaveOutSoundSystem sound;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(sound.init(48000, 64, 1));
        SoundStream* stream = sound.streamOpen(music.data(), SoundSystem::kStreamFromMemory, 0, size);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(sound.streamPlay(0, stream));
        Sleep(150);
        EXPECT_LT(sound.streamGetTime(stream), testMusicMs());
        sound.close();
    }
}

// The records reach the console cell for cell: the low byte of the character
// as the code-page character, the attribute word as it is.
TEST(WinConsole, BlockOutputLandsCellForCell) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        GTEST_SKIP() << "the standard output is not a console";
    WinConsole console;
    ASSERT_TRUE(console.getStdHandle());
    ASSERT_TRUE(console.setScreenBufferSize({80, 50}));
    ASSERT_TRUE(console.setWindowInfo(true, {0, 0, 79, 49}));
    ASSERT_TRUE(console.setOutputCP(437));
    ASSERT_TRUE(console.setTitle("backend test"));
    ASSERT_TRUE(console.setCursorInfo(1, false));

    struct Probe {
        int index;
        std::uint16_t ch;  // the high byte is noise the console must not see
        std::uint16_t attributes;
    };
    const Probe probes[] = {
        {0, 0x00DB, 0x001F}, {1, 0x7741, 0x00F0}, {79, 0xFFB0, 0x004E},
        {80, 0x0020, 0x0007}, {2345, 0x00DC, 0x00A5}, {3999, 0x00DF, 0x0000},
    };
    std::vector<CharInfo> records(80 * 50, CharInfo{'.', 0x07});
    for (const Probe& p : probes) records[static_cast<std::size_t>(p.index)] = {p.ch, p.attributes};
    ConsoleRect region{0, 0, 79, 49};
    ASSERT_TRUE(console.writeOutput(records.data(), {80, 50}, {0, 0}, region));
    EXPECT_EQ(region.right, 79);
    EXPECT_EQ(region.bottom, 49);

    std::vector<CHAR_INFO> back(80 * 50);
    SMALL_RECT read{0, 0, 79, 49};
    ASSERT_TRUE(ReadConsoleOutputA(GetStdHandle(STD_OUTPUT_HANDLE), back.data(), COORD{80, 50},
                                   COORD{0, 0}, &read));
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.index);
        const CHAR_INFO& cell = back[static_cast<std::size_t>(p.index)];
        EXPECT_EQ(static_cast<unsigned char>(cell.Char.AsciiChar), p.ch & 0xFF);
        EXPECT_EQ(cell.Attributes & 0xFF, p.attributes);
    }
}

}  // namespace
