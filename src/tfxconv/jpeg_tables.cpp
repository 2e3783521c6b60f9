#include "tfxconv/jpeg_tables.h"

#include <array>

namespace tfxconv {

namespace {

constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSof0 = 0xC0;  // baseline
constexpr int kSof1 = 0xC1;  // extended sequential, Huffman
constexpr int kSof2 = 0xC2;  // progressive, Huffman
constexpr int kDht = 0xC4;
constexpr int kSos = 0xDA;

bool isRestart(int marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The marker after the entropy-coded data that follows a scan header:
// stuffed zero bytes, restart markers and fill bytes belong to the data.
int markerAfterScanData(std::FILE* file) {
    int c = std::fgetc(file);
    while (c != EOF) {
        if (c != 0xFF) {
            c = std::fgetc(file);
            continue;
        }
        c = std::fgetc(file);
        while (c == 0xFF) c = std::fgetc(file);
        if (c != 0 && c != EOF && !isRestart(c)) return c;
    }
    return EOF;
}

bool check(std::FILE* file) {
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != kSoi) return false;
    // defined[class][id]: class 0 holds DC tables, class 1 AC tables.
    std::array<std::array<bool, 4>, 2> defined{};
    bool progressive = false;
    int marker = EOF;
    for (;;) {
        if (marker == EOF) {
            int c = std::fgetc(file);
            if (c != 0xFF) return false;  // not where a marker belongs: the reader's to judge
            while (c == 0xFF) c = std::fgetc(file);
            marker = c;
        }
        if (marker == EOF || marker == kEoi) return false;
        if (marker == kSoi || isRestart(marker) || marker == 0x01) {
            marker = EOF;  // no length follows these
            continue;
        }
        const int high = std::fgetc(file);
        const int low = std::fgetc(file);
        if (high == EOF || low == EOF) return false;
        long length = (high << 8 | low) - 2;
        if (length < 0) return false;
        if (marker == kSof0 || marker == kSof1 || marker == kSof2) progressive = marker == kSof2;
        if (marker == kDht) {
            while (length >= 17) {
                const int classAndId = std::fgetc(file);
                if (classAndId == EOF) return false;
                long count = 0;
                for (int i = 0; i < 16; ++i) {
                    const int n = std::fgetc(file);
                    if (n == EOF) return false;
                    count += n;
                }
                length -= 17;
                const int tableClass = classAndId >> 4;
                const int id = classAndId & 15;
                if (tableClass > 1 || id > 3 || count > 256 || count > length) return false;
                defined[static_cast<std::size_t>(tableClass)][static_cast<std::size_t>(id)] = true;
                if (std::fseek(file, count, SEEK_CUR) != 0) return false;
                length -= count;
            }
        } else if (marker == kSos) {
            const int components = std::fgetc(file);
            if (components == EOF || length < 2L * components + 4) return false;
            std::array<int, 4> selectors{};
            const int used = components < 4 ? components : 4;
            for (int i = 0; i < components; ++i) {
                const int id = std::fgetc(file);
                const int tables = std::fgetc(file);
                if (id == EOF || tables == EOF) return false;
                if (i < used) selectors[static_cast<std::size_t>(i)] = tables;
            }
            const int start = std::fgetc(file);
            (void)std::fgetc(file);  // end of the spectral band
            const int approximation = std::fgetc(file);
            if (start == EOF || approximation == EOF) return false;
            // A baseline scan decodes with both tables of each component; a
            // progressive DC scan (band start 0) with the DC table on its
            // first pass only, an AC scan with the AC table on every pass.
            const bool usesDc = !progressive || (start == 0 && (approximation >> 4) == 0);
            const bool usesAc = !progressive || start != 0;
            for (int i = 0; i < used; ++i) {
                const int dc = selectors[static_cast<std::size_t>(i)] >> 4;
                const int ac = selectors[static_cast<std::size_t>(i)] & 15;
                if (usesDc && dc <= 3 && !defined[0][static_cast<std::size_t>(dc)]) return true;
                if (usesAc && ac <= 3 && !defined[1][static_cast<std::size_t>(ac)]) return true;
            }
            if (std::fseek(file, length - (2L * components + 4), SEEK_CUR) != 0) return false;
            marker = markerAfterScanData(file);
            continue;
        }
        if (std::fseek(file, length, SEEK_CUR) != 0) return false;
        marker = EOF;
    }
}

}  // namespace

bool jpegSelectsUndefinedHuffmanTable(std::FILE* file) {
    std::rewind(file);
    const bool undefined = check(file);
    std::rewind(file);
    return undefined;
}

}  // namespace tfxconv
