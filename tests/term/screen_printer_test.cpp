/*
 * Checks the bytes ScreenPrinter writes to bring a terminal from the picture it last drew to a new
 * CellScreen. Random frames are replayed into a TestScreen, which decodes the bytes and compares
 * every cell by its look. Tables of exact byte strings pin down the cursor moves and colour codes.
 * A printer remembers what it last printed, so repeated print calls on one printer send only
 * differences, while invalidate and setPlacement make the next print a full redraw. Every
 * non-empty output is bracketed by synchronized-update codes.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "term/screen_printer.h"
#include "terminal_test_screen.h"

namespace {

using term::Charset;
using term::ColourMode;

using term::ScreenPrinter;

// A cell by its character and attribute.
struct CellValue {
    std::uint8_t ch;
    std::uint8_t attribute;
    // The character is the low byte and the attribute the high byte. The attribute's low nibble is
    // the foreground and its high nibble the background, so 0x1C is foreground 12 on background 1.
    operator Cell() const { return static_cast<Cell>(ch | attribute << 8); }
};

CellScreen uniform(std::uint8_t ch, std::uint8_t attribute) {
    CellScreen cells;
    cells.fill(CellValue{ch, attribute});
    return cells;
}

// Draws two values per cell, character first and then attribute, so a given seed always gives the
// same screen.
CellScreen randomCells(std::mt19937& random) {
    CellScreen cells;
    for (Cell& c : cells) {
        const auto ch = random() & 0xFF;
        c = static_cast<Cell>(ch | (random() & 0xFF) << 8);
    }
    return cells;
}

// Every visible picture cell shows its cell; every other terminal cell is blank.
void expectShows(const TestScreen& screen, const CellScreen& cells, int column,
                 int row, int columns, int rows, Charset charset, ColourMode mode) {
    // column and row place the picture's top-left cell on a terminal of columns by rows, and
    // negative offsets clip the picture's left or top. Only the first three mismatching cells are
    // reported, though all are counted.
    int mismatches = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int px = x - column;
            const int py = y - row;
            TestCell want = TestScreen::blank();
            if (px >= 0 && px < kScreenColumns && py >= 0 && py < kScreenRows) {
                const Cell c = cells[static_cast<std::size_t>(py * kScreenColumns + px)];
                want = TestScreen::expected(c & 0xFF, c >> 8, charset, mode);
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

struct Mode {
    Charset charset;
    ColourMode colours;
};
// Both colour modes for UTF-8 and CP437, and ASCII with 16 colours.
const Mode kModes[] = {{Charset::Utf8, ColourMode::Ansi16},
                       {Charset::Utf8, ColourMode::TrueColour},
                       {Charset::Cp437, ColourMode::Ansi16},
                       {Charset::Cp437, ColourMode::TrueColour},
                       {Charset::Ascii, ColourMode::Ansi16}};

}  // namespace

TEST(ScreenPrinter, FramesOfChangesLeaveTheTerminalShowingEachFrame) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(testing::Message() << "charset " << static_cast<int>(m.charset) << " colours "
                                        << static_cast<int>(m.colours));
        // A fixed seed keeps the frames reproducible.
        std::mt19937 random(7);
        ScreenPrinter printer(m.charset, m.colours);
        TestScreen screen(kScreenColumns, kScreenRows, m.charset);
        CellScreen cells = randomCells(random);
        std::string out;
        printer.print(cells, out);
        ASSERT_TRUE(screen.apply(out));
        // The first print draws every cell exactly once.
        EXPECT_EQ(screen.glyphsWritten, kScreenCells);
        expectShows(screen, cells, 0, 0, 80, 50, m.charset, m.colours);

        for (int frame = 0; frame < 4; ++frame) {
            // About one cell in ten changes, some in runs, some alone.
            int changed = 0;
            for (int k = 0; k < kScreenCells; ++k) {
                // Skips about nine cells in ten. A new random value can equal the old one, so only
                // real changes are counted.
                if (random() % 10 != 0) continue;
                const Cell before = cells[static_cast<std::size_t>(k)];
                cells[static_cast<std::size_t>(k)] = static_cast<Cell>(random() & 0xFFFF);
                if (before != cells[static_cast<std::size_t>(k)]) ++changed;
            }
            out.clear();
            printer.print(cells, out);
            ASSERT_TRUE(screen.apply(out));
            // Changed cells, and now and then an unchanged one rewritten in
            // place of a cursor move.
            EXPECT_LE(screen.glyphsWritten, 2 * changed);
            // Each changed cell needs at most one colour code.
            EXPECT_LE(screen.colourCodes, changed);
            expectShows(screen, cells, 0, 0, 80, 50, m.charset, m.colours);
            // Every frame closes its synchronized update.
            EXPECT_FALSE(screen.synchronized());
        }
    }
}

TEST(ScreenPrinter, WritesOnlyWhatChangedWithTheFewestCodes) {
    ScreenPrinter printer(Charset::Cp437, ColourMode::Ansi16);
    CellScreen cells = uniform('A', 0x07);
    std::string out;
    // The first print draws the whole screen. Each case then changes cells on top of the previous
    // case, so it starts with the cursor and colours where the last case left them.
    printer.print(cells, out);

    struct Case {
        const char* name;
        std::vector<std::pair<int, CellValue>> changes;
        std::string bytes;
    };
    // Cell 81 is row 1, column 1, reached by the 1-based position 2;2. Attribute 0x1C becomes
    // 91;44 because ANSI puts red in bit 0 where the attribute puts blue. After 'B' at cell 0 the
    // cursor is at column 1, so 9C reaches column 10. In the gap case, the single unchanged cell
    // 21 is rewritten as A instead of moved over.
    const std::vector<Case> cases = {
        {"unchanged", {}, ""},
        {"one cell, same colour", {{81, CellValue{'B', 0x07}}}, "\x1b[?2026h\x1b[2;2HB\x1b[?2026l"},
        {"one cell, new colour",
         {{0, CellValue{'B', 0x1C}}},
         "\x1b[?2026h\x1b[F\x1b[91;44mB\x1b[?2026l"},
        {"a run: no move or colour inside it",
         {{10, CellValue{'x', 0x07}}, {11, CellValue{'y', 0x07}}, {12, CellValue{'z', 0x07}}},
         "\x1b[?2026h\x1b[9C\x1b[37;40mxyz\x1b[?2026l"},
        {"gaps on a row are skipped forward or rewritten when shorter",
         {{20, CellValue{'a', 0x07}}, {22, CellValue{'b', 0x07}}, {30, CellValue{'c', 0x07}}},
         "\x1b[?2026h\x1b[7CaAb\x1b[7Cc\x1b[?2026l"},
        {"cells grouped by the colours they need: one code each",
         {{100, CellValue{'a', 0x4F}}, {101, CellValue{'b', 0x4F}}, {102, CellValue{'c', 0x07}}},
         "\x1b[?2026h\x1b[2;23Hc\x1b[3D\x1b[97;41mab\x1b[?2026l"},
        {"last column, then the next row",
         {{79, CellValue{'e', 0x07}}, {80, CellValue{'f', 0x07}}},
         "\x1b[?2026h\x1b[1;80H\x1b[37;40me\r\nf\x1b[?2026l"},
        {"a blank", {{5, {' ', 0x07}}}, "\x1b[?2026h\x1b[1;6H \x1b[?2026l"},
        {"the same blank by another code", {{5, {0, 0x07}}}, ""},
    };
    // In the grouping case, c at cell 102 already has its colours in force and goes first, at row
    // 2, column 23. The cursor then steps 3 left to cell 100, and one code serves both a and b.
    // After a glyph in the last column, CR LF reaches the next row's start.
    for (const Case& c : cases) {
        for (const auto& [k, value] : c.changes) cells[static_cast<std::size_t>(k)] = value;
        out.clear();
        printer.print(cells, out);
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

TEST(ScreenPrinter, WritesEachCellByItsCheapestLook) {
    // Each case: a screen of 'A' in grey on black with a few cells changed
    // (before), drawn whole; then more changes (after), and the bytes that
    // bring the terminal from the one to the other. The full drawing leaves
    // the cursor at the end of the last row and the colours grey on black.
    struct Case {
        const char* name;
        std::vector<std::pair<int, CellValue>> before;
        std::vector<std::pair<int, CellValue>> after;
        std::string bytes;
    };
    // Cell 3200 is row 40, column 0, nine rows above the last one, hence 9F. The solid cases
    // compare by look: a full block in foreground 4 and a blank on background 4 are the same cell,
    // so no bytes are sent. Likewise a lower half block in 1 on 4 equals an upper one in 4 on 1.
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
        // A fresh printer per case keeps each case's starting cursor and colours independent of
        // the others.
        ScreenPrinter printer(Charset::Cp437, ColourMode::Ansi16);
        CellScreen cells = uniform('A', 0x07);
        for (const auto& [k, value] : c.before) cells[static_cast<std::size_t>(k)] = value;
        std::string out;
        printer.print(cells, out);
        // Other moves: 3282 is row 41, column 2, reached by CR LF and two rewritten cells. 3680 is
        // row 46, six rows down, so 6E. 3361 is row 42, column 1, straight below the cursor after
        // x, so 2B. 3955 is row 49, column 35, reached from the last column by CR then 35C.
        for (const auto& [k, value] : c.after) cells[static_cast<std::size_t>(k)] = value;
        out.clear();
        printer.print(cells, out);
        // Only a non-empty result is wrapped in the synchronized-update pair.
        const std::string want = c.bytes.empty() ? "" : "\x1b[?2026h" + c.bytes + "\x1b[?2026l";
        EXPECT_EQ(out, want) << c.name;
    }
}

TEST(ScreenPrinter, TrueColourSetsOnlyTheColourThatChanges) {
    ScreenPrinter printer(Charset::Utf8, ColourMode::TrueColour);
    CellScreen cells = uniform('A', 0x07);
    std::string out;
    printer.print(cells, out);
    cells[3200] = CellValue{'B', 0x01};
    cells[3201] = CellValue{' ', 0x51};
    cells[3202] = CellValue{0xDC, 0x15};
    out.clear();
    printer.print(cells, out);
    // 'B' on 0x01 needs only a foreground code, and the blank on 0x51 is solid, so it needs only a
    // background code. The lower half block on 0x15 mirrors to an upper one in 1 on 5, both
    // already in force, so it needs no code.
    EXPECT_EQ(out, "\x1b[?2026h\x1b[9F\x1b[38;2;0;0;128mB\x1b[48;2;128;0;128m \xE2\x96\x80\x1b[?2026l");
}

TEST(ScreenPrinter, ColoursAndCharactersFollowTheModes) {
    // Character 178 (dark shade), foreground 15, background 1; then 0 (blank)
    // in 0x00 and a full block in 0x1F, both solid: a space on their colour.
    struct Case {
        Mode mode;
        std::string shade;
        std::string blank;
        std::string block;
    };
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
        ScreenPrinter printer(c.mode.charset, c.mode.colours);
        CellScreen cells = uniform(0xB2, 0x1F);
        cells[1] = CellValue{0, 0};
        cells[2] = CellValue{0xDB, 0x1F};
        std::string out;
        printer.print(cells, out);
        // A full drawing starts by resetting colours, clearing the screen and homing the cursor;
        // only the first three cells after that are compared.
        const std::string head = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[1;1H";
        const std::string want = head + c.shade + c.blank + c.block;
        EXPECT_EQ(out.substr(0, want.size()), want);
    }
}

TEST(ScreenPrinter, InvalidateRedrawsEverythingFromAClearScreen) {
    ScreenPrinter printer(Charset::Utf8, ColourMode::Ansi16);
    std::mt19937 random(3);
    const CellScreen cells = randomCells(random);
    std::string first;
    printer.print(cells, first);
    std::string again;
    // A second print of the same cells sends nothing, not even the synchronized-update codes.
    printer.print(cells, again);
    EXPECT_EQ(again, "");
    printer.invalidate();
    std::string redraw;
    printer.print(cells, redraw);
    // After invalidate the redraw is byte for byte the first drawing.
    EXPECT_EQ(redraw, first);
}

TEST(ScreenPrinter, PlacementCentresAndClipsThePicture) {
    struct Case {
        int column, row, columns, rows;
        // Inclusive bounds, in picture coordinates.
        term::CellRegion visible;
    };
    // At -1, -2 on a 78 by 46 terminal, picture column 1 lands on terminal column 0 and column 78
    // on 77, the last; rows 2 to 47 fill rows 0 to 45. At 3, 0 on 70 by 20, picture columns 0 to
    // 66 fill terminal columns 3 to 69.
    const std::vector<Case> cases = {
        {0, 0, 80, 50, {0, 0, 79, 49}},
        {10, 5, 100, 60, {0, 0, 79, 49}},
        {-1, -2, 78, 46, {1, 2, 78, 47}},
        {3, 0, 70, 20, {0, 0, 66, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        std::mt19937 random(11);
        ScreenPrinter printer(Charset::Utf8, ColourMode::TrueColour);
        printer.setPlacement(c.column, c.row, c.columns, c.rows);
        const term::CellRegion v = printer.visibleRegion();
        EXPECT_EQ(v.left, c.visible.left);
        EXPECT_EQ(v.top, c.visible.top);
        EXPECT_EQ(v.right, c.visible.right);
        EXPECT_EQ(v.bottom, c.visible.bottom);

        TestScreen screen(c.columns, c.rows, Charset::Utf8);
        CellScreen cells = randomCells(random);
        std::string out;
        printer.print(cells, out);
        ASSERT_TRUE(screen.apply(out));
        expectShows(screen, cells, c.column, c.row, c.columns, c.rows, Charset::Utf8,
                    ColourMode::TrueColour);

        // Changing every cell again still writes only the visible ones.
        for (Cell& c : cells) c = static_cast<Cell>(c ^ 0x1100);
        out.clear();
        printer.print(cells, out);
        ASSERT_TRUE(screen.apply(out));
        EXPECT_EQ(screen.glyphsWritten, (v.right - v.left + 1) * (v.bottom - v.top + 1));
        expectShows(screen, cells, c.column, c.row, c.columns, c.rows, Charset::Utf8,
                    ColourMode::TrueColour);
    }
}

TEST(ScreenPrinter, NewPlacementRedrawsAtTheNewPlace) {
    ScreenPrinter printer(Charset::Utf8, ColourMode::Ansi16);
    std::mt19937 random(5);
    const CellScreen cells = randomCells(random);
    std::string out;
    printer.print(cells, out);
    // A new placement makes the next print redraw everything at the new offset.
    printer.setPlacement(10, 5, 100, 60);
    out.clear();
    printer.print(cells, out);
    TestScreen screen(100, 60, Charset::Utf8);
    ASSERT_TRUE(screen.apply(out));
    expectShows(screen, cells, 10, 5, 100, 60, Charset::Utf8, ColourMode::Ansi16);

    // A terminal too small for any of the picture gets nothing at all.
    printer.setPlacement(-50, 0, 0, 0);
    out.clear();
    printer.print(cells, out);
    EXPECT_EQ(out, "");
}
