#pragma once
// The scene base and the play order: each target takes an order key from the
// count of live targets of its play order, the scene list stays sorted by
// key, and a scene whose effect is over moves itself behind every scene that
// has not played.

#include <cstdint>
#include <list>
#include <memory>

#include "common/types.h"

// The count of live targets that hands out the order keys of one
// presentation's scenes. Each Demo holds its own, so two Demos (or two
// tests) never draw keys from one count. It must outlive every target
// created on it.
class PlayOrder {
public:
    PlayOrder() = default;
    PlayOrder(const PlayOrder&) = delete;
    PlayOrder& operator=(const PlayOrder&) = delete;

    // The number of RenderTarget objects alive that were created on this order.
    std::int32_t liveTargets = 0;
};

class RenderTarget {
public:
    // Takes the next key of `order`: 1, 2, 3, ... in creation order.
    explicit RenderTarget(PlayOrder& order);
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // One update tick at music time `timeMs`.
    virtual void update(std::uint32_t timeMs) = 0;
    // Draws the current picture and converts it into `cells`.
    virtual void render(CellScreen& cells, std::uint32_t timeMs) = 0;

    void handOver();

    std::int32_t orderKey;

private:
    PlayOrder& order_;
};

using SceneList = std::list<std::unique_ptr<RenderTarget>>;

// Stable sort by ascending order key.
void sortScenes(SceneList& scenes);
