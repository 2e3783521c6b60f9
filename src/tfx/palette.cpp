/*
 * Finds the palette entry nearest to a colour by squared RGB distance, optionally skipping one
 * entry, and averages 2x2 pixels. nearestColour goes through tfx_detail::nearestEntry, while
 * nearestColourExcept uses the plain linear search below.
 */
#include "tfx/palette.h"

#include "tfx/internal/palette_search.h"

namespace {

// Strict < keeps the lower index on ties; if no distance falls below 0xFFFFFF, which far-out
// signed components can cause, the result stays 0.
int search(int red, int green, int blue, int excluded) {
    int best = 0xFFFFFF;
    int result = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == excluded) continue;
        const PaletteEntry& entry = TFX_Palette[static_cast<std::size_t>(i)];
        const int dr = entry.red - red;
        const int dg = entry.green - green;
        const int db = entry.blue - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

}  // namespace

int nearestColour(Pixel pixel) {
    // The same answer as the search over all 16 entries (tfx_detail explains why).
    return tfx_detail::nearestEntry(static_cast<int>(pixel & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                                    static_cast<int>((pixel >> 16) & 0xFF));
}

int nearestColourExcept(int blue, int green, int red, int excluded) { return search(red, green, blue, excluded); }

Pixel quadAverage(Pixel a, Pixel b, Pixel c, Pixel d) {
    // Masking leaves each channel at most 252, so the four-way sum (at most 1008) spills only into
    // the next channel's cleared low bits; for example, four reds of 255 give 1008 >> 2 = 252.
    constexpr Pixel mask = 0xFCFCFC;
    return ((a & mask) + (b & mask) + (c & mask) + (d & mask)) >> 2;
}
