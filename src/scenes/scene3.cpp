/*
 * A 320x200 table of depth and angle around its centre is read at two drifting offsets, and the
 * summed entries pick texels of a striped texture. The tunnel is revealed row by row from the
 * bottom. A hollow lattice of dots is then drawn over it, and finally the frame fades. update
 * advances the reveal and the fade from time. paint draws by phase, and drawCube itself ends the
 * cube phase. A startTime_ of 0 means no start has been taken.
 */
#include "scenes/scene3.h"

#include <cmath>

#include "tfx/converter_set.h"

Scene3::Scene3(PlayOrder& order, TFX_ConverterSet& converters)
    : FrameScene(order, converters.blockColor.get()),
      cube_(kCubeCapacity),
      tunnelTable_(static_cast<std::size_t>(kTableRows * kTableColumns)),
      texture_(static_cast<std::size_t>(kTextureSize * kTextureSize)) {
    // A hollow lattice: every index triple with an index on a face. The
    // centre comes out at (-2, -2, -2), not at the origin.
    for (int i = 0; i < 60; i += 8) {
        for (int j = 0; j < 60; j += 8) {
            for (int k = 0; k < 60; k += 8) {
                // Indices run 0, 8, .. 56, and only 0 and 56 count as faces. That gives 8³ - 6³ =
                // 296 filled points at the start of basePoints.
                const auto onFace = [](int index) { return index == 0 || index + 8 > 59; };
                if (onFace(i) || onFace(j) || onFace(k)) {
                    cube_.basePoints[cubePoints_++] =
                        Point3{static_cast<float>(k - 30), static_cast<float>(j - 30), static_cast<float>(i - 30)};
                }
            }
        }
    }

    for (int row = 0; row < kTableRows; ++row) {
        for (int column = 0; column < kTableColumns; ++column) {
            const int dx = column - 160;
            const int dy = row - 100;
            const float squared = static_cast<float>(dx * dx + dy * dy);
            int d = static_cast<int>(std::sqrt(static_cast<double>(squared)));
            // Forcing d to at least 1 keeps the centre entry (160, 100) from dividing by zero.
            if (d == 0) d = 1;
            const int depth = (16384 / d) % 256;
            const int angle = static_cast<int>(
                (std::atan2(static_cast<double>(dx), static_cast<double>(dy)) * static_cast<double>(0.31830987f) + 1.0) *
                64.0);
            // For example, at column 170, row 100: d = 10, depth = 1638 % 256 = 102, atan2(10, 0)
            // = π/2 gives angle 96, so the entry is 26208.
            tunnelTable_[static_cast<std::size_t>(row * kTableColumns + column)] =
                static_cast<std::uint16_t>(depth * 256 + angle);
        }
    }

    // Stripes eight texels wide, white first, the same in every row.
    for (int row = 0; row < kTextureSize; ++row) {
        for (int column = 0; column < kTextureSize; ++column) {
            const bool white = (column / 8) % 2 == 0;
            texture_[static_cast<std::size_t>(row * kTextureSize + column)] = white ? Pixel{0xFFFFFF} : Pixel{0};
        }
    }
}

void Scene3::update(std::uint32_t timeMs) {
    if (startTime_ == 0) startTime_ = timeMs;
    if (!cubePhase_ && !fadePhase_) {
        const std::int32_t b = static_cast<std::int32_t>(timeMs - startTime_) / 20;
        // The reveal starts at row 100, which shows nothing, and gains a row every 20 ms. It
        // passes below 0 after 2020 ms, and the cube phase is timed from there.
        revealRow_ = 100 - b;
        if (revealRow_ < 0) {
            revealRow_ = 0;
            cubePhase_ = true;
            cubeStart_ = timeMs;
        }
    }
    if (fadePhase_) {
        if (!fadeTaken_) {
            fadeStart_ = timeMs;
            fadeTaken_ = true;
        }
        // The level falls one step every 2 ms, so about 512 ms after the fade starts it drops
        // below 0 and the scene hands over.
        fadeLevel_ = 255 - static_cast<std::int32_t>(timeMs - fadeStart_) / 2;
        if (fadeLevel_ < 0) handOver();
    }
}

void Scene3::drawTunnel(std::int32_t t) {
    const double td = t;
    // The offsets stay within 0 .. 160 and 0 .. 100. So r + offset ≤ 199 and x + offset ≤ 319 keep
    // both lookups inside the table.
    const auto colOff1 = static_cast<int>((std::sin(td * static_cast<double>(0.000645234f)) + 1) * 80);
    const auto rowOff1 = static_cast<int>((std::sin(td * static_cast<double>(0.000445234f)) + 1) * 50);
    const auto colOff2 = static_cast<int>((std::sin(-td * static_cast<double>(0.000645234f)) + 1) * 80);
    const auto rowOff2 = static_cast<int>((std::sin(-td * static_cast<double>(0.000445234f)) + 1) * 50);
    if (revealRow_ >= kFrameHeight) return;
    // Masking with 255 is the mod 256 of the texture coordinates.
    const auto depthShift = static_cast<std::uint32_t>(t / 8);
    // The texture column drifts one texel every 32 ms and the row every 8 ms.
    const auto angleShift = static_cast<std::uint32_t>(t / 32);
    for (int r = revealRow_ < 0 ? 0 : revealRow_; r < kFrameHeight; ++r) {
        const std::uint16_t* first = tunnelTable_.data() + (r + rowOff1) * kTableColumns + colOff1;
        const std::uint16_t* second = tunnelTable_.data() + (r + rowOff2) * kTableColumns + colOff2;
        Pixel* out = frame_.data() + r * kFrameWidth;
        for (int x = 0; x < kFrameWidth; ++x) {
            // The high parts add the two depths and the low bytes add the two angles, with any
            // carry from the angles going into the depth part. Since every texture row is alike,
            // only texColumn changes the colour.
            const std::uint32_t h = static_cast<std::uint32_t>(first[x]) + second[x];
            const std::uint32_t texRow = ((h >> 8) + depthShift) & 255u;
            const std::uint32_t texColumn = (h + angleShift) & 255u;
            out[x] = texture_[texRow * kTextureSize + texColumn];
        }
    }
}

void Scene3::drawCube(std::uint32_t timeMs) {
    const auto ct = static_cast<std::int32_t>(timeMs - cubeStart_);
    // pulse ranges over 0 .. 0.2945 within each 750 ms and scales the points by 1 + pulse.
    const float pulse = static_cast<float>(std::fabs((160 - ct % 750) * static_cast<double>(0.0005f)));
    const float swing = static_cast<float>(std::fabs(std::sin(ct * static_cast<double>(0.000101916674f))) * 1.5 + 0.2f);
    transformPoints(cube_, ct * 0.0009f, ct * 0.002f, ct * 0.0005f);

    const double p = 1 + static_cast<double>(pulse);
    // swing lies in 0.2 .. 1.7, so q runs from 2.5 down to about 0.29. At ct = 0 the origin is
    // (400, 250), off the frame.
    const double q = 1 / (2 * static_cast<double>(swing));
    const double originColumn = 160 * q;
    const double originRow = 100 * q;
    const double near = 0.1f;
    for (const Point3& point : cube_.transformedPoints) {
        // Hides the unfilled points at the origin (and now and then a lattice point).
        const double sum = static_cast<double>(point.x) + static_cast<double>(point.y);
        if (sum > -near && sum < near) continue;
        // The point's y picks the column and its x picks the row.
        const auto sx = static_cast<std::int32_t>(p * point.y + originColumn);
        const auto sy = static_cast<std::int32_t>(p * point.x + originRow);
        // The ball at (sx, sy) is drawn after, and over, the one offset by two.
        drawBall(sx + 2, sy + 2, 0xD30094, frame_);
        drawBall(sx, sy, 0xF020A0, frame_);
        // The flags change inside the loop, but the remaining dots still draw this frame. The next
        // update then takes the fade start.
        if (ct > 5000 && sx > 220) {
            cubePhase_ = false;
            fadePhase_ = true;
        }
    }
}

void Scene3::paint(std::uint32_t timeMs) {
    const auto t = static_cast<std::int32_t>(timeMs - startTime_);
    drawTunnel(t);
    if (cubePhase_) {
        drawCube(timeMs);
    } else if (fadePhase_) {
        // While fading, the tunnel is drawn and then dimmed by fadeLevel_; the cube is no longer
        // drawn.
        fadeFrame(frame_, fadeLevel_);
    }
}
