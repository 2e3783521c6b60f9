#include "scenes/scene2.h"

#include <cmath>

#include "tfx/converter_set.h"

Scene2::Scene2(PlayOrder& order, std::unique_ptr<Image> picture, TFX_ConverterSet& converters)
    : FrameScene(order, converters.halfBlockColor.get()),
      picture_(std::move(picture)),
      pixels_(picture_->pixels.get()),
      width_(static_cast<std::int32_t>(picture_->width)),
      height_(static_cast<std::int32_t>(picture_->height)) {}

void Scene2::update(std::uint32_t timeMs) {
    if (startTime_ < 0) startTime_ = static_cast<std::int32_t>(timeMs);
    const auto start = static_cast<std::uint32_t>(startTime_);
    // Each tick takes off more the longer the scene has run; once at or below
    // zero the zoom stays where it is.
    if (zoom_ > 0.0f) {
        zoom_ = static_cast<float>(zoom_ - static_cast<double>(timeMs - start) * static_cast<double>(6.6666666e-6f));
    }
    if (!rotating_ && timeMs >= start + 5000u) rotating_ = true;
    if (!endPhase_) {
        if (timeMs >= start + 50000u) endPhase_ = true;
        if (!endPhase_) return;
    }
    if (!endTaken_) {
        endStart_ = timeMs;
        endTaken_ = true;
    }
    rowShift_ = static_cast<std::int32_t>((timeMs - endStart_) / 20u);
    if (rowShift_ > 2 * height_) handOver();
}

std::array<float, 11> Scene2::layerScales() const {
    std::array<float, 11> scales{};
    std::size_t n = 0;
    float s = 1.0f;
    do {
        scales[n++] = s;
        s = s + 0.1f;
    } while (2.0f > s && n < 10);
    scales[10] = 2.0f - zoom_;
    return scales;
}

void Scene2::drawLayer(float s, std::uint32_t timeMs) {
    std::int32_t tt = 1;
    if (rotating_) {
        if (!spinTaken_) {
            spinStart_ = timeMs;
            spinTaken_ = true;
        }
        tt = static_cast<std::int32_t>(timeMs - spinStart_);
    }
    const double sd = s;
    // No absolute value: the jolt runs from 0.08 down to -0.2945 every 750 ms.
    const double w = (160 - tt % 750) * static_cast<double>(0.0005f);
    const double angle = tt * static_cast<double>(0.0125f) * static_cast<double>(0.034632f) + w;
    const double orbit = w + tt * sd * static_cast<double>(0.00125f);
    const double sinA = std::sin(angle);
    const double cosA = std::cos(angle);

    float u = static_cast<float>(40.0 * sd * std::sin(orbit) + 80.0 - (80.0 * sd * cosA - 50.0 * sd * sinA));
    double v = 25.0 * sd * std::cos(static_cast<double>(static_cast<float>(orbit))) + 50.0 -
               (80.0 * sd * sinA + 50.0 * sd * cosA);
    const float stepU = static_cast<float>(cosA);
    const float stepV = static_cast<float>(sinA);
    const float rowStepU = static_cast<float>(-0.5 * sd * sd * sinA);
    const float rowStepV = static_cast<float>(0.5 * sd * sd * cosA);

    // Each row restarts its walk from its own start values, so rows are
    // independent: walk a few side by side to keep the additions overlapped
    // while every value still follows its own exact sequence of roundings.
    constexpr int kRowsTogether = 4;
    static_assert(kFrameHeight % kRowsTogether == 0);
    const auto width = static_cast<std::uint32_t>(width_);
    const auto height = static_cast<std::uint32_t>(height_);
    const auto shift = static_cast<std::uint32_t>(rowShift_);
    const double dU = stepU;
    const double dV = stepV;
    for (int y0 = 0; y0 < kFrameHeight; y0 += kRowsTogether) {
        double cu[kRowsTogether];
        double cv[kRowsTogether];
        for (int k = 0; k < kRowsTogether; ++k) {
            cu[k] = u * sd * 0.5;
            cv[k] = v * sd * 0.5;
            u = u + rowStepU;
            v += rowStepV;
        }
        Pixel* rows = frame_.data() + y0 * kFrameWidth;
        for (int x = 0; x < kFrameWidth; ++x) {
            for (int k = 0; k < kRowsTogether; ++k) {
                const auto px = static_cast<std::uint32_t>(static_cast<std::int32_t>(cu[k] * sd));
                // Wrapping keeps a far-off row shift from overflowing; either
                // way the row lands outside the picture.
                const std::uint32_t py = static_cast<std::uint32_t>(static_cast<std::int32_t>(cv[k] * sd)) - shift;
                cu[k] += dU;
                cv[k] += dV;
                if (px < width && py < height) {
                    const Pixel p = pixels_[py * width + px];
                    if (p != kTransparent) rows[k * kFrameWidth + x] = p;
                }
            }
        }
    }
}

void Scene2::paint(std::uint32_t timeMs) {
    for (const float s : layerScales()) drawLayer(s, timeMs);
}
