#pragma once
// The tunnel scene: two drifting tunnel lookups wipe in from the bottom, a
// spinning, pulsing cube of dots flies through, then the tunnel fades out.

#include <cstdint>
#include <vector>

#include "common/types.h"
#include "scenes/effects.h"
#include "scenes/frame_scene.h"

class Scene3 : public FrameScene {
public:
    Scene3(PlayOrder& order, TFX_ConverterSet& converters);

    void update(std::uint32_t timeMs) override;

    static constexpr int kTableRows = 200;
    static constexpr int kTableColumns = 320;
    static constexpr int kTextureSize = 256;
    static constexpr std::uint32_t kCubeCapacity = 2700;

    // Entry: depth in the high byte, angle 0..127 in the low byte.
    std::uint16_t tunnelEntry(int row, int column) const {
        return tunnelTable_[static_cast<std::size_t>(row * kTableColumns + column)];
    }
    Pixel texel(int row, int column) const {
        return texture_[static_cast<std::size_t>(row * kTextureSize + column)];
    }
    const PointSet& cube() const { return cube_; }
    std::uint32_t cubePoints() const { return cubePoints_; }

    std::uint32_t startTime() const { return startTime_; }
    bool cubePhase() const { return cubePhase_; }
    std::int32_t revealRow() const { return revealRow_; }
    std::uint32_t cubeStart() const { return cubeStart_; }
    bool fadePhase() const { return fadePhase_; }
    std::int32_t fadeLevel() const { return fadeLevel_; }

private:
    // A dot far enough right ends the cube phase from here, not from update.
    void paint(std::uint32_t timeMs) override;
    void drawTunnel(std::int32_t t);
    void drawCube(std::uint32_t timeMs);

    PointSet cube_;
    std::uint32_t cubePoints_ = 0;
    std::uint32_t startTime_ = 0;
    std::vector<std::uint16_t> tunnelTable_;
    std::vector<Pixel> texture_;
    bool cubePhase_ = false;
    std::int32_t revealRow_ = 100;
    std::uint32_t cubeStart_ = 0;
    bool fadePhase_ = false;
    std::int32_t fadeLevel_ = 255;
    // Taken once: the time of the first update in the fade.
    std::uint32_t fadeStart_ = 0;
    bool fadeTaken_ = false;
};
