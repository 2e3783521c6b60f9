// Any bytes as tfxconv's picture, through the whole tool: reading, scaling,
// converting and writing, with the converter, density and format taken from
// the input's length. The tool either writes its output and succeeds, or
// writes one line of error and fails; text output is never empty (a picture
// smaller than one cell still takes one).
//
// Pictures declaring more than kFuzzPixels (but no more than the tool takes)
// are skipped: they run the same decoding and scaling as smaller ones, only
// for up to seconds each, and a handful of them in the corpus would slow every
// run to a crawl. Small pictures of long or tall shapes still scale at every
// density, and pictures beyond the tool's limit still go through, to its
// refusal.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scratch_file.h"
#include "tfxconv/tfxconv.h"

namespace {
constexpr long long kFuzzPixels = 1LL << 14;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int width = 0;
    int height = 0;
    if (tfxconv::declaredSize(data, size, width, height)) {
        const long long pixels = static_cast<long long>(width) * height;
        if (pixels > kFuzzPixels && !tfxconv::tooLarge(width, height)) return -1;
    }
    static ScratchFile file;
    file.fill(data, size);
    static const char* const converters[] = {"block", "halfblock", "ascii", "colascii"};
    static const char* const densities[] = {"1", "2", "4"};
    static const char* const formats[] = {"ansi", "cells"};
    const std::vector<std::string> args = {
        "--converter", converters[size % 4], "--density", densities[size / 4 % 3],
        "--format", formats[size / 12 % 2], file.path};
    std::string out;
    std::string err;
    const int status = tfxconv::run(args, out, err);
    if (status == 0) {
        if (!err.empty()) std::abort();
        if (args[5] == "cells" && out.size() != 8000) std::abort();
        if (args[5] == "ansi" && out.empty()) std::abort();
    } else {
        if (status != 1 || !out.empty() || err.empty() || err.back() != '\n' ||
            err.find('\n') != err.size() - 1)
            std::abort();
    }
    return 0;
}
