/*
 * Tests ScreenEncoder, which turns an 80-by-50 picture of character records into terminal escape
 * bytes and, on later calls, writes only the cells whose look changed since the frame it last
 * sent. Each test passes encode() the whole record array. The encoder keeps the previous frame
 * between calls, so the order of calls matters, and invalidate() or setPlacement() makes the next
 * call redraw. TestScreen replays the bytes to check what a terminal would show. Exact byte
 * strings pin down the cursor moves, colour codes and synchronized-update brackets the encoder
 * chooses.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/screen_encoder.h"
#include "terminal_test_screen.h"

namespace {

using term::Charset;
using term::ColourMode;

// Fills every cell of the picture with one record. Most byte-exact tests start from this baseline
// and change a few cells.
std::vector<CharInfo> uniform(std::uint16_t ch, std::uint16_t attributes) {
    return std::vector<CharInfo>(kScreenCells, CharInfo{ch, attributes});
}

// Draws records from the caller's generator, so a fixed seed gives the same picture on every run.
// Attributes keep only the low byte. As the cases below use it, the low nibble is the foreground
// and the high nibble the background, so 0x1C is foreground 12 on background 1.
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
    // Every mismatch counts toward the final check, but only the first three are reported, so a
    // badly shifted frame does not flood the log.
    int mismatches = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            // px and py are the picture coordinates under terminal cell x, y. With the picture
            // placed at column -1, terminal column 0 shows picture column 1.
            const int px = x - column;
            const int py = y - row;
            TestCell want = TestScreen::blank();
            if (px >= 0 && px < kScreenColumns && py >= 0 && py < kScreenRows) {
                const CharInfo& r = records[py * kScreenColumns + px];
                want = TestScreen::expected(r.ch, r.attributes, charset, mode);
            }
            if (!(screen.at(x, y) == want) && ++mismatches <= 3)
                ADD_FAILURE() << "terminal cell " << x << "," << y << " shows '"
                              << screen.at(x, y).glyph << "' " << screen.at(x, y).foreground << "/"
                              << screen.at(x, y).background << ", not '" << want.glyph << "' "
                              << want.foreground << "/" << want.background;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Pairs a character set with a colour mode. kModes lists the combinations exercised, and Ascii is
// tried only with 16 colours.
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
        // The same seed for each mode gives every mode the same picture and the same sequence of
        // changes.
        std::mt19937 random(7);
        ScreenEncoder encoder(m.charset, m.colours);
        TestScreen screen(kScreenColumns, kScreenRows, m.charset);
        std::vector<CharInfo> records = randomRecords(random);
        std::string out;
        encoder.encode(records.data(), out);
        ASSERT_TRUE(screen.apply(out));
        // The first call is a full draw, so each cell of the picture is written exactly once.
        EXPECT_EQ(screen.glyphsWritten, kScreenCells);
        expectShows(screen, records, 0, 0, 80, 50, m.charset, m.colours);

        for (int frame = 0; frame < 4; ++frame) {
            // About one cell in ten changes, some in runs, some alone.
            int changed = 0;
            for (int k = 0; k < kScreenCells; ++k) {
                if (random() % 10 != 0) continue;
                const CharInfo before = records[k];
                // The new character has no high byte. A cell therefore counts as changed only when
                // its low byte or its attributes differ, because the high byte does not affect
                // what is shown.
                records[k].ch = static_cast<std::uint16_t>(random() & 0xFF);
                records[k].attributes = static_cast<std::uint16_t>(random() & 0xFF);
                if ((before.ch & 0xFF) != records[k].ch || before.attributes != records[k].attributes)
                    ++changed;
            }
            out.clear();
            encoder.encode(records.data(), out);
            ASSERT_TRUE(screen.apply(out));
            // Changed cells, and now and then an unchanged one rewritten in
            // place of a cursor move.
            EXPECT_LE(screen.glyphsWritten, 2 * changed);
            // Allows no more than one colour code per changed cell.
            EXPECT_LE(screen.colourCodes, changed);
            expectShows(screen, records, 0, 0, 80, 50, m.charset, m.colours);
            // Each frame's bytes must close the synchronized update they open, the ?2026h and
            // ?2026l pair seen in the byte tests.
            EXPECT_FALSE(screen.synchronized());
        }
    }
}

TEST(ScreenEncoder, WritesOnlyWhatChangedWithTheFewestCodes) {
    ScreenEncoder encoder(Charset::Cp437, ColourMode::Ansi16);
    std::vector<CharInfo> records = uniform('A', 0x07);
    std::string out;
    // This first call draws the full picture. Only the bytes of later calls are compared.
    encoder.encode(records.data(), out);

    struct Case {
        const char* name;
        std::vector<std::pair<int, CharInfo>> changes;
        std::string bytes;
    };
    // The cases run in order on one encoder and their changes accumulate, so each expected string
    // depends on where the previous case left the cursor and colours. For example, "one cell, new
    // colour" starts just after the 'B' at row 2, column 3, so \x1b[F reaches cell 0. "a run" then
    // moves right 9 from column 1 to cell 10 and restores 37;40. In the grouped case, c is written
    // at cell 102 in the current grey first, then the cursor steps back three to cell 100 for the
    // single 97;41 code.
    const std::vector<Case> cases = {
        {"unchanged", {}, ""},
        {"high byte of the character only", {{5, CharInfo{0x1241, 0x07}}}, ""},
        {"one cell, same colour", {{81, CharInfo{'B', 0x07}}}, "\x1b[?2026h\x1b[2;2HB\x1b[?2026l"},
        {"one cell, new colour",
         {{0, CharInfo{'B', 0x1C}}},
         "\x1b[?2026h\x1b[F\x1b[91;44mB\x1b[?2026l"},
        {"a run: no move or colour inside it",
         {{10, CharInfo{'x', 0x07}}, {11, CharInfo{'y', 0x07}}, {12, CharInfo{'z', 0x07}}},
         "\x1b[?2026h\x1b[9C\x1b[37;40mxyz\x1b[?2026l"},
        {"gaps on a row are skipped forward or rewritten when shorter",
         {{20, CharInfo{'a', 0x07}}, {22, CharInfo{'b', 0x07}}, {30, CharInfo{'c', 0x07}}},
         "\x1b[?2026h\x1b[7CaAb\x1b[7Cc\x1b[?2026l"},
        {"cells grouped by the colours they need: one code each",
         {{100, CharInfo{'a', 0x4F}}, {101, CharInfo{'b', 0x4F}}, {102, CharInfo{'c', 0x07}}},
         "\x1b[?2026h\x1b[2;23Hc\x1b[3D\x1b[97;41mab\x1b[?2026l"},
        {"last column, then the next row",
         {{79, CharInfo{'e', 0x07}}, {80, CharInfo{'f', 0x07}}},
         "\x1b[?2026h\x1b[1;80H\x1b[37;40me\r\nf\x1b[?2026l"},
    };
    for (const Case& c : cases) {
        for (const auto& [k, record] : c.changes) records[k] = record;
        out.clear();
        encoder.encode(records.data(), out);
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

TEST(ScreenEncoder, WritesEachCellByItsCheapestLook) {
    // Each case: a screen of 'A' in grey on black with a few cells changed
    // (before), drawn whole; then more changes (after), and the bytes that
    // bring the terminal from the one to the other. The full drawing leaves
    // the cursor at the end of the last row and the colours grey on black.
    struct Case {
        const char* name;
        std::vector<std::pair<int, CharInfo>> before;
        std::vector<std::pair<int, CharInfo>> after;
        std::string bytes;
    };
    // Cell 3200 is row 41, column 1 (1-based). From the cursor at the end of row 50, \x1b[9F goes
    // up nine rows to the start of that row, which is why most strings begin this way. "Solid"
    // means a full block, code 0, a space, or equal colours, and each is drawn as a space on its
    // colour. A half block is drawn as its mirror with the colours swapped when that needs fewer
    // codes, e.g. 0xDC on 0x75 becomes 0xDF with only background 5 set.
    const std::vector<Case> cases = {
        {"a blank, code 0, a full block and equal colours are one solid look",
         {{5, {0xDB, 0x04}}, {6, {0, 0x30}}, {7, {'x', 0x22}}, {8, {' ', 0x15}}},
         {{5, {' ', 0x4F}}, {6, {0xDB, 0x03}}, {7, {0, 0x2A}}, {8, {'y', 0x11}}},
         ""},
        {"half blocks are their mirrors with the colours swapped",
         {{5, {0xDC, 0x14}}, {6, {0xDD, 0x25}}},
         {{5, {0xDF, 0x41}}, {6, {0xDE, 0x52}}},
         ""},
        {"a solid cell is a space on its colour: the background alone",
         {},
         {{3200, {0xDB, 0x02}}},
         "\x1b[9F\x1b[42m "},
        {"the foreground alone",
         {},
         {{3200, {'B', 0x01}}},
         "\x1b[9F\x1b[34mB"},
        {"a bright background alone",
         {},
         {{3200, {'B', 0xC7}}},
         "\x1b[9F\x1b[101mB"},
        {"both colours in one code",
         {},
         {{3200, {'B', 0x1C}}},
         "\x1b[9F\x1b[91;44mB"},
        {"the half block that needs no colour code",
         {},
         {{3200, {0xDC, 0x70}}, {3202, {0xDE, 0x70}}},
         "\x1b[9F\xDF\x41\xDD"},
        {"the half block that needs one colour code",
         {},
         {{3200, {0xDC, 0x75}}},
         "\x1b[9F\x1b[45m\xDF"},
        {"a solid cell keeps the foreground for the next cell",
         {},
         {{3200, {' ', 0x52}}, {3201, {'B', 0x57}}},
         "\x1b[9F\x1b[45m B"},
        {"one to three unchanged cells rewritten rather than jumped",
         {},
         {{3200, {'x', 0x07}}, {3202, {'y', 0x07}}, {3206, {'z', 0x07}}},
         "\x1b[9Fx\x41y\x41\x41\x41z"},
        {"a jump over cells that need other colours, or over four",
         {{3201, {'A', 0x01}}},
         {{3200, {'x', 0x07}}, {3202, {'y', 0x07}}, {3207, {'z', 0x07}}},
         "\x1b[9Fx\x1b[Cy\x1b[4Cz"},
        {"the next row from its start",
         {},
         {{3200, {'x', 0x07}}, {3282, {'y', 0x07}}},
         "\x1b[9Fx\r\n\x41\x41y"},
        {"rows further down from their start",
         {},
         {{3200, {'x', 0x07}}, {3680, {'y', 0x07}}},
         "\x1b[9Fx\x1b[6Ey"},
        {"straight down",
         {},
         {{3200, {'x', 0x07}}, {3361, {'y', 0x07}}},
         "\x1b[9Fx\x1b[2By"},
        {"back to the start of the row from its last column",
         {},
         {{3955, {'x', 0x07}}},
         "\r\x1b[35Cx"},
        {"anywhere from the top",
         {},
         {{45 * 80 + 60, {'x', 0x07}}},
         "\x1b[46;61Hx"},
    };
    for (const Case& c : cases) {
        // A fresh encoder for each case means every case starts from the same full drawing, with
        // no dependence on the previous case.
        ScreenEncoder encoder(Charset::Cp437, ColourMode::Ansi16);
        std::vector<CharInfo> records = uniform('A', 0x07);
        for (const auto& [k, record] : c.before) records[k] = record;
        std::string out;
        encoder.encode(records.data(), out);
        for (const auto& [k, record] : c.after) records[k] = record;
        out.clear();
        encoder.encode(records.data(), out);
        // Empty expected bytes mean encode writes nothing at all, not even the synchronized-update
        // brackets.
        const std::string want = c.bytes.empty() ? "" : "\x1b[?2026h" + c.bytes + "\x1b[?2026l";
        EXPECT_EQ(out, want) << c.name;
    }
}

// 'B' on 0x01 needs only the foreground code (0,0,128). The solid space on 0x51 needs only the
// background code. The lower half block 0xDC on 0x15 is sent as the upper half block U+2580 with
// swapped colours, foreground 1 on background 5. The two earlier codes already set those colours,
// so it needs none.
TEST(ScreenEncoder, TrueColourSetsOnlyTheColourThatChanges) {
    ScreenEncoder encoder(Charset::Utf8, ColourMode::TrueColour);
    std::vector<CharInfo> records = uniform('A', 0x07);
    std::string out;
    encoder.encode(records.data(), out);
    records[3200] = {'B', 0x01};
    records[3201] = {' ', 0x51};
    records[3202] = {0xDC, 0x15};
    out.clear();
    encoder.encode(records.data(), out);
    EXPECT_EQ(out, "\x1b[?2026h\x1b[9F\x1b[38;2;0;0;128mB\x1b[48;2;128;0;128m \xE2\x96\x80\x1b[?2026l");
}

TEST(ScreenEncoder, ColoursAndCharactersFollowTheModes) {
    // Character 178 (dark shade), foreground 15, background 1; then 0 (blank)
    // in 0x00 and a full block in 0x1F, both solid: a space on their colour.
    struct Case {
        Mode mode;
        std::string shade;
        std::string blank;
        std::string block;
    };
    // The blank in 0x00 sets only background 40 because the foreground 15 left by the shade cell
    // still holds. The full block in 0x1F becomes a space on bright white 107 or 255,255,255.
    const std::vector<Case> cases = {
        {{Charset::Utf8, ColourMode::Ansi16}, "\x1b[97;44m\xE2\x96\x93", "\x1b[40m ", "\x1b[107m "},
        {{Charset::Cp437, ColourMode::Ansi16}, "\x1b[97;44m\xB2", "\x1b[40m ", "\x1b[107m "},
        {{Charset::Utf8, ColourMode::TrueColour},
         "\x1b[38;2;255;255;255;48;2;0;0;128m\xE2\x96\x93",
         "\x1b[48;2;0;0;0m ",
         "\x1b[48;2;255;255;255m "},
        {{Charset::Cp437, ColourMode::TrueColour}, "\x1b[38;2;255;255;255;48;2;0;0;128m\xB2",
         "\x1b[48;2;0;0;0m ", "\x1b[48;2;255;255;255m "},
    };
    for (const Case& c : cases) {
        ScreenEncoder encoder(c.mode.charset, c.mode.colours);
        std::vector<CharInfo> records = uniform(0xB2, 0x1F);
        records[1] = CharInfo{0, 0};
        records[2] = CharInfo{0xDB, 0x1F};
        std::string out;
        encoder.encode(records.data(), out);
        // A first draw resets attributes, clears the screen and homes the cursor before the first
        // cell, inside the synchronized-update bracket. Only the first three cells are compared.
        const std::string head = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[1;1H";
        const std::string want = head + c.shade + c.blank + c.block;
        EXPECT_EQ(out.substr(0, want.size()), want);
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
    // An identical second frame yields no bytes at all.
    EXPECT_EQ(again, "");
    encoder.invalidate();
    std::string redraw;
    encoder.encode(records.data(), redraw);
    // After invalidate() the encoder no longer relies on what the terminal shows, so its next
    // output matches the first full draw byte for byte.
    EXPECT_EQ(redraw, first);
}

TEST(ScreenEncoder, PlacementCentresAndClipsThePicture) {
    struct Case {
        int column, row, columns, rows;
        ConsoleRect visible;
    };
    // The first two values are the terminal column and row of the picture's top-left cell, and the
    // last two are the terminal's size. visibleRegion is in picture coordinates with inclusive
    // right and bottom. For {-1, -2, 78, 46}, left is 1 and top is 2. The right edge is terminal
    // column 77 plus 1, giving 78, and the bottom is terminal row 45 plus 2, giving 47.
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
        // Inclusive bounds, hence the +1. For {3, 0, 70, 20} this is 67 × 20 cells, and no hidden
        // cell is written.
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
    // Moving the picture makes the next encode redraw it at the new origin on a 100-by-60
    // terminal. expectShows checks the blank border around it.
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
