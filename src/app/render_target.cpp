#include "app/render_target.h"

std::int32_t liveTargets = 0;

RenderTarget::RenderTarget() : orderKey(++liveTargets) {}

RenderTarget::~RenderTarget() { --liveTargets; }

void RenderTarget::handOver() {
    // The newest live target is the last scene: it keeps the front until the end.
    if (orderKey == liveTargets) return;
    orderKey += liveTargets;
}

void sortScenes(SceneList& scenes) {
    // std::list::sort is stable.
    scenes.sort([](const auto& a, const auto& b) { return a->orderKey < b->orderKey; });
}
