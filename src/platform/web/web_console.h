#pragma once
// The browser's console: the page's canvas. Each screen is drawn into RGBA
// pixels once, by the same drawer as the recorder's pictures, and handed to
// the page; Escape comes from the page's key handler.

#include <array>
#include <cstdint>
#include <string_view>

#include "common/types.h"
#include "pixels/screen_picture.h"
#include "platform/platform.h"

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
    // Ready for a new show: Escape released, no screen presented yet.
    void reset();
    std::uint64_t presented() const { return framesPresented; }

private:
    std::array<std::uint8_t, kPictureBytesRgba> pixels{};
    bool escape = false;
    std::uint64_t framesPresented = 0;
};
