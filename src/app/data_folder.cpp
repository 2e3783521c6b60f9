#include "app/data_folder.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkingFolder = "data";
// The file whose presence marks a data folder: the first one loaded.
constexpr std::string_view kMarker = "music.ogg";

// Whether `path` names anything at all: a FIFO or a folder in the data's
// place is still the user's data folder, and fails as that file.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::string absolute(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

}  // namespace

DataFolder DataFolder::find(const std::string& installed) {
    DataFolder data;
    data.folder = kWorkingFolder;
    data.lookedIn.push_back(absolute(data.folder));
    if (present(fs::path(data.folder) / kMarker) || installed.empty()) return data;
    data.lookedIn.push_back(installed);
    if (present(fs::path(installed) / kMarker)) data.folder = installed;
    return data;
}

std::string DataFolder::file(std::string_view name) const { return (fs::path(folder) / name).string(); }

std::string DataFolder::explain(std::string_view name, std::string_view what) const {
    const std::string path = file(name);
    if (present(path)) {
        return absolute(path) + " is not " + std::string(what) +
               " that can be read: put back the file that came with the program";
    }
    std::string line = "no " + std::string(name) + " in ";
    // With no data/ here, the installed folder was looked in too.
    line += folder == kWorkingFolder && lookedIn.size() > 1 ? lookedIn.front() + " nor in " + lookedIn.back()
                                                             : absolute(folder);
    return line + ": run it from the folder that holds the data/ folder, or install it";
}
