#pragma once
// The scene base and the play order: each target takes an order key from the
// count of live targets, the scene list stays sorted by key, and a scene whose
// effect is over moves itself behind every scene that has not played.

#include <cstdint>
#include <list>
#include <memory>

#include "common/types.h"

class RenderTarget {
public:
    RenderTarget();
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // One update tick at music time `timeMs`.
    virtual void update(std::uint32_t timeMs) = 0;
    // Draws the current picture and converts it into `cells`.
    virtual void render(CellScreen& cells, std::uint32_t timeMs) = 0;

    void handOver();

    std::int32_t orderKey;
};

// The number of RenderTarget objects alive.
extern std::int32_t liveTargets;

using SceneList = std::list<std::unique_ptr<RenderTarget>>;

// Stable sort by ascending order key.
void sortScenes(SceneList& scenes);
