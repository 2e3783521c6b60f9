/*
 * Writes bytes to a descriptor or to a named file so that every failure comes back to the caller.
 * writeAll keeps writing after short writes and interruptions, and writeOutputFile writes through
 * OutputFile, committing the file or abandoning it.
 */
#include "tfxconv/output.h"

#include "common/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tfxconv {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that takes no bytes would repeat forever, so it is reported as EIO instead.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error) {
    OutputFile file;
    if (auto refused = OutputFile::open(path, file)) {
        error = std::move(*refused);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
    // errno is saved straight after fwrite because commit may change it; when the write itself
    // failed, that saved value names the cause.
    const int writeError = errno;
    if (written && file.commit()) return true;
    const int saved = written ? errno : writeError;
    file.abandon();
    error = "cannot write " + path + ": " + std::strerror(saved);
    return false;
}

}  // namespace tfxconv
