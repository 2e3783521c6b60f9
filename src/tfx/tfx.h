#pragma once
// tfx: true-colour pixels as coloured text cells.
//
//     #include <tfx/tfx.h>
//
//     // 16-colour console cells (CP437 character, foreground, background),
//     // one cell per 2x2 pixels of a width x height picture:
//     TFX_HalfBlockColor converter;
//     converter.init();
//     std::vector<Cell> cells(columns * rows);
//     converter.convert2x2(pixels, SourceRect{0, 0, 2 * columns, 2 * rows}, width, 0, 0,
//                          TFX_Canvas{cells.data(), columns, rows, columns});
//
//     // Terminal cells in 24-bit colour, one cell per 8x8 pixels:
//     TFX_FittedSymbols fitted;
//     fitted.init();
//     fitted.setColours(SymbolColours::TrueColour);
//     std::vector<SymbolCell> text(columns * rows);
//     fitted.convert8x8(pixels, SourceRect{0, 0, 8 * columns, 8 * rows}, width, nullptr, 0, 0,
//                       TFX_SymbolCanvas{text.data(), columns, rows, columns});
//     // text[i].symbol is a Unicode character (TFX_FittedSymbols::utf8 spells
//     // it), text[i].fg and .bg the colours (rgbColour: 0x02RRGGBB).
//
// A Pixel is 0x00BBGGRR. Converters are values: make one, init() it once,
// then convert as often as wanted, into a canvas of any size; they are not
// shared between threads. TFX_ConverterSet makes the four console-cell
// converters together. Link with tfx::tfx (CMake) or `pkg-config --libs tfx`.

#include "tfx/ascii_art.h"
#include "tfx/block_color.h"
#include "tfx/converter.h"
#include "tfx/converter_set.h"
#include "tfx/cp437.h"
#include "tfx/fitted_symbols.h"
#include "tfx/half_block_color.h"
#include "tfx/palette.h"
#include "tfx/types.h"
