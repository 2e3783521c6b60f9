#pragma once
// The POSIX terminal back-end: the console on a terminal that speaks ANSI
// escape sequences (xterm and its kin, tmux, screen).
//
// - Opening: refuses, touching nothing, a terminal that cannot place the
//   cursor or show colours (TERM dumb or unset); takes standard output if
//   it is a terminal; asks a terminal
//   smaller than 80x50 to grow (many ignore it) and fails, saying its size,
//   if it stays too small; picks the characters by the locale (UTF-8,
//   raw CP437 or ASCII look-alikes) and the colours by COLORTERM (24-bit or
//   the 16 standard ones); sets the window title, saving the user's; then
//   enters the alternate screen with the cursor hidden and keys read one by
//   one without echo.
// - Presenting: the 80x50 cells drawn centred in a larger terminal, the
//   middle of the picture in a smaller one; only the cells that changed are
//   written, one write per frame; a resize or a return from suspension
//   redraws everything. A terminal that stops reading (output blocked) holds
//   a write at most kStalledWriteMs, and the keyboard is read meanwhile:
//   Escape still ends the presentation.
// - Keys: Escape alone ends the presentation (a key sequence that begins
//   with Escape does not); so does a termination signal, after which the
//   program ends by that signal.
// - Limits: the window can only be asked to grow; the title is restored only
//   by terminals that keep a title stack; the picture is as sharp as the
//   font's block and shade glyphs.
// - Restores the terminal as the user had it on every way out: the normal
//   end, a start-up failure, termination and crash signals, and while the
//   process is suspended (Ctrl-Z); the handlers are in signals.h.
// - A start-up failure asks "Press a key to close." and waits only when the
//   message and the keyboard are both a terminal; otherwise it ends at once.
// Needs: POSIX termios, poll and signals; pthreads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

#include "contract/platform.h"
#include "platform/terminal/key_parser.h"
#include "term/screen_printer.h"

class TerminalConsole : public Console {
public:
    // The terminal on the given descriptors (the standard ones by default).
    explicit TerminalConsole(int inputFd = 0, int outputFd = 1, int errorFd = 2);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    ConsoleOpening open(std::string_view title) override;
    void present(const CellScreen& cells, std::uint32_t timeMs) override;
    void setTitle(std::string_view title) override { (void)writeTitle(title); }
    bool escapePressed() override;
    void writeStdout(std::string_view text) override;
    // True once a termination signal asked the program to end.
    bool interruptRequested();
    void reportFailure(std::string_view message) override;

    // The termination signal that ended the session, 0 when none came.
    int endingSignal() const;
    // Ends the process by `signal` with its default action, as if the program
    // had never handled it (for the parent to see); call with the terminal
    // put back. Does nothing for 0.
    static void endBySignal(int signal);

    // Milliseconds the grow request waits for the terminal to take the new size.
    static constexpr int kGrowWaitMs = 200;
    // Reads of standard input per key poll, at most.
    static constexpr int kReadsPerPoll = 4;
    // How long a write waits for a terminal that takes none of it before
    // the rest is dropped (the next frame is then drawn whole).
    static constexpr int kStalledWriteMs = 1000;
    static constexpr std::string_view kPressAKey = "Press a key to close.";

private:
    // The opening steps, in the order they are taken.
    bool takeOutput();
    bool growToFit();
    bool fitsWindow();
    void chooseCharset();
    bool writeTitle(std::string_view title);
    bool hideCursor();

    bool readSize(int& columns, int& rows) const;
    void openFrameOutput();
    // Feeds what the keyboard has (a bounded amount) to the key parser.
    void readKeys();
    void updatePlacement();
    bool writeOut(std::string_view bytes);
    void enterPresentation();
    // Publishes what a restore must undo, for the signal handlers.
    void publishRestore();
    // Applies again everything the session had set (after a suspension).
    void reapply();
    // Puts the terminal back and forgets what the session had set.
    void restoreTerminal();
    // Acts on the signals that arrived since the last call: suspension, resize.
    void serviceSignals();
    void suspend();
    void resume();
    void waitForKey();

    int inputFd_;
    int outputFd_;
    int errorFd_;
    // The output terminal opened once more, not blocking: waits for room
    // happen in poll, beside the keyboard. -1 when it cannot be opened.
    int frameFd_ = -1;
    bool refused_ = false;       // refused the terminal: nothing to wait for
    bool owner_ = false;         // holds the process's signal handlers
    bool outputBroken_ = false;  // a write failed for good (terminal gone)
    bool inputIsTty_ = false;
    bool inputClosed_ = false;

    // What the session has changed, so that it can be undone and redone.
    bool titleSaved_ = false;
    bool presenting_ = false;
    bool inputChanged_ = false;
    termios userInput_{};
    termios sessionInput_{};
    std::string lastTitle_;

    int columns_ = 0;
    int rows_ = 0;
    int placeColumn_ = 0;
    int placeRow_ = 0;

    term::Charset charset_ = term::Charset::Utf8;
    std::optional<term::ScreenPrinter> printer_;
    std::string frameBytes_;
    KeyParser keys_;
    bool escape_ = false;
};
