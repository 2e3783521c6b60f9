#pragma once
// tfxconv's plain writes, written so that a failure is always noticed.

#include <string_view>

namespace tfxconv {

// Writes all of `bytes` to `fd`, across short writes and interruptions;
// false with errno set on the first failure.
bool writeAll(int fd, std::string_view bytes);

}  // namespace tfxconv
