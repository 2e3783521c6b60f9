#include "scenes/render_target.h"

RenderTarget::RenderTarget(PlayOrder& order) : orderKey(++order.liveTargets), order_(order) {}

RenderTarget::~RenderTarget() { --order_.liveTargets; }

void RenderTarget::handOver() {
    // The newest live target is the last scene: it keeps the front until the end.
    if (orderKey == order_.liveTargets) return;
    orderKey += order_.liveTargets;
}

void sortScenes(SceneList& scenes) {
    // std::list::sort is stable.
    scenes.sort([](const auto& a, const auto& b) { return a->orderKey < b->orderKey; });
}
