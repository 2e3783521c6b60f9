#pragma once
// The closing scene: a turning, striped quarter sphere on a dotted screen
// fades in, the closing text scrolls up over it, then the picture fades out.
// As the newest scene its hand-over keeps it in front until the music ends.

#include <cstdint>
#include <vector>

#include "assets/font.h"
#include "common/types.h"
#include "scenes/effects.h"
#include "scenes/frame_scene.h"

class SceneX : public FrameScene {
public:
    SceneX(PlayOrder& order, Font& font, TFX_ConverterSet& converters);

    void update(std::uint32_t timeMs) override;

    // Listed in the order they play: fade-in, scroll, fade-out. The byte
    // values do not follow that order: the scroll, played second, is 0.
    enum Phase : std::uint8_t { kFadeIn = 1, kScroll = 0, kFadeOut = 2 };
    static constexpr Pixel kScreenColour = 0xCC3299;

    const PointSet& sphere() const { return sphere_; }
    PointSet& sphere() { return sphere_; }
    Pixel texel(int row, int column) const {
        return texture_[static_cast<std::size_t>(row * kFrameWidth + column)];
    }

    std::uint32_t startTime() const { return startTime_; }
    Phase phase() const { return phase_; }
    std::int32_t fadeLevel() const { return fadeLevel_; }
    std::int32_t scrollY() const { return scrollY_; }
    std::int32_t lineCount() const { return lineCount_; }

private:
    void paint(std::uint32_t timeMs) override;

    std::uint32_t startTime_ = 0;
    PointSet sphere_;
    Font& font_;
    Phase phase_ = kFadeIn;
    std::int32_t fadeLevel_ = 0;
    std::int32_t scrollY_;
    std::int32_t lineCount_;
    std::vector<Pixel> texture_;
    // Taken once: the font's glyph size at the first update, and the time of
    // the first update in the fade-out.
    std::int32_t glyphHeight_ = 0;
    bool glyphHeightTaken_ = false;
    std::uint32_t fadeStart_ = 0;
    bool fadeTaken_ = false;
};
