#pragma once
// Test helpers: a private working directory with a data/ folder, and music.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using Bytes = std::vector<std::uint8_t>;

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A fresh directory that becomes the working directory for the object's
// lifetime. With `withPictures`, data/ holds grey pictures of the sizes the
// loaders read (their pixel block is the end of the file, so no header is
// needed); `music` goes to data/music.ogg unless empty.
class WorkDir {
public:
    WorkDir(const Bytes& music, bool withPictures) {
        std::string pattern = (std::filesystem::temp_directory_path() / "pw-record-XXXXXX").string();
        path = mkdtemp(pattern.data());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
        if (music.empty() && !withPictures) return;
        std::filesystem::create_directory(path / "data");
        if (!music.empty()) writeFile(path / "data/music.ogg", music);
        if (withPictures) {
            writeFile(path / "data/font.bmp", Bytes(32 * 3008 * 3, 0x80));
            writeFile(path / "data/1.bmp", Bytes(160 * 100 * 3, 0x80));
        }
    }
    ~WorkDir() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    std::filesystem::path path;

private:
    std::filesystem::path previous;
};
