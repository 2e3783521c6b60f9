// The contract that every converter keeps: block sizes, cell
// placement, odd and empty rectangles, and nothing written outside the block.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "tfx/converter_set.h"
#include "tfx/internal/inspect.h"
#include "tfx/palette.h"

namespace {

using tfxtest::sentinelScreen;

// A converter's display name, used to name the test, and a getter that fetches it from the shared
// set when a test runs, not when the table is built.
struct Named {
    const char* name;
    TFX_TCConverter* (*get)();
};

// The order matters: BaseDensityTest takes entries 1 to 3, leaving out BlockColor at index 0.
const Named kConverters[] = {
    {"BlockColor", [] { return static_cast<TFX_TCConverter*>(tfxtest::converters().blockColor.get()); }},
    {"HalfBlockColor", [] { return static_cast<TFX_TCConverter*>(tfxtest::converters().halfBlockColor.get()); }},
    {"AsciiArt", [] { return static_cast<TFX_TCConverter*>(tfxtest::converters().asciiArt.get()); }},
    {"ColAsciiArt", [] { return static_cast<TFX_TCConverter*>(tfxtest::converters().colAsciiArt.get()); }},
};

// Each test gets a fresh fixture. The 170x110 frame with row stride 170 leaves room for source
// rectangles that do not start at the origin.
class ContractTest : public ::testing::TestWithParam<Named> {
protected:
    TFX_TCConverter& converter() { return *GetParam().get(); }
    std::vector<Pixel> frame = tfxtest::noisyGradient(170, 110, 40, 7);
    static constexpr int kStride = 170;
};

// Returns, in ascending order, the indices of the cells that no longer hold the 0xFFFF sentinel
// that sentinelScreen starts with.
std::vector<int> writtenCells(const CellScreen& screen) {
    std::vector<int> written;
    for (int i = 0; i < kScreenCells; ++i) {
        if (screen[static_cast<std::size_t>(i)] != 0xFFFF) written.push_back(i);
    }
    return written;
}

// The cells of a block of `columns` x `rows` at (column, row).
std::vector<int> blockCells(int column, int row, int columns, int rows) {
    // Row-major indices on the 80-column screen. For example, blockCells(5, 3, 2, 2) gives 245,
    // 246, 325, 326.
    std::vector<int> cells;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) cells.push_back((row + j) * 80 + column + i);
    }
    return cells;
}

// With 161x101 the last column and row cannot complete a 2x2 block. The output must be the same 80
// x 50 = 4000 cells as for 160x100.
TEST_P(ContractTest, OddSizesLeaveTheLastColumnAndRowUnread) {
    CellScreen odd = sentinelScreen();
    CellScreen even = sentinelScreen();
    converter().convert2x2(frame.data(), SourceRect{0, 0, 161, 101}, kStride, 0, 0, odd.data());
    converter().convert2x2(frame.data(), SourceRect{0, 0, 160, 100}, kStride, 0, 0, even.data());
    EXPECT_EQ(writtenCells(odd).size(), 4000u);
    EXPECT_EQ(odd, even);
}

TEST_P(ContractTest, EmptyRectanglesWriteNothing) {
    // In order: width 1, height 1, zero size, right less than left, bottom less than top, and both
    // inverted. None of these holds a whole 2x2 block.
    const SourceRect empty[] = {{0, 0, 1, 100}, {0, 0, 160, 1}, {10, 10, 10, 10}, {20, 20, 10, 30},
                                {20, 20, 30, 10}, {5, 5, 4, 4}};
    for (const SourceRect& rect : empty) {
        CellScreen screen = sentinelScreen();
        converter().convert2x2(frame.data(), rect, kStride, 0, 0, screen.data());
        EXPECT_TRUE(writtenCells(screen).empty()) << rect.left << "," << rect.top << "," << rect.right << ","
                                                  << rect.bottom;
    }
}

TEST_P(ContractTest, BlockLandsAtTheDestinationOffset) {
    CellScreen screen = sentinelScreen();
    // Source pixels 10-13 by 20-23 form 2x2 blocks, placed at column 5, row 3: 3 * 80 + 5 = 245,
    // 246, then 325 and 326 on the next row.
    converter().convert2x2(frame.data(), SourceRect{10, 20, 14, 24}, kStride, 5, 3, screen.data());
    EXPECT_EQ(writtenCells(screen), (std::vector<int>{245, 246, 325, 326}));

    // Cell (5, 3) comes from pixels (10, 20), (11, 20), (10, 21), (11, 21).
    const Pixel block[4] = {frame[20 * kStride + 10], frame[20 * kStride + 11], frame[21 * kStride + 10],
                            frame[21 * kStride + 11]};
    CellScreen single = sentinelScreen();
    // The same four pixels, copied into a stride-2 buffer starting at the origin, must give the
    // same Cell. That shows the result depends only on the block's pixels and its destination, not
    // on where the block sat in the source.
    converter().convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 5, 3, single.data());
    EXPECT_EQ(writtenCells(single), (std::vector<int>{245}));
    EXPECT_EQ(single[245], screen[245]);
}

TEST_P(ContractTest, EveryCellOfTheBlockComesFromItsOwnPixels) {
    // Converting the whole rectangle equals converting each 2x2 block on its own.
    const SourceRect rect{3, 5, 3 + 2 * 37, 5 + 2 * 21};
    CellScreen whole = sentinelScreen();
    converter().convert2x2(frame.data(), rect, kStride, 40, 27, whole.data());
    EXPECT_EQ(writtenCells(whole), blockCells(40, 27, 37, 21));
    CellScreen pieces = sentinelScreen();
    for (int j = 0; j < 21; ++j) {
        for (int i = 0; i < 37; ++i) {
            const SourceRect one{rect.left + 2 * i, rect.top + 2 * j, rect.left + 2 * i + 2, rect.top + 2 * j + 2};
            // Converting block by block, each at its own destination, must match the whole run.
            // With the shared converters at flags zero, no state may carry from one block to the
            // next.
            converter().convert2x2(frame.data(), one, kStride, 40 + i, 27 + j, pieces.data());
        }
    }
    EXPECT_EQ(whole, pieces);
}

TEST_P(ContractTest, Convert1x1WritesOneCellPerPixel) {
    CellScreen screen = sentinelScreen();
    converter().convert1x1(frame.data(), SourceRect{0, 0, 80, 50}, kStride, 0, 0, screen.data());
    EXPECT_EQ(writtenCells(screen).size(), 4000u);

    CellScreen part = sentinelScreen();
    // 5x3 pixels from (7, 9) become 5x3 cells from column 70, row 40.
    converter().convert1x1(frame.data(), SourceRect{7, 9, 12, 12}, kStride, 70, 40, part.data());
    EXPECT_EQ(writtenCells(part), blockCells(70, 40, 5, 3));

    CellScreen empty = sentinelScreen();
    // Zero width, then bottom above top.
    converter().convert1x1(frame.data(), SourceRect{7, 9, 7, 12}, kStride, 0, 0, empty.data());
    converter().convert1x1(frame.data(), SourceRect{7, 9, 12, 8}, kStride, 0, 0, empty.data());
    EXPECT_TRUE(writtenCells(empty).empty());
}

TEST_P(ContractTest, Convert4x4WritesOneCellPerSixteenPixels) {
    CellScreen screen = sentinelScreen();
    converter().convert4x4(frame.data(), SourceRect{0, 0, 160, 100}, kStride, 0, 0, screen.data());
    EXPECT_EQ(writtenCells(screen), blockCells(0, 0, 40, 25));

    CellScreen part = sentinelScreen();
    // 23x13 pixels hold only 5x3 whole 4x4 blocks (23 / 4 = 5, 13 / 4 = 3), so the leftover pixels
    // write nothing.
    converter().convert4x4(frame.data(), SourceRect{1, 2, 1 + 23, 2 + 13}, kStride, 9, 8, part.data());
    EXPECT_EQ(writtenCells(part), blockCells(9, 8, 5, 3));

    CellScreen empty = sentinelScreen();
    // Three pixels are too few for a 4x4 block in either direction.
    converter().convert4x4(frame.data(), SourceRect{0, 0, 3, 100}, kStride, 0, 0, empty.data());
    converter().convert4x4(frame.data(), SourceRect{0, 0, 100, 3}, kStride, 0, 0, empty.data());
    EXPECT_TRUE(writtenCells(empty).empty());
}

TEST_P(ContractTest, SetFlagsStoresTheWord) {
    TFX_TCConverter& c = converter();
    // Restored at the end, because the converter is shared with every later test. 0x1234 checks
    // that the whole word is stored, not just bit 0.
    const int saved = c.getFlags();
    c.setFlags(0x1234);
    EXPECT_EQ(c.getFlags(), 0x1234);
    c.setFlags(saved);
    EXPECT_EQ(c.getFlags(), saved);
}

// Names each instantiation after the converter, so a failure reports which one broke.
INSTANTIATE_TEST_SUITE_P(Tfx, ContractTest, ::testing::ValuesIn(kConverters),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// The base densities, as the converters other than TFX_BlockColor use them.
class BaseDensityTest : public ContractTest {};

// 33x21 source pixels are doubled into 66x42, so each cell's 2x2 block holds four copies of one
// pixel. Both ways must give the same 33x21 cells at (2, 1).
TEST_P(BaseDensityTest, Convert1x1IsConvert2x2OfThePictureWithEveryPixelDoubled) {
    const SourceRect rect{4, 6, 4 + 33, 6 + 21};
    std::vector<Pixel> doubled(66 * 42);
    for (int y = 0; y < 42; ++y) {
        // Doubled pixel (x, y) comes from source pixel (x / 2, y / 2) relative to the rectangle's
        // corner.
        for (int x = 0; x < 66; ++x) doubled[y * 66 + x] = frame[(rect.top + y / 2) * kStride + rect.left + x / 2];
    }
    CellScreen viaBase = sentinelScreen();
    CellScreen direct = sentinelScreen();
    converter().convert1x1(frame.data(), rect, kStride, 2, 1, viaBase.data());
    converter().convert2x2(doubled.data(), SourceRect{0, 0, 66, 42}, 66, 2, 1, direct.data());
    EXPECT_EQ(viaBase, direct);
}

// An 82x47 rectangle gives 41 x 23 quad averages, and its odd last row is dropped. Those averages
// in turn give 41 / 2 = 20 by 23 / 2 = 11 cells.
TEST_P(BaseDensityTest, Convert4x4IsConvert2x2OfTheQuadAverages) {
    const SourceRect rect{1, 3, 1 + 82, 3 + 47};  // 41 x 23 averages: 20 x 11 cells
    std::vector<Pixel> averaged(41 * 23);
    for (int j = 0; j < 23; ++j) {
        for (int i = 0; i < 41; ++i) {
            const Pixel* p = &frame[(rect.top + 2 * j) * kStride + rect.left + 2 * i];
            averaged[j * 41 + i] = quadAverage(p[0], p[1], p[kStride], p[kStride + 1]);
        }
    }
    CellScreen viaBase = sentinelScreen();
    CellScreen direct = sentinelScreen();
    converter().convert4x4(frame.data(), rect, kStride, 30, 20, viaBase.data());
    converter().convert2x2(averaged.data(), SourceRect{0, 0, 41, 23}, 41, 30, 20, direct.data());
    EXPECT_EQ(writtenCells(viaBase), blockCells(30, 20, 20, 11));
    EXPECT_EQ(viaBase, direct);
}

// Only the converters that build their 1x1 and 4x4 densities from 2x2. BlockColor at index 0 is
// left out.
INSTANTIATE_TEST_SUITE_P(Tfx, BaseDensityTest, ::testing::ValuesIn(kConverters + 1, kConverters + 4),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// A canvas of any size: a block wider and taller than the demo's screen goes
// where the canvas's columns and stride put it, cell for cell as on the
// screen, and nothing lands in the stride's padding.
TEST_P(ContractTest, ConvertsIntoACanvasOfAnySize) {
    // The canvas is 85 columns by 55 rows, with each row taking 90 cells. Columns 85 to 89 are
    // padding that must keep the sentinel.
    constexpr int kColumns = 85;
    constexpr int kRows = 55;
    constexpr int kPadded = 90;
    const std::vector<Pixel> big = tfxtest::noisyGradient(2 * kColumns, 2 * kRows, 40, 3);
    std::vector<Cell> canvas(static_cast<std::size_t>(kPadded) * kRows, 0xFFFF);
    // The TFX_Canvas carries the cells, the column count, the row count and the row stride, in
    // that order.
    converter().convert2x2(big.data(), SourceRect{0, 0, 2 * kColumns, 2 * kRows}, 2 * kColumns, 0, 0,
                           TFX_Canvas{canvas.data(), kColumns, kRows, kPadded});
    // The screen-sized part, converted onto the screen.
    CellScreen screen = sentinelScreen();
    // The top-left 160x100 pixels of the same picture, read with the canvas test's stride of 170
    // and converted onto the 80x50 screen. Those cells must match the canvas cell for cell, and
    // every other real canvas cell must have been written.
    converter().convert2x2(big.data(), SourceRect{0, 0, 160, 100}, 2 * kColumns, 0, 0, screen.data());
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kPadded; ++column) {
            const Cell got = canvas[static_cast<std::size_t>(row * kPadded + column)];
            if (column >= kColumns) {
                ASSERT_EQ(got, 0xFFFF) << column << "," << row;
            } else if (column < 80 && row < 50) {
                ASSERT_EQ(got, screen[static_cast<std::size_t>(row * 80 + column)]) << column << "," << row;
            } else {
                ASSERT_NE(got, 0xFFFF) << column << "," << row;
            }
        }
    }
}

// The error memory is the canvas's: on a canvas wider than the screen every
// cell keeps its own, as a converter of its own on a canvas of one cell would.
TEST(ErrorMemory, KeepsOneEntryPerCellOfAWideCanvas) {
    // Factories, so each check below starts from a new converter with empty error memory.
    const struct {
        const char* name;
        std::unique_ptr<TFX_TCConverter> (*make)();
    } cases[] = {
        {"block", [] { return std::unique_ptr<TFX_TCConverter>(new TFX_BlockColor); }},
        {"halfblock", [] { return std::unique_ptr<TFX_TCConverter>(new TFX_HalfBlockColor); }},
        {"ascii", [] { return std::unique_ptr<TFX_TCConverter>(new TFX_AsciiArt); }},
        {"colascii", [] { return std::unique_ptr<TFX_TCConverter>(new TFX_ColAsciiArt); }},
    };
    // 120 columns is wider than the 80-column screen. The canvas rows are 125 cells apart.
    constexpr int kColumns = 120;
    constexpr int kRows = 3;
    for (const auto& c : cases) {
        std::unique_ptr<TFX_TCConverter> wide = c.make();
        wide->init();
        wide->setFlags(1);
        std::vector<Cell> canvas(static_cast<std::size_t>(kColumns + 5) * kRows);
        std::vector<std::vector<Pixel>> frames;
        // The frames are kept so that each single-cell converter below can replay the same three
        // frames in the same order.
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            frames.push_back(tfxtest::noisyGradient(2 * kColumns, 2 * kRows, 70, seed));
            wide->convert2x2(frames.back().data(), SourceRect{0, 0, 2 * kColumns, 2 * kRows}, 2 * kColumns, 0, 0,
                             TFX_Canvas{canvas.data(), kColumns, kRows, kColumns + 5});
        }
        // Samples columns 0, 13, ..., 117 and every row. Each sampled cell gets a new converter
        // whose canvas is one cell.
        for (int column = 0; column < kColumns; column += 13) {
            for (int row = 0; row < kRows; ++row) {
                std::unique_ptr<TFX_TCConverter> alone = c.make();
                alone->init();
                alone->setFlags(1);
                Cell cell = 0;
                for (const std::vector<Pixel>& frame : frames) {
                    // Picks that cell's 2x2 pixels out of the full frame, using its stride, and
                    // writes them to (0, 0) of the one-cell canvas. After three frames, the cell
                    // must match the wide converter's output.
                    alone->convert2x2(frame.data(), SourceRect{2 * column, 2 * row, 2 * column + 2, 2 * row + 2},
                                      2 * kColumns, 0, 0, TFX_Canvas{&cell, 1, 1, 1});
                }
                ASSERT_EQ(canvas[static_cast<std::size_t>(row * (kColumns + 5) + column)], cell)
                    << c.name << " " << column << "," << row;
            }
        }
    }
}

// Two sets are two sets of converters: nothing is shared between owners.
TEST(ConverterSet, IsAValueWithEveryConverterOfItsOwn) {
    // A local set, so the flag changes below do not reach the converters shared by the other
    // tests.
    TFX_ConverterSet set;
    TFX_ConverterSet other;
    EXPECT_EQ(set.defaultConverter, set.blockColor.get());
    ASSERT_NE(set.asciiArt, nullptr);
    ASSERT_NE(set.halfBlockColor, nullptr);
    EXPECT_NE(static_cast<TFX_AsciiArt*>(set.colAsciiArt.get()), set.asciiArt.get());
    EXPECT_NE(set.blockColor.get(), other.blockColor.get());
    for (TFX_TCConverter* c : {static_cast<TFX_TCConverter*>(set.asciiArt.get()),
                               static_cast<TFX_TCConverter*>(set.blockColor.get()),
                               static_cast<TFX_TCConverter*>(set.halfBlockColor.get()),
                               static_cast<TFX_TCConverter*>(set.colAsciiArt.get())}) {
        EXPECT_EQ(c->getFlags(), 0);
    }
    // Each glyph converter owns its own tables and error memory, sized to the canvas.
    EXPECT_NE(TFX_Inspect::glyphTable(*set.asciiArt), TFX_Inspect::glyphTable(*set.colAsciiArt));
    // A 2x1 canvas that receives a single 2x2 block. The error memory is still sized to the
    // canvas's two cells: 4 bytes each for the plain glyph converter and 12 each for the coloured
    // one.
    const Pixel block[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    Cell cells[2];
    for (TFX_AsciiArt* c : {set.asciiArt.get(), static_cast<TFX_AsciiArt*>(set.colAsciiArt.get())}) {
        c->setFlags(1);
        c->convert2x2(block, SourceRect{0, 0, 2, 2}, 2, 0, 0, TFX_Canvas{cells, 2, 1, 2});
    }
    EXPECT_NE(TFX_Inspect::cellError(*set.asciiArt), TFX_Inspect::cellError(*set.colAsciiArt));
    EXPECT_EQ(TFX_Inspect::cellErrorBytes(*set.asciiArt), 2u * 4);
    EXPECT_EQ(TFX_Inspect::cellErrorBytes(*set.colAsciiArt), 2u * 12);
}

}  // namespace
