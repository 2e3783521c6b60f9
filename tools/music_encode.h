#pragma once
// Ogg Vorbis encoding of synthesised sound, for the music generator and for
// test fixtures.

#include <cstdint>
#include <vector>

// Encodes interleaved samples in [-1, 1] (frames x channels) with variable
// bit rate at `quality` (-0.1 .. 1.0). The Ogg serial number is fixed so the
// output is the same on every run.
std::vector<std::uint8_t> encodeVorbis(const std::vector<float>& interleaved, int channels,
                                       int rate, float quality, int serial = 0x5057);
