/*
 * Presents screens on the page's canvas. present counts each screen and redraws it unless the
 * console is held. redraw checks the cells against the last screen shown, updates the RGBA picture
 * and groups the changed rows into boxes. show scales those boxes onto the canvas and hands them
 * to the page. The first screen, and the one a seek lands on, are drawn whole, because there is
 * nothing shown to compare them with.
 */
#include "platform/web/web_console.h"

#include "platform/web/host.h"

ConsoleOpening WebConsole::open(std::string_view title) {
    setTitle(title);
    return {};
}

void WebConsole::present(const CellScreen& cells, std::uint32_t timeMs) {
    // The count goes up even while held, so pw_web_frame sees progress during a seek. Only the
    // latest held screen is kept.
    ++framesPresented;
    if (held) {
        heldCells = cells;
        heldTimeMs = timeMs;
        heldAny = true;
        return;
    }
    redraw(cells, timeMs);
}

void WebConsole::redraw(const CellScreen& cells, std::uint32_t timeMs) {
    // With no earlier screen on the canvas to compare against, the whole picture is drawn and
    // sent.
    if (!shownWhole) {
        drawScreenRgba(cells, pixels);
        shownWhole = true;
        shown = cells;
        const PixelBox whole{0, 0, kPictureWidth, kPictureHeight};
        show({&whole, 1}, timeMs);
        return;
    }
    RowSpans changed;
    drawChangesRgba(cells, shown, pixels, &changed);
    shown = cells;
    // The cells that changed, row by row, rows alike in their span joined:
    // a screen changes far less than the box round all its changes.
    std::array<PixelBox, kScreenRows> bands{};
    std::size_t count = 0;
    for (int row = 0; row < kScreenRows; ++row) {
        const CellSpan span = changed[static_cast<std::size_t>(row)];
        if (span.empty()) continue;
        const PixelBox band{span.left * kCellPixelWidth, row * kCellPixelHeight,
                            (span.right - span.left) * kCellPixelWidth, kCellPixelHeight};
        PixelBox* last = count > 0 ? &bands[count - 1] : nullptr;
        // Rows join only when they touch and changed over the same cells. If rows 3 and 4 both
        // changed cells 10 up to 20, they make one box two cell rows high. A row in between, or a
        // different span, starts a new box, so there is at most one box per row, as canvasBoxes
        // allows.
        if (last && last->x == band.x && last->width == band.width && last->y + last->height == band.y) {
            last->height += band.height;
        } else {
            bands[count++] = band;
        }
    }
    show({bands.data(), count}, timeMs);
}

void WebConsole::release() {
    held = false;
    if (!heldAny) return;
    heldAny = false;
    // The canvas may have been left anywhere: the landing is drawn whole.
    shownWhole = false;
    redraw(heldCells, heldTimeMs);
}

void WebConsole::show(std::span<const PixelBox> boxes, std::uint32_t timeMs) {
    std::size_t count = 0;
    for (const PixelBox& box : boxes) {
        const PixelBox changed = canvas.draw(pixels, box);
        // A canvas smaller than the picture may turn a box into no pixels, and such a box is left
        // out of the list.
        if (changed.width <= 0 || changed.height <= 0) continue;
        canvasBoxes[4 * count] = changed.x;
        canvasBoxes[4 * count + 1] = changed.y;
        canvasBoxes[4 * count + 2] = changed.width;
        canvasBoxes[4 * count + 3] = changed.height;
        ++count;
    }
    // This time is kept so that resizeCanvas can present the same screen again.
    shownTimeMs = timeMs;
    pw_host_present(canvas.rgba(), canvas.width(), canvas.height(), timeMs, canvasBoxes.data(), static_cast<int>(count));
}

bool WebConsole::resizeCanvas(int width, int height) {
    if (!canvas.resize(width, height)) return false;
    const PixelBox whole{0, 0, kPictureWidth, kPictureHeight};
    // Before the first screen nothing is presented. The new size shows with the next screen, which
    // is drawn whole.
    if (shownWhole) show({&whole, 1}, shownTimeMs);
    return true;
}

void WebConsole::setTitle(std::string_view title) { pw_host_set_title(title.data(), title.size()); }

void WebConsole::reportFailure(std::string_view message) { pw_host_failure(message.data(), message.size()); }

void WebConsole::reset() {
    // Neither the pixels nor `shown` are cleared. Because shownWhole is false, the next screen is
    // drawn whole over them.
    escape = false;
    held = false;
    heldAny = false;
    framesPresented = 0;
    shownWhole = false;
}
