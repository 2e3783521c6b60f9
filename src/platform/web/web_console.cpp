#include "platform/web/web_console.h"

#include "platform/web/host.h"

ConsoleOpening WebConsole::open(std::string_view title) {
    setTitle(title);
    return {};
}

void WebConsole::present(const CellScreen& cells, std::uint32_t timeMs) {
    if (held) {
        heldCells = cells;
        heldTimeMs = timeMs;
        heldAny = true;
        ++framesPresented;
        return;
    }
    CellBox box{0, 0, kScreenColumns, kScreenRows};
    if (shownWhole) {
        box = drawChangesRgba(cells, shown, pixels);
    } else {
        drawScreenRgba(cells, pixels);
        shownWhole = true;
    }
    shown = cells;
    show({box.left * kCellPixelWidth, box.top * kCellPixelHeight, (box.right - box.left) * kCellPixelWidth,
          (box.bottom - box.top) * kCellPixelHeight},
         timeMs);
    ++framesPresented;
}

void WebConsole::release() {
    held = false;
    if (!heldAny) return;
    heldAny = false;
    // The canvas may have been left anywhere: the landing is drawn whole.
    shownWhole = false;
    --framesPresented;
    present(heldCells, heldTimeMs);
}

void WebConsole::show(PixelBox box, std::uint32_t timeMs) {
    const PixelBox changed = canvas.draw(pixels, box);
    shownTimeMs = timeMs;
    pw_host_present(canvas.rgba(), canvas.width(), canvas.height(), timeMs, changed.x, changed.y, changed.width,
                    changed.height);
}

bool WebConsole::resizeCanvas(int width, int height) {
    if (!canvas.resize(width, height)) return false;
    if (shownWhole) show({0, 0, kPictureWidth, kPictureHeight}, shownTimeMs);
    return true;
}

void WebConsole::setTitle(std::string_view title) { pw_host_set_title(title.data(), title.size()); }

void WebConsole::reportFailure(std::string_view message) { pw_host_failure(message.data(), message.size()); }

void WebConsole::reset() {
    escape = false;
    held = false;
    heldAny = false;
    framesPresented = 0;
    shownWhole = false;
}
