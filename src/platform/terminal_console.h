#pragma once
// The console on a POSIX terminal: the six console services, the block output
// of a screen of records, the Escape key and the standard output. Unlike the
// console it stands in for, it puts the terminal back as the user had it on
// every way out: the normal end, a start-up failure, termination and crash
// signals, and while the process is suspended.

#include <cstdint>
#include <optional>
#include <string>
#include <termios.h>

#include "app/platform.h"
#include "platform/key_parser.h"
#include "term/screen_printer.h"

class TerminalConsole : public ConsoleDevice {
public:
    // The terminal on the given descriptors (the standard ones by default).
    explicit TerminalConsole(int inputFd = 0, int outputFd = 1, int errorFd = 2);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    bool getStdHandle() override;
    bool setScreenBufferSize(ConsoleCoord size) override;
    bool setWindowInfo(bool absolute, const ConsoleRect& window) override;
    bool windowSize(int& columns, int& rows) override { return readSize(columns, rows); }
    bool setOutputCP(unsigned codePage) override;
    bool setTitle(const char* title) override;
    bool setCursorInfo(unsigned size, bool visible) override;
    bool writeOutput(const CharInfo* records, ConsoleCoord bufferSize, ConsoleCoord bufferOrigin,
                     ConsoleRect& writeRegion) override;
    bool escapePressed() override;
    bool interruptRequested() override;
    void writeStdout(std::string_view text) override;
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

private:
    bool readSize(int& columns, int& rows) const;
    void updatePlacement();
    bool write(std::string_view bytes);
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
    std::optional<term::ScreenPrinter> encoder_;
    CellScreen cells_{};
    std::string frameBytes_;
    KeyParser keys_;
    bool escape_ = false;
};
