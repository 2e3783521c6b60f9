#pragma once
// Where a tool's output goes, written so that a failure never costs the user
// a file the tool did not make. A named regular file (new, replaced, or the
// file a symbolic link names: the link stays) is written under a temporary
// name beside it and renamed over it only once all of it is written, so a
// failed run leaves whatever was there untouched and no partial file behind;
// the file replaced keeps its mode, and its owner where the user may give it.
// A file the user could not open for writing (read-only, another user's) is
// refused, not replaced. Devices and FIFOs (/dev/null, a pipe) are written
// directly and never removed; "-" is the standard output. A signal that ends
// the process removes the temporary file first.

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
