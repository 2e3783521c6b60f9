#pragma once
// The picture scene: the picture drawn eleven times per frame, each copy
// turned and scaled by its own amount with white transparent; after fifty
// seconds the stack slides away and the scene hands over.

#include <array>
#include <cstdint>
#include <memory>

#include "app/render_target.h"
#include "assets/image.h"
#include "common/types.h"

class TFX_TCConverter;

class Scene2 : public RenderTarget {
public:
    explicit Scene2(std::unique_ptr<Image> picture);

    void update(std::uint32_t timeMs) override;
    void render(CellScreen& cells, std::uint32_t timeMs) override;

    // Draws the picture for `timeMs` into the scene's Frame and returns it,
    // unconverted. render converts it and clears the Frame.
    const Frame& draw(std::uint32_t timeMs);
    // Draws one copy of the picture at scale `s` over what the Frame holds.
    void drawLayer(float s, std::uint32_t timeMs);
    // The scales of the eleven layers of one frame, in drawing order.
    std::array<float, 11> layerScales() const;

    static constexpr Pixel kTransparent = 0xFFFFFF;

    std::int32_t startTime() const { return startTime_; }
    bool endPhase() const { return endPhase_; }
    std::int32_t rowShift() const { return rowShift_; }
    float zoom() const { return zoom_; }
    bool rotating() const { return rotating_; }
    const Frame& frame() const { return frame_; }
    void clearFrame();

private:
    std::unique_ptr<Image> picture_;
    const Pixel* pixels_;
    std::int32_t width_;
    std::int32_t height_;
    TFX_TCConverter* converter_;
    std::int32_t startTime_ = -1;
    bool endPhase_ = false;
    std::int32_t rowShift_ = 0;
    float zoom_ = 1.0f;
    bool rotating_ = false;
    Frame frame_{};
    bool frameDirty_ = false;
    // Taken once: the time of the first layer drawn while turning, and of the
    // first update in the end phase.
    std::uint32_t spinStart_ = 0;
    bool spinTaken_ = false;
    std::uint32_t endStart_ = 0;
    bool endTaken_ = false;
};
