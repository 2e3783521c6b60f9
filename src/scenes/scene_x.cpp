#include "scenes/scene_x.h"

#include <algorithm>
#include <cmath>

#include "common/texts.h"
#include "tfx/converter_set.h"

SceneX::SceneX(PlayOrder& order, Font& font, TFX_ConverterSet& converters)
    : FrameScene(order, converters.colAsciiArt.get()),
      sphere_(static_cast<std::uint32_t>(kFramePixels)),
      font_(font),
      scrollY_(static_cast<std::int32_t>(font.glyphSize) + 100),
      lineCount_(1 + static_cast<std::int32_t>(std::count(endText.begin(), endText.end(), '\n'))),
      texture_(static_cast<std::size_t>(kFramePixels)) {
    // One point per even row and even column of the Frame; points beyond the
    // radius get a NaN depth, which later turns leave uncovered.
    const float radius = std::sqrt(1273.2395f);
    const float radiusSquared = radius * radius;
    for (int i = 0; i < 50; ++i) {
        const auto fy = static_cast<float>(i - 50);
        const float fySquared = fy * fy;
        for (int j = 0; j < 80; ++j) {
            const auto fx = static_cast<float>(j - 80);
            const auto depthSquared = static_cast<float>(static_cast<double>(radiusSquared) -
                                                         static_cast<double>(fx) * fx - static_cast<double>(fySquared));
            sphere_.basePoints[static_cast<std::size_t>(2 * i * kFrameWidth + 2 * j)] =
                Point3{fx, fy, std::sqrt(depthSquared)};
        }
    }
    // Stripes four texels wide, black first, the same in every row.
    for (int row = 0; row < kFrameHeight; ++row) {
        for (int column = 0; column < kFrameWidth; ++column) {
            const bool white = (column / 4) % 2 == 1;
            texture_[static_cast<std::size_t>(row * kFrameWidth + column)] = white ? Pixel{0xFFFFFF} : Pixel{0};
        }
    }
}

void SceneX::update(std::uint32_t timeMs) {
    if (!glyphHeightTaken_) {
        glyphHeight_ = static_cast<std::int32_t>(font_.glyphSize);
        glyphHeightTaken_ = true;
    }
    if (startTime_ == 0) {
        startTime_ = timeMs;
        font_.xDivisor = 2;
    }
    const auto e = static_cast<std::int32_t>(timeMs - startTime_);
    // Only the phase the scene is in at the start runs; a switch shows from the next tick.
    switch (phase_) {
        case kFadeIn:
            fadeLevel_ = e / 5;
            if (fadeLevel_ > 255) phase_ = kScroll;
            break;
        case kScroll:
            if (scrollY_ <= -(lineCount_ * glyphHeight_)) {
                phase_ = kFadeOut;
            } else {
                scrollY_ = glyphHeight_ - e / 50 + 100;
            }
            break;
        case kFadeOut:
            if (!fadeTaken_) {
                fadeStart_ = timeMs;
                fadeTaken_ = true;
            }
            fadeLevel_ = 255 - static_cast<std::int32_t>(timeMs - fadeStart_) / 5;
            if (fadeLevel_ < 0) handOver();
            break;
        default:
            break;
    }
}

void SceneX::paint(std::uint32_t timeMs) {
    const auto t = static_cast<std::int32_t>(timeMs - startTime_);
    if (phase_ == kScroll) drawText(endText, font_, 0, scrollY_, frame_);
    transformPoints(sphere_, t * 0.0009f, t * 0.002f, t * 0.0005f);

    const double scale = 0.8f;
    const double centreX = 80.0f;
    const double centreY = 50.0f;
    const Point3* points = sphere_.transformedPoints.data();
    for (std::size_t k = 0; k < frame_.size(); ++k) {
        const Point3& point = points[k];
        bool covered = false;
        // NaN never reaches the integer conversion: checked first, and the
        // range test on the doubles decides coverage before any cast.
        if (!std::isnan(point.x) && !std::isnan(point.y)) {
            const double vx = point.x * scale + centreX;
            const double vy = point.y * scale + centreY;
            // trunc(v) in 0 .. n - 1 exactly when -1 < v < n.
            if (vx > -1.0 && vx < kFrameWidth && vy > -1.0 && vy < kFrameHeight) {
                const auto sx = static_cast<std::int32_t>(vx);
                const auto sy = static_cast<std::int32_t>(vy);
                frame_[k] = texture_[static_cast<std::size_t>(sy * kFrameWidth + sx)];
                covered = true;
            }
        }
        if (!covered && frame_[k] == 0) frame_[k] = kScreenColour;
    }
    if (phase_ != kScroll) fadeFrame(frame_, fadeLevel_);
}
