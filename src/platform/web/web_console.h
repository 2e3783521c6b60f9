#pragma once
// The browser's console: the page's canvas. Each screen is drawn into RGBA
// pixels by the same drawer as the recorder's pictures, only the cells that
// changed since the last, enlarged to the canvas's size in device pixels and
// handed to the page with the boxes that changed, a band of cell rows each;
// Escape comes from the page's key handler.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/types.h"
#include "contract/platform.h"
#include "pixels/screen_picture.h"
#include "platform/web/scaled_picture.h"

class WebConsole : public Console {
public:
    // The canvas always holds 80x50 cells: every step is taken.
    ConsoleOpening open(std::string_view title) override;
    void present(const CellScreen& cells, std::uint32_t timeMs) override;
    void setTitle(std::string_view title) override;
    bool escapePressed() override { return escape; }
    // There is no text stream under the canvas: the countdown is the page's.
    void writeStdout(std::string_view) override {}
    // Shown on the page; nothing waits for a key.
    void reportFailure(std::string_view message) override;

    void pressEscape() { escape = true; }
    // Ready for a new show on a canvas the page has cleared: Escape
    // released, no screen presented yet.
    void reset();
    std::uint64_t presented() const { return framesPresented; }
    // The canvas's size in device pixels; the screen shown is presented again
    // whole at that size. False where the size is out of range.
    bool resizeCanvas(int width, int height);

    // While held, screens are counted and kept but not drawn: a run ahead
    // to a new place shows only where it lands, drawn whole by release().
    void hold() { held = true; }
    void release();

private:
    // Draws the screen into the pixels, whole or only what changed, and hands
    // it to the page.
    void redraw(const CellScreen& cells, std::uint32_t timeMs);
    // Draws the boxes of the picture at the canvas's size and hands the
    // canvas boxes to the page.
    void show(std::span<const PixelBox> boxes, std::uint32_t timeMs);

    // The canvas boxes of the last screen shown: x, y, width, height each.
    std::array<std::int32_t, 4 * kScreenRows> canvasBoxes{};
    std::array<std::uint8_t, kPictureBytesRgba> pixels{};
    ScaledPicture canvas;
    std::uint32_t shownTimeMs = 0;
    // What the pixels and the canvas show, once a whole screen has been drawn.
    CellScreen shown{};
    bool shownWhole = false;
    bool escape = false;
    bool held = false;
    CellScreen heldCells{};
    std::uint32_t heldTimeMs = 0;
    bool heldAny = false;
    std::uint64_t framesPresented = 0;
};
