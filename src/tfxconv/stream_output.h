#pragma once
// tfxconv's output written as it is made, so that the first picture shows at
// once, and so that however the tool ends the terminal is left as it was:
//
// - A stop signal (SIGINT, SIGTERM, SIGHUP) that comes while bytes are being
//   written lets the escape sequence (or character) being written complete,
//   then resets the colours, shows the cursor, writes what was published for
//   a restore, puts the key input's modes back and ends the process by that
//   signal. Between writes it does the same at once. A second signal, should
//   the way out be held up by a terminal that stopped reading, ends it there.
// - A reader that went away (EPIPE) ends the process by SIGPIPE without a
//   word, as the other tools of a pipe line expect.
// Needs: POSIX signals, poll and termios.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <termios.h>

namespace tfxconv::stream {

// Installs the handlers of the stop signals (one ignored from the start, as
// under nohup, stays ignored) and ignores SIGPIPE, so that a write to a
// reader that went away fails and is handled here. Once a process.
void takeSignals();

// What a restore writes to `fd` (at most kRestoreBytes; empty: nothing) and,
// unless `keysFd` < 0, the modes it puts back on the key input.
constexpr std::size_t kRestoreBytes = 64;
void publishRestore(int fd, std::string_view bytes);
void publishInputModes(int keysFd, const termios* modes);

// Writes all of `bytes` to `fd` (a buffer that starts outside any escape
// sequence), across short writes and interruptions. On a stop signal it
// restores and ends the process as above; on EPIPE it ends it by SIGPIPE.
// False with errno set on any other failure.
bool writeWhole(int fd, std::string_view bytes);

// While on (an animation plays), Ctrl-Z (SIGTSTP) writes the published
// restore and puts the key input's modes back before the process stops, a
// frame being written finished first; takeResumed then says, once, that it
// was continued and the terminal must be set up again.
void catchSuspend(bool on);
bool takeResumed();

// Waits at most `timeoutMs` for `fd` to have bytes to read (fd < 0: just
// waits), with the stop signals handled at once. True when it has, or when
// it has hung up (a read then says so).
bool waitReadable(int fd, int timeoutMs);

// Milliseconds of the monotonic clock.
std::int64_t nowMs();

// Where the escape sequence or UTF-8 character that `bytes[0, cut)` leaves
// open ends: `cut` when none is open. A string sequence (DCS, OSC, APC)
// whose end lies more than `stringLimit` bytes on is not completed:
// `closeString` is then set, and the caller ends it with ST instead.
std::size_t sequenceEnd(std::string_view bytes, std::size_t cut, std::size_t stringLimit, bool& closeString);

}  // namespace tfxconv::stream
