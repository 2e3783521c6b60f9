// Music with more than two channels, mixed down to the stereo the sound
// output plays: every decoder build uses this one mix.

#include <algorithm>
#include <cmath>

#include "audio/vorbis_decoder.h"

namespace {

struct Gains {
    float left;
    float right;
};

constexpr float kHalfPower = 0.70710678f;  // -3 dB

// The Vorbis channel order for three to eight channels, with the usual
// downmix gains: centre and surrounds at -3 dB to their side (a rear centre
// at -3 dB of that to both), the low-frequency channel left out.
constexpr Gains kFront = {1.0f, 0.0f};
constexpr Gains kFrontRight = {0.0f, 1.0f};
constexpr Gains kCentre = {kHalfPower, kHalfPower};
constexpr Gains kSurroundLeft = {kHalfPower, 0.0f};
constexpr Gains kSurroundRight = {0.0f, kHalfPower};
constexpr Gains kRearCentre = {0.5f, 0.5f};
constexpr Gains kLowFrequency = {0.0f, 0.0f};

constexpr Gains kLayouts[9][8] = {
    {},
    {},
    {},
    {kFront, kCentre, kFrontRight},
    {kFront, kFrontRight, kSurroundLeft, kSurroundRight},
    {kFront, kCentre, kFrontRight, kSurroundLeft, kSurroundRight},
    {kFront, kCentre, kFrontRight, kSurroundLeft, kSurroundRight, kLowFrequency},
    {kFront, kCentre, kFrontRight, kSurroundLeft, kSurroundRight, kRearCentre, kLowFrequency},
    {kFront, kCentre, kFrontRight, kSurroundLeft, kSurroundRight, kSurroundLeft, kSurroundRight,
     kLowFrequency},
};

std::int16_t toSample(float value) {
    return static_cast<std::int16_t>(std::lrint(std::clamp(value, -32768.0f, 32767.0f)));
}

}  // namespace

void VorbisDecoder::downmixToStereo(const std::int16_t* in, int channels, long frames,
                                    std::int16_t* out) {
    if (channels <= 0) return;
    if (channels <= 2) {
        // Stereo as it is; mono on both sides.
        for (long i = 0; i < frames; ++i) {
            out[2 * i] = in[i * channels];
            out[2 * i + 1] = in[i * channels + channels - 1];
        }
        return;
    }
    // Beyond eight channels the order is the stream's own: all count alike.
    Gains gains[255];
    for (int c = 0; c < channels; ++c) gains[c] = channels <= 8 ? kLayouts[channels][c] : kCentre;
    // Scaled so that full scale on every channel stays within full scale.
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += gains[c].left;
    const float scale = 1.0f / sum;
    for (long i = 0; i < frames; ++i) {
        const std::int16_t* frame = in + i * channels;
        float left = 0.0f;
        float right = 0.0f;
        for (int c = 0; c < channels; ++c) {
            left += gains[c].left * frame[c];
            right += gains[c].right * frame[c];
        }
        out[2 * i] = toSample(left * scale);
        out[2 * i + 1] = toSample(right * scale);
    }
}
