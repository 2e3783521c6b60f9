/*
 * Turns a Picture, whose Pixel holds red, green and blue in its low three bytes premultiplied by
 * an optional alpha plane, into terminal output. For PNG the colour is divided back out of alpha,
 * libpng's simplified writer encodes it, and the base64 result goes out in an APC graphics
 * sequence of 4096-character pieces or an OSC 1337 inline-file sequence. For sixel, drawn pixels
 * are first mapped to at most 256 registers, exactly when few colours occur and by median cut with
 * Floyd-Steinberg dithering otherwise, then written in six-row bands.
 */
#include "tfxconv/pixel_output.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace tfxconv {

namespace {

// Channel c sits at bits 8c to 8c + 7: 0 red, 1 green, 2 blue.
int channel(Pixel p, int c) { return static_cast<int>(p >> (8 * c) & 0xFF); }

// Without an alpha plane every pixel counts as drawn; with one, alpha of 128 and up counts as
// drawn.
bool opaqueAt(const Picture& picture, std::size_t i) { return picture.alpha.empty() || picture.alpha[i] >= 128; }

}  // namespace

// Divides colour back out by alpha, rounding and capping at 255: 64 under alpha 128 becomes (64 *
// 255 + 64) / 128 = 128, and fully clear pixels get 0.
std::vector<std::uint8_t> straightRgba(const Picture& picture) {
    const std::size_t count = picture.pixels.size();
    std::vector<std::uint8_t> rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned a = picture.alpha.empty() ? 255 : picture.alpha[i];
        for (int c = 0; c < 3; ++c) {
            const unsigned value = static_cast<unsigned>(channel(picture.pixels[i], c));
            rgba[4 * i + static_cast<std::size_t>(c)] =
                a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (value * 255 + a / 2) / a));
        }
        rgba[4 * i + 3] = static_cast<std::uint8_t>(a);
    }
    return rgba;
}

// Composites over a solid background in place, each premultiplied channel gaining the background's
// uncovered share: at alpha 128, 100 over 200 gains (200 * 127 + 127) / 255 = 100, giving 200.
// Opaque pixels are skipped and the alpha plane is left as it is.
void layOver(Picture& picture, Pixel background) {
    for (std::size_t i = 0; i < picture.alpha.size(); ++i) {
        const unsigned clear = 255u - picture.alpha[i];
        if (clear == 0) continue;
        Pixel out = 0;
        for (int c = 0; c < 3; ++c) {
            const unsigned under = static_cast<unsigned>(channel(background, c));
            const unsigned mixed = std::min(255u, static_cast<unsigned>(channel(picture.pixels[i], c)) +
                                                      (under * clear + 127) / 255);
            out |= static_cast<Pixel>(mixed) << (8 * c);
        }
        picture.pixels[i] = out;
    }
}

// Returns the PNG file bytes, or an empty string when libpng fails; both escape encoders below
// treat empty as failure.
std::string encodePng(const Picture& picture) {
    std::vector<std::uint8_t> samples;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    // Written once and read at once by the terminal: speed over size.
    image.flags = PNG_IMAGE_FLAG_FAST;
    if (picture.alpha.empty()) {
        image.format = PNG_FORMAT_RGB;
        samples.resize(picture.pixels.size() * 3);
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                samples[3 * i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(channel(picture.pixels[i], c));
            }
        }
    } else {
        image.format = PNG_FORMAT_RGBA;
        samples = straightRgba(picture);
    }
    png_alloc_size_t size = 0;
    // Given no buffer, the first call only reports the size needed; a row stride of 0 means
    // tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr)) return {};
    std::string png(size, '\0');
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, samples.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

// Base64 with padding: each 3 bytes become 4 digits, and a tail of 1 or 2 bytes becomes 2 or 3
// digits filled out to 4 with '='.
std::string base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                static_cast<std::uint8_t>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kDigits[v >> k & 63];
    }
    // A lone 0x4D gives digits 19 and 16, 'T' and 'Q', then '=='.
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t v =
            static_cast<std::uint8_t>(bytes[i]) << 16 | (two ? static_cast<std::uint8_t>(bytes[i + 1]) << 8 : 0);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += two ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// --- Sixel. ---

namespace {

using Rgb = std::array<int, 3>;

// A sixel colour register holds percentages: the palette is kept in what the
// terminal will show, so that dithering spreads the real error.
int percent(int value) { return (value * 100 + 127) / 255; }
// Percent and back gives the shade a register will show: 128 gives 50, which returns as 128, and
// 255 stays 255.
int fromPercent(int p) { return (p * 255 + 50) / 100; }

// Colours on a 5-bit grid a side, counted, for the median cut.
struct Bin {
    // The cell on the 32-step grid; the sums keep full 8-bit totals, so palette colours are true
    // means rather than cell corners.
    std::array<std::uint8_t, 3> at;
    std::uint32_t count = 0;
    std::array<std::uint64_t, 3> sum{};
};

struct Box {
    // A box is the run [begin, end) of the bins vector, its pixel count, and its widest channel
    // with that spread.
    std::size_t begin;
    std::size_t end;
    std::uint64_t count;
    int axis;
    int range;
};

// Ties in spread keep the earlier channel, as only a strictly larger spread replaces it; a single
// bin has spread 0.
Box measure(const std::vector<Bin>& bins, std::size_t begin, std::size_t end) {
    Box box{begin, end, 0, 0, 0};
    std::array<int, 3> low{255, 255, 255};
    std::array<int, 3> high{0, 0, 0};
    for (std::size_t i = begin; i < end; ++i) {
        box.count += bins[i].count;
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min<int>(low[c], bins[i].at[c]);
            high[c] = std::max<int>(high[c], bins[i].at[c]);
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (high[c] - low[c] > box.range) {
            box.range = high[c] - low[c];
            box.axis = c;
        }
    }
    return box;
}

// Up to `limit` colours by median cut: the box most worth splitting (most
// pixels times widest side) is cut at its pixels' median on that side.
std::vector<Rgb> medianCut(const Picture& picture, std::size_t limit) {
    std::vector<Bin> grid(32768);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        if (!opaqueAt(picture, i)) continue;
        const Pixel p = picture.pixels[i];
        // The key packs the top five bits of each channel as red << 10 | green << 5 | blue, so
        // 32768 cells cover every colour.
        const std::size_t key = static_cast<std::size_t>(channel(p, 0) >> 3) << 10 |
                                static_cast<std::size_t>(channel(p, 1) >> 3) << 5 |
                                static_cast<std::size_t>(channel(p, 2) >> 3);
        Bin& bin = grid[key];
        bin.count += 1;
        for (int c = 0; c < 3; ++c) bin.sum[c] += static_cast<std::uint64_t>(channel(p, c));
    }
    std::vector<Bin> bins;
    for (std::size_t key = 0; key < grid.size(); ++key) {
        if (grid[key].count == 0) continue;
        Bin bin = grid[key];
        bin.at = {static_cast<std::uint8_t>(key >> 10), static_cast<std::uint8_t>(key >> 5 & 31),
                  static_cast<std::uint8_t>(key & 31)};
        bins.push_back(bin);
    }
    std::vector<Box> boxes;
    // With no drawn pixels there are no bins, and the palette comes back empty.
    if (!bins.empty()) boxes.push_back(measure(bins, 0, bins.size()));
    while (boxes.size() < limit) {
        auto best = boxes.end();
        std::uint64_t bestScore = 0;
        for (auto b = boxes.begin(); b != boxes.end(); ++b) {
            const std::uint64_t score = b->count * static_cast<std::uint64_t>(b->range);
            // Only boxes of two or more bins can split; distinct bins differ on some channel, so
            // such a box scores above 0.
            if (b->end - b->begin > 1 && score > bestScore) {
                bestScore = score;
                best = b;
            }
        }
        if (best == boxes.end()) break;
        // Copied because push_back below may reallocate and invalidate `best`, which is also why
        // *best is written before it.
        const Box box = *best;
        const int axis = box.axis;
        std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.begin), bins.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [axis](const Bin& a, const Bin& b) { return a.at[axis] < b.at[axis]; });
        std::uint64_t seen = 0;
        std::size_t cut = box.begin + 1;
        // The cut falls after the first bin reaching half the pixels, but never past end - 1, so
        // both halves keep a bin: counts 5, 1, 1, 1 cut after the first.
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += bins[i].count;
            cut = i + 1;
            if (seen * 2 >= box.count) break;
        }
        *best = measure(bins, box.begin, cut);
        boxes.push_back(measure(bins, cut, box.end));
    }
    std::vector<Rgb> palette;
    for (const Box& box : boxes) {
        std::array<std::uint64_t, 3> sum{};
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c) sum[c] += bins[i].sum[c];
        }
        Rgb colour;
        // A pixel-weighted rounded mean; box.count is never 0, since only non-empty bins exist.
        for (int c = 0; c < 3; ++c) colour[c] = static_cast<int>((sum[c] + box.count / 2) / box.count);
        palette.push_back(colour);
    }
    return palette;
}

// The register of each pixel (-1: left undrawn) and the registers' colours.
struct Indexed {
    std::vector<Rgb> palette;
    std::vector<int> index;
};

Indexed quantise(const Picture& picture) {
    Indexed out;
    out.index.assign(picture.pixels.size(), -1);
    // Few colours (drawings, icons) are kept as they are.
    std::unordered_map<Pixel, int> exact;
    // Counting stops at 257 distinct drawn colours, enough to rule out the exact path.
    for (std::size_t i = 0; i < picture.pixels.size() && exact.size() <= 256; ++i) {
        if (opaqueAt(picture, i)) exact.emplace(picture.pixels[i], 0);
    }
    if (exact.size() <= 256) {
        // Registers follow the map's iteration order, and each colour is rounded through percent
        // so the palette holds what the terminal will show.
        for (auto& [colour, number] : exact) {
            number = static_cast<int>(out.palette.size());
            out.palette.push_back({fromPercent(percent(channel(colour, 0))), fromPercent(percent(channel(colour, 1))),
                                   fromPercent(percent(channel(colour, 2)))});
        }
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            if (opaqueAt(picture, i)) out.index[i] = exact[picture.pixels[i]];
        }
        return out;
    }
    out.palette = medianCut(picture, 256);
    for (Rgb& colour : out.palette) {
        for (int& c : colour) c = fromPercent(percent(c));
    }
    // Nearest register of each colour on a 6-bit grid, found when first met.
    std::vector<std::int16_t> nearest(std::size_t{1} << 18, -1);
    const auto lookup = [&](const Rgb& want) {
        const std::size_t key = static_cast<std::size_t>(want[0] >> 2) << 12 |
                                static_cast<std::size_t>(want[1] >> 2) << 6 | static_cast<std::size_t>(want[2] >> 2);
        if (nearest[key] < 0) {
            int best = 0;
            int bestDistance = 1 << 30;
            for (std::size_t k = 0; k < out.palette.size(); ++k) {
                int distance = 0;
                static constexpr int kWeight[3] = {2, 4, 3};
                for (int c = 0; c < 3; ++c) {
                    // Distance is taken from the centre of the 4-wide cell, so one cached answer
                    // serves the whole cell; green weighs most, then blue, then red.
                    const int d = ((want[c] & ~3) + 2) - out.palette[k][c];
                    distance += kWeight[c] * d * d;
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = static_cast<int>(k);
                }
            }
            nearest[key] = static_cast<std::int16_t>(best);
        }
        return nearest[key];
    };
    // Floyd-Steinberg: each pixel's error passed on in sixteenths.
    const int width = picture.width;
    // Error rows are padded by one slot each side: pixel x uses slot x + 1, its right neighbour x
    // + 2, below-left x.
    std::vector<Rgb> here(static_cast<std::size_t>(width) + 2, Rgb{});
    std::vector<Rgb> below(here.size(), Rgb{});
    for (int y = 0; y < picture.height; ++y) {
        std::swap(here, below);
        std::fill(below.begin(), below.end(), Rgb{});
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            // Undrawn pixels neither take nor pass on error; whatever had reached their slot is
            // dropped.
            if (!opaqueAt(picture, i)) continue;
            Rgb want;
            for (int c = 0; c < 3; ++c) {
                // Error is summed in sixteenths and divided here: 7 right, 3 below-left, 5 below,
                // 1 below-right, so an error of +16 sends 112, or 7, to the right.
                want[c] = std::clamp(channel(picture.pixels[i], c) + here[x + 1][c] / 16, 0, 255);
            }
            const int k = lookup(want);
            out.index[i] = k;
            for (int c = 0; c < 3; ++c) {
                const int error = want[c] - out.palette[static_cast<std::size_t>(k)][c];
                here[x + 2][c] += error * 7;
                below[x][c] += error * 3;
                below[x + 1][c] += error * 5;
                below[x + 2][c] += error;
            }
        }
    }
    return out;
}

// `count` sixels of `value` (63 + the six bits, top row the lowest bit).
void emitRun(std::string& out, char value, int count) {
    // From four repeats on, the '!' form is shorter than writing them out.
    if (count > 3) {
        out += '!';
        out += std::to_string(count);
        out += value;
    } else {
        out.append(static_cast<std::size_t>(count), value);
    }
}

}  // namespace

std::string encodeSixel(const Picture& picture) {
    const Indexed indexed = quantise(picture);
    const int width = picture.width;
    const std::size_t colours = indexed.palette.size();
    // DCS parameters 0;1;0 leave pixels without set bits unpainted; the raster line gives a 1:1
    // aspect and the size, then each register is defined in RGB percentages (colour space 2).
    std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(picture.height);
    for (std::size_t k = 0; k < colours; ++k) {
        out += '#';
        out += std::to_string(k);
        out += ";2";
        for (int c = 0; c < 3; ++c) {
            out += ';';
            out += std::to_string(percent(indexed.palette[k][c]));
        }
    }
    // A band is six rows: for each register it uses, the bits of its pixels
    // over the part of the band it spans.
    std::vector<std::uint8_t> bits(colours * static_cast<std::size_t>(width), 0);
    // Per register, the first and last column used in the current band; last of -1 marks a
    // register not yet met in it.
    std::vector<int> first(colours, width);
    std::vector<int> last(colours, -1);
    std::vector<int> used;
    for (int top = 0; top < picture.height; top += 6) {
        used.clear();
        for (int k = 0; k < 6 && top + k < picture.height; ++k) {
            const int* row = &indexed.index[static_cast<std::size_t>(top + k) * width];
            for (int x = 0; x < width; ++x) {
                const int c = row[x];
                if (c < 0) continue;
                const std::size_t at = static_cast<std::size_t>(c);
                if (last[at] < 0) used.push_back(c);
                // Row k of the band sets bit k, so the top row is the lowest bit.
                bits[at * width + x] |= static_cast<std::uint8_t>(1 << k);
                first[at] = std::min(first[at], x);
                last[at] = std::max(last[at], x);
            }
        }
        for (std::size_t u = 0; u < used.size(); ++u) {
            const std::size_t c = static_cast<std::size_t>(used[u]);
            // '$' returns to the band's left edge, so the next register paints over the same six
            // rows.
            if (u > 0) out += '$';
            out += '#';
            out += std::to_string(c);
            // '?' is a sixel with no bits, used to skip to the register's first column.
            if (first[c] > 0) emitRun(out, '?', first[c]);
            std::uint8_t* line = &bits[c * width];
            char run = 0;
            int length = 0;
            for (int x = first[c]; x <= last[c]; ++x) {
                const char value = static_cast<char>(63 + line[x]);
                // Bits are cleared as written and first and last reset below, so the buffers are
                // empty for the next band without a full clear.
                line[x] = 0;
                // run starts at 0, which no sixel character equals, so the first column always
                // opens a run.
                if (value == run) {
                    ++length;
                    continue;
                }
                if (length > 0) emitRun(out, run, length);
                run = value;
                length = 1;
            }
            emitRun(out, run, length);
            first[c] = width;
            last[c] = -1;
        }
        out += '-';
    }
    out += "\x1b\\";
    return out;
}

// The first piece carries the control keys (transmit and display, format 100 for PNG, q=2, size in
// cells), and each piece's m says whether more follow: 10000 characters go as 4096, 4096 and 1808,
// only the last with m=0.
std::string encodeKitty(const Picture& picture, int columns, int rows) {
    const std::string png = encodePng(picture);
    if (png.empty()) return {};
    const std::string data = base64(png);
    constexpr std::size_t kPiece = 4096;
    std::string out;
    // The at == 0 test makes at least one piece go out; append stops the last piece at the end of
    // the data.
    for (std::size_t at = 0; at == 0 || at < data.size(); at += kPiece) {
        const bool more = at + kPiece < data.size();
        out += "\x1b_G";
        if (at == 0) {
            out += "a=T,f=100,q=2,c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",";
        }
        out += more ? "m=1;" : "m=0;";
        out.append(data, at, kPiece);
        out += "\x1b\\";
    }
    return out;
}

// Sends the PNG whole in an OSC 1337 inline-file sequence ended by BEL, stretched to columns by
// rows; size is the PNG's byte count before base64.
std::string encodeIterm(const Picture& picture, int columns, int rows) {
    const std::string png = encodePng(picture);
    if (png.empty()) return {};
    return "\x1b]1337;File=inline=1;size=" + std::to_string(png.size()) + ";width=" + std::to_string(columns) +
           ";height=" + std::to_string(rows) + ";preserveAspectRatio=0:" + base64(png) + "\a";
}

}  // namespace tfxconv
