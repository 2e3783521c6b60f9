#pragma once
// Descriptors 0, 1 and 2 that were closed when the program started are
// opened on /dev/null, before anything else opens a file. Otherwise the next
// file, pipe or socket opened would take the number, and be read as the
// keyboard or written to as the output. All three are opened for reading
// only: a write to an output the user closed still fails, as it would on the
// closed descriptor, instead of vanishing into /dev/null as a success.
// POSIX; call first thing in main(). False when /dev/null cannot be opened.

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

inline bool openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now: this takes the number `fd`.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null != fd) {
            if (null >= 0) ::close(null);
            return false;
        }
    }
    return true;
}
