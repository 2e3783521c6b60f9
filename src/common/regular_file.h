#pragma once
// Opens a data file for reading only when it is a regular file. A FIFO would
// block the opening for ever, and a device or a directory cannot hold the
// data: those fail like a missing file. The size comes from the open file
// itself, so it is known before a byte is read.

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include <share.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

inline std::FILE* openRegularFile(const std::string& name, std::uint64_t& size) {
#ifdef _WIN32
    // Shared for reading and writing as fopen opens it; fopen itself draws a
    // deprecation warning from the Microsoft compiler.
    std::FILE* file = _fsopen(name.c_str(), "rb", _SH_DENYNO);
    if (file == nullptr) return nullptr;
    struct _stat64 info {};
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG ||
        info.st_size < 0) {
        std::fclose(file);
        return nullptr;
    }
#else
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
#endif
    size = static_cast<std::uint64_t>(info.st_size);
    return file;
}
