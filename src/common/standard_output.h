#pragma once
// A program's whole answer on its standard output (--help, --version): a
// write that fails (a full disk, an output the user closed) says so on the
// standard error stream, so that status 1 never comes without a reason.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

// False when any of `text` could not be written; `program` starts the line.
inline bool printAnswer(std::string_view text, std::string_view program) {
    errno = 0;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!written) {
        const int error = errno != 0 ? errno : EIO;
        std::fprintf(stderr, "%.*s: cannot write the standard output: %s\n", static_cast<int>(program.size()),
                     program.data(), std::strerror(error));
    }
    return written;
}
