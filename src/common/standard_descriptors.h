#pragma once
// Descriptors 0, 1 and 2 that were closed when the program started are
// opened on /dev/null, before anything else opens a file. Otherwise the next
// file, pipe or socket opened would take the number, and be read as the
// keyboard or written to as the output. POSIX; call first thing in main().

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

inline void openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now: this takes the number `fd`.
        const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}
