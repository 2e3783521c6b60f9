#pragma once
// What the presentation asks of the machine it runs on, in its own words: a
// console that shows 80x50 CellScreens, a music player that plays Ogg music
// from a block of memory and tells how much of it has been heard, and a
// millisecond clock. Each back-end in src/platform turns these into its
// platform's calls inside itself; nothing in the core includes a platform
// header.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/types.h"

// The steps of opening the console, in the order they are taken. A console
// that cannot take one stops there and names it; the core turns the step
// into the message the user sees.
enum class ConsoleStep {
    Output,   // reach the output the pictures go to
    Size,     // give it room for 80x50 cells
    Window,   // show all 80x50 of them at once
    Charset,  // show character codes as CP437 glyphs
    Title,    // title the window
    Cursor,   // hide the cursor
};

struct WindowSize {
    int columns = 0;
    int rows = 0;
};

struct ConsoleOpening {
    // Empty when every step was taken.
    std::optional<ConsoleStep> failedStep;
    // The window the console was given, where it can measure it: a start
    // that fails for want of room then says how far off it is.
    std::optional<WindowSize> window;
    // A console that will not run on this output at all (a terminal that
    // cannot place the cursor) says why in one line of its own, which
    // stands alone instead of a step's message; it touched nothing.
    std::optional<std::string> refusal;
};

class Console {
public:
    virtual ~Console() = default;

    // Makes the console 80x50 cells of CP437 glyphs titled `title`, without
    // a cursor, stopping at the first step it cannot take.
    virtual ConsoleOpening open(std::string_view title) = 0;
    // Shows the whole screen at once; `timeMs` is the music time it was drawn
    // for. Nothing is reported: a frame that cannot be shown is skipped.
    virtual void present(const CellScreen& cells, std::uint32_t timeMs) = 0;
    // Retitles the window; nothing is reported.
    virtual void setTitle(std::string_view title) = 0;

    // True while the Escape key is down, or once the user asked the program
    // to end.
    virtual bool escapePressed() = 0;

    // The standard output stream, unbuffered: every call appears at once.
    virtual void writeStdout(std::string_view text) = 0;
    // A start-up failure: shows the message on the standard error stream
    // and, where someone can see it and answer (both it and the keyboard a
    // terminal), asks for a key and waits for one; otherwise returns at
    // once. A console that took over the user's screen (a terminal) gives it
    // back first.
    virtual void reportFailure(std::string_view message) = 0;
};

class SystemClock {
public:
    virtual ~SystemClock() = default;
    // Unsigned 32-bit millisecond counter (wraps).
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;
};

// How far the listener is into the music.
struct HeardPosition {
    // Milliseconds from the start of the music to the sound leaving the
    // speakers now, as near as the platform can tell; may jitter back a
    // little, may run past the length.
    std::int64_t ms = 0;
    // Everything has been heard, even when the data decoded shorter than the
    // length it announced.
    bool ended = false;
};

class MusicPlayer {
public:
    virtual ~MusicPlayer() = default;

    // Readies the sound output for the program called `appName` (the name a
    // sound server lists it by); false when there is no way to play at all.
    virtual bool initialise(std::string_view appName) = 0;
    // Opens the Ogg music in `data`, which stays in place until close();
    // false when it cannot be played.
    virtual bool open(std::span<const std::uint8_t> data) = 0;
    // Starts the music from its beginning; returns at once.
    virtual void start() = 0;
    // The length of the open music in milliseconds.
    virtual std::int32_t lengthMs() = 0;
    virtual HeardPosition heard() = 0;
    // The step the play position moves by (the scenes run in 10 ms ticks,
    // and a finer clock would only multiply frames); 1 for a player whose
    // positions already are the steps it was asked for.
    virtual std::uint32_t gridMs() const { return 10; }
    // Stops the sound and lets go of the music: the block may go after this.
    virtual void close() = 0;
};

struct Platform {
    Console& console;
    MusicPlayer& music;
    SystemClock& clock;
};
