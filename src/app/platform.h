#pragma once
// The narrow interfaces through which the demo reaches its platform: the
// console, the system clock and the sound library. Back-ends in src/platform
// implement them; nothing in the core includes a platform header.

#include <cstdint>
#include <string_view>

// A console character record: the single-byte output uses the low byte of
// `ch` as a code-page character; `attributes` holds foreground | background << 4.
struct CharInfo {
    std::uint16_t ch;
    std::uint16_t attributes;
};

struct ConsoleCoord {
    std::int16_t x;
    std::int16_t y;
};

// Inclusive rectangle.
struct ConsoleRect {
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
};

// The console services, one call each, reporting success as the console does.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    virtual bool getStdHandle() = 0;
    virtual bool setScreenBufferSize(ConsoleCoord size) = 0;
    virtual bool setWindowInfo(bool absolute, const ConsoleRect& window) = 0;
    virtual bool setOutputCP(unsigned codePage) = 0;
    virtual bool setTitle(const char* title) = 0;
    virtual bool setCursorInfo(unsigned size, bool visible) = 0;
    // The size of the user's window in cells, where the platform can measure
    // it: a start that fails for want of room then says what it found.
    virtual bool windowSize(int& columns, int& rows) {
        (void)columns;
        (void)rows;
        return false;
    }
    // Copies the records to the screen in one block; may narrow `writeRegion`.
    virtual bool writeOutput(const CharInfo* records, ConsoleCoord bufferSize,
                             ConsoleCoord bufferOrigin, ConsoleRect& writeRegion) = 0;

    // True while the Escape key is down (or the user asked the program to end).
    virtual bool escapePressed() = 0;
    // True once the user asked the program to end (a termination signal):
    // lets the countdown stop early instead of holding the user for seconds.
    virtual bool interruptRequested() { return false; }

    // The standard output stream, unbuffered: every call appears at once.
    virtual void writeStdout(std::string_view text) = 0;

    // A start-up failure: puts the terminal back as the user had it, shows the
    // message on the standard error stream and waits for one character of input.
    virtual void reportFailure(std::string_view message) = 0;
};

class SystemClock {
public:
    virtual ~SystemClock() = default;
    // Unsigned 32-bit millisecond counter (wraps).
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t milliseconds) = 0;
};

// An open music stream; owned by the sound system, released by close().
class SoundStream {
public:
    virtual ~SoundStream() = default;
};

// The six calls of the sound library.
class SoundSystem {
public:
    virtual ~SoundSystem() = default;

    // True when the library is ready.
    virtual bool init(int mixRate, int maxSoftwareChannels, unsigned flags) = 0;
    // With mode kStreamFromMemory, plays from `length` bytes at `data`, which
    // must stay valid until close(). Null on failure.
    virtual SoundStream* streamOpen(const std::uint8_t* data, unsigned mode, int offset,
                                    std::int32_t length) = 0;
    // Starts playback from the beginning; returns at once.
    virtual bool streamPlay(int channel, SoundStream* stream) = 0;
    // Play position in milliseconds; never decreases; reaches the length at the end.
    virtual std::int32_t streamGetTime(SoundStream* stream) = 0;
    virtual std::int32_t streamGetLengthMs(SoundStream* stream) = 0;
    // Stops all sound and releases every stream.
    virtual void close() = 0;

    static constexpr unsigned kStreamFromMemory = 0x8000;
};

struct Platform {
    ConsoleDevice& console;
    SoundSystem& sound;
    SystemClock& clock;
};
