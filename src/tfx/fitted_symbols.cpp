#include "tfx/fitted_symbols.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tfx/internal/terminal_palette.h"

namespace {

using tfx_detail::kTerminal16;
using tfx_detail::kTerminal16Greys;
using tfx_detail::TerminalRgb;

static_assert(TFX_FittedSymbols::kCellWidth == 8 && TFX_FittedSymbols::kCellHeight == 8,
              "a cell's pixels are one 64-bit mask");

struct Lab {
    float l = 0;
    float a = 0;
    float b = 0;
};

Lab operator+(Lab x, Lab y) { return {x.l + y.l, x.a + y.a, x.b + y.b}; }
Lab operator-(Lab x, Lab y) { return {x.l - y.l, x.a - y.a, x.b - y.b}; }
Lab operator*(Lab x, float k) { return {x.l * k, x.a * k, x.b * k}; }
float norm2(Lab x) { return x.l * x.l + x.a * x.a + x.b * x.b; }

// A shade symbol's flat colour: `share` of the foreground over the background.
struct Shade {
    Lab lab;
    std::uint8_t fg = 0;
    std::uint8_t bg = 0;
    std::uint8_t glyph = 0;  // 0: light shade, 1: medium shade
    bool grey = false;       // both colours neutral
};

struct Tables {
    std::array<float, 256> linear{};  // sRGB byte to linear light
    std::array<Lab, 256> numbered{};  // the 256 numbered colours in Oklab
    std::array<std::array<std::uint8_t, 3>, 256> numberedRgb{};
    std::array<Lab, 16> terminal16{};  // the terminal's 16 colours in Oklab
    // What a shade symbol in 16 colours shows from a distance: a quarter or
    // half of one colour over another.
    std::vector<Shade> shades;
};

float toLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float fromLinear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The cube root of x in [0, 1], to within a few parts in ten million: an
// estimate from the float's bits, then two Newton steps (the library's cube
// root is several times slower, and every pixel takes three). The bits go
// through memcpy: the browser build's library has no std::bit_cast.
float cubeRoot(float x) {
    if (x <= 0.0f) return 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits = bits / 3 + 709921077u;
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof y);
    y -= (y * y * y - x) / (3.0f * y * y);
    y -= (y * y * y - x) / (3.0f * y * y);
    return y;
}

Lab oklabFromLinear(float r, float g, float b) {
    const float l = cubeRoot(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = cubeRoot(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = cubeRoot(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// A colour in Oklab as sRGB bytes, outside the gamut clamped.
std::array<int, 3> srgbFromOklab(Lab c) {
    const float l = c.l + 0.3963377774f * c.a + 0.2158037573f * c.b;
    const float m = c.l - 0.1055613458f * c.a - 0.0638541728f * c.b;
    const float s = c.l - 0.0894841775f * c.a - 1.2914855480f * c.b;
    const float l3 = l * l * l;
    const float m3 = m * m * m;
    const float s3 = s * s * s;
    const float linear[3] = {4.0767416621f * l3 - 3.3077115913f * m3 + 0.2309699292f * s3,
                             -1.2684380046f * l3 + 2.6097574011f * m3 - 0.3413193965f * s3,
                             -0.0041960863f * l3 - 0.7034186147f * m3 + 1.7076147010f * s3};
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(std::lround(fromLinear(linear[i]) * 255.0f));
    return out;
}

bool isTerminalGrey(int index) {
    return std::find(kTerminal16Greys.begin(), kTerminal16Greys.end(), index) != kTerminal16Greys.end();
}

// A colour this close to the grey axis is grey: it is shown in neutral
// colours only. The 16 colours' nearest chromatic ones are strong, so near
// greys are taken as grey there too; the 256 have gentle ones beside their
// greys; in 24-bit only the rounding of a true grey is undone.
constexpr float kNeutral16 = 0.03f;
constexpr float kNeutral256 = 0.008f;
constexpr float kNeutral24 = 0.002f;
constexpr float kFlatLoss = 2.0f;
bool neutral(Lab c, float within) { return c.a * c.a + c.b * c.b < within * within; }

// The levels of the 6x6x6 cube of numbered colours 16-231; 232-255 are greys.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

const Tables& tables() {
    static const Tables t = [] {
        Tables t;
        for (int i = 0; i < 256; ++i) t.linear[i] = toLinear(static_cast<float>(i) / 255.0f);
        for (int i = 16; i < 256; ++i) {
            std::array<std::uint8_t, 3>& rgb = t.numberedRgb[i];
            if (i < 232) {
                const int n = i - 16;
                rgb = {static_cast<std::uint8_t>(kCubeLevels[n / 36]), static_cast<std::uint8_t>(kCubeLevels[n / 6 % 6]),
                       static_cast<std::uint8_t>(kCubeLevels[n % 6])};
            } else {
                const auto grey = static_cast<std::uint8_t>(8 + 10 * (i - 232));
                rgb = {grey, grey, grey};
            }
            t.numbered[i] = oklabFromLinear(t.linear[rgb[0]], t.linear[rgb[1]], t.linear[rgb[2]]);
        }
        for (int i = 0; i < 16; ++i) {
            const TerminalRgb& c = kTerminal16[static_cast<std::size_t>(i)];
            t.terminal16[static_cast<std::size_t>(i)] = oklabFromLinear(t.linear[c.red], t.linear[c.green], t.linear[c.blue]);
        }
        // Terminals draw a shade as a quarter or half fill of the foreground
        // over the background blended in the colour numbers, as glyph edges
        // are: the mix is taken in sRGB.
        constexpr float kShares[2] = {0.25f, 0.5f};
        for (int glyph = 0; glyph < 2; ++glyph) {
            for (int fg = 0; fg < 16; ++fg) {
                for (int bg = 0; bg < 16; ++bg) {
                    if (fg == bg || (glyph == 1 && fg > bg)) continue;
                    const TerminalRgb& f = kTerminal16[static_cast<std::size_t>(fg)];
                    const TerminalRgb& b = kTerminal16[static_cast<std::size_t>(bg)];
                    const float k = kShares[glyph];
                    const auto mix = [&](std::uint8_t x, std::uint8_t y) {
                        return toLinear((k * static_cast<float>(x) + (1 - k) * static_cast<float>(y)) / 255.0f);
                    };
                    Shade shade;
                    shade.lab = oklabFromLinear(mix(f.red, b.red), mix(f.green, b.green), mix(f.blue, b.blue));
                    shade.fg = static_cast<std::uint8_t>(fg);
                    shade.bg = static_cast<std::uint8_t>(bg);
                    shade.glyph = static_cast<std::uint8_t>(glyph);
                    shade.grey = isTerminalGrey(fg) && isTerminalGrey(bg);
                    t.shades.push_back(shade);
                }
            }
        }
        return t;
    }();
    return t;
}

// The two cube levels around a channel value.
std::array<int, 2> cubeNeighbours(int value) {
    int upper = 0;
    while (upper < 5 && kCubeLevels[upper] < value) ++upper;
    return {std::max(upper - 1, 0), upper};
}

// The numbered colour (16-255) closest to `c` in Oklab: among the cube's
// corners around it and the greys around its mean, which always hold the
// nearest.
int nearestNumbered(Lab c) {
    const Tables& t = tables();
    const std::array<int, 3> rgb = srgbFromOklab(c);
    int best = 16;
    float bestDistance = 1e30f;
    const auto consider = [&](int index) {
        const float d = norm2(t.numbered[index] - c);
        if (d < bestDistance) {
            bestDistance = d;
            best = index;
        }
    };
    const bool grey = neutral(c, kNeutral256);
    const auto r = cubeNeighbours(rgb[0]);
    const auto g = cubeNeighbours(rgb[1]);
    const auto b = cubeNeighbours(rgb[2]);
    for (const int ri : r) {
        for (const int gi : g) {
            for (const int bi : b) {
                if (!grey || (ri == gi && gi == bi)) consider(16 + 36 * ri + 6 * gi + bi);
            }
        }
    }
    if (grey) {
        // The cube's own greys around it, which its corners may not reach.
        const auto level = cubeNeighbours(std::clamp(rgb[1], 0, 255));
        for (const int li : level) consider(16 + 43 * li);
    }
    const int mean = std::clamp((rgb[0] + rgb[1] + rgb[2]) / 3, 8, 238);
    const int step = std::clamp((mean - 8) / 10, 0, 23);
    consider(232 + step);
    if (step < 23) consider(233 + step);
    // The sum of channels misses greys next to a saturated colour: a few more.
    if (step > 0) consider(231 + step);
    return best;
}

// A symbol's covered pixels: rows top to bottom, then columns, then quadrants.
struct Symbol {
    char32_t code;
    const char* utf8;
    int cp437;          // its CP437 code; -1 when CP437 has none
    std::uint64_t mask;  // bit y * 8 + x: pixel drawn in the foreground
    bool inverseListed;  // the same split as an earlier symbol, colours swapped
};

constexpr std::uint64_t rowsMask(int top, int bottom) {
    std::uint64_t m = 0;
    for (int y = top; y < bottom; ++y) m |= std::uint64_t{0xFF} << (8 * y);
    return m;
}
constexpr std::uint64_t columnsMask(int left, int right) {
    std::uint64_t m = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = left; x < right; ++x) m |= std::uint64_t{1} << (8 * y + x);
    }
    return m;
}
// Quadrants: bit 0 upper left, 1 upper right, 2 lower left, 3 lower right.
constexpr std::uint64_t quadrantsMask(int quadrants) {
    std::uint64_t m = 0;
    if (quadrants & 1) m |= rowsMask(0, 4) & columnsMask(0, 4);
    if (quadrants & 2) m |= rowsMask(0, 4) & columnsMask(4, 8);
    if (quadrants & 4) m |= rowsMask(4, 8) & columnsMask(0, 4);
    if (quadrants & 8) m |= rowsMask(4, 8) & columnsMask(4, 8);
    return m;
}

constexpr Symbol kSymbols[] = {
    {U' ', " ", 32, 0, false},
    {U'\u2580', "\u2580", 223, rowsMask(0, 4), false},      // upper half
    {U'\u258C', "\u258C", 221, columnsMask(0, 4), false},   // left half
    {U'\u2584', "\u2584", 220, rowsMask(4, 8), true},       // lower half
    {U'\u2590', "\u2590", 222, columnsMask(4, 8), true},    // right half
    {U'\u2598', "\u2598", -1, quadrantsMask(1), false},
    {U'\u259D', "\u259D", -1, quadrantsMask(2), false},
    {U'\u2596', "\u2596", -1, quadrantsMask(4), false},
    {U'\u2597', "\u2597", -1, quadrantsMask(8), false},
    {U'\u259A', "\u259A", -1, quadrantsMask(1 | 8), false},
    {U'\u259F', "\u259F", -1, quadrantsMask(2 | 4 | 8), true},
    {U'\u2599', "\u2599", -1, quadrantsMask(1 | 4 | 8), true},
    {U'\u259C', "\u259C", -1, quadrantsMask(1 | 2 | 8), true},
    {U'\u259B', "\u259B", -1, quadrantsMask(1 | 2 | 4), true},
    {U'\u259E', "\u259E", -1, quadrantsMask(2 | 4), true},
    {U'\u2581', "\u2581", -1, rowsMask(7, 8), false},  // lower eighths
    {U'\u2582', "\u2582", -1, rowsMask(6, 8), false},
    {U'\u2583', "\u2583", -1, rowsMask(5, 8), false},
    {U'\u2585', "\u2585", -1, rowsMask(3, 8), false},
    {U'\u2586', "\u2586", -1, rowsMask(2, 8), false},
    {U'\u2587', "\u2587", -1, rowsMask(1, 8), false},
    {U'\u2594', "\u2594", -1, rowsMask(0, 1), true},   // upper eighth
    {U'\u258F', "\u258F", -1, columnsMask(0, 1), false},  // left eighths
    {U'\u258E', "\u258E", -1, columnsMask(0, 2), false},
    {U'\u258D', "\u258D", -1, columnsMask(0, 3), false},
    {U'\u258B', "\u258B", -1, columnsMask(0, 5), false},
    {U'\u258A', "\u258A", -1, columnsMask(0, 6), false},
    {U'\u2589', "\u2589", -1, columnsMask(0, 7), false},
    {U'\u2595', "\u2595", -1, columnsMask(7, 8), true},   // right eighth
};

// The shades of the 16 colours: a quarter and a half of the foreground.
constexpr Symbol kShades[2] = {{U'\u2591', "\u2591", 176, 0, false}, {U'\u2592', "\u2592", 177, 0, false}};

// The symbols a set has: all in Unicode, the half blocks in CP437, flat
// colour alone in the space set (an ASCII terminal's look-alikes are
// letters, not shapes).
bool available(const Symbol& s, SymbolSet symbols) {
    if (symbols == SymbolSet::Unicode) return true;
    if (symbols == SymbolSet::Cp437) return s.cp437 >= 0;
    return s.cp437 == 32;
}

struct CellPixels {
    std::array<Lab, 64> lab;
    Lab total;
    float squares = 0;  // sum of squared lengths
};

// A colour for the terminal, and where it lies in Oklab.
struct Chosen {
    TermColour colour;
    Lab lab;
};

// The nearest of the terminal's 16 colours but `excluded` (-1: none); a
// grey only among the neutral ones.
Chosen nearest16(Lab c, int excluded) {
    const Tables& t = tables();
    const bool grey = neutral(c, kNeutral16);
    int best = -1;
    float bestDistance = 1e30f;
    for (int i = 0; i < 16; ++i) {
        if (i == excluded || (grey && !isTerminalGrey(i))) continue;
        const float d = norm2(t.terminal16[static_cast<std::size_t>(i)] - c);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return {numberedColour(best), t.terminal16[static_cast<std::size_t>(best)]};
}

Chosen quantise(Lab c, SymbolColours depth) {
    if (depth == SymbolColours::Sixteen) return nearest16(c, -1);
    if (depth == SymbolColours::Indexed256) {
        const int n = nearestNumbered(c);
        return {numberedColour(n), tables().numbered[static_cast<std::size_t>(n)]};
    }
    std::array<int, 3> rgb = srgbFromOklab(c);
    if (neutral(c, kNeutral24)) rgb[0] = rgb[2] = rgb[1];
    return {rgbColour(rgb[0], rgb[1], rgb[2]), c};
}

Lab maskSum(const CellPixels& p, std::uint64_t mask) {
    Lab sum;
    while (mask != 0) {
        const int i = std::countr_zero(mask);
        sum = sum + p.lab[static_cast<std::size_t>(i)];
        mask &= mask - 1;
    }
    return sum;
}

// The best split of an opaque cell: the symbol and the two colours whose
// squared distance to the pixels is least once the colours are the
// terminal's.
SymbolCell fitOpaque(const CellPixels& p, SymbolColours depth, SymbolSet symbols) {
    float bestError = 1e30f;
    SymbolCell best;
    best.symbol = 0;
    // In 16 colours a flat cell (one colour, or a shade) often comes closest
    // on average while a stroke or an edge inside it is lost: the shape it
    // drops costs more than its squared distance, so that text and thin
    // lines keep their contrast.
    const Lab mean = p.total * (1.0f / 64.0f);
    const float cellSpread = p.squares - 64.0f * norm2(mean);
    const float flatCost = depth == SymbolColours::Sixteen ? (kFlatLoss - 1.0f) * cellSpread : 0.0f;
    for (const Symbol& s : kSymbols) {
        if (s.inverseListed || !available(s, symbols)) continue;
        const int inside = std::popcount(s.mask);
        const Lab fgSum = maskSum(p, s.mask);
        const Lab bgSum = p.total - fgSum;
        const Lab fgMean = inside > 0 ? fgSum * (1.0f / static_cast<float>(inside)) : Lab{};
        const Lab bgMean = inside < 64 ? bgSum * (1.0f / static_cast<float>(64 - inside)) : Lab{};
        // Around each part's own mean, then the distance of that mean from the
        // colour the terminal shows instead.
        const float spread = p.squares - static_cast<float>(inside) * norm2(fgMean) -
                             static_cast<float>(64 - inside) * norm2(bgMean);
        if (spread >= bestError) continue;
        Chosen fg = quantise(fgMean, depth);
        Chosen bg = quantise(bgMean, depth);
        const auto cost = [&](const Chosen& f, const Chosen& b) {
            return spread + static_cast<float>(inside) * norm2(fgMean - f.lab) +
                   static_cast<float>(64 - inside) * norm2(bgMean - b.lab);
        };
        float error = cost(fg, bg);
        if (flatCost > 0 && (inside == 0 || fg.colour == bg.colour)) {
            error += flatCost;
            if (inside > 0 && inside < 64) {
                // Both parts nearest the same colour: the next nearest for
                // one of them keeps the split visible.
                const int shared = static_cast<int>(fg.colour & 0xFF);
                const Chosen otherFg = nearest16(fgMean, shared);
                const Chosen otherBg = nearest16(bgMean, shared);
                const float withFg = cost(otherFg, bg);
                const float withBg = cost(fg, otherBg);
                if (std::min(withFg, withBg) < error) {
                    error = std::min(withFg, withBg);
                    if (withFg <= withBg) {
                        fg = otherFg;
                    } else {
                        bg = otherBg;
                    }
                }
            }
        }
        if (error < bestError) {
            bestError = error;
            best.bg = bg.colour;
            if (inside == 0 || fg.colour == bg.colour) {
                best.symbol = U' ';
                best.fg = kTerminalColour;
            } else {
                best.symbol = s.code;
                best.fg = fg.colour;
            }
        }
    }
    if (depth == SymbolColours::Sixteen && symbols != SymbolSet::Space) {
        // 16 colours alone band: a shade's mix of two of them may come
        // closer to a flat cell than any one colour.
        const bool grey = neutral(mean, kNeutral16);
        const Shade* closest = nullptr;
        float closestDistance = 1e30f;
        for (const Shade& shade : tables().shades) {
            if (grey && !shade.grey) continue;
            const float d = norm2(shade.lab - mean);
            if (d < closestDistance) {
                closestDistance = d;
                closest = &shade;
            }
        }
        if (closest != nullptr && cellSpread + flatCost + 64.0f * closestDistance < bestError) {
            best.symbol = kShades[closest->glyph].code;
            best.fg = numberedColour(closest->fg);
            best.bg = numberedColour(closest->bg);
        }
    }
    if (best.symbol == 0) best.symbol = U' ';
    return best;
}

// A cell partly clear: the symbol whose foreground covers the opaque pixels
// best, on the terminal's own background; or the cell as if opaque, when
// that costs less.
SymbolCell fitPartlyClear(const CellPixels& p, std::uint64_t clear, SymbolColours depth, SymbolSet symbols) {
    // What showing a clear pixel in colour, or an opaque one as the
    // terminal's background, costs against a colour's squared distance.
    constexpr float kMismatch = 0.08f;
    const std::uint64_t opaque = ~clear;
    SymbolCell best = fitOpaque(p, depth, symbols);
    float bestError = kMismatch * static_cast<float>(std::popcount(clear));
    {
        // The opaque fit's own error on the opaque pixels is not tracked;
        // judged by the clear pixels it covers, it wins only when few are.
        const Lab mean = maskSum(p, opaque) * (1.0f / static_cast<float>(std::popcount(opaque)));
        float spread = 0;
        for (std::uint64_t m = opaque; m != 0; m &= m - 1) spread += norm2(p.lab[static_cast<std::size_t>(std::countr_zero(m))] - mean);
        bestError += spread;
    }
    for (const Symbol& s : kSymbols) {
        if (s.mask == 0 || !available(s, symbols)) continue;
        const std::uint64_t shown = s.mask & opaque;
        const int mismatched = std::popcount(s.mask & clear) + std::popcount(~s.mask & opaque);
        const int count = std::popcount(shown);
        if (count == 0) continue;
        const Lab mean = maskSum(p, shown) * (1.0f / static_cast<float>(count));
        float error = kMismatch * static_cast<float>(mismatched);
        for (std::uint64_t m = shown; m != 0; m &= m - 1) error += norm2(p.lab[static_cast<std::size_t>(std::countr_zero(m))] - mean);
        if (error < bestError) {
            bestError = error;
            best.symbol = s.code;
            best.fg = quantise(mean, depth).colour;
            best.bg = kTerminalColour;
        }
    }
    return best;
}

}  // namespace

void TFX_FittedSymbols::init() { tables(); }

void TFX_FittedSymbols::convert8x8(const Pixel* source, const SourceRect& rect, int stride, const std::uint8_t* alpha,
                                   int destColumn, int destRow, const TFX_SymbolCanvas& canvas) const {
    const Tables& t = tables();
    const int columns = (rect.right - rect.left) / kCellWidth;
    const int rows = (rect.bottom - rect.top) / kCellHeight;
    CellPixels p;
    for (int row = 0; row < rows; ++row) {
        SymbolCell* out = canvas.cells + static_cast<std::ptrdiff_t>(destRow + row) * canvas.stride + destColumn;
        for (int column = 0; column < columns; ++column) {
            std::uint64_t clear = 0;
            p.total = {};
            p.squares = 0;
            for (int y = 0; y < kCellHeight; ++y) {
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(rect.top + row * kCellHeight + y) * stride +
                                          rect.left + column * kCellWidth;
                for (int x = 0; x < kCellWidth; ++x) {
                    const Pixel pixel = source[at + x];
                    const Lab lab = oklabFromLinear(t.linear[pixel & 0xFF], t.linear[pixel >> 8 & 0xFF],
                                                    t.linear[pixel >> 16 & 0xFF]);
                    p.lab[static_cast<std::size_t>(y * 8 + x)] = lab;
                    p.total = p.total + lab;
                    p.squares += norm2(lab);
                    if (alpha != nullptr && alpha[at + x] < 128) clear |= std::uint64_t{1} << (y * 8 + x);
                }
            }
            SymbolCell& cell = out[column];
            if (clear == ~std::uint64_t{0}) {
                cell = SymbolCell{};
            } else if (clear != 0) {
                cell = fitPartlyClear(p, clear, colours_, symbols_);
            } else {
                cell = fitOpaque(p, colours_, symbols_);
            }
        }
    }
}

namespace {

const Symbol* symbolOf(char32_t code) {
    for (const Symbol& s : kSymbols) {
        if (s.code == code) return &s;
    }
    for (const Symbol& s : kShades) {
        if (s.code == code) return &s;
    }
    return nullptr;
}

}  // namespace

const char* TFX_FittedSymbols::utf8(char32_t symbol) {
    const Symbol* s = symbolOf(symbol);
    return s != nullptr ? s->utf8 : " ";
}

int TFX_FittedSymbols::cp437(char32_t symbol) {
    const Symbol* s = symbolOf(symbol);
    return s != nullptr ? s->cp437 : -1;
}
