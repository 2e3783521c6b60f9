#pragma once
// Where tfxconv's output goes, written so that a failure is always noticed
// and never costs the user a file the tool did not make.

#include <string>
#include <string_view>

namespace tfxconv {

// Writes all of `bytes` to `fd`, across short writes and interruptions;
// false with errno set on the first failure.
bool writeAll(int fd, std::string_view bytes);

// Puts `bytes` at `path` the way every named output is written (see
// OutputFile). False with a one-line reason on failure.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace tfxconv
