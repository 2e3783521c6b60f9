#pragma once
// The opening scene: three lines of text slide across a purple-and-black
// pattern made of two sums of waves; it hands over once all have left.

#include <array>
#include <cstdint>
#include <list>
#include <string>

#include "assets/font.h"
#include "common/types.h"
#include "scenes/frame_scene.h"

// One moving line of text. Only the horizontal course (axis 1) moves; any
// other axis stands still and always reports that it is on course.
struct ScrollText {
    ScrollText(float startX, float startY, bool movesForward, std::string shown);

    // Moves the text to `offset` (or its negation going backward) while the
    // position left by the previous call is on course; reports whether it was.
    bool advance(std::uint32_t glyphSize);

    float x;
    float y;
    float base;
    float offset = 0.1f;
    std::int32_t axis = 1;
    bool forward;
    std::string text;
};

class Scene1 : public FrameScene {
public:
    Scene1(PlayOrder& order, Font& font, TFX_ConverterSet& converters);

    void update(std::uint32_t timeMs) override;

    // Fills the whole Frame with the wave pattern for the time value `a`.
    void drawWaveGrid(std::int32_t a);

    std::int32_t startTime() const { return startTime_; }
    std::int32_t waveShift() const { return waveShift_; }
    const std::list<ScrollText>& items() const { return items_; }
    // The column and row wave sums of the last drawWaveGrid.
    const std::array<std::int32_t, kFrameWidth>& columnWaves() const { return colWave_; }
    const std::array<std::int32_t, kFrameHeight>& rowWaves() const { return rowWave_; }

private:
    void paint(std::uint32_t timeMs) override;

    Font& font_;
    std::int32_t startTime_ = -1;
    std::int32_t waveShift_ = 0;
    std::list<ScrollText> items_;
    // Per-frame wave sums of the columns and rows.
    std::array<std::int32_t, kFrameWidth> colWave_{};
    std::array<std::int32_t, kFrameHeight> rowWave_{};
};
