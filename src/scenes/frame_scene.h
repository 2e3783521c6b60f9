#pragma once
// The base of the scenes that draw into a Frame of their own and show it
// through one converter: every render draws the picture, converts the whole
// Frame into the 80x50 Cells and clears the Frame to black for the next one.

#include <cstdint>

#include "common/types.h"
#include "scenes/render_target.h"

class TFX_TCConverter;
struct TFX_ConverterSet;

class FrameScene : public RenderTarget {
public:
    // Draws the picture for `timeMs` into the scene's Frame and returns it,
    // unconverted. A Frame still holding an earlier picture is cleared first,
    // so every picture starts from black.
    const Frame& draw(std::uint32_t timeMs);
    // Draws, converts the whole Frame into `cells` and leaves the Frame black.
    void render(CellScreen& cells, std::uint32_t timeMs) final;

    const Frame& frame() const { return frame_; }
    void clearFrame();

protected:
    FrameScene(PlayOrder& order, TFX_TCConverter* converter);

    // Paints the picture for `timeMs` into the black Frame.
    virtual void paint(std::uint32_t timeMs) = 0;

    Frame frame_{};

private:
    TFX_TCConverter* converter_;
    bool frameDirty_ = false;
};
