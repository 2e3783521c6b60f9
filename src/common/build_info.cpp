/*
 * Reports the compiled-in version and, on Linux, the data folder found relative to the running
 * executable.
 */
#include "common/build_info.h"

#include <filesystem>
#include <system_error>

std::string_view programVersion() { return PW_VERSION; }

std::string installedDataFolder() {
#ifdef __linux__
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) return {};
    // lexically_normal folds the relative part's ".." steps on the path text alone, without
    // touching the disk.
    return (program.parent_path() / PW_DATA_FROM_PROGRAM).lexically_normal().string();
#else
    return {};
#endif
}
