#include "record/data_files.h"

#include <sys/stat.h>

namespace {

// The files the presentation reads, as it names them.
constexpr const char* kDataFiles[] = {"data/music.ogg", "data/font.bmp", "data/1.bmp"};

}  // namespace

std::optional<std::string> dataFileNamed(const std::string& out) {
    struct stat target {};
    if (out == "-" || ::stat(out.c_str(), &target) != 0) return std::nullopt;
    for (const char* data : kDataFiles) {
        struct stat st {};
        if (::stat(data, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return data;
    }
    return std::nullopt;
}
