/*
 * Three text lines start just outside the frame and slide one pixel every 20 ms over a band
 * pattern. update places them and hands over once none is on course. paint redraws the bands and
 * then the texts. Each ScrollText keeps its start in base and receives an offset from update,
 * which advance turns into x.
 */
#include "scenes/scene1.h"

#include <cmath>

#include "common/texts.h"
#include "tfx/converter_set.h"

ScrollText::ScrollText(float startX, float startY, bool movesForward, std::string shown)
    : x(startX), y(startY), base(startX), forward(movesForward), text(std::move(shown)) {}

bool ScrollText::advance(std::uint32_t glyphSize) {
    if (axis != 1) return true;
    // Bounds inclusive; the test sees the position of the previous call, so
    // leaving the course is noticed one call late.
    const auto span = static_cast<std::int32_t>(text.size() * glyphSize);
    // The course runs from one full text width left of 0 up to 160; for example, 10 glyphs of size
    // 8 give a course of -80 .. 160.
    if (x > 160.0f || x < static_cast<float>(-span)) return false;
    // For a backward text update stores moved - base, so x = base - moved, which drops from 160 by
    // one every 20 ms.
    x = forward ? offset : -offset;
    return true;
}

Scene1::Scene1(PlayOrder& order, Font& font, TFX_ConverterSet& converters)
    : FrameScene(order, converters.colAsciiArt.get()), font_(font) {
    const auto g = static_cast<std::int32_t>(font_.glyphSize);
    const auto presentsWidth = static_cast<std::int32_t>(presentsText.size()) * g;
    // Two lines enter from the right edge moving backward. The middle one starts one text width
    // left of 0 moving forward, so it begins just out of sight.
    items_.emplace_back(160.0f, 5.0f, false, std::string(groupName));
    items_.emplace_back(static_cast<float>(-presentsWidth), 33.0f, true, std::string(presentsText));
    items_.emplace_back(160.0f, 65.0f, false, std::string(titlePhrase));
}

void Scene1::update(std::uint32_t timeMs) {
    // -1 means no start yet; the first update's time becomes the scene start, and later ticks
    // measure from it.
    if (startTime_ < 0) startTime_ = static_cast<std::int32_t>(timeMs);
    const auto e = static_cast<std::int32_t>(timeMs - static_cast<std::uint32_t>(startTime_));
    waveShift_ = e / 80;
    const std::int32_t moved = e / 20;
    bool onCourse = false;
    for (ScrollText& item : items_) {
        item.offset = item.forward ? static_cast<float>(moved) + item.base : static_cast<float>(moved) - item.base;
        if (item.advance(font_.glyphSize)) onCourse = true;
    }
    // The scene hands over on the first tick where every line reported itself off course.
    if (!onCourse) handOver();
}

void Scene1::drawWaveGrid(std::int32_t a) {
    const double t = static_cast<double>(a) * static_cast<double>(0.00025f);
    const double c1 = 0.0724857f, c2 = 0.0324857f, c3 = 0.024857f, r1 = 0.0524857f;
    const double amplitude = 32.0f;
    for (std::int32_t i = 0; i < kFrameWidth; ++i) {
        const double sum = std::cos((t - (i + 54)) * c1) + std::cos((i + 23) * t * c2) + std::cos((t + (i + 10)) * c3);
        // Each sum of three cosines lies in -3 .. 3, so a column or row term stays within -96 ..
        // 96.
        colWave_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(amplitude * sum);
    }
    for (std::int32_t j = 0; j < kFrameHeight; ++j) {
        const double sum = std::sin((t - (j + 54)) * r1) + std::sin((j + 23) * t * c2) + std::sin((t + (j + 10)) * c3);
        rowWave_[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(amplitude * sum);
    }
    Pixel* out = frame_.data();
    for (std::int32_t j = 0; j < kFrameHeight; ++j) {
        // waveShift_ grows by one every 80 ms, which shifts which column-plus-row sums fall in the
        // lit band.
        const std::int32_t rowPart = rowWave_[static_cast<std::size_t>(j)] + waveShift_;
        for (std::int32_t i = 0; i < kFrameWidth; ++i) {
            // v in 0 .. 99 as one unsigned comparison.
            const auto v = static_cast<std::uint32_t>(colWave_[static_cast<std::size_t>(i)] + rowPart);
            *out++ = v < 100u ? Pixel{0xF020A0} : Pixel{0};
        }
    }
}

void Scene1::paint(std::uint32_t timeMs) {
    const auto e = static_cast<std::int32_t>(timeMs - static_cast<std::uint32_t>(startTime_));
    // Half the elapsed time drives the waves. The grid writes every pixel, so the texts need no
    // clearing beneath them.
    drawWaveGrid(e / 2);
    for (const ScrollText& item : items_) {
        const auto xi = static_cast<std::int32_t>(item.x);
        const auto yi = static_cast<std::int32_t>(item.y);
        // This copy is drawn three pixels right first, so the copy at x lands on top of it.
        drawText(item.text, font_, xi + 3, yi, frame_);
        drawText(item.text, font_, xi, yi, frame_);
    }
}
