#pragma once
// Where tfxconv's output goes, written so that a failure is always noticed
// and never costs the user a file the tool did not make.

#include <string>
#include <string_view>

namespace tfxconv {

// Writes all of `bytes` to `fd`, across short writes and interruptions;
// false with errno set on the first failure.
bool writeAll(int fd, std::string_view bytes);

// Puts `bytes` at `path`. A regular file (new, or replaced, or the target of a
// symbolic link) is written as a new temporary file beside it and renamed
// over it once complete, so that a failure leaves what was there untouched
// and removes only the temporary file. Anything else that exists there (a
// device, a FIFO) is written directly and never removed. False with a
// one-line reason on failure.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace tfxconv
