/*
 * The draw-and-convert cycle for scenes that paint into a Frame. draw clears a Frame left dirty by
 * an earlier draw, and render converts the Frame into cells and clears it again, so the flag is
 * false between renders.
 */
#include "scenes/frame_scene.h"

#include "scenes/scene_converters.h"

FrameScene::FrameScene(PlayOrder& order, TFX_TCConverter* converter) : RenderTarget(order), converter_(converter) {}

void FrameScene::clearFrame() {
    frame_.fill(0);
    frameDirty_ = false;
}

const Frame& FrameScene::draw(std::uint32_t timeMs) {
    if (frameDirty_) clearFrame();
    frameDirty_ = true;
    paint(timeMs);
    return frame_;
}

void FrameScene::render(CellScreen& cells, std::uint32_t timeMs) {
    draw(timeMs);
    convertFrame(converter_, frame_, cells);
    clearFrame();
}
