// Makes data/1.bmp, the picture of the rotozoom scene: a striped red sun
// with black rays over bands of sea, on white.
//
// Regenerate (from the repository root, after building the tools):
//   build/tools/make_picture data/1.bmp
//
// White (0xFFFFFF) is transparent in the scene, which stacks eleven turned
// and scaled copies, so everything that is not motif stays pure white and the
// sun's slits are cut out in white too. The loader keeps the first stored
// byte as red and the third as green and blue, so every colour here has
// green == blue: reds, cyans, greys and black, all of which the half-block
// converter's 16 console colours show cleanly.

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assets/bmp_writer.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;
constexpr double kPi = 3.14159265358979323846;

constexpr Pixel kWhite = 0xFFFFFFu;
constexpr Pixel kBlack = 0x000000u;
constexpr Pixel kRed = 0x0000FFu;
constexpr Pixel kDeepRed = 0x000098u;
constexpr Pixel kCyan = 0xFFFF00u;
constexpr Pixel kDarkCyan = 0x808000u;

constexpr double kSunX = 80.0;
constexpr double kSunY = 52.0;
constexpr double kSunRadius = 30.0;
constexpr int kHorizon = 62;

Pixel sky(int x, int y) {
    const double dx = x + 0.5 - kSunX;
    const double dy = y + 0.5 - kSunY;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r < kSunRadius) {
        // Slits that widen toward the horizon, cut out of the lower half.
        for (const auto& [top, height] : {std::pair{38, 1}, std::pair{44, 2}, std::pair{50, 3}, std::pair{56, 4}}) {
            if (y >= top && y < top + height) return kWhite;
        }
        return y < 34 ? kRed : kDeepRed;
    }
    if (r < kSunRadius + 2.5) return kBlack;
    // Sixteen wedge-shaped rays; the gaps between them are white.
    if (r > kSunRadius + 6.0 && r < kSunRadius + 17.0) {
        const double turns = std::atan2(dy, dx) / (2.0 * kPi) * 16.0 + 0.5;
        const double within = turns - std::floor(turns);
        const double halfWidth = 0.26 * (1.0 - (r - kSunRadius - 6.0) / 11.0) + 0.06;
        if (std::fabs(within - 0.5) < halfWidth) return kBlack;
    }
    // Two gulls: each wing a black arch rising from the body.
    for (const auto& [gx, gy, span] : {std::tuple{24, 22, 12}, std::tuple{136, 30, 10}}) {
        const int dxg = std::abs(x - gx);
        if (dxg > span) continue;
        const double wing = gy - span * 0.45 * std::sin(kPi * dxg / span);
        if (std::fabs(y + 0.5 - wing) <= 1.7) return kBlack;
    }
    return kWhite;
}

Pixel sea(int x, int y) {
    // A half ellipse below the horizon, its rim drawn in black.
    const double ex = (x + 0.5 - kSunX) / 74.0;
    const double ey = (y + 0.5 - kHorizon) / 34.0;
    const double e = ex * ex + ey * ey;
    if (e > 1.0) return kWhite;
    if (e > 0.90 || y <= kHorizon + 1) return kBlack;
    // Wavy bands that thicken toward the viewer.
    const double depth = y + 0.5 - kHorizon;
    int band = 0;
    double bandTop = 2.0;
    for (double thickness = 2.5;; thickness += 0.7, ++band) {
        const double wave = (0.6 + 0.12 * band) * std::sin(x * 0.13 + band * 1.9);
        if (depth < bandTop + thickness + wave) break;
        bandTop += thickness;
    }
    if (band % 2 == 0) return kCyan;
    // The sun's reflection: red dashes in the dark bands, narrowing with depth.
    if (std::fabs(x + 0.5 - kSunX) < 30.0 - depth * 0.8) return band < 5 ? kRed : kDeepRed;
    return kDarkCyan;
}

std::vector<Pixel> makePicture() {
    std::vector<Pixel> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) pixels[static_cast<std::size_t>(y) * kWidth + x] = y < kHorizon ? sky(x, y) : sea(x, y);
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.bmp>\n", argv[0]);
        return 2;
    }
    try {
        const auto bytes = bmp::encode24(kWidth, kHeight, makePicture());
        if (!bmp::writeFile(argv[1], bytes)) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_picture: %s\n", e.what());
        return 1;
    }
    return 0;
}
