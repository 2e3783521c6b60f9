#pragma once
// The closing scene: a turning, striped quarter sphere on a dotted screen
// fades in, the closing text scrolls up over it, then the picture fades out.
// As the newest scene its hand-over keeps it in front until the music ends.

#include <cstdint>
#include <vector>

#include "app/render_target.h"
#include "assets/font.h"
#include "common/types.h"
#include "scenes/effects.h"

class TFX_TCConverter;

class SceneX : public RenderTarget {
public:
    explicit SceneX(Font& font);

    void update(std::uint32_t timeMs) override;
    void render(CellScreen& cells, std::uint32_t timeMs) override;

    // Draws the picture for `timeMs` into the scene's Frame and returns it,
    // unconverted. render converts it and clears the Frame.
    const Frame& draw(std::uint32_t timeMs);
    void clearFrame();

    enum Phase : std::uint8_t { kScroll = 0, kFadeIn = 1, kFadeOut = 2 };
    static constexpr Pixel kScreenColour = 0xCC3299;

    const PointSet& sphere() const { return sphere_; }
    PointSet& sphere() { return sphere_; }
    Pixel texel(int row, int column) const {
        return texture_[static_cast<std::size_t>(row * kFrameWidth + column)];
    }

    std::uint32_t startTime() const { return startTime_; }
    std::uint8_t phase() const { return phase_; }
    std::int32_t fadeLevel() const { return fadeLevel_; }
    std::int32_t scrollY() const { return scrollY_; }
    std::int32_t lineCount() const { return lineCount_; }

private:
    std::uint32_t startTime_ = 0;
    PointSet sphere_;
    Font& font_;
    TFX_TCConverter* converter_;
    std::uint8_t phase_ = kFadeIn;
    std::int32_t fadeLevel_ = 0;
    std::int32_t scrollY_;
    std::int32_t lineCount_;
    Frame frame_{};
    bool frameDirty_ = false;
    std::vector<Pixel> texture_;
    // Taken once: the font's glyph size at the first update, and the time of
    // the first update in the fade-out.
    std::int32_t glyphHeight_ = 0;
    bool glyphHeightTaken_ = false;
    std::uint32_t fadeStart_ = 0;
    bool fadeTaken_ = false;
};
