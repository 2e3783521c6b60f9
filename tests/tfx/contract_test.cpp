// The contract that every converter keeps: block sizes, cell
// placement, odd and empty rectangles, and nothing written outside the block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tfx/converter_set.h"
#include "tfx/palette.h"

namespace {

using tfxtest::sentinelScreen;

struct Named {
    const char* name;
    TFX_TCConverter* (*get)();
};

const Named kConverters[] = {
    {"BlockColor", [] { return static_cast<TFX_TCConverter*>(TFX_ConverterSet::instance()->blockColor); }},
    {"HalfBlockColor", [] { return static_cast<TFX_TCConverter*>(TFX_ConverterSet::instance()->halfBlockColor); }},
    {"AsciiArt", [] { return static_cast<TFX_TCConverter*>(TFX_ConverterSet::instance()->asciiArt); }},
    {"ColAsciiArt", [] { return static_cast<TFX_TCConverter*>(TFX_ConverterSet::instance()->colAsciiArt); }},
};

class ContractTest : public ::testing::TestWithParam<Named> {
protected:
    TFX_TCConverter& converter() { return *GetParam().get(); }
    std::vector<Pixel> frame = tfxtest::noisyGradient(170, 110, 40, 7);
    static constexpr int kStride = 170;
};

std::vector<int> writtenCells(const CellScreen& screen) {
    std::vector<int> written;
    for (int i = 0; i < kScreenCells; ++i) {
        if (screen[static_cast<std::size_t>(i)] != 0xFFFF) written.push_back(i);
    }
    return written;
}

// The cells of a block of `columns` x `rows` at (column, row).
std::vector<int> blockCells(int column, int row, int columns, int rows) {
    std::vector<int> cells;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) cells.push_back((row + j) * 80 + column + i);
    }
    return cells;
}

TEST_P(ContractTest, OddSizesLeaveTheLastColumnAndRowUnread) {
    CellScreen odd = sentinelScreen();
    CellScreen even = sentinelScreen();
    converter().convert2x2(frame.data(), SourceRect{0, 0, 161, 101}, kStride, 0, 0, odd.data());
    converter().convert2x2(frame.data(), SourceRect{0, 0, 160, 100}, kStride, 0, 0, even.data());
    EXPECT_EQ(writtenCells(odd).size(), 4000u);
    EXPECT_EQ(odd, even);
}

TEST_P(ContractTest, EmptyRectanglesWriteNothing) {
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
    converter().convert2x2(frame.data(), SourceRect{10, 20, 14, 24}, kStride, 5, 3, screen.data());
    EXPECT_EQ(writtenCells(screen), (std::vector<int>{245, 246, 325, 326}));

    // Cell (5, 3) comes from pixels (10, 20), (11, 20), (10, 21), (11, 21).
    const Pixel block[4] = {frame[20 * kStride + 10], frame[20 * kStride + 11], frame[21 * kStride + 10],
                            frame[21 * kStride + 11]};
    CellScreen single = sentinelScreen();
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
    converter().convert1x1(frame.data(), SourceRect{7, 9, 12, 12}, kStride, 70, 40, part.data());
    EXPECT_EQ(writtenCells(part), blockCells(70, 40, 5, 3));

    CellScreen empty = sentinelScreen();
    converter().convert1x1(frame.data(), SourceRect{7, 9, 7, 12}, kStride, 0, 0, empty.data());
    converter().convert1x1(frame.data(), SourceRect{7, 9, 12, 8}, kStride, 0, 0, empty.data());
    EXPECT_TRUE(writtenCells(empty).empty());
}

TEST_P(ContractTest, Convert4x4WritesOneCellPerSixteenPixels) {
    CellScreen screen = sentinelScreen();
    converter().convert4x4(frame.data(), SourceRect{0, 0, 160, 100}, kStride, 0, 0, screen.data());
    EXPECT_EQ(writtenCells(screen), blockCells(0, 0, 40, 25));

    CellScreen part = sentinelScreen();
    converter().convert4x4(frame.data(), SourceRect{1, 2, 1 + 23, 2 + 13}, kStride, 9, 8, part.data());
    EXPECT_EQ(writtenCells(part), blockCells(9, 8, 5, 3));

    CellScreen empty = sentinelScreen();
    converter().convert4x4(frame.data(), SourceRect{0, 0, 3, 100}, kStride, 0, 0, empty.data());
    converter().convert4x4(frame.data(), SourceRect{0, 0, 100, 3}, kStride, 0, 0, empty.data());
    EXPECT_TRUE(writtenCells(empty).empty());
}

TEST_P(ContractTest, SetFlagsStoresTheWord) {
    TFX_TCConverter& c = converter();
    const int saved = c.flags;
    c.setFlags(0x1234);
    EXPECT_EQ(c.flags, 0x1234);
    c.setFlags(saved);
    EXPECT_EQ(c.flags, saved);
}

INSTANTIATE_TEST_SUITE_P(Tfx, ContractTest, ::testing::ValuesIn(kConverters),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// The base densities, as the converters other than TFX_BlockColor use them.
class BaseDensityTest : public ContractTest {};

TEST_P(BaseDensityTest, Convert1x1IsConvert2x2OfThePictureWithEveryPixelDoubled) {
    const SourceRect rect{4, 6, 4 + 33, 6 + 21};
    std::vector<Pixel> doubled(66 * 42);
    for (int y = 0; y < 42; ++y) {
        for (int x = 0; x < 66; ++x) doubled[y * 66 + x] = frame[(rect.top + y / 2) * kStride + rect.left + x / 2];
    }
    CellScreen viaBase = sentinelScreen();
    CellScreen direct = sentinelScreen();
    converter().convert1x1(frame.data(), rect, kStride, 2, 1, viaBase.data());
    converter().convert2x2(doubled.data(), SourceRect{0, 0, 66, 42}, 66, 2, 1, direct.data());
    EXPECT_EQ(viaBase, direct);
}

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

INSTANTIATE_TEST_SUITE_P(Tfx, BaseDensityTest, ::testing::ValuesIn(kConverters + 1, kConverters + 4),
                         [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

TEST(ConverterSet, IsCreatedOnceWithEveryConverter) {
    TFX_ConverterSet* set = TFX_ConverterSet::instance();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(TFX_ConverterSet::instance(), set);
    EXPECT_EQ(set->defaultConverter, set->blockColor);
    EXPECT_NE(set->asciiArt, nullptr);
    EXPECT_NE(set->halfBlockColor, nullptr);
    EXPECT_NE(static_cast<TFX_AsciiArt*>(set->colAsciiArt), set->asciiArt);
    for (TFX_TCConverter* c : {static_cast<TFX_TCConverter*>(set->asciiArt),
                               static_cast<TFX_TCConverter*>(set->blockColor),
                               static_cast<TFX_TCConverter*>(set->halfBlockColor),
                               static_cast<TFX_TCConverter*>(set->colAsciiArt)}) {
        EXPECT_EQ(c->flags, 0);
    }
    // Each glyph converter owns its own tables.
    EXPECT_NE(set->asciiArt->glyphTable.get(), set->colAsciiArt->glyphTable.get());
    EXPECT_NE(set->asciiArt->cellError.get(), set->colAsciiArt->cellError.get());
}

}  // namespace
