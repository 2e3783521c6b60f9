#pragma once
// The process-wide half of the terminal back-end: the signal handlers and
// what they must undo on the way out.
//
// - One console at a time holds the handlers, from `take` to `release`.
// - A termination signal is only noted for the main loop, which then ends
//   the presentation; a second one, should the way out be held up, restores
//   the terminal at once and ends the process by that signal.
// - A crash signal restores the terminal and goes on to whoever handled it
//   before (a sanitizer's report, say), else to its default action.
// - Suspension (Ctrl-Z), continuation and resizes are noted for the console
//   to act on between frames.
// - What a restore writes and the input modes it puts back are published
//   beforehand, so that a handler reaches them without touching the heap.
// Needs: POSIX signals, termios and poll; pthreads.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <termios.h>

namespace terminal_signals {

// Installs the handlers for a console on these descriptors. False, touching
// nothing, when another console holds them.
bool take(int inputFd, int outputFd);
// The output terminal opened once more without blocking (-1: none), for a
// restore to try first; it must stay open until `release`.
void setQuickOutput(int fd);
// Gives the signals back to the handlers found by `take`.
void release();

// The termination signal that came first since `take`, 0 when none came.
int interruptSignal();
// Whether a suspension, a continuation or a resize came since the last call;
// each call clears its flag.
bool takeSuspend();
bool takeContinued();
bool takeRedraw();

// Sets what a restore writes to the output (at most `kRestoreBytes`) and,
// unless null, the input modes it puts back.
constexpr std::size_t kRestoreBytes = 64;
void publishRestore(std::string_view bytes, const termios* userInput);
// Writes the published bytes and puts the input modes back, once: what was
// published is forgotten. Output the terminal has not taken within a moment
// is discarded first, so that the restore gets through.
void restore();
// Stops the process for real, as Ctrl-Z asked (call with the terminal put
// back); returns after `fg`.
void stopProcess();
// The console has set the terminal up again after a stop: the continuation
// is taken care of, and a redraw is due.
void settleContinuation();
// Ends the process by `signal` with its default action, as if the program
// had never handled it.
void endBy(int signal);

// Milliseconds of the monotonic clock, wrapping at 2^32.
std::uint32_t nowMs();
// Writes everything, through partial writes, interruptions and a descriptor
// that would block. Async-signal-safe. False when the descriptor fails for
// good, and also, so that a terminal that stopped reading cannot hold the
// program, once a termination signal has come (`stopOnInterrupt`) or after
// `limitMs` milliseconds (-1: no limit).
bool writeFully(int fd, const char* data, std::size_t length, bool stopOnInterrupt = true,
                int limitMs = -1);

}  // namespace terminal_signals
