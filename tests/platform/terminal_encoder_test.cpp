#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/screen_encoder.h"
#include "terminal_test_screen.h"

namespace {

using term::Charset;
using term::ColourMode;

std::vector<CharInfo> uniform(std::uint16_t ch, std::uint16_t attributes) {
    return std::vector<CharInfo>(kScreenCells, CharInfo{ch, attributes});
}

std::vector<CharInfo> randomRecords(std::mt19937& random) {
    std::vector<CharInfo> records(kScreenCells);
    for (CharInfo& r : records) {
        // The high byte of the character field plays no part in what is shown.
        r.ch = static_cast<std::uint16_t>(random() & 0xFFFF);
        r.attributes = static_cast<std::uint16_t>(random() & 0xFF);
    }
    return records;
}

// Every visible picture cell shows its record; every other cell is blank.
void expectShows(const TestScreen& screen, const std::vector<CharInfo>& records, int column,
                 int row, int columns, int rows, Charset charset, ColourMode mode) {
    int mismatches = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int px = x - column;
            const int py = y - row;
            TestCell want;
            if (px >= 0 && px < kScreenColumns && py >= 0 && py < kScreenRows) {
                const CharInfo& r = records[py * kScreenColumns + px];
                want = TestScreen::expected(r.ch, r.attributes, charset, mode);
            }
            if (!(screen.at(x, y) == want) && ++mismatches <= 3)
                ADD_FAILURE() << "terminal cell " << x << "," << y << " shows '"
                              << screen.at(x, y).glyph << "' " << screen.at(x, y).foreground << "/"
                              << screen.at(x, y).background;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct Mode {
    Charset charset;
    ColourMode colours;
};
const Mode kModes[] = {{Charset::Utf8, ColourMode::Ansi16},
                       {Charset::Utf8, ColourMode::TrueColour},
                       {Charset::Cp437, ColourMode::Ansi16},
                       {Charset::Cp437, ColourMode::TrueColour},
                       {Charset::Ascii, ColourMode::Ansi16}};

}  // namespace

TEST(ScreenEncoder, FramesOfChangesLeaveTheTerminalShowingEachFrame) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(testing::Message() << "charset " << static_cast<int>(m.charset) << " colours "
                                        << static_cast<int>(m.colours));
        std::mt19937 random(7);
        ScreenEncoder encoder(m.charset, m.colours);
        TestScreen screen(kScreenColumns, kScreenRows, m.charset);
        std::vector<CharInfo> records = randomRecords(random);
        std::string out;
        encoder.encode(records.data(), out);
        ASSERT_TRUE(screen.apply(out));
        EXPECT_EQ(screen.glyphsWritten, kScreenCells);
        expectShows(screen, records, 0, 0, 80, 50, m.charset, m.colours);

        for (int frame = 0; frame < 4; ++frame) {
            // About one cell in ten changes, some in runs, some alone.
            int changed = 0;
            for (int k = 0; k < kScreenCells; ++k) {
                if (random() % 10 != 0) continue;
                const CharInfo before = records[k];
                records[k].ch = static_cast<std::uint16_t>(random() & 0xFF);
                records[k].attributes = static_cast<std::uint16_t>(random() & 0xFF);
                if ((before.ch & 0xFF) != records[k].ch || before.attributes != records[k].attributes)
                    ++changed;
            }
            out.clear();
            encoder.encode(records.data(), out);
            ASSERT_TRUE(screen.apply(out));
            EXPECT_EQ(screen.glyphsWritten, changed);
            EXPECT_LE(screen.colourCodes, changed);
            expectShows(screen, records, 0, 0, 80, 50, m.charset, m.colours);
            EXPECT_FALSE(screen.synchronized());
        }
    }
}

TEST(ScreenEncoder, WritesOnlyWhatChangedWithTheFewestCodes) {
    ScreenEncoder encoder(Charset::Cp437, ColourMode::Ansi16);
    std::vector<CharInfo> records = uniform('A', 0x07);
    std::string out;
    encoder.encode(records.data(), out);

    struct Case {
        const char* name;
        std::vector<std::pair<int, CharInfo>> changes;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"unchanged", {}, ""},
        {"high byte of the character only", {{5, CharInfo{0x1241, 0x07}}}, ""},
        {"one cell, same colour", {{81, CharInfo{'B', 0x07}}}, "\x1b[?2026h\x1b[2;2HB\x1b[?2026l"},
        {"one cell, new colour",
         {{0, CharInfo{'B', 0x1C}}},
         "\x1b[?2026h\x1b[1;1H\x1b[91;44mB\x1b[?2026l"},
        {"a run: no move or colour inside it",
         {{10, CharInfo{'x', 0x07}}, {11, CharInfo{'y', 0x07}}, {12, CharInfo{'z', 0x07}}},
         "\x1b[?2026h\x1b[9C\x1b[37;40mxyz\x1b[?2026l"},
        {"gaps on a row are skipped forward",
         {{20, CharInfo{'a', 0x07}}, {22, CharInfo{'b', 0x07}}, {30, CharInfo{'c', 0x07}}},
         "\x1b[?2026h\x1b[7Ca\x1b[Cb\x1b[7Cc\x1b[?2026l"},
        {"colour only where it changes",
         {{100, CharInfo{'a', 0x4F}}, {101, CharInfo{'b', 0x4F}}, {102, CharInfo{'c', 0x07}}},
         "\x1b[?2026h\x1b[2;21H\x1b[97;41mab\x1b[37;40mc\x1b[?2026l"},
        {"last column, then the next row",
         {{79, CharInfo{'e', 0x07}}, {80, CharInfo{'f', 0x07}}},
         "\x1b[?2026h\x1b[1;80He\x1b[2;1Hf\x1b[?2026l"},
    };
    for (const Case& c : cases) {
        for (const auto& [k, record] : c.changes) records[k] = record;
        out.clear();
        encoder.encode(records.data(), out);
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

TEST(ScreenEncoder, ColoursAndCharactersFollowTheModes) {
    // Character 219 (full block), foreground 15, background 1; then 0 (blank) in 0x00.
    struct Case {
        Mode mode;
        std::string first;
        std::string second;
    };
    const std::vector<Case> cases = {
        {{Charset::Utf8, ColourMode::Ansi16}, "\x1b[97;44m\xE2\x96\x88", "\x1b[30;40m "},
        {{Charset::Cp437, ColourMode::Ansi16}, "\x1b[97;44m\xDB", "\x1b[30;40m "},
        {{Charset::Utf8, ColourMode::TrueColour},
         "\x1b[38;2;255;255;255;48;2;0;0;128m\xE2\x96\x88",
         "\x1b[38;2;0;0;0;48;2;0;0;0m "},
        {{Charset::Cp437, ColourMode::TrueColour}, "\x1b[38;2;255;255;255;48;2;0;0;128m\xDB",
         "\x1b[38;2;0;0;0;48;2;0;0;0m "},
    };
    for (const Case& c : cases) {
        ScreenEncoder encoder(c.mode.charset, c.mode.colours);
        std::vector<CharInfo> records = uniform(0xDB, 0x1F);
        records[1] = CharInfo{0, 0};
        std::string out;
        encoder.encode(records.data(), out);
        const std::string head = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[1;1H";
        EXPECT_EQ(out.substr(0, head.size() + c.first.size() + c.second.size()),
                  head + c.first + c.second);
    }
}

TEST(ScreenEncoder, InvalidateRedrawsEverythingFromAClearScreen) {
    ScreenEncoder encoder(Charset::Utf8, ColourMode::Ansi16);
    std::mt19937 random(3);
    const std::vector<CharInfo> records = randomRecords(random);
    std::string first;
    encoder.encode(records.data(), first);
    std::string again;
    encoder.encode(records.data(), again);
    EXPECT_EQ(again, "");
    encoder.invalidate();
    std::string redraw;
    encoder.encode(records.data(), redraw);
    EXPECT_EQ(redraw, first);
}

TEST(ScreenEncoder, PlacementCentresAndClipsThePicture) {
    struct Case {
        int column, row, columns, rows;
        ConsoleRect visible;
    };
    const std::vector<Case> cases = {
        {0, 0, 80, 50, {0, 0, 79, 49}},
        {10, 5, 100, 60, {0, 0, 79, 49}},
        {-1, -2, 78, 46, {1, 2, 78, 47}},
        {3, 0, 70, 20, {0, 0, 66, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        std::mt19937 random(11);
        ScreenEncoder encoder(Charset::Utf8, ColourMode::TrueColour);
        encoder.setPlacement(c.column, c.row, c.columns, c.rows);
        const ConsoleRect v = encoder.visibleRegion();
        EXPECT_EQ(v.left, c.visible.left);
        EXPECT_EQ(v.top, c.visible.top);
        EXPECT_EQ(v.right, c.visible.right);
        EXPECT_EQ(v.bottom, c.visible.bottom);

        TestScreen screen(c.columns, c.rows, Charset::Utf8);
        std::vector<CharInfo> records = randomRecords(random);
        std::string out;
        encoder.encode(records.data(), out);
        ASSERT_TRUE(screen.apply(out));
        expectShows(screen, records, c.column, c.row, c.columns, c.rows, Charset::Utf8,
                    ColourMode::TrueColour);

        // Changing every cell again still writes only the visible ones.
        for (CharInfo& r : records) r.attributes = static_cast<std::uint16_t>(r.attributes ^ 0x11);
        out.clear();
        encoder.encode(records.data(), out);
        ASSERT_TRUE(screen.apply(out));
        EXPECT_EQ(screen.glyphsWritten, (v.right - v.left + 1) * (v.bottom - v.top + 1));
        expectShows(screen, records, c.column, c.row, c.columns, c.rows, Charset::Utf8,
                    ColourMode::TrueColour);
    }
}

TEST(ScreenEncoder, NewPlacementRedrawsAtTheNewPlace) {
    ScreenEncoder encoder(Charset::Utf8, ColourMode::Ansi16);
    std::mt19937 random(5);
    const std::vector<CharInfo> records = randomRecords(random);
    std::string out;
    encoder.encode(records.data(), out);
    encoder.setPlacement(10, 5, 100, 60);
    out.clear();
    encoder.encode(records.data(), out);
    TestScreen screen(100, 60, Charset::Utf8);
    ASSERT_TRUE(screen.apply(out));
    expectShows(screen, records, 10, 5, 100, 60, Charset::Utf8, ColourMode::Ansi16);

    // A terminal too small for any of the picture gets nothing at all.
    encoder.setPlacement(-50, 0, 0, 0);
    out.clear();
    encoder.encode(records.data(), out);
    EXPECT_EQ(out, "");
}
