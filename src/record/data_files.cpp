/*
 * Compares an output path with each data file by device and inode, so that any other name for a
 * data file is caught too.
 */
#include "record/data_files.h"

#include <sys/stat.h>

namespace {

// The files the presentation reads.
constexpr const char* kDataFiles[] = {"music.ogg", "font.bmp", "1.bmp"};

}  // namespace

std::optional<std::string> dataFileNamed(const std::string& out, const DataFolder& data) {
    struct stat target {};
    // "-" and an output that does not exist yet never match a data file.
    if (out == "-" || ::stat(out.c_str(), &target) != 0) return std::nullopt;
    for (const char* name : kDataFiles) {
        const std::string path = data.file(name);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return path;
    }
    return std::nullopt;
}
