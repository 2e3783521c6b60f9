// make_music: composes the presentation's music in code and writes it as Ogg
// Vorbis. Usage: make_music [output]   (default data/music.ogg)
//
// 80 bpm in 4/4: one beat is 750 ms, the pulse the picture and the dot cube
// jolt to; one bar is 3 s. The sections follow the scenes: a gentle opening
// under the titles, the full groove under the picture, a brighter, busier part
// for the tunnel and a calmer close that ends on a held D major chord.
// Everything is deterministic: fixed seeds, no clock, no input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "music_encode.h"

namespace {

constexpr int kRate = 48000;
constexpr double kBeat = 0.75;
constexpr double kBar = 4 * kBeat;
constexpr double kStep = kBeat / 4;  // a sixteenth
constexpr int kBars = 43;            // the last two hold the final chord
constexpr double kSeconds = kBars * kBar + 1.5;
constexpr double kPi = 3.14159265358979323846;

// Section starts, in bars: the scenes change near 18.6 s, 72.6 s and 104.2 s.
constexpr int kGrooveBar = 6;    // 18 s
constexpr int kTunnelBar = 24;   // 72 s
constexpr int kClosingBar = 35;  // 105 s
constexpr int kFinalBar = 41;    // 123 s: the last chord

double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

std::size_t sampleAt(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kRate)); }

// A deterministic noise source (xorshift), one per instrument.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed) {}
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state;
};

// Band-limited sawtooth step (polyBLEP): bright without the aliasing hiss.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Saw {
    double phase = 0.0;
    double next(double hz) {
        const double dt = hz / kRate;
        double v = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

// State-variable low-pass (topology-preserving), stable at any cutoff.
struct LowPass {
    double ic1 = 0.0, ic2 = 0.0;
    double next(double x, double hz, double q = 0.7) {
        const double g = std::tan(kPi * std::min(hz, 0.45 * kRate) / kRate);
        const double k = 1.0 / q;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return v2;
    }
};

struct HighPass1 {
    double prevIn = 0.0, prevOut = 0.0;
    double next(double x, double coefficient) {
        prevOut = coefficient * (prevOut + x - prevIn);
        prevIn = x;
        return prevOut;
    }
};

// Constant-power pan: -1 left, +1 right.
struct Pan {
    double left, right;
    Pan(double position)  // NOLINT: a number is a pan position
        : left(std::cos((position + 1.0) * kPi / 4.0)), right(std::sin((position + 1.0) * kPi / 4.0)) {}
};

// The mix: a dry stereo bus plus sends to a ping-pong delay and a reverb.
struct Mix {
    std::vector<double> left, right, delaySend, reverbSend;
    explicit Mix(std::size_t frames)
        : left(frames), right(frames), delaySend(frames), reverbSend(frames) {}
    std::size_t size() const { return left.size(); }
    void add(std::size_t i, double v, const Pan& pan, double delay = 0.0, double reverb = 0.0) {
        if (i >= left.size()) return;
        left[i] += v * pan.left;
        right[i] += v * pan.right;
        delaySend[i] += v * delay;
        reverbSend[i] += v * reverb;
    }
};

// ---------------------------------------------------------------- drums

void kick(Mix& mix, double at, double level) {
    const std::size_t start = sampleAt(at);
    const std::size_t length = sampleAt(0.45);
    double phase = 0.0;
    const Pan centre(0.0);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double hz = 48.0 + 110.0 * std::exp(-t * 28.0);
        phase += hz / kRate;
        const double body = std::sin(2.0 * kPi * phase) * std::exp(-t * 7.0);
        const double click = std::exp(-t * 400.0) * 0.3;
        mix.add(start + n, level * (body + click), centre);
    }
}

void snare(Mix& mix, Noise& noise, double at, double level) {
    const std::size_t start = sampleAt(at);
    const std::size_t length = sampleAt(0.35);
    LowPass tone;
    HighPass1 bright;
    const Pan where(0.05);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double body = std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t * 30.0) * 0.6;
        const double rattle = tone.next(bright.next(noise.next(), 0.95), 7000.0) * std::exp(-t * 16.0);
        mix.add(start + n, level * (body + rattle), where, 0.0, 0.25);
    }
}

void hat(Mix& mix, Noise& noise, double at, double level, double decay, double pan) {
    const std::size_t start = sampleAt(at);
    const std::size_t length = sampleAt(std::min(1.0, 6.0 / decay));
    HighPass1 hp1, hp2;
    const Pan where(pan);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double v = hp2.next(hp1.next(noise.next(), 0.6), 0.6);
        mix.add(start + n, level * v * std::exp(-t * decay), where, 0.0, 0.1);
    }
}

void crash(Mix& mix, Noise& noise, double at, double level) {
    const std::size_t start = sampleAt(at);
    const std::size_t length = sampleAt(2.5);
    HighPass1 hpL, hpR;
    const Pan left(-0.35), right(0.35);
    for (std::size_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double env = std::exp(-t * 2.2) * std::min(1.0, t * 2000.0);
        mix.add(start + n, level * env * hpL.next(noise.next(), 0.7), left, 0.0, 0.2);
        mix.add(start + n, level * env * hpR.next(noise.next(), 0.7), right, 0.0, 0.2);
    }
}

// ---------------------------------------------------------------- tuned voices

// Deep, round bass: two saws an octave apart through a closing low-pass.
void bass(Mix& mix, double at, double length, double note, double level) {
    const std::size_t start = sampleAt(at);
    const std::size_t frames = sampleAt(length + 0.08);
    Saw a, b;
    LowPass lp;
    const double hz = midiHz(note);
    const Pan centre(0.0);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double gate = t < length ? 1.0 : std::max(0.0, 1.0 - (t - length) / 0.08);
        const double env = std::min(1.0, t * 300.0) * gate * (0.75 + 0.25 * std::exp(-t * 6.0));
        const double cutoff = 220.0 + 900.0 * std::exp(-t * 9.0);
        const double v = lp.next(a.next(hz) + 0.5 * b.next(hz * 2.0), cutoff, 0.9);
        mix.add(start + n, level * env * v, centre);
    }
}

// A pad chord: three slightly detuned saws per note, spread across the stereo
// field, soft attack and release.
void pad(Mix& mix, double at, double length, const std::vector<int>& notes, double level,
         double brightness) {
    const double attack = 0.35, release = 0.9;
    const std::size_t start = sampleAt(at);
    const std::size_t frames = sampleAt(length + release);
    for (std::size_t v = 0; v < notes.size(); ++v) {
        const double hz = midiHz(notes[v]);
        const double detune[3] = {-0.09, 0.0, 0.1};
        const double pans[3] = {-0.7, 0.0, 0.7};
        for (int d = 0; d < 3; ++d) {
            Saw saw;
            // Spread start phases, so the voices do not begin with one click.
            const double spread = 0.37 * static_cast<double>(v * 3 + static_cast<std::size_t>(d));
            saw.phase = spread - std::floor(spread);
            LowPass lp;
            const Pan where(pans[d] * (0.6 + 0.1 * static_cast<double>(v % 2)));
            const double f = hz * std::pow(2.0, detune[d] / 12.0);
            for (std::size_t n = 0; n < frames; ++n) {
                const double t = static_cast<double>(n) / kRate;
                double env = std::min(1.0, t / attack);
                if (t > length) env *= std::max(0.0, 1.0 - (t - length) / release);
                const double cutoff = brightness * (1.0 + 0.15 * std::sin(2.0 * kPi * 0.3 * t));
                const double s = lp.next(saw.next(f), cutoff);
                mix.add(start + n, level * env * s / 3.0, where, 0.0, 0.35);
            }
        }
    }
}

// The lead: a saw and a square-ish partner with delayed vibrato, singing over
// the chords; it feeds the delay and the reverb.
void lead(Mix& mix, double at, double length, double note, double level) {
    const double release = 0.12;
    const std::size_t start = sampleAt(at);
    const std::size_t frames = sampleAt(length + release);
    Saw a, b;
    LowPass lp;
    const double hz = midiHz(note);
    double vibPhase = 0.0;
    const Pan centre(0.0);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        vibPhase += 5.2 / kRate;
        const double vib = 1.0 + 0.004 * std::min(1.0, t / 0.35) * std::sin(2.0 * kPi * vibPhase);
        double env = std::min(1.0, t / 0.02) * (0.8 + 0.2 * std::exp(-t * 4.0));
        if (t > length) env *= std::max(0.0, 1.0 - (t - length) / release);
        const double raw = a.next(hz * vib) * 0.6 + b.next(hz * vib * 1.003) * 0.4;
        const double s = lp.next(raw, 2600.0 + 1800.0 * std::exp(-t * 5.0), 0.8);
        mix.add(start + n, level * env * s, centre, 0.3, 0.25);
    }
}

// A plucked arpeggio note: a quick, bright decay.
void pluck(Mix& mix, double at, double note, double level, double pan) {
    const std::size_t start = sampleAt(at);
    const std::size_t frames = sampleAt(0.5);
    Saw saw;
    LowPass lp;
    const double hz = midiHz(note);
    const Pan where(pan);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double env = std::min(1.0, t * 500.0) * std::exp(-t * 9.0);
        const double s = lp.next(saw.next(hz), 800.0 + 5000.0 * std::exp(-t * 20.0));
        mix.add(start + n, level * env * s, where, 0.2, 0.2);
    }
}

// ---------------------------------------------------------------- the score

struct Chord {
    int bass;                // the root, low
    std::vector<int> voices; // the pad voicing
};

const Chord D{38, {57, 62, 66, 69}};
const Chord A{45, {57, 61, 64, 69}};
const Chord Bm{47, {59, 62, 66, 71}};
const Chord G{43, {59, 62, 67, 71}};
const Chord Fsm{42, {57, 61, 66, 69}};
const Chord Em{40, {59, 64, 67, 71}};
const Chord Dadd9{38, {57, 62, 64, 66, 69, 74}};

// One chord a bar.
std::vector<const Chord*> progression() {
    std::vector<const Chord*> bars;
    auto add = [&](std::initializer_list<const Chord*> chords) { bars.insert(bars.end(), chords); };
    add({&D, &A, &Bm, &G, &G, &A});                     // 0-5: opening
    for (int i = 0; i < 4; ++i) add({&D, &A, &Bm, &G}); // 6-21: the groove
    add({&Em, &A});                                     // 22-23: turn
    add({&G, &A, &Fsm, &Bm, &G, &A, &Fsm, &Bm, &Em, &G, &A});  // 24-34: the tunnel
    add({&D, &A, &Bm, &G, &Em, &A});                    // 35-40: closing
    add({&Dadd9, &Dadd9});                              // 41-42: final chord
    return bars;
}

// A melody note: start and length in eighths from the bar's start, MIDI note.
struct Tone {
    int step;
    int length;
    int note;
};
using Phrase = std::vector<std::vector<Tone>>;  // one list per bar

// Note names of the D major scale around the lead's range.
enum : int {
    D5 = 74, E5 = 76, Fs5 = 78, G5 = 79, A5 = 81, B5 = 83, Cs6 = 85, D6 = 86, E6 = 88, Fs6 = 90,
    A4 = 69, B4 = 71, Cs5 = 73
};

const Phrase kCall = {  // over D A Bm G
    {{0, 2, A5}, {2, 1, Fs5}, {3, 1, A5}, {4, 3, D6}, {7, 1, Cs6}},
    {{0, 2, B5}, {2, 2, A5}, {4, 2, E5}, {6, 2, Cs5}},
    {{0, 2, D6}, {2, 1, Cs6}, {3, 1, B5}, {4, 4, Fs5}},
    {{0, 2, G5}, {2, 2, A5}, {4, 1, B5}, {5, 1, A5}, {6, 1, G5}, {7, 1, E5}},
};
const Phrase kAnswer = {  // over D A Bm G
    {{0, 3, Fs5}, {3, 1, E5}, {4, 2, D5}, {6, 2, A5}},
    {{0, 3, Cs6}, {3, 1, B5}, {4, 4, A5}},
    {{0, 2, B5}, {2, 2, D6}, {4, 2, Cs6}, {6, 2, B5}},
    {{0, 6, A5}},
};
const Phrase kHigh = {  // over G A F#m Bm
    {{0, 1, B5}, {1, 1, D6}, {2, 1, B5}, {3, 1, G5}, {4, 1, B5}, {5, 1, D6}, {6, 1, E6}, {7, 1, D6}},
    {{0, 2, Cs6}, {2, 2, E6}, {4, 2, A5}, {6, 2, Cs6}},
    {{0, 3, Cs6}, {3, 1, A5}, {4, 2, Fs5}, {6, 2, A5}},
    {{0, 4, B5}, {4, 2, D6}, {6, 2, Cs6}},
};
const Phrase kHighAnswer = {  // over G A F#m Bm
    {{0, 2, D6}, {2, 2, E6}, {4, 3, Fs6}, {7, 1, E6}},
    {{0, 2, E6}, {2, 1, Cs6}, {3, 1, A5}, {4, 4, E6}},
    {{0, 2, Fs6}, {2, 2, E6}, {4, 2, Cs6}, {6, 2, A5}},
    {{0, 6, B5}},
};
const Phrase kTurn = {  // over Em G A
    {{0, 2, G5}, {2, 2, B5}, {4, 2, E6}, {6, 2, D6}},
    {{0, 2, D6}, {2, 2, B5}, {4, 4, G5}},
    {{0, 4, A5}, {4, 2, Cs6}, {6, 2, E6}},
};
const Phrase kGrooveTurn = {  // over Em A, leading back to D
    {{0, 3, G5}, {3, 1, Fs5}, {4, 2, E5}, {6, 2, B5}},
    {{0, 4, A5}, {4, 1, B5}, {5, 1, Cs6}, {6, 2, E6}},
};
const Phrase kFarewell = {  // over Em A, then the final chord
    {{0, 3, B5}, {3, 1, A5}, {4, 4, G5}},
    {{0, 4, A5}, {4, 2, Cs6}, {6, 2, E6}},
    {{0, 16, Fs6}},
};

void playPhrase(Mix& mix, int firstBar, const Phrase& phrase, double level) {
    for (std::size_t b = 0; b < phrase.size(); ++b)
        for (const Tone& tone : phrase[b]) {
            const double at = (firstBar + static_cast<int>(b)) * kBar + tone.step * kBeat / 2;
            // Slightly detached, so repeated notes speak.
            lead(mix, at, tone.length * kBeat / 2 - 0.04, tone.note, level);
        }
}

void compose(Mix& mix) {
    Noise kitNoise(0x1234567u), hatNoise(0x89abcdefu), crashNoise(0x2468aceu);
    const std::vector<const Chord*> bars = progression();

    for (int bar = 0; bar < kBars; ++bar) {
        const Chord& chord = *bars[static_cast<std::size_t>(bar)];
        const double t0 = bar * kBar;
        const bool opening = bar < kGrooveBar;
        const bool groove = bar >= kGrooveBar && bar < kTunnelBar;
        const bool tunnel = bar >= kTunnelBar && bar < kClosingBar;
        const bool closing = bar >= kClosingBar && bar < kFinalBar;
        const bool final = bar >= kFinalBar;

        // Pads: every bar; warmer (darker) in the opening and the close.
        if (final) {
            if (bar == kFinalBar) pad(mix, t0, 2 * kBar - 0.6, chord.voices, 0.16, 2600.0);
        } else {
            const double brightness = tunnel ? 4200.0 : groove ? 3200.0 : 2200.0 + 150.0 * (bar % 6);
            pad(mix, t0, kBar, chord.voices, opening ? 0.12 : 0.11, brightness);
        }

        // Bass: from the third bar of the opening; eighths in the groove,
        // driving offbeat eighths in the tunnel.
        if (!final && bar >= 2) {
            for (int e = 0; e < 8; ++e) {
                const double at = t0 + e * kBeat / 2;
                const int note = chord.bass + (e == 6 && !opening ? 12 : 0);
                if (opening || (closing && bar >= kClosingBar + 4)) {
                    if (e % 4 == 0) bass(mix, at, kBeat * 2 - 0.05, note, 0.22);
                } else if (tunnel) {
                    bass(mix, at, kBeat / 2 - 0.06, note + (e % 2 == 1 ? 12 : 0), 0.22);
                } else {
                    bass(mix, at, kBeat / 2 - 0.06, note, 0.24);
                }
            }
        }
        if (final && bar == kFinalBar) bass(mix, t0, 2 * kBar - 1.0, 38, 0.26);

        // Arpeggio: sixteenths over the chord in the opening and the tunnel,
        // a softer echo of it in the close.
        if (opening || tunnel || (closing && bar < kClosingBar + 4)) {
            const std::vector<int>& v = chord.voices;
            const int pattern[8] = {0, 1, 2, 3, 2, 1, 2, 3};
            for (int s = 0; s < 16; ++s) {
                const int note = v[static_cast<std::size_t>(pattern[s % 8]) % v.size()] + 12 * (s >= 8 && tunnel ? 1 : 0);
                const double level = opening ? 0.05 + 0.012 * bar : tunnel ? 0.07 : 0.045;
                pluck(mix, t0 + s * kStep, note, level * (s % 4 == 0 ? 1.0 : 0.7), s % 2 == 0 ? -0.45 : 0.45);
            }
        }

        // Drums. Kick on every beat once the groove is in: the 750 ms pulse.
        for (int beat = 0; beat < 4; ++beat) {
            const double at = t0 + beat * kBeat;
            const bool kickOn = (opening && bar >= 4) || groove || tunnel ||
                                (closing && bar < kFinalBar - 1);
            if (kickOn) kick(mix, at, opening ? 0.5 : closing && bar >= kFinalBar - 3 ? 0.45 : 0.6);
            const bool snareOn = groove || tunnel || (closing && bar < kFinalBar - 2);
            if (snareOn && (beat == 1 || beat == 3)) snare(mix, kitNoise, at, 0.32);
        }
        // Hats: a soft shaker from the start, eighths in the groove and the
        // close, sixteenths in the tunnel, an open hat before each new bar.
        for (int s = 0; s < 16; ++s) {
            const double at = t0 + s * kStep;
            if (final) break;
            if (opening) {
                if (s % 2 == 0) hat(mix, hatNoise, at, (s % 4 == 2 ? 0.05 : 0.03) + 0.006 * bar, 60.0, 0.3);
            } else if (tunnel) {
                hat(mix, hatNoise, at, s % 4 == 2 ? 0.11 : s % 2 == 0 ? 0.07 : 0.05, s == 14 ? 9.0 : 55.0, 0.3);
            } else if (s % 2 == 0) {
                hat(mix, hatNoise, at, s % 4 == 2 ? 0.1 : 0.06, s == 14 ? 9.0 : 50.0, 0.3);
            }
        }
        // A snare roll into the groove and into the tunnel.
        if (bar == kGrooveBar - 1 || bar == kTunnelBar - 1) {
            for (int s = 8; s < 16; ++s) snare(mix, kitNoise, t0 + s * kStep, 0.08 + 0.03 * (s - 8));
        }
        if (bar == kGrooveBar || bar == kTunnelBar || bar == kClosingBar || bar == kFinalBar)
            crash(mix, crashNoise, t0, 0.22);
    }

    // The lead melody.
    playPhrase(mix, 2, kCall, 0.07);                 // a quiet first statement, bars 2-5
    for (int round = 0; round < 2; ++round) {        // bars 6-21
        const int bar = kGrooveBar + round * 8;
        playPhrase(mix, bar, kCall, 0.1);
        playPhrase(mix, bar + 4, kAnswer, 0.1);
    }
    playPhrase(mix, 22, kGrooveTurn, 0.1);           // bars 22-23
    playPhrase(mix, kTunnelBar, kHigh, 0.1);         // bars 24-27
    playPhrase(mix, kTunnelBar + 4, kHighAnswer, 0.1);  // bars 28-31
    playPhrase(mix, kTunnelBar + 8, kTurn, 0.1);     // bars 32-34
    playPhrase(mix, kClosingBar, kAnswer, 0.09);     // bars 35-38
    playPhrase(mix, kClosingBar + 4, kFarewell, 0.09);  // bars 39-42
}

// ---------------------------------------------------------------- effects and master

// Ping-pong delay of a dotted eighth, feeding back between the sides.
void applyDelay(Mix& mix) {
    const std::size_t d = sampleAt(kBeat * 0.75);
    std::vector<double> l(mix.size()), r(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const double inL = mix.delaySend[i] + (i >= d ? 0.45 * r[i - d] : 0.0);
        const double inR = i >= d ? 0.45 * l[i - d] : 0.0;
        l[i] = inL;
        r[i] = inR;
        if (i >= d) {
            mix.left[i] += 0.6 * l[i - d];
            mix.right[i] += 0.6 * r[i - d];
        }
    }
}

// A small Schroeder reverb: parallel damped combs into series all-passes, with
// different lengths per side for width.
void applyReverb(Mix& mix) {
    const int combs[2][4] = {{1557, 1617, 1491, 1422}, {1580, 1640, 1514, 1445}};
    const int allpasses[2][2] = {{556, 441}, {579, 464}};
    const double scale = kRate / 44100.0;
    for (int side = 0; side < 2; ++side) {
        std::vector<double> wet(mix.size());
        for (int c = 0; c < 4; ++c) {
            const std::size_t len = static_cast<std::size_t>(combs[side][c] * scale);
            std::vector<double> buf(len);
            double damp = 0.0;
            std::size_t pos = 0;
            for (std::size_t i = 0; i < mix.size(); ++i) {
                const double out = buf[pos];
                damp = out * 0.6 + damp * 0.4;
                buf[pos] = mix.reverbSend[i] + damp * 0.82;
                wet[i] += out;
                pos = (pos + 1) % len;
            }
        }
        for (int a = 0; a < 2; ++a) {
            const std::size_t len = static_cast<std::size_t>(allpasses[side][a] * scale);
            std::vector<double> buf(len);
            std::size_t pos = 0;
            for (std::size_t i = 0; i < mix.size(); ++i) {
                const double delayed = buf[pos];
                const double out = delayed - wet[i];
                buf[pos] = wet[i] + delayed * 0.5;
                wet[i] = out;
                pos = (pos + 1) % len;
            }
        }
        std::vector<double>& dst = side == 0 ? mix.left : mix.right;
        for (std::size_t i = 0; i < mix.size(); ++i) dst[i] += 0.12 * wet[i];
    }
}

// The master: a fade over the last seconds of the held chord, then a gentle
// saturation and a normalisation that leaves headroom for the encoder.
std::vector<float> master(Mix& mix) {
    const std::size_t fadeStart = sampleAt(kFinalBar * kBar + 3.0);
    const std::size_t end = mix.size();
    for (std::size_t i = fadeStart; i < end; ++i) {
        const double x = static_cast<double>(end - i) / static_cast<double>(end - fadeStart);
        mix.left[i] *= x * x;
        mix.right[i] *= x * x;
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < end; ++i)
        peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
    // Scale so that the loudest moment just touches the saturation's knee.
    const double drive = peak > 0.0 ? 1.1 / peak : 1.0;
    std::vector<float> out(2 * end);
    double outPeak = 0.0;
    for (std::size_t i = 0; i < end; ++i) {
        const double l = std::tanh(mix.left[i] * drive);
        const double r = std::tanh(mix.right[i] * drive);
        out[2 * i] = static_cast<float>(l);
        out[2 * i + 1] = static_cast<float>(r);
        outPeak = std::max({outPeak, std::abs(l), std::abs(r)});
    }
    // Encoding adds small overshoots: aim at about -2 dBFS.
    const float gain = static_cast<float>(0.79 / outPeak);
    for (float& s : out) s *= gain;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "data/music.ogg";
    Mix mix(sampleAt(kSeconds));
    compose(mix);
    applyDelay(mix);
    applyReverb(mix);
    const std::vector<float> pcm = master(mix);
    const std::vector<std::uint8_t> ogg = encodeVorbis(pcm, 2, kRate, 0.35f);
    std::ofstream file(path, std::ios::binary);
    if (!file.write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()))) {
        std::fprintf(stderr, "make_music: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes, %.1f s\n", path.c_str(), ogg.size(), kSeconds);
    return 0;
}
