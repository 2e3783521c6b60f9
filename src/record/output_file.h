#pragma once
// Where a recording goes. A named regular file is written under a temporary
// name beside it and renamed over it only once the whole recording is
// written, so a failed run leaves whatever was there before untouched and no
// partial file behind. Devices and FIFOs (/dev/null, a pipe) are written
// directly and never removed; "-" is the standard output.

#include <cstdio>
#include <optional>
#include <string>

class OutputFile {
public:
    // The error line (without the program name) when it cannot be opened.
    static std::optional<std::string> open(const std::string& name, OutputFile& file);

    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return out; }
    // The path the bytes go to now: the temporary name, or the target itself.
    const std::string& writePath() const { return path; }
    // True when the target is a device or FIFO written in place.
    bool special() const { return isSpecial; }
    bool isStdout() const { return toStdout; }
    // What error messages call the output.
    std::string displayName() const { return toStdout ? "the standard output" : target; }

    // Closes `stream()` so that another writer can take `writePath()` over.
    void closeStream();
    // Flushes and closes, then puts the file in place; false when any of it
    // fails (the temporary file is then removed).
    bool commit();
    // Removes the temporary file, if there is one; the target stays as it was.
    void abandon();

private:
    std::FILE* out = nullptr;
    std::string target;
    std::string finalPath;  // where the temporary file goes when complete
    std::string path;
    bool toStdout = false;
    bool isSpecial = false;
    bool temporary = false;
};

// Whether `out` names the same file as one of the data files the
// presentation reads (the same device and inode, whatever the name): the
// data file's name, or nullopt.
std::optional<std::string> dataFileNamed(const std::string& out);
