#pragma once
// The picture scene: the picture drawn eleven times per frame, each copy
// turned and scaled by its own amount with white transparent; after fifty
// seconds the stack slides away and the scene hands over.

#include <array>
#include <cstdint>
#include <memory>

#include "assets/image.h"
#include "common/types.h"
#include "scenes/frame_scene.h"

class Scene2 : public FrameScene {
public:
    Scene2(PlayOrder& order, std::unique_ptr<Image> picture, TFX_ConverterSet& converters);

    void update(std::uint32_t timeMs) override;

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

private:
    void paint(std::uint32_t timeMs) override;

    std::unique_ptr<Image> picture_;
    const Pixel* pixels_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t startTime_ = -1;
    bool endPhase_ = false;
    std::int32_t rowShift_ = 0;
    float zoom_ = 1.0f;
    bool rotating_ = false;
    // Taken once: the time of the first layer drawn while turning, and of the
    // first update in the end phase.
    std::uint32_t spinStart_ = 0;
    bool spinTaken_ = false;
    std::uint32_t endStart_ = 0;
    bool endTaken_ = false;
};
