// paintitwarm-record: the presentation rendered headless, for sharing and testing.

#include <string_view>
#include <vector>

#include "common/standard_descriptors.h"
#include "record/recorder.h"

int main(int argc, char** argv) {
    if (!openClosedStandardDescriptors()) return 1;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return recordMain(args);
}
